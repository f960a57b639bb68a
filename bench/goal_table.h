// The goals table and the table of limits that kova_bench prints first, in Markdown for
// BENCHMARKS.md: each job of Korvane beside the limit or peer it is held to, their paired
// ratio (the median over the repetitions of the ratio within one repetition), the goal and
// whether this run met it.
#pragma once

#include "summary.h"

#include <ostream>

namespace kova_bench {

void printGoals(const Summary& summary, std::ostream& out);
void printLimits(const Summary& summary, std::ostream& out);

} // namespace kova_bench
