/*
 * Files benchmark times under the group, contender and repetition parsed from each slash-separated
 * name, and works out medians and paired ratios from them on demand. Times enter through
 * ReportRuns, which converts them to seconds for record; the print methods read them back through
 * median and pairedRatio, so they show only what was recorded before the call. A negative result
 * means no data: the formatters turn it into a dash, and the target table leaves the row out.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kova_bench {
namespace {

// Must equal the contender part of the recorded names exactly, since the lookups in printTargets
// compare whole strings.
constexpr const char* korvane = "Korvane";

// The unit is chosen before rounding, so 0.0015 gives "1.50 ms", while 0.999999 stays below the
// first limit and gives "1000.00 ms".
std::string formatTime(double seconds) {
    char text[32];
    if (seconds < 0) return "—";
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

// Larger ratios get fewer decimals: 1.234 gives "1.23×", 12.34 gives "12.3×" and 150.4 gives
// "150×".
std::string formatRatio(double ratio) {
    if (ratio < 0) return "—";
    char text[32];
    std::snprintf(text, sizeof text,
                  ratio >= 100  ? "%.0f×"
                  : ratio >= 10 ? "%.1f×"
                                : "%.2f×",
                  ratio);
    return text;
}

// Takes its values by copy because it sorts them. Without values it returns -1, which callers pass
// on as the mark for no data.
double medianOf(std::vector<double> values) {
    if (values.empty()) return -1;
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    // An even count averages the two middle values: for 1, 2, 4, 8 middle is 2, so the result is
    // (2 + 4) / 2 = 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Keeps empty parts, so a trailing slash adds an empty last part and an empty name yields one
// empty part. The part count that record checks depends on this.
std::vector<std::string> split(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto slash = name.find('/', from);
        // For the last part slash is npos; the count is then far too large, and substr cuts it off
        // at the end of the name.
        parts.push_back(name.substr(from, slash - from));
        if (slash == std::string::npos) return parts;
        from = slash + 1;
    }
}

} // namespace

std::uint64_t bytesOf(const std::string& label) {
    char* end = nullptr;
    const std::uint64_t number = std::strtoull(label.c_str(), &end, 10);
    // strtoull stops at the first character after the digits, so the rest is the unit: "4KiB"
    // gives 4 and "KiB", hence 4 << 10 = 4096. The match is exact, and a space before the unit
    // makes the label unknown.
    const std::string unit = end;
    if (unit == "KiB") return number << 10;
    if (unit == "MiB") return number << 20;
    if (unit == "GiB") return number << 30;
    return unit == "B" ? number : 0;
}

// "Insert/dense/100MiB/scan/r3" stores its seconds in group "Insert/dense/100MiB" under
// times["scan"][3]. A name of another form is dropped without a message, and a repeated name
// overwrites the earlier time.
void Summary::record(const std::string& name, double seconds) {
    const auto parts = split(name);
    if (parts.size() != 5 || parts[4].size() < 2 || parts[4][0] != 'r') return;
    const std::string group = parts[0] + "/" + parts[1] + "/" + parts[2];
    // Only a newly added group goes into order_, so each group is printed once, and every name in
    // order_ is a key of groups_.
    auto [it, added] = groups_.try_emplace(group);
    if (added) {
        order_.push_back(group);
        it->second.job = parts[0];
        it->second.shape = parts[1];
        it->second.size = parts[2];
    }
    // Skips the leading 'r'; atoi gives 0 when no digits follow it.
    it->second.times[parts[3]][std::atoi(parts[4].c_str() + 1)] = seconds;
}

// The pointer refers to the map's own element and stays valid while groups are added; null means
// the group was never recorded.
const Summary::Group* Summary::find(const std::string& group) const {
    const auto it = groups_.find(group);
    return it == groups_.end() ? nullptr : &it->second;
}

double Summary::median(const std::string& group, const std::string& contender) const {
    const Group* found = find(group);
    if (!found) return -1;
    const auto it = found->times.find(contender);
    if (it == found->times.end()) return -1;
    std::vector<double> values;
    for (const auto& [rep, seconds] : it->second)
        values.push_back(seconds);
    return medianOf(values);
}

// Pairs by repetition number: top times 3, 4, 10 in repetitions 0 to 2 against bottom times 2, 4
// in repetitions 0 and 1 give 1.5 and 1, so the result is 1.25. Repetition 2 has no partner and is
// left out.
double Summary::pairedRatio(const std::string& topGroup, const std::string& top,
                            const std::string& bottomGroup, const std::string& bottom) const {
    const Group* upper = find(topGroup);
    const Group* lower = find(bottomGroup);
    if (!upper || !lower) return -1;
    const auto a = upper->times.find(top);
    const auto b = lower->times.find(bottom);
    if (a == upper->times.end() || b == lower->times.end()) return -1;
    std::vector<double> ratios;
    for (const auto& [rep, seconds] : a->second) {
        const auto other = b->second.find(rep);
        // A bottom time of zero would make the division meaningless, so that pair is dropped; if
        // no pair is left, medianOf returns -1.
        if (other != b->second.end() && other->second > 0)
            ratios.push_back(seconds / other->second);
    }
    return medianOf(ratios);
}

void Summary::printTable(std::ostream& out, const std::vector<std::string>& jobs,
                         const std::vector<std::string>& contenders,
                         const std::vector<Ratio>& ratios) const {
    out << "| Job | Shape | File";
    for (const auto& contender : contenders)
        out << " | " << contender;
    for (const auto& ratio : ratios)
        out << " | " << ratio.top << " ÷ " << ratio.bottom;
    out << " |\n|---|---|---";
    // One right-aligned column for each contender and ratio; the count has to match the header
    // cells written above, or the Markdown table breaks.
    for (std::size_t i = 0; i < contenders.size() + ratios.size(); ++i)
        out << "|--:";
    out << "|\n";
    for (const auto& name : order_) {
        const Group& group = groups_.at(name);
        // Rows follow the order of recording, not the order of jobs, which serves only as a
        // filter.
        if (std::ranges::find(jobs, group.job) == jobs.end()) continue;
        out << "| " << group.job << " | " << group.shape << " | " << group.size;
        for (const auto& contender : contenders)
            out << " | " << formatTime(median(name, contender));
        // Both sides come from the row's own group; a contender that did not run there shows as a
        // dash.
        for (const auto& ratio : ratios)
            out << " | " << formatRatio(pairedRatio(name, ratio.top, name, ratio.bottom));
        out << " |\n";
    }
}

void Summary::printData(std::ostream& out) const {
    out << "# job\tshape\tsize\tbytes\tcontender\tseconds\n";
    for (const auto& name : order_) {
        const Group& group = groups_.at(name);
        for (const auto& [contender, reps] : group.times) {
            char seconds[32];
            // Plain seconds with nine significant digits, without the rounding and units of
            // formatTime, so that a program can read them.
            std::snprintf(seconds, sizeof seconds, "%.9g", median(name, contender));
            out << group.job << '\t' << group.shape << '\t' << group.size << '\t'
                << bytesOf(group.size) << '\t' << contender << '\t' << seconds << '\n';
        }
    }
}

void Summary::printTargets(std::ostream& out) const {
    struct Check {
        std::string what;
        std::string topGroup, top, bottomGroup, bottom;
        double bound;
        bool atMost; // the ratio must stay at or below bound rather than reach it
    };
    // Group and contender strings must match recorded names exactly, as a mismatch only makes the
    // row disappear. The two groups may differ: 3,000 names against 300 is ten times the work, so
    // a bound of 10 asks for growth no worse than linear.
    const std::vector<Check> checks{
        {"List 3,000 names near the start, 1 MiB: Korvane ÷ scan ≤ 1.5", "ListStart/dense/1MiB",
         korvane, "ListStart/dense/1MiB", "scan", 1.5, true},
        {"List 3,000 names near the start, 1 MiB (config): Korvane ÷ scan ≤ 1.5",
         "ListStart/config/1MiB", korvane, "ListStart/config/1MiB", "scan", 1.5, true},
        {"List 3,000 names near the start, 100 MiB: Korvane ÷ scan ≤ 1.5", "ListStart/dense/100MiB",
         korvane, "ListStart/dense/100MiB", "scan", 1.5, true},
        {"List 3,000 names in the middle, 100 MiB: Korvane ÷ scan ≤ 1.5", "ListMiddle/dense/100MiB",
         korvane, "ListMiddle/dense/100MiB", "scan", 1.5, true},
        {"List 3,000 names ÷ list 300 names, 1 MiB ≤ 10", "ListStart/dense/1MiB", korvane,
         "ListNamesShort/dense/1MiB", korvane, 10, true},
        {"Read one entry at the end, 100 MiB: Korvane ÷ scan ≤ 1.15", "ReadEntry/dense/100MiB",
         korvane, "ReadEntry/dense/100MiB", "scan", 1.15, true},
        {"Read one entry at the end, 100 MiB (config): Korvane ÷ scan ≤ 1.15",
         "ReadEntry/config/100MiB", korvane, "ReadEntry/config/100MiB", "scan", 1.15, true},
        {"Read one entry at the end, 100 MiB: Korvane ÷ raw 1 MiB aligned read ≤ 1.15",
         "ReadEntry/dense/100MiB", korvane, "ReadEntry/dense/100MiB", "read", 1.15, true},
        {"Read one entry at the end, 100 MiB (config): Korvane ÷ raw read ≤ 1.15",
         "ReadEntry/config/100MiB", korvane, "ReadEntry/config/100MiB", "read", 1.15, true},
        {"Read one entry, 100 MiB: inih ÷ Korvane ≥ 5", "ReadEntry/dense/100MiB", "inih",
         "ReadEntry/dense/100MiB", korvane, 5, false},
        {"Read one entry, 100 MiB: SimpleIni ÷ Korvane ≥ 10", "ReadEntry/dense/100MiB", "SimpleIni",
         "ReadEntry/dense/100MiB", korvane, 10, false},
        {"Insert near the start, 100 MiB, no journal: Korvane-none ÷ scan ≤ 1.15",
         "Insert/dense/100MiB", "Korvane-none", "Insert/dense/100MiB", "scan", 1.15, true},
        {"Erase the first section, 100 MiB, no journal: Korvane-none ÷ scan ≤ 1.15",
         "EraseSection/dense/100MiB", "Korvane-none", "EraseSection/dense/100MiB", "scan", 1.15,
         true},
        {"Insert near the start, 100 MiB, no journal: Korvane-none ÷ scan-1MiB ≤ 1.15",
         "Insert/dense/100MiB", "Korvane-none", "Insert/dense/100MiB", "scan-1MiB", 1.15, true},
        {"Erase the first section, 100 MiB, no journal: Korvane-none ÷ scan-1MiB ≤ 1.15",
         "EraseSection/dense/100MiB", "Korvane-none", "EraseSection/dense/100MiB", "scan-1MiB",
         1.15, true},
        {"Insert near the start, 100 MiB, journal and fsyncs (durable): Korvane ÷ scan",
         "Insert/dense/100MiB", korvane, "Insert/dense/100MiB", "scan", 1.15, true},
        {"Equal-length replace, 100 MiB: SimpleIni ÷ Korvane ≥ 100", "ReplaceEqual/dense/100MiB",
         "SimpleIni", "ReplaceEqual/dense/100MiB", korvane, 100, false},
    };
    out << "| Target | Measured | Met |\n|---|--:|---|\n";
    for (const auto& check : checks) {
        const double ratio =
            pairedRatio(check.topGroup, check.top, check.bottomGroup, check.bottom);
        // A target whose benchmarks did not run, for example under a filter, gets no row rather
        // than a failed one.
        if (ratio < 0) continue;
        // Compares the unrounded ratio, so 1.152 against a bound of 1.15 is printed as "1.15×" and
        // still counts as not met.
        const bool met = check.atMost ? ratio <= check.bound : ratio >= check.bound;
        out << "| " << check.what << " | " << formatRatio(ratio) << " | "
            << (met ? "yes" : "**no**") << " |\n";
    }
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        // Aggregates such as the library's own mean or median are not single repetitions, and a
        // failed run has no usable time.
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        // function_name leaves out the suffixes the library adds to the full name for its
        // settings, which would upset the five-part check in record. The adjusted time is in the
        // run's own unit, so dividing by the multiplier gives seconds: 2.5 ms / 1000 = 0.0025.
        summary_.record(run.run_name.function_name,
                        run.GetAdjustedRealTime() /
                            benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    // The base class gets all runs, including those skipped above, so the console output stays
    // complete.
    ConsoleReporter::ReportRuns(runs);
}

} // namespace kova_bench
