// kova_bench: Korvane, the INI libraries users would pick instead and the machine's limit,
// timed side by side on the same generated files, with the tables of BENCHMARKS.md at the
// end.
//
// Each job on each file is a group of contenders: Korvane, the peers, the tuned scan of
// limits.h ("scan", the limit), a raw read of the file ("read") and, for a one-entry read,
// `grep -c -i` as a familiar reference. Within each repetition the contenders of a group run
// one after another, round-robin, the order rotating by one each repetition; the tables give
// the median over the repetitions of the ratio of two contenders' times in the same
// repetition.
//
//   kova_bench [--kova_data=FILE] [Google Benchmark flags]
//
// --kova_data writes every group's medians to FILE for bench/plot.sh. Fixtures go to a fresh
// directory under $KOVA_BENCH_DIR (else the system's temporary directory) and are removed
// when the run ends.
#include "fixture.h"
#include "grep_baseline.h"
#include "library/kovad_internal.h"
#include <kova/kovad.h>
#include "limits.h"
#include "operations.h"
#include "peers.h"
#include "summary.h"
#include "tests/support/temp_directory.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova_bench {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::uint64_t bytes;
    Shape shape;
    std::string label;
    Layout layout;
    fs::path pristine;
};

using Body = std::function<void(benchmark::State&)>;
struct Contender {
    std::string name;
    Body body;
    bool manualTime = false;
    long iterations = 0; // fixed, for writes whose rounds each restore a copy; 0: by time
};

bool big(const Fixture& fixture) {
    return fixture.bytes >= 100 * MiB;
}

int repetitionsFor(const Fixture& fixture) {
    return big(fixture) ? 3 : 5;
}

// A copy is restored in place between rounds, untimed; from 1 MiB on it is flushed to disk,
// so that its write-back does not fall into the next timed round.
void restore(const Fixture& fixture, const fs::path& work) {
    copyFile(fixture.pristine, work, fixture.bytes >= MiB);
}

std::string groupOf(const std::string& job, const Fixture& fixture) {
    return job + "/" + shapeName(fixture.shape) + "/" + fixture.label;
}

Body readBody(const Peer& peer, Op op, const Fixture& fixture) {
    return [peer, op, &fixture](benchmark::State& state) {
        const std::string file = fixture.pristine.string();
        for (auto _ : state) {
            const std::string problem = perform(peer, op, fixture.layout, file);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                break;
            }
        }
    };
}

Body heldBody(const Peer& peer, const Fixture& fixture) {
    return [peer, &fixture](benchmark::State& state) {
        const std::string file = fixture.pristine.string();
        void* held = peer.hold(file);
        if (!held) {
            state.SkipWithError("cannot hold the file");
            return;
        }
        for (auto _ : state) {
            const std::string problem = perform(peer, Op::HeldRead, fixture.layout, file, 0, held);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                break;
            }
        }
        peer.release(held);
    };
}

// Writes change the file, so each contender writes into a copy of its own, restored in place
// before every round. Only the write is timed; restoring the copy is not. The last round's
// result is read back, except where a read-back would mean loading a large file once more.
Body writeBody(const Peer& peer, Op op, const Fixture& fixture, const fs::path& work) {
    return [peer, op, &fixture, work](benchmark::State& state) {
        const bool readBack = !peer.loadsWholeFile || !big(fixture);
        const std::string file = work.string();
        long round = 0;
        for (auto _ : state) {
            restore(fixture, work);
            const auto start = std::chrono::steady_clock::now();
            const std::string problem = perform(peer, op, fixture.layout, file);
            ++round;
            const auto stop = std::chrono::steady_clock::now();
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        }
        if (readBack && round > 0) {
            const std::string problem = verifyWrite(peer, op, fixture.layout, file, 0);
            if (!problem.empty()) state.SkipWithError(problem.c_str());
        }
        fs::remove(work);
    };
}

Body rawReadBody(const Fixture& fixture, std::size_t block, bool aligned) {
    return [&fixture, block, aligned](benchmark::State& state) {
        const std::string file = fixture.pristine.string();
        for (auto _ : state) {
            if (rawRead(file, block, aligned) == 0) {
                state.SkipWithError("cannot read the file");
                break;
            }
        }
    };
}

