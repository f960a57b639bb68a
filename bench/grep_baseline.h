// A familiar reference for a one-entry read: `grep -c -i` over the same bytes, in the C
// locale (byte-wise case folding, as the library does), run as its own process with its
// output read through a pipe. (With its output on /dev/null GNU grep stops at the first
// match, so it would not have to read the whole file.)
#pragma once

#include <string>

namespace kova_bench {

// Runs `grep -c -i pattern file` and returns the count it prints, or -1 when grep could not
// be run or printed no count.
long grepCount(const std::string& pattern, const std::string& file);

} // namespace kova_bench
