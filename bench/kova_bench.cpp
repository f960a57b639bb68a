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
int repetitionsFor(std::uint64_t bytes) { return bytes >= 100 * MiB ? 3 : 5; }

// Small copies are written back quickly; only a large one is waited for.
void copyPristine(const Fixture& fixture, const fs::path& work) {
    copyFile(fixture.pristine, work, fixture.bytes >= 100 * MiB);
}

void registerRead(const Peer& peer, Op op, const Fixture& fixture) {
    const std::string name = std::string(info(op).name) + "/" + fixture.label + "/" + peer.name;
    benchmark::RegisterBenchmark(name.c_str(), [peer, op, &fixture](benchmark::State& state) {
        const std::string file = fixture.pristine.string();
        for (auto _ : state) {
            const std::string problem = perform(peer, op, fixture.layout, file);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                break;
            }
        }
    })
        ->UseRealTime()
        ->MinTime(0.1)
        ->Repetitions(repetitionsFor(fixture.bytes))
        ->DisplayAggregatesOnly()
        ->Unit(benchmark::kMicrosecond);
}

// Writes change the file, so each library writes into a copy of its own. Only the write is
// timed; restoring the copy between rounds is not. Korvane's equal-length replace needs no
// restoring: it alternates between two values of the same length. The last round's result is
// read back, except where a read-back would mean loading a large file once more.
void registerWrite(const Peer& peer, Op op, const Fixture& fixture, const fs::path& dir) {
    const std::string name = std::string(info(op).name) + "/" + fixture.label + "/" + peer.name;
    const fs::path work = dir / (peer.name + "-" + fixture.label + ".ini");
    const bool restoreEachRound = peer.loadsWholeFile || op != Op::ReplaceEqual;
    const bool readBack = !peer.loadsWholeFile || fixture.bytes < 100 * MiB;
    benchmark::RegisterBenchmark(
        name.c_str(),
        [peer, op, &fixture, work, restoreEachRound, readBack](benchmark::State& state) {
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
        })
        ->UseManualTime()
        ->MinTime(0.1)
        ->Repetitions(repetitionsFor(fixture.bytes))
        ->DisplayAggregatesOnly()
        ->Unit(benchmark::kMicrosecond);
}

void registerGrep(const Fixture& fixture) {
    const std::string name = "ReadEntry/" + fixture.label + "/grep";
    benchmark::RegisterBenchmark(name.c_str(), [&fixture](benchmark::State& state) {
        const std::string pattern = fixture.layout.readEntry + "=";
        const std::string file = fixture.pristine.string();
        for (auto _ : state) {
            if (!grepCount(pattern, file)) {
                state.SkipWithError("grep did not find the entry");
                break;
            }
        }
    })
        ->UseRealTime()
        ->MinTime(0.1)
        ->Repetitions(repetitionsFor(fixture.bytes))
        ->DisplayAggregatesOnly()
        ->Unit(benchmark::kMicrosecond);
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    for (const auto& skipped : skippedPeers()) std::cout << skipped << "\n";
    const char* parent = std::getenv("KOVA_BENCH_DIR");
    ScratchDir scratch(parent ? parent : "");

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
                if (op.writes) registerWrite(peer, op.op, fixture, scratch.path());
                else registerRead(peer, op.op, fixture);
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
