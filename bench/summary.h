// Collects the median time of every benchmark and prints them as the Markdown tables of
// BENCHMARKS.md: one row per job and file size, with Korvane's speed-up over each peer, and
// the speed targets with what was measured against them.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kova_bench {

class Summary {
  public:
    // Benchmarks are named "operation/size/library".
    void record(const std::string& name, double seconds);
    void printTable(std::ostream& out) const;
    void printTargets(std::ostream& out) const;

  private:
    struct Key {
        std::string op, size, library;
        auto operator<=>(const Key&) const = default;
    };
    const double* find(const std::string& op, const std::string& size,
                       const std::string& library) const;

    std::map<Key, double> medians_;
    std::vector<std::string> ops_, sizes_, libraries_; // in the order first seen
};

// The console reporter, also feeding every median into a Summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(Summary& summary) : summary_(summary) {}
    void ReportRuns(const std::vector<Run>& runs) override;

  private:
    Summary& summary_;
};

} // namespace kova_bench