// The system calls alone of a checked one-entry read of a small file opened per call, as
// Korvane makes them: open for reading, the shared lock, fstat, the look for a journal,
// one read of up to 64 KiB and close. What is left of Korvane's time above this is its own.
Body callsBody(const Fixture& fixture) {
    return [&fixture](benchmark::State& state) {
        const std::string file = fixture.pristine.string();
        const std::string journal = file + "-journal";
        static char* const buffer = static_cast<char*>(std::aligned_alloc(4096, 64 * KiB));
        for (auto _ : state) {
            const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat facts {};
            const bool ok = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0 &&
                            fstat(fd, &facts) == 0 && stat(journal.c_str(), &facts) != 0 &&
                            pread(fd, buffer, 64 * KiB, 0) > 0;
            if (fd >= 0) close(fd);
            if (!ok) {
                state.SkipWithError("cannot read the file");
                break;
            }
        }
    };
}

// A raw read of a small file: open, one pread of up to 64 KiB, close.
Body rawOnceBody(const Fixture& fixture) {
    return [&fixture](benchmark::State& state) {
        static char* const buffer = static_cast<char*>(std::aligned_alloc(4096, 64 * KiB));
        for (auto _ : state) {
            const int fd = open(fixture.pristine.c_str(), O_RDONLY | O_CLOEXEC);
            const bool ok = fd >= 0 && pread(fd, buffer, 64 * KiB, 0) > 0;
            if (fd >= 0) close(fd);
            if (!ok) {
                state.SkipWithError("cannot read the file");
                break;
            }
        }
    };
}

// One stat of the file's name: what a read of a file kept in memory still makes.
Body statBody(const Fixture& fixture) {
    return [&fixture](benchmark::State& state) {
        for (auto _ : state) {
            struct stat facts {};
            if (stat(fixture.pristine.c_str(), &facts) != 0) {
                state.SkipWithError("cannot stat the file");
                break;
            }
            benchmark::DoNotOptimize(facts.st_ctim);
        }
    };
}

// The system calls alone of a read on a held file that has not changed: the shared lock,
// fstat and the unlock.
Body heldCallsBody(const Fixture& fixture) {
    return [&fixture](benchmark::State& state) {
        const int fd = open(fixture.pristine.c_str(), O_RDWR | O_CLOEXEC);
        for (auto _ : state) {
            struct stat facts {};
            if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &facts) != 0 ||
                flock(fd, LOCK_UN) != 0) {
                state.SkipWithError("cannot lock the file");
                break;
            }
        }
        if (fd >= 0) close(fd);
    };
}

Body grepBody(const Fixture& fixture) {
    return [&fixture](benchmark::State& state) {
        const std::string pattern = fixture.layout.readEntry + "=";
        const std::string file = fixture.pristine.string();
        for (auto _ : state) {
            if (grepCount(pattern, file) != 1) {
                state.SkipWithError("grep did not count the entry once");
                break;
            }
        }
    };
}

// The largest search blocks Korvane is timed with.
std::vector<std::size_t> searchBlocks() {
    return {64 * KiB, 256 * KiB, MiB, 4 * MiB};
}

// Korvane with another largest search block.
Body blockBody(const Fixture& fixture, std::size_t searchMax) {
    const Body read = readBody(korvanePeer(), Op::ReadEntry, fixture);
    return [read, searchMax](benchmark::State& state) {
        const kova::detail::BlockLengths usual = kova::detail::blockLengths();
        auto lengths = kova::detail::blockLengths();
        lengths.searchMax = searchMax;
        kova::detail::setBlockLengths(lengths);
        read(state);
        kova::detail::setBlockLengths(usual);
    };
}

// The tail of the file moved 64 bytes towards its end behind the first section, as an insert
// there does, and back again, untimed.
Body moveBody(const Fixture& fixture, const MoveVariant& variant, const fs::path& work) {
    return [&fixture, variant, work](benchmark::State& state) {
        restore(fixture, work);
        const int fd = open(work.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the copy");
            return;
        }
        constexpr off_t from = 512;
        constexpr off_t delta = 64;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const bool moved = moveTail(fd, from, delta, variant.block, variant.aligned);
            const auto stop = std::chrono::steady_clock::now();
            if (!moved || !moveTail(fd, from + delta, -delta, 1 << 20, true) || fsync(fd) != 0) {
                state.SkipWithError("cannot move the tail");
                break;
            }
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        }
        close(fd);
        fs::remove(work);
    };
}

