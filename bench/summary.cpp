#include "summary.h"

#include <algorithm>
#include <cstdio>

namespace kova_bench {
namespace {

constexpr const char* korvane = "Korvane";
constexpr const char* grep = "grep";

void remember(std::vector<std::string>& seen, const std::string& item) {
    if (std::ranges::find(seen, item) == seen.end()) seen.push_back(item);
}

std::string formatTime(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
    return text;
}

std::string formatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text,
                  ratio >= 100  ? "%.0f×"
                  : ratio >= 10 ? "%.1f×"
                                : "%.2f×",
                  ratio);
    return text;
}

} // namespace

void Summary::record(const std::string& name, double seconds) {
    const auto first = name.find('/');
    const auto second = name.find('/', first + 1);
    if (first == std::string::npos || second == std::string::npos) return;
    Key key{name.substr(0, first), name.substr(first + 1, second - first - 1),
            name.substr(second + 1)};
    remember(ops_, key.op);
    remember(sizes_, key.size);
    remember(libraries_, key.library);
    medians_[key] = seconds;
}

const double* Summary::find(const std::string& op, const std::string& size,
                            const std::string& library) const {
    const auto it = medians_.find({op, size, library});
    return it == medians_.end() ? nullptr : &it->second;
}

void Summary::printTable(std::ostream& out) const {
    std::vector<std::string> peers;
    for (const auto& library : libraries_)
        if (library != korvane && library != grep) peers.push_back(library);
    const bool haveGrep = std::ranges::find(libraries_, grep) != libraries_.end();

    out << "| Operation | File | Korvane";
    for (const auto& peer : peers)
        out << " | " << peer;
    if (haveGrep) out << " | grep -c -i";
    for (const auto& peer : peers)
        out << " | " << peer << " ÷ Korvane";
    if (haveGrep) out << " | Korvane ÷ grep";
    out << " |\n|---|---|--:";
    for (std::size_t i = 0; i < 2 * peers.size() + (haveGrep ? 2 : 0); ++i)
        out << "|--:";
    out << "|\n";

    for (const auto& op : ops_) {
        for (const auto& size : sizes_) {
            const double* own = find(op, size, korvane);
            if (!own) continue;
            out << "| " << op << " | " << size << " | " << formatTime(*own);
            for (const auto& peer : peers) {
                const double* theirs = find(op, size, peer);
                out << " | " << (theirs ? formatTime(*theirs) : "—");
            }
            const double* scan = haveGrep ? find(op, size, grep) : nullptr;
            if (haveGrep) out << " | " << (scan ? formatTime(*scan) : "—");
            for (const auto& peer : peers) {
                const double* theirs = find(op, size, peer);
                out << " | " << (theirs ? formatRatio(*theirs / *own) : "—");
            }
            if (haveGrep) out << " | " << (scan ? formatRatio(*own / *scan) : "—");
            out << " |\n";
        }
    }
}

void Summary::printTargets(std::ostream& out) const {
    struct Check {
        std::string what;
        std::string op, size, numerator, denominator;
        std::string opBelow; // set when the denominator is another operation of Korvane
        double bound;
        bool atMost; // the ratio must stay at or below bound rather than reach it
    };
    const std::vector<Check> checks{
        {"Read one entry, 100 MiB: inih ÷ Korvane ≥ 5", "ReadEntry", "100MiB", "inih", korvane, "",
         5, false},
        {"Read one entry, 100 MiB: SimpleIni ÷ Korvane ≥ 10", "ReadEntry", "100MiB", "SimpleIni",
         korvane, "", 10, false},
        {"Read one entry, 100 MiB: Korvane ÷ grep -c -i ≤ 2", "ReadEntry", "100MiB", korvane, grep,
         "", 2, true},
        {"List 3,000 names ÷ list 300 names, 1 MiB ≤ 10", "ListNames", "1MiB", korvane, korvane,
         "ListNamesShort", 10, true},
        {"List 3,000 names ÷ list 300 names, 100 MiB ≤ 10", "ListNames", "100MiB", korvane, korvane,
         "ListNamesShort", 10, true},
        {"List 3,000 names, 100 MiB: inih ÷ Korvane > 1", "ListNames", "100MiB", "inih", korvane,
         "", 1, false},
        {"List 3,000 names, 100 MiB: SimpleIni ÷ Korvane > 1", "ListNames", "100MiB", "SimpleIni",
         korvane, "", 1, false},
        {"Equal-length replace, 100 MiB: SimpleIni ÷ Korvane ≥ 100", "ReplaceEqual", "100MiB",
         "SimpleIni", korvane, "", 100, false},
        {"Insert near the start, 100 MiB: SimpleIni ÷ Korvane > 1", "Insert", "100MiB", "SimpleIni",
         korvane, "", 1, false},
        {"Erase the first section, 100 MiB: SimpleIni ÷ Korvane > 1", "EraseSection", "100MiB",
         "SimpleIni", korvane, "", 1, false},
    };

    out << "| Target | Measured | Met |\n|---|--:|---|\n";
    for (const auto& check : checks) {
        const double* top = find(check.op, check.size, check.numerator);
        const double* bottom =
            find(check.opBelow.empty() ? check.op : check.opBelow, check.size, check.denominator);
        if (!top || !bottom) continue;
        const double ratio = *top / *bottom;
        const bool met = check.atMost ? ratio <= check.bound : ratio >= check.bound;
        out << "| " << check.what << " | " << formatRatio(ratio) << " | "
            << (met ? "yes" : "**no**") << " |\n";
    }
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
            run.aggregate_name != "median")
            continue;
        summary_.record(run.run_name.function_name,
                        run.GetAdjustedRealTime() /
                            benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    ConsoleReporter::ReportRuns(runs);
}

} // namespace kova_bench
