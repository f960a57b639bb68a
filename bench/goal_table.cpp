/*
 * Turns the medians and paired ratios gathered in a Summary into two Markdown tables. The rows
 * come from fixed lists that name groups and contenders by text, and the print functions look them
 * up in the Summary by those names, so a name here has to be spelled exactly as kova_bench.cpp
 * registers it; only a missing or dashed entry would show a mismatch. A negative median or ratio
 * is taken throughout as "not measured". Nothing is timed here, so the Summary has to be filled by
 * the run first.
 */
#include "goal_table.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kova_bench {
namespace {

// Serves both as the contender's name in lookups and as the mark of the plain contender, which
// printGoals shows without a suffix.
constexpr const char* korvane = "Korvane";

// Takes seconds and picks the unit by size: three significant digits for ms and µs, whole
// nanoseconds below that. So 0.00123456 gives "1.23 ms" and 4.56e-7 gives "456 ns".
std::string formatTime(double seconds) {
    char text[32];
    if (seconds < 0) return "—";
    // The larger limit has to be tested first: 0.002 s also passes the 1e-6 test and would
    // otherwise come out in µs.
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.3g µs", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

// A negative ratio is one that could not be formed and becomes a dash, as a missing time does in
// formatTime.
std::string formatRatio(double ratio) {
    if (ratio < 0) return "—";
    char text[32];
    // One decimal from 10 upwards and two below: 12.34 gives "12.3×", 0.553 gives "0.55×".
    std::snprintf(text, sizeof text, ratio >= 10 ? "%.1f×" : "%.2f×", ratio);
    return text;
}

// One goal: Korvane's contender in group against the limit or peer `against` (in
// againstGroup), as Korvane ÷ it (atMost: at most bound) or it ÷ Korvane (faster: at least
// bound).
struct Goal {
    // Printed only, like heldTo: neither takes part in a lookup, so both can be reworded freely.
    std::string job;
    // A lookup key of the form job/shape/size, as groupOf in kova_bench.cpp builds it.
    std::string group;
    std::string contender;
    std::string heldTo;
    // Every row of goals() repeats group here, so both sides were timed on the same file.
    std::string againstGroup;
    std::string against;
    bool faster; // the ratio is against ÷ Korvane, to reach bound
    // Reaching the bound exactly counts as met: with faster set and a bound of 5, 2 µs against a
    // peer's 10 µs gives 5 and passes.
    double bound;
};

// The direction of the sign follows faster, as the test in printGoals does; the two have to change
// together. %g drops trailing zeros, so 5 gives "≥ 5× faster" and 0.55 gives "≤ 0.55×".
std::string goalText(const Goal& goal) {
    char text[64];
    if (goal.faster)
        std::snprintf(text, sizeof text, "≥ %g× faster", goal.bound);
    else
        std::snprintf(text, sizeof text, "≤ %g×", goal.bound);
    return text;
}

// Built on the first call and kept from then on; the table prints in this order. One job may stand
// in several rows, each held to a different limit or peer.
const std::vector<Goal>& goals() {
    // A std::string, because k + "-unseen" below would not compile with two plain C strings.
    const std::string k = korvane;
    static const std::vector<Goal> all{
        {"per-call 1 KiB read, file unchanged since the last call", "ReadEntry/dense/1KiB", k,
         "raw open+read+close", "ReadEntry/dense/1KiB", "raw", false, 0.5},
        {"per-call 1 KiB read, file unchanged", "ReadEntry/dense/1KiB", k, "inih",
         "ReadEntry/dense/1KiB", "inih", true, 5},
        {"held 2 KiB read", "HeldRead/dense/2KiB", k, "bare stat + lean search",
         "HeldRead/dense/2KiB", "stat+search", false, 1.2},
        {"held 2 KiB read", "HeldRead/dense/2KiB", k, "SQLite kept-open SELECT",
         "HeldRead/dense/2KiB", "SQLite", true, 5},
        {"per-call 1 KiB read, file unchanged, its section looked for again",
         "ReadEntry/dense/1KiB", k + "-unseen", "raw open+read+close", "ReadEntry/dense/1KiB",
         "raw", false, 0.5},
        {"held 2 KiB read, its section looked for again", "HeldRead/dense/2KiB", k + "-unseen",
         "bare stat + lean search", "HeldRead/dense/2KiB", "stat+search", false, 1.2},
        {"per-call 1 KiB read of a changed file (cache miss)", "ReadChanged/dense/1KiB", k,
         "its six system calls", "ReadChanged/dense/1KiB", "calls", false, 1.15},
        {"per-call 64 KiB read of a changed file (cache miss)", "ReadChanged/dense/64KiB", k,
         "its six system calls", "ReadChanged/dense/64KiB", "calls", false, 1.15},
        {"per-call 1 KiB read, file changed a clock tick before (kept, then missed)",
         "ReadSettled/dense/1KiB", k, "its seven system calls (the cache's stat and the six)",
         "ReadSettled/dense/1KiB", "stat+calls", false, 1.15},
        {"per-call 64 KiB read, file changed a clock tick before (kept, then missed)",
         "ReadSettled/dense/64KiB", k, "its seven system calls (the cache's stat and the six)",
         "ReadSettled/dense/64KiB", "stat+calls", false, 1.15},
        {"durable single replace, 4 KiB", "DurableReplace/dense/4KiB", k,
         "today's durable sequence alone", "DurableReplace/dense/4KiB", "today", false, 0.55},
        {"durable single replace, 4 KiB", "DurableReplace/dense/4KiB", k, "SQLite DELETE+FULL",
         "DurableReplace/dense/4KiB", "SQLite-DELETE-FULL", false, 0.6},
        {"durable single replace, 16 MiB", "DurableReplace/dense/16MiB", k,
         "today's durable sequence alone", "DurableReplace/dense/16MiB", "today", false, 0.55},
        {"durable single replace, 16 MiB", "DurableReplace/dense/16MiB", k, "SQLite DELETE+FULL",
         "DurableReplace/dense/16MiB", "SQLite-DELETE-FULL", false, 0.6},
        {"read one entry at the end, 100 MiB", "ReadEntry/dense/100MiB", k, "tuned scan",
         "ReadEntry/dense/100MiB", "scan", false, 1.15},
        {"read one entry at the end, 100 MiB (config)", "ReadEntry/config/100MiB", k, "tuned scan",
         "ReadEntry/config/100MiB", "scan", false, 1.15},
        {"list 3,000 names near the start, 1 MiB", "ListStart/dense/1MiB", k, "tuned scan",
         "ListStart/dense/1MiB", "scan", false, 1.5},
        {"list 3,000 names near the start, 100 MiB", "ListStart/dense/100MiB", k, "tuned scan",
         "ListStart/dense/100MiB", "scan", false, 1.5},
        {"list 3,000 names in the middle, 100 MiB", "ListMiddle/dense/100MiB", k, "tuned scan",
         "ListMiddle/dense/100MiB", "scan", false, 1.5},
        {"insert near the start, 100 MiB, no journal (tail move)", "Insert/dense/100MiB",
         k + "-none", "1 MiB aligned pread/pwrite move", "Insert/dense/100MiB", "scan-1MiB", false,
         1.15},
        {"erase the first section, 100 MiB, no journal (tail move)", "EraseSection/dense/100MiB",
         k + "-none", "1 MiB aligned pread/pwrite move", "EraseSection/dense/100MiB", "scan-1MiB",
         false, 1.15},
    };
    return all;
}

// A time that is reported without a bound, so a row can be neither met nor missed. Its ratio is
// contender ÷ bottom.
struct Limit {
    std::string what;
    std::string group;
    std::string contender;
    std::string bottom; // the contender of the same group it is divided by, if any
};

// A row with an empty bottom shows its time alone. The same contender may appear again over
// another bottom, as Korvane's 64 KiB read does over "raw" and over "calls".
const std::vector<Limit>& limits() {
    static const std::vector<Limit> all{
        {"raw open + one pread + close, 1 KiB", "ReadEntry/dense/1KiB", "raw", ""},
        {"six calls of a per-call read (openat2, flock, fstat, fstatat, pread, close), 1 KiB",
         "ReadEntry/dense/1KiB", "calls", "raw"},
        {"bare stat", "ReadEntry/dense/1KiB", "stat", "raw"},
        {"lean search over the 1 KiB block", "ReadEntry/dense/1KiB", "search", "raw"},
        {"stat + lean search, 1 KiB", "ReadEntry/dense/1KiB", "stat+search", "raw"},
        {"Korvane, per-call 1 KiB read", "ReadEntry/dense/1KiB", korvane, "raw"},
        {"raw open + one pread + close, 64 KiB", "ReadEntry/dense/64KiB", "raw", ""},
        {"six calls, 64 KiB", "ReadEntry/dense/64KiB", "calls", "raw"},
        {"lean search over the 64 KiB block", "ReadEntry/dense/64KiB", "search", "raw"},
        {"Korvane, per-call 64 KiB read", "ReadEntry/dense/64KiB", korvane, "raw"},
        {"Korvane, per-call 64 KiB read", "ReadEntry/dense/64KiB", korvane, "calls"},
        {"changed 1 KiB file: raw open + read + close", "ReadChanged/dense/1KiB", "raw", ""},
        {"changed 1 KiB file: six calls", "ReadChanged/dense/1KiB", "calls", "raw"},
        {"changed 64 KiB file: six calls", "ReadChanged/dense/64KiB", "calls", "raw"},
        {"changed a tick before, 1 KiB: the cache's stat and the six calls",
         "ReadSettled/dense/1KiB", "stat+calls", ""},
        {"changed a tick before, 64 KiB: the cache's stat and the six calls",
         "ReadSettled/dense/64KiB", "stat+calls", ""},
        {"changed 1 KiB file: six calls and a look at every byte read", "ReadChanged/dense/1KiB",
         "calls+scan", "calls"},
        {"changed 64 KiB file: six calls and a look at every byte read", "ReadChanged/dense/64KiB",
         "calls+scan", "calls"},
        {"Korvane, changed 64 KiB file", "ReadChanged/dense/64KiB", korvane, "calls+scan"},
        {"changed 1 KiB file: six calls and the lean search over the bytes read",
         "ReadChanged/dense/1KiB", "calls+search", "calls"},
        {"Korvane, changed 1 KiB file", "ReadChanged/dense/1KiB", korvane, "calls+search"},
        {"changed 64 KiB file: six calls and the lean search over the bytes read",
         "ReadChanged/dense/64KiB", "calls+search", "calls"},
        {"Korvane, changed 64 KiB file", "ReadChanged/dense/64KiB", korvane, "calls+search"},
        {"changed a tick before, 1 KiB: the stat, the six calls and the lean search",
         "ReadSettled/dense/1KiB", "stat+calls+search", "stat+calls"},
        {"Korvane, changed a tick before, 1 KiB", "ReadSettled/dense/1KiB", korvane,
         "stat+calls+search"},
        {"changed a tick before, 64 KiB: the stat, the six calls and the lean search",
         "ReadSettled/dense/64KiB", "stat+calls+search", "stat+calls"},
        {"Korvane, changed a tick before, 64 KiB", "ReadSettled/dense/64KiB", korvane,
         "stat+calls+search"},
        {"held 2 KiB: lock, fstat, unlock", "HeldRead/dense/2KiB", "calls", "stat+search"},
        {"held 2 KiB: bare stat", "HeldRead/dense/2KiB", "stat", ""},
        {"held 2 KiB: lean search", "HeldRead/dense/2KiB", "search", ""},
        {"held 2 KiB: stat + lean search", "HeldRead/dense/2KiB", "stat+search", ""},
        {"held 2 KiB: SQLite kept-open SELECT", "HeldRead/dense/2KiB", "SQLite", "stat+search"},
    };
    return all;
}

} // namespace

// The header and each row have to keep the same seven columns, or the Markdown table breaks.
void printGoals(const Summary& summary, std::ostream& out) {
    out << "| job | Korvane | held to | its time | ratio | goal | met |\n"
           "|---|--:|---|--:|--:|---|---|\n";
    for (const Goal& goal : goals()) {
        const double own = summary.median(goal.group, goal.contender);
        const double other = summary.median(goal.againstGroup, goal.against);
        // A row is dropped only when neither side was measured, as for the 100 MiB jobs in a quick
        // run. With one side missing it stays, with a dash for that time.
        if (own < 0 && other < 0) continue;
        // The numerator goes first, so faster swaps the two sides. The result need not equal the
        // quotient of the printed medians: times of 2, 3, 4 against 1, 3, 2 have medians 3 and 2,
        // so 1.5, but the ratios 2, 1, 2 have the median 2.
        const double ratio =
            goal.faster
                ? summary.pairedRatio(goal.againstGroup, goal.against, goal.group, goal.contender)
                : summary.pairedRatio(goal.group, goal.contender, goal.againstGroup, goal.against);
        // The unrounded ratio is compared, so 1.152 prints as "1.15×" and still misses a bound of
        // 1.15.
        const char* met = ratio < 0                                                   ? "—"
                          : (goal.faster ? ratio >= goal.bound : ratio <= goal.bound) ? "yes"
                                                                                      : "**no**";
        // Variants such as "Korvane-unseen" share the Korvane column, so their name is put behind
        // the time.
        const std::string contender = goal.contender == korvane ? "" : " (" + goal.contender + ")";
        out << "| " << goal.job << " | " << formatTime(own) << contender << " | " << goal.heldTo
            << " | " << formatTime(other) << " | " << formatRatio(ratio) << " | " << goalText(goal)
            << " | " << met << " |\n";
    }
}

// Prints the rows of limits() first, then the durable replaces, which are put together from names
// in loops and continue the same table.
void printLimits(const Summary& summary, std::ostream& out) {
    out << "| measured | time | ratio |\n|---|--:|--:|\n";
    for (const Limit& limit : limits()) {
        const double time = summary.median(limit.group, limit.contender);
        // Here the contender's own time decides; a missing bottom only turns the ratio into a
        // dash.
        if (time < 0) continue;
        std::string ratio = "";
        // The bottom's name follows the figure, as in "0.55× raw", since the base differs from row
        // to row.
        if (!limit.bottom.empty())
            ratio = formatRatio(summary.pairedRatio(limit.group, limit.contender, limit.group,
                                                    limit.bottom)) +
                    " " + limit.bottom;
        out << "| " << limit.what << " | " << formatTime(time) << " | " << ratio << " |\n";
    }
    // The durable replaces: every sequence and peer against today's sequence, per file.
    for (const char* size : {"4KiB", "16MiB"}) {
        // The sizes have to match the fixtures' labels. A quick run makes no 16 MiB file, so those
        // rows drop out below.
        const std::string group = std::string("DurableReplace/dense/") + size;
        // The SQLite names may stay listed in a build without it: they have no median then and are
        // passed over.
        for (const char* contender :
             {"today", "fdatasync", "kept-truncated", "kept-invalidated", "kept-idle",
              "SQLite-DELETE-FULL", "SQLite-WAL-FULL", korvane}) {
            const double time = summary.median(group, contender);
            if (time < 0) continue;
            // "today" is the base of the others, so its own ratio would be 1 and is left blank.
            // The std::string makes == compare the text, not the pointers.
            const std::string ratio =
                std::string(contender) == "today"
                    ? ""
                    : formatRatio(summary.pairedRatio(group, contender, group, "today")) + " today";
            out << "| durable replace, " << size << ": " << contender << " | " << formatTime(time)
                << " | " << ratio << " |\n";
        }
    }
}

} // namespace kova_bench