// Korvane's write at another durability level: Durability::none writes in place without a
// journal (the locks stay), so it times the edit and the move alone; the default level
// (durable) adds the journal and its fsyncs.
Body durabilityBody(Body write, kova::Durability level) {
    return [write, level](benchmark::State& state) {
        const kova::Durability usual = kova::durability();
        kova::setDurability(level);
        write(state);
        kova::setDurability(usual);
    };
}

// A write with the move blocks of Korvane (blockLengths().move) and of the scan set to block.
Body moveBlockBody(Body write, std::size_t block) {
    return [write, block](benchmark::State& state) {
        const kova::detail::BlockLengths usual = kova::detail::blockLengths();
        const std::size_t scanUsual = scanMoveBlock();
        auto lengths = kova::detail::blockLengths();
        lengths.move = block;
        kova::detail::setBlockLengths(lengths);
        scanMoveBlock() = block;
        write(state);
        kova::detail::setBlockLengths(usual);
        scanMoveBlock() = scanUsual;
    };
}

// Registers the group's contenders round-robin: in repetition r the order starts at
// contender r (mod their number).
void registerGroup(const std::string& group, const std::vector<Contender>& contenders,
                   int repetitions) {
    const std::size_t n = contenders.size();
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            const Contender& c = contenders[(i + std::size_t(r)) % n];
            const std::string name = group + "/" + c.name + "/r" + std::to_string(r);
            auto* bench = benchmark::RegisterBenchmark(name.c_str(), c.body);
            bench->Unit(benchmark::kMicrosecond);
            if (c.iterations > 0)
                bench->Iterations(c.iterations);
            else
                bench->MinTime(0.05);
            if (c.manualTime)
                bench->UseManualTime();
            else
                bench->UseRealTime();
        }
    }
}

// Whole-file loads of 100 MiB take seconds each: at that size SimpleIni does only the jobs
// whose figures the tables need, since all its reads cost one load and all its writes one
// load and one save.
bool worthRunning(const Peer& peer, Op op, const Fixture& fixture) {
    if (!peer.loadsWholeFile || !big(fixture)) return true;
    if (fixture.shape != Shape::dense) return op == Op::ReadEntry;
    return op == Op::ReadEntry || op == Op::ListEnd || op == Op::ReplaceEqual || op == Op::Insert;
}

long writeIterations(const Peer& peer, const Fixture& fixture) {
    if (big(fixture)) return peer.loadsWholeFile ? 1 : 4;
    return fixture.bytes >= MiB ? 30 : 300;
}

