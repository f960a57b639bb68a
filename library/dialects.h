// The reads and writes of kova::Profile and of the C interface under the windows and config
// dialects, one routine for each kind of call. Internal to the library; not installed.
#pragma once

#include "library/kovad_internal.h"

#include <optional>
#include <string>
#include <string_view>

namespace kova::detail {

// Under Dialect::config the routines of library/configdialect.h. Under Dialect::windows
// those of the Windows profile functions (kova/winprofile.h): the named file, never the held
// one nor a batch; a value's quotes taken off; the first line of an entry and the first
// block of a section. Dialect::classic is none of theirs: 5.
// - dialectValue: the value, std::nullopt when the file, the section or the entry is missing.
// - dialectSections, dialectSection: the listings (found false for a missing section).
// - dialectWrite: writes, or erases the entry (value absent) or the section (entry absent);
//   err::nothingToErase when there is nothing to erase.
Status dialectValue(Dialect dialect, const std::string& filename, std::string_view section,
                    std::string_view entry, std::optional<std::string>& value);
Status dialectSections(Dialect dialect, const std::string& filename, ListSink& sink);
Status dialectSection(Dialect dialect, const std::string& filename, std::string_view section,
                      ListSink& sink, bool& found);
Status dialectWrite(Dialect dialect, const std::string& filename, std::string_view section,
                    std::optional<std::string_view> entry, std::optional<std::string_view> value);

} // namespace kova::detail
