// kova_bench: Korvane and the INI libraries users would pick instead, timed side by side on
// the same generated files, with a summary of the medians and the speed targets at the end.
//
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed when the run ends. Every Google Benchmark flag works as usual.
#include "fixture.h"
#include "grep_baseline.h"
#include "operations.h"
#include "peers.h"
#include "summary.h"
#include "tests/support/temp_directory.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace kova_bench {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::uint64_t bytes;
    std::string label;
    Layout layout;
    fs::path pristine;
};

// A large file is slow for the whole-file peers: fewer repetitions keep the run short.
int repetitionsFor(std::uint64_t bytes) {
    return bytes >= 100 * MiB ? 3 : 5;
}

// Small copies are written back quickly; only a large one is waited for.
void copyPristine(const Fixture& fixture, const fs::path& work) {
    copyFile(fixture.pristine, work, fixture.bytes >= 100 * MiB);
}

// Settings every benchmark shares: repetitions for the median, microseconds on the console.
// Reads are timed by the wall clock (the CPU time of a spawned grep is not ours), writes by
// hand around the write alone.
void configure(benchmark::internal::Benchmark* bench, const Fixture& fixture) {
    bench->MinTime(0.1)
        ->Repetitions(repetitionsFor(fixture.bytes))
        ->DisplayAggregatesOnly()
        ->Unit(benchmark::kMicrosecond);
}

std::string nameOf(Op op, const Fixture& fixture, const std::string& library) {
    return std::string(info(op).name) + "/" + fixture.label + "/" + library;
}

void timeRead(benchmark::State& state, const Peer& peer, Op op, const Fixture& fixture) {
    const std::string file = fixture.pristine.string();
    for (auto _ : state) {
        const std::string problem = perform(peer, op, fixture.layout, file);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
    }
}

// Writes change the file, so each library writes into a copy of its own. Only the write is
// timed; restoring the copy between rounds is not. Korvane's equal-length replace needs no
// restoring: it alternates between two values of the same length. The last round's result is
// read back, except where a read-back would mean loading a large file once more.
void timeWrite(benchmark::State& state, const Peer& peer, Op op, const Fixture& fixture,
               const fs::path& work) {
    const bool restoreEachRound = peer.loadsWholeFile || op != Op::ReplaceEqual;
    const bool readBack = !peer.loadsWholeFile || fixture.bytes < 100 * MiB;
    const std::string file = work.string();
    copyPristine(fixture, work);
    long round = 0;
    for (auto _ : state) {
        if (restoreEachRound && round > 0) copyPristine(fixture, work);
        const auto start = std::chrono::steady_clock::now();
        const std::string problem = perform(peer, op, fixture.layout, file, round++);
        const auto stop = std::chrono::steady_clock::now();
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    if (readBack && round > 0) {
        const std::string problem = verifyWrite(peer, op, fixture.layout, file, round - 1);
        if (!problem.empty()) state.SkipWithError(problem.c_str());
    }
    fs::remove(work);
}

void timeGrep(benchmark::State& state, const Fixture& fixture) {
    const std::string pattern = fixture.layout.readEntry + "=";
    const std::string file = fixture.pristine.string();
    for (auto _ : state) {
        if (!grepCount(pattern, file)) {
            state.SkipWithError("grep did not find the entry");
            break;
        }
    }
}

void registerRead(const Peer& peer, Op op, const Fixture& fixture) {
    auto* bench = benchmark::RegisterBenchmark(
        nameOf(op, fixture, peer.name).c_str(),
        [peer, op, &fixture](benchmark::State& state) { timeRead(state, peer, op, fixture); });
    configure(bench->UseRealTime(), fixture);
}

void registerWrite(const Peer& peer, Op op, const Fixture& fixture, const fs::path& dir) {
    const fs::path work = dir / (peer.name + "-" + fixture.label + ".ini");
    auto* bench = benchmark::RegisterBenchmark(nameOf(op, fixture, peer.name).c_str(),
                                               [peer, op, &fixture, work](benchmark::State& state) {
                                                   timeWrite(state, peer, op, fixture, work);
                                               });
    configure(bench->UseManualTime(), fixture);
}

void registerGrep(const Fixture& fixture) {
    auto* bench = benchmark::RegisterBenchmark(
        nameOf(Op::ReadEntry, fixture, "grep").c_str(),
        [&fixture](benchmark::State& state) { timeGrep(state, fixture); });
    configure(bench->UseRealTime(), fixture);
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    for (const auto& skipped : skippedPeers())
        std::cout << skipped << "\n";
    const char* parent = std::getenv("KOVA_BENCH_DIR");
    kovatest::TempDirectory scratch("kova-bench", kovatest::TempDirectory::Enter::no,
                                    parent ? parent : "");

    std::vector<Fixture> fixtures;
    for (std::uint64_t bytes : {KiB, MiB, 100 * MiB}) {
        const fs::path file = scratch.path() / ("profile-" + sizeLabel(bytes) + ".ini");
        Layout layout = writeFixture(file, bytes);
        fixtures.push_back({bytes, sizeLabel(bytes), std::move(layout), file});
    }

    const std::vector<Peer> peers = availablePeers();
    for (const auto& op : allOperations()) {
        for (const auto& fixture : fixtures) {
            for (const auto& peer : peers) {
                if (!supports(peer, op.op, fixture.layout)) continue;
                // The short listing checks that Korvane's listing cost is linear; for a
                // library that loads the whole file it would time the same load again.
                if (op.op == Op::ListNamesShort && peer.loadsWholeFile) continue;
                if (op.writes)
                    registerWrite(peer, op.op, fixture, scratch.path());
                else
                    registerRead(peer, op.op, fixture);
            }
            if (op.op == Op::ReadEntry) registerGrep(fixture);
        }
    }

    Summary summary;
    SummaryReporter reporter(summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\nMedians (ratios are peer time ÷ Korvane time: above 1, Korvane is faster)\n\n";
    summary.printTable(std::cout);
    std::cout << "\nTargets\n\n";
    summary.printTargets(std::cout);
    return 0;
}