void registerAll(const std::vector<Fixture>& fixtures, const fs::path& dir) {
    std::vector<Peer> peers = availablePeers();
    peers.push_back(scanPeer());
    for (const auto& op : allOperations()) {
        for (const auto& fixture : fixtures) {
            // The extra sizes are there for the plot of time against size only.
            const bool plotOnly =
                fixture.label != "1KiB" && fixture.label != "1MiB" && fixture.label != "100MiB";
            if (plotOnly && op.op != Op::ReadEntry && op.op != Op::ListEnd) continue;
            if (op.writes && fixture.shape != Shape::dense) continue;
            if (op.op == Op::HeldRead && big(fixture)) continue;
            std::vector<Contender> contenders;
            for (const auto& peer : peers) {
                if (!supports(peer, op.op, fixture.layout) || !worthRunning(peer, op.op, fixture))
                    continue;
                // The short listing checks that the listing's cost is linear; for a library
                // that loads the whole file it would time the same load again.
                if (op.op == Op::ListNamesShort && peer.loadsWholeFile) continue;
                if (op.writes) {
                    const fs::path work = dir / (peer.name + "-" + fixture.label + ".ini");
                    contenders.push_back({peer.name, writeBody(peer, op.op, fixture, work), true,
                                          writeIterations(peer, fixture)});
                    if (peer.name == korvanePeer().name) {
                        const fs::path bare = dir / (peer.name + "-none-" + fixture.label + ".ini");
                        contenders.push_back(
                            {peer.name + "-none",
                             durabilityBody(writeBody(peer, op.op, fixture, bare),
                                            kova::Durability::none),
                             true, writeIterations(peer, fixture)});
                    }
                    // Tail moves against the limit of 1 MiB page-aligned pread/pwrite: the
                    // scan with 1 MiB move blocks, Korvane (without journal) with 256 KiB and
                    // 1 MiB ones too.
                    const bool moves = big(fixture) && (op.op == Op::Insert ||
                                                        op.op == Op::EraseSection);
                    for (std::size_t block : {256 * KiB, MiB}) {
                        if (!moves || peer.name != korvanePeer().name) break;
                        const std::string name = peer.name + "-none-" + sizeLabel(block);
                        const fs::path work = dir / (name + ".ini");
                        contenders.push_back(
                            {name,
                             moveBlockBody(durabilityBody(writeBody(peer, op.op, fixture, work),
                                                          kova::Durability::none),
                                           block),
                             true, writeIterations(peer, fixture)});
                    }
                    if (moves && peer.name == scanPeer().name) {
                        const fs::path work = dir / "scan-1MiB.ini";
                        contenders.push_back(
                            {"scan-1MiB", moveBlockBody(writeBody(peer, op.op, fixture, work), MiB),
                             true, writeIterations(peer, fixture)});
                    }
                } else if (op.op == Op::HeldRead) {
                    contenders.push_back({peer.name, heldBody(peer, fixture)});
                } else {
                    contenders.push_back({peer.name, readBody(peer, op.op, fixture)});
                }
            }
            if (op.op == Op::ReadEntry || op.op == Op::ListEnd)
                contenders.push_back({"read", rawReadBody(fixture, MiB, true)});
            if (op.op == Op::ReadEntry) contenders.push_back({"grep", grepBody(fixture)});
            if (op.op == Op::ReadEntry && fixture.bytes <= 16 * KiB) {
                contenders.push_back({"calls", callsBody(fixture)});
                contenders.push_back({"raw", rawOnceBody(fixture)});
            }
            if (op.op == Op::HeldRead) contenders.push_back({"calls", heldCallsBody(fixture)});
            if ((op.op == Op::ReadEntry && fixture.bytes <= 16 * KiB) || op.op == Op::HeldRead)
                contenders.push_back({"stat", statBody(fixture)});
            if (!contenders.empty())
                registerGroup(groupOf(op.name, fixture), contenders, repetitionsFor(fixture));
        }
    }

    // Block sizes and buffer alignment, on the large dense file.
    for (const auto& fixture : fixtures) {
        if (!big(fixture) || fixture.shape != Shape::dense) continue;
        std::vector<Contender> reads;
        for (std::size_t block : {64 * KiB, 256 * KiB, MiB})
            for (bool aligned : {true, false})
                reads.push_back(
                    {std::string(aligned ? "aligned-" : "unaligned-") + sizeLabel(block),
                     rawReadBody(fixture, block, aligned)});
        registerGroup(groupOf("RawRead", fixture), reads, repetitionsFor(fixture));

        std::vector<Contender> searches;
        for (std::size_t block : searchBlocks())
            searches.push_back({"Korvane-" + sizeLabel(block), blockBody(fixture, block)});
        searches.push_back({"scan", readBody(scanPeer(), Op::ReadEntry, fixture)});
        registerGroup(groupOf("SearchBlock", fixture), searches, repetitionsFor(fixture));

        std::vector<Contender> moves;
        for (const auto& variant : moveVariants())
            moves.push_back({variant.name,
                             moveBody(fixture, variant, dir / ("move-" + variant.name + ".ini")),
                             true, 4});
        registerGroup(groupOf("MoveTail", fixture), moves, repetitionsFor(fixture));
    }
}

