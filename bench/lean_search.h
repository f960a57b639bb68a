// The least a one-entry read can do once the file's bytes are in memory: find the header at a
// line start by memchr for "[" and a case-blind compare (strncasecmp), then the entry's line
// before the next header. Nothing is folded ahead, nothing allocated. This is the "lean
// search" that a read answered from a kept block is held to.
#pragma once

#include <optional>
#include <string_view>

namespace kova_bench {

// The value of entry in section within block, without its line end; nothing when the block
// has no such section or entry. Names compare case-blind (ASCII), a header must start a line,
// and the section ends at the next line that starts with "[".
std::optional<std::string_view> leanFind(std::string_view block, std::string_view section,
                                         std::string_view entry);

} // namespace kova_bench
