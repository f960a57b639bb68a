// Collects the time of every benchmark run and prints the Markdown tables of BENCHMARKS.md.
//
// Benchmarks are named "job/shape/size/contender/rN": contender N of a group (job, shape,
// size) in repetition N. The contenders of a group run round-robin within each repetition, so
// every ratio is taken between runs of the same repetition (made moments apart) and the table
// gives the median of those paired ratios, not the ratio of separate medians.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kova_bench {

class Summary {
  public:
    void record(const std::string& name, double seconds);

    // The median time of a contender in a group, or a negative value when it did not run.
    double median(const std::string& group, const std::string& contender) const;
    // The median over the repetitions of time(top) / time(bottom), both of the same
    // repetition; groups may differ. Negative when either did not run.
    double pairedRatio(const std::string& topGroup, const std::string& top,
                       const std::string& bottomGroup, const std::string& bottom) const;

    // One table: a row for each group whose job is one of jobs, a column for each contender's
    // median time, then one for each paired ratio top ÷ bottom.
    struct Ratio {
        std::string top, bottom;
    };
    void printTable(std::ostream& out, const std::vector<std::string>& jobs,
                    const std::vector<std::string>& contenders,
                    const std::vector<Ratio>& ratios) const;
    // Every group's medians as tab-separated lines: job, shape, size label, bytes,
    // contender, median seconds, for the plotting script.
    void printData(std::ostream& out) const;
    void printTargets(std::ostream& out) const;

  private:
    struct Group {
        std::string job, shape, size;
        std::map<std::string, std::map<int, double>> times; // contender -> rep -> seconds
    };
    const Group* find(const std::string& group) const;

    std::vector<std::string> order_; // groups in the order first seen
    std::map<std::string, Group> groups_;
};

// The console reporter, also feeding every run into a Summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(Summary& summary) : summary_(summary) {}
    void ReportRuns(const std::vector<Run>& runs) override;

  private:
    Summary& summary_;
};

// "1KiB" -> 1024 and so on; 0 for a label it does not know.
std::uint64_t bytesOf(const std::string& label);

} // namespace kova_bench
