// The plain scan the one-entry read is held against: `grep -c -i` over the same bytes, in
// the C locale (byte-wise case folding, as the library does), run as its own process.
#pragma once

#include <string>

namespace kova_bench {

// Runs `grep -c -i pattern file` with its output discarded. True when grep found the
// pattern (exit status 0).
bool grepCount(const std::string& pattern, const std::string& file);

} // namespace kova_bench
