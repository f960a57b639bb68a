// What the benchmarks of the faces (kova_profile_bench, kova_winprofile_bench) share: the
// file a job runs on, the settings of every benchmark, the jobs done through the classic
// calls that each face is set against, and the run with the faces' repetitions interleaved.
#pragma once

#include "fixture.h"

#include <benchmark/benchmark.h>
#include <kova/kovad.h>
#include <string>
#include <vector>

namespace kova_bench {

struct File {
    std::string label;
    std::string path;
    Layout layout;
};

inline void configure(benchmark::internal::Benchmark* bench) {
    bench->MinTime(0.2)->Repetitions(9)->DisplayAggregatesOnly()->Unit(benchmark::kMicrosecond);
}

inline void readClassic(benchmark::State& state, const File& f) {
    std::string value;
    for (auto _ : state) {
        kova::GPPS(f.layout.lastSection, f.layout.readEntry, "", value, f.path);
        benchmark::DoNotOptimize(value);
    }
}

inline void intClassic(benchmark::State& state, const File& f) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kova::GPPI(f.layout.lastSection, f.layout.intEntry, 0, f.path));
}

// The entry names of section (GPPS with entry ""), or with lines its whole lines.
inline void listClassic(benchmark::State& state, const File& f, const std::string& section,
                        bool lines) {
    std::string list;
    for (auto _ : state) {
        kova::GPPS(section, "", lines ? "" : "?", list, f.path);
        benchmark::DoNotOptimize(list);
    }
}

// Rewrites an entry with values of the same length in turn, so the file keeps its size.
inline void writeClassic(benchmark::State& state, const File& f) {
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        kova::WPPS(f.layout.firstSection, f.layout.replaceEntry,
                   flip ? f.layout.equalValue : f.layout.replaceValue, f.path);
    }
}

// Runs the registered benchmarks. The faces of one job are compared with one another:
// interleaving their repetitions spreads the noise of a busy machine over all of them alike.
inline void runInterleaved(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    benchmark::Initialize(&argc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace kova_bench
