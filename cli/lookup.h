// What kova reads of the file in the chosen dialect: the classic calls on the held file
// under classic, kova::Profile under config (the held file and the thread's batch too) and
// windows (the named file).
#pragma once

#include "cli/arguments.h"

#include <kova/dialect.h>
#include <kova/profile.h>
#include <optional>
#include <string>

namespace kova::cli {

kova::Dialect dialectOf(DialectChoice choice);

// The file as the library gets it, in the chosen dialect (the name checked before).
kova::Profile profileOf(const Arguments& a);

// Whether the file has the section, and the entry (when entry is given); nullopt when the
// file cannot be read (the library's error flag tells why).
std::optional<bool> holds(const Arguments& a, const std::string& section, const std::string* entry);

// "no entry E in section [S]", or "no section [S]" when the section is missing too, for the
// level of --existing; nullopt when what the level asks for exists, or when the file cannot
// be read (failed set).
std::optional<std::string> missingFor(const Arguments& a, const std::string& section,
                                      const std::string* entry, bool& failed);

} // namespace kova::cli