void printTables(const Summary& summary, std::ostream& out) {
    using Ratio = Summary::Ratio;
    const std::string own = korvanePeer().name;
    std::vector<std::string> peers;
    for (const auto& peer : availablePeers())
        if (peer.name != own) peers.push_back(peer.name);
    std::vector<std::string> all{own};
    all.insert(all.end(), peers.begin(), peers.end());
    std::vector<Ratio> versusPeers;
    for (const auto& peer : peers)
        versusPeers.push_back({peer, own});

    std::vector<std::string> reads = all;
    reads.insert(reads.end(), {"scan", "read", "raw", "calls", "stat", "grep"});
    std::vector<Ratio> readRatios{{own, "scan"}, {own, "read"}, {own, "raw"}, {own, "calls"},
                                  {own, "stat"}};
    readRatios.insert(readRatios.end(), versusPeers.begin(), versusPeers.end());
    out << "\n### Reads, the file opened by each call\n\n";
    summary.printTable(
        out, {"ReadEntry", "ReadInt", "ListStart", "ListMiddle", "ListEnd", "ListNamesShort"},
        reads, readRatios);

    out << "\n### Many reads of one held or loaded file (time per read)\n\n";
    std::vector<std::string> held = all;
    held.insert(held.end(), {"calls", "stat"});
    std::vector<Ratio> heldRatios{{own, "calls"}, {own, "stat"}};
    heldRatios.insert(heldRatios.end(), versusPeers.begin(), versusPeers.end());
    summary.printTable(out, {"HeldRead"}, held, heldRatios);

    std::vector<std::string> writes = all;
    writes.insert(writes.begin() + 1, {own + "-none", own + "-none-256KiB", own + "-none-1MiB"});
    writes.insert(writes.end(), {"scan", "scan-1MiB"});
    std::vector<Ratio> writeRatios{{own + "-none", "scan"},
                                   {own + "-none", "scan-1MiB"},
                                   {own + "-none-256KiB", "scan-1MiB"},
                                   {own + "-none-1MiB", "scan-1MiB"},
                                   {own, "scan"}};
    writeRatios.insert(writeRatios.end(), versusPeers.begin(), versusPeers.end());
    out << "\n### Writes\n\n";
    summary.printTable(out, {"ReplaceEqual", "ReplaceLonger", "Insert", "EraseSection"}, writes,
                       writeRatios);

    out << "\n### Block sizes and buffer alignment\n\n";
    const auto against = [](const std::vector<std::string>& names, const std::string& bottom) {
        std::vector<Ratio> ratios;
        for (const auto& name : names)
            if (name != bottom) ratios.push_back({name, bottom});
        return ratios;
    };
    std::vector<std::string> rawReads;
    for (std::size_t block : {64 * KiB, 256 * KiB, MiB})
        for (const char* alignment : {"aligned-", "unaligned-"})
            rawReads.push_back(alignment + sizeLabel(block));
    summary.printTable(out, {"RawRead"}, rawReads, against(rawReads, "aligned-1MiB"));
    out << "\n";
    std::vector<std::string> searches;
    for (std::size_t block : searchBlocks())
        searches.push_back(own + "-" + sizeLabel(block));
    searches.push_back("scan");
    summary.printTable(out, {"SearchBlock"}, searches, against(searches, "scan"));
    out << "\n";
    std::vector<std::string> moves;
    for (const auto& variant : moveVariants())
        moves.push_back(variant.name);
    summary.printTable(out, {"MoveTail"}, moves, against(moves, "aligned-1MiB"));
    out << "\n### Targets\n\n";
    summary.printTargets(out);
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    // Our own flag first: Google Benchmark refuses flags it does not know.
    std::string dataFile;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kova_data=", 12) == 0)
            dataFile = argv[i] + 12;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    for (const auto& skipped : skippedPeers())
        std::cout << skipped << "\n";
    const kovatest::TempDirectory scratch = scratchDirectory();

    std::vector<Fixture> fixtures;
    for (Shape shape : {Shape::dense, Shape::config}) {
        for (std::uint64_t bytes : {KiB, 16 * KiB, 256 * KiB, MiB, 16 * MiB, 100 * MiB}) {
            const std::string label = sizeLabel(bytes);
            const fs::path file = scratch.path() / ("profile-" + std::string(shapeName(shape)) +
                                                    "-" + label + ".ini");
            Layout layout = writeFixture(file, bytes, shape);
            fixtures.push_back({bytes, shape, label, std::move(layout), file});
        }
    }
    registerAll(fixtures, scratch.path());

    Summary summary;
    SummaryReporter reporter(summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::cout << "\nMedians of " << 5
              << " repetitions (3 at 100 MiB); every ratio is the median "
                 "of the ratios within one repetition\n";
    printTables(summary, std::cout);
    if (!dataFile.empty()) {
        std::ofstream data(dataFile);
        summary.printData(data);
        if (!data) {
            std::cerr << "cannot write " << dataFile << "\n";
            return 1;
        }
    }
    return 0;
}
