// The state of the machine a benchmark runs on: pinning the run to one core, and the load
// average to print beside the results.
#pragma once

#include <string>

namespace kova_bench {

// Pins the calling process to one core: cpu when it is 0 or more, else the allowed core that
// was idlest over a fifth of a second (from /proc/stat). Returns the line to print: the core
// chosen, or why the run is not pinned (a core outside the allowed set, a system that
// refuses).
std::string pinToOneCore(int cpu);

// "load average 1.23 / 2.34 / 3.45 (1, 5, 15 minutes) on N cores".
std::string loadAverageText();

} // namespace kova_bench
