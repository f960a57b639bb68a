// kova_bench: Korvane, the INI libraries users would pick instead, SQLite and the machine's
// limits, timed side by side on the same generated files, with the goals table and the
// tables of BENCHMARKS.md at the end.
//
// Each job on each file is a group of contenders: Korvane, the peers, the tuned scan of
// limits.h ("scan", the limit), a raw read of the file ("read"), for a one-entry read
// `grep -c -i` as a familiar reference, and the limits and jobs of goal_jobs.h (the system
// calls of a read alone, a bare stat, a lean search, the fsync sequences of a durable replace
// alone, SQLite). The run is interleaved: repetition r of every group runs before repetition
// r + 1 of any, and within a repetition the contenders of a group run one after another, the
// order rotating by one each repetition. The tables give the median over the repetitions of
// the ratio of two contenders' times in the same repetition.
//
//   kova_bench [--kova_data=FILE] [--kova_quick] [--kova_cpu=N] [Google Benchmark flags]
//
// --kova_data writes every group's medians to FILE for bench/plot.sh. --kova_quick is a smoke
// run of well under a minute: files up to 1 MiB (so no 16 MiB or 100 MiB rows), 3
// repetitions, short times, fewer write rounds. The run pins itself to one core
// (--kova_cpu=N, else the one that was idlest over a moment before the start) where the
// system allows it, and prints the load average at its start and end. Fixtures go to a fresh
// directory under $KOVA_BENCH_DIR (else the system's temporary directory) and are removed
// when the run ends.
#include "fixture.h"
#include "goal_jobs.h"
#include "goal_table.h"
#include "grep_baseline.h"
#include "library/kovad_internal.h"
#include "limits.h"
#include "machine.h"
#include "operations.h"
#include "peers.h"
#include "summary.h"
#include "tests/support/temp_directory.h"
#include <kova/kovad.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

struct Contender {
    std::string name;
    Body body;
    bool manualTime = false;
    long iterations = 0; // fixed, for writes whose rounds each restore a copy; 0: by time
};

// The smoke run of --kova_quick: fewer repetitions and rounds, shorter times.
bool quick = false;

bool big(const Fixture& fixture) {
    return fixture.bytes >= 100 * MiB;
}

int repetitionsFor(const Fixture& fixture) {
    if (quick) return 3;
    return big(fixture) ? 3 : 5;
}

double minTime() {
    return quick ? 0.01 : 0.05;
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

struct Group {
    std::string name;
    std::vector<Contender> contenders;
    int repetitions;
};
std::vector<Group> groups;

void registerGroup(const std::string& group, std::vector<Contender> contenders, int repetitions) {
    groups.push_back({group, std::move(contenders), repetitions});
}

// Registers every group, interleaved: repetition r of all groups, then repetition r + 1;
// within a repetition a group's contenders run round-robin, the order starting at contender r
// (mod their number).
void registerInterleaved() {
    int most = 0;
    for (const Group& group : groups)
        most = std::max(most, group.repetitions);
    for (int r = 0; r < most; ++r) {
        for (const Group& group : groups) {
            if (r >= group.repetitions) continue;
            const std::size_t n = group.contenders.size();
            for (std::size_t i = 0; i < n; ++i) {
                const Contender& c = group.contenders[(i + std::size_t(r)) % n];
                const std::string name = group.name + "/" + c.name + "/r" + std::to_string(r);
                auto* bench = benchmark::RegisterBenchmark(name.c_str(), c.body);
                bench->Unit(benchmark::kMicrosecond);
                if (c.iterations > 0)
                    bench->Iterations(c.iterations);
                else
                    bench->MinTime(minTime());
                if (c.manualTime)
                    bench->UseManualTime();
                else
                    bench->UseRealTime();
            }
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
    if (quick) return fixture.bytes >= MiB ? 4 : 30;
    return fixture.bytes >= MiB ? 30 : 300;
}

const Fixture* fixtureOf(const std::vector<Fixture>& fixtures, Shape shape, std::uint64_t bytes) {
    for (const auto& fixture : fixtures)
        if (fixture.shape == shape && fixture.bytes == bytes) return &fixture;
    return nullptr;
}

// The limits of a read of a small file beside Korvane's: its system calls alone, a raw read,
// a bare stat, the lean search and the two together.
void addReadLimits(std::vector<Contender>& contenders, const Fixture& fixture) {
    const std::string file = fixture.pristine.string();
    contenders.push_back({"calls", sixCallsBody(file)});
    contenders.push_back({"raw", rawOnceBody(file)});
    contenders.push_back({"stat", statBody(file)});
    contenders.push_back({"search", leanSearchBody(file, fixture.layout)});
    contenders.push_back({"stat+search", statSearchBody(file, fixture.layout)});
    contenders.push_back({"Korvane-unseen", korvaneUnseenSectionBody(file, fixture.layout, false)});
}

// The groups of the goals that the jobs of every library do not cover: a per-call read of a
// file that changes before each read, and the durable replace of one entry beside the fsync
// sequences alone and SQLite.
void registerGoalJobs(const std::vector<Fixture>& fixtures, const fs::path& dir) {
    for (std::uint64_t bytes : {KiB, 64 * KiB}) {
        const Fixture* fixture = fixtureOf(fixtures, Shape::dense, bytes);
        if (!fixture) continue;
        std::vector<Contender> contenders;
        // Korvane's read here makes the six calls: a change at once before each read leaves
        // the cache nothing for the file, so that no stat asks after it first.
        for (const char* name : {"Korvane", "calls", "calls+scan", "calls+search", "raw"}) {
            const fs::path work =
                dir / ("changed-" + std::string(name) + "-" + fixture->label + ".ini");
            contenders.push_back(
                {name, changedFileBody(name, fixture->pristine, fixture->layout, work), true});
        }
        registerGroup(groupOf("ReadChanged", *fixture), std::move(contenders),
                      repetitionsFor(*fixture));
        // The first read after a change a clock tick old: the file is kept again, which a
        // read at once after the change cannot (its stamp is not yet to be trusted), so that
        // the next read stats it first and then makes the six calls. Each round waits for
        // the tick, so their number is fixed.
        std::vector<Contender> settled;
        for (const char* name : {"Korvane", "stat+calls", "stat+calls+search"}) {
            const fs::path work =
                dir / ("settled-" + std::string(name) + "-" + fixture->label + ".ini");
            settled.push_back({name,
                               changedFileBody(name, fixture->pristine, fixture->layout, work,
                                               true),
                               true, quick ? 20 : 200});
        }
        registerGroup(groupOf("ReadSettled", *fixture), std::move(settled),
                      repetitionsFor(*fixture));
    }
    for (std::uint64_t bytes : {4 * KiB, 16 * MiB}) {
        const Fixture* fixture = fixtureOf(fixtures, Shape::dense, bytes);
        if (!fixture) continue;
        const long rounds = quick ? 10 : bytes >= MiB ? 60 : 100;
        const auto work = [&](const std::string& name) {
            return dir / ("durable-" + name + "-" + fixture->label + ".ini");
        };
        std::vector<Contender> contenders{
            {"Korvane", korvaneDurableBody(fixture->pristine, fixture->layout, work("Korvane")),
             true, rounds}};
        for (SyncSequence sequence : allSequences())
            contenders.push_back({sequenceName(sequence),
                                  sequenceBody(sequence, fixture->pristine, fixture->layout,
                                               work(sequenceName(sequence))),
                                  true, rounds});
        if (haveSqlite())
            for (const char* mode : {"DELETE", "WAL"})
                contenders.push_back({"SQLite-" + std::string(mode) + "-FULL",
                                      sqliteUpdateBody(fixture->pristine, fixture->layout, mode),
                                      true, rounds});
        registerGroup(groupOf("DurableReplace", *fixture), std::move(contenders),
                      repetitionsFor(*fixture));
    }
}

void registerAll(const std::vector<Fixture>& fixtures, const fs::path& dir) {
    std::vector<Peer> peers = availablePeers();
    peers.push_back(scanPeer());
    for (const auto& op : allOperations()) {
        for (const auto& fixture : fixtures) {
            // The extra sizes are there for the plot of time against size and the goals.
            const bool plotOnly =
                fixture.label != "1KiB" && fixture.label != "1MiB" && fixture.label != "100MiB";
            const bool held =
                op.op == Op::HeldRead &&
                (fixture.label == "1KiB" || fixture.label == "2KiB" || fixture.label == "1MiB");
            if (plotOnly && !held && op.op != Op::ReadEntry && op.op != Op::ListEnd) continue;
            if (op.op == Op::HeldRead && !held) continue;
            if (op.writes && fixture.shape != Shape::dense) continue;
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
                        contenders.push_back({peer.name + "-none",
                                              durabilityBody(writeBody(peer, op.op, fixture, bare),
                                                             kova::Durability::none),
                                              true, writeIterations(peer, fixture)});
                    }
                    // Tail moves against the limit of 1 MiB page-aligned pread/pwrite: the
                    // scan with 1 MiB move blocks, Korvane (without journal) with 256 KiB and
                    // 1 MiB ones too.
                    const bool moves =
                        big(fixture) && (op.op == Op::Insert || op.op == Op::EraseSection);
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
            if (op.op == Op::ReadEntry && fixture.bytes <= 64 * KiB)
                addReadLimits(contenders, fixture);
            if (op.op == Op::HeldRead) {
                contenders.push_back({"calls", heldCallsBody(fixture)});
                if (haveSqlite())
                    contenders.push_back(
                        {"SQLite", sqliteSelectBody(fixture.pristine, fixture.layout)});
                if (fixture.bytes <= 64 * KiB) {
                    const std::string file = fixture.pristine.string();
                    contenders.push_back({"stat", statBody(file)});
                    contenders.push_back({"search", leanSearchBody(file, fixture.layout)});
                    contenders.push_back({"stat+search", statSearchBody(file, fixture.layout)});
                    contenders.push_back(
                        {"Korvane-unseen", korvaneUnseenSectionBody(file, fixture.layout, true)});
                }
            }
            if (!contenders.empty())
                registerGroup(groupOf(op.name, fixture), contenders, repetitionsFor(fixture));
        }
    }

    registerGoalJobs(fixtures, dir);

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
    out << "\n### Goals\n\n";
    printGoals(summary, out);
    out << "\n### Limits measured in this run\n\n";
    printLimits(summary, out);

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
    reads.insert(reads.end(),
                 {"Korvane-unseen", "scan", "read", "raw", "calls", "stat+search", "grep"});
    std::vector<Ratio> readRatios{
        {own, "scan"}, {own, "read"}, {own, "raw"}, {own, "calls"}, {"Korvane-unseen", "raw"}};
    readRatios.insert(readRatios.end(), versusPeers.begin(), versusPeers.end());
    out << "\n### Reads, the file opened by each call\n\n";
    summary.printTable(
        out, {"ReadEntry", "ReadInt", "ListStart", "ListMiddle", "ListEnd", "ListNamesShort"},
        reads, readRatios);

    out << "\n### Reads of a file changed before each read\n\n";
    summary.printTable(out, {"ReadChanged"}, {own, "calls", "calls+scan", "calls+search", "raw"},
                       {{own, "calls"},
                        {own, "calls+scan"},
                        {own, "calls+search"},
                        {own, "raw"},
                        {"calls", "raw"}});
    out << "\n### Reads of a file changed a clock tick before each read\n\n";
    summary.printTable(out, {"ReadSettled"}, {own, "stat+calls", "stat+calls+search"},
                       {{own, "stat+calls"}, {own, "stat+calls+search"}});

    out << "\n### Many reads of one held or loaded file (time per read)\n\n";
    std::vector<std::string> held = all;
    held.insert(held.end(), {"Korvane-unseen", "SQLite", "calls", "stat", "search", "stat+search"});
    std::vector<Ratio> heldRatios{
        {own, "calls"}, {own, "stat+search"}, {"Korvane-unseen", "stat+search"}, {"SQLite", own}};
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

    out << "\n### Durable replace of one entry: Korvane, the fsync sequences alone, SQLite\n\n";
    std::vector<std::string> durable{own};
    for (SyncSequence sequence : allSequences())
        durable.push_back(sequenceName(sequence));
    durable.insert(durable.end(), {"SQLite-DELETE-FULL", "SQLite-WAL-FULL"});
    std::vector<Ratio> durableRatios;
    for (const auto& name : durable)
        if (name != "today") durableRatios.push_back({name, "today"});
    durableRatios.push_back({own, "kept-idle"}); // Korvane against its own calls alone
    durableRatios.push_back({own, "SQLite-DELETE-FULL"});
    durableRatios.push_back({own, "SQLite-WAL-FULL"});
    summary.printTable(out, {"DurableReplace"}, durable, durableRatios);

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
    int cpu = -1;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--kova_data=", 12) == 0)
            dataFile = argv[i] + 12;
        else if (std::strcmp(argv[i], "--kova_quick") == 0)
            quick = true;
        else if (std::strncmp(argv[i], "--kova_cpu=", 11) == 0)
            cpu = std::atoi(argv[i] + 11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    for (const auto& skipped : skippedPeers())
        std::cout << skipped << "\n";
    if (!haveSqlite())
        std::cout << "SQLite skipped: sqlite3.h or libsqlite3 not found (Debian: libsqlite3-dev)\n";
    const std::string pinned = pinToOneCore(cpu);
    const std::string loadAtStart = loadAverageText();
    const auto started = std::chrono::system_clock::now();
    std::cout << "kova_bench: " << pinned << "; at the start, " << loadAtStart
              << (quick ? "; quick run" : "") << std::endl;
    const kovatest::TempDirectory scratch = scratchDirectory();

    // The dense files of 2, 4 and 64 KiB are there for the goals (a held 2 KiB file, a durable
    // replace on 4 KiB, a per-call read of 64 KiB).
    std::vector<Fixture> fixtures;
    for (Shape shape : {Shape::dense, Shape::config}) {
        std::vector<std::uint64_t> sizes{KiB, 16 * KiB, 256 * KiB, MiB, 16 * MiB, 100 * MiB};
        if (shape == Shape::dense) {
            sizes.insert(sizes.end(), {2 * KiB, 4 * KiB, 64 * KiB});
            std::ranges::sort(sizes);
        }
        for (std::uint64_t bytes : sizes) {
            if (quick && bytes > MiB) continue;
            const std::string label = sizeLabel(bytes);
            const fs::path file = scratch.path() / ("profile-" + std::string(shapeName(shape)) +
                                                    "-" + label + ".ini");
            Layout layout = writeFixture(file, bytes, shape);
            fixtures.push_back({bytes, shape, label, std::move(layout), file});
        }
    }
    registerAll(fixtures, scratch.path());
    registerInterleaved();

    Summary summary;
    SummaryReporter reporter(summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now() - started).count();
    const std::time_t at = std::chrono::system_clock::to_time_t(started);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&at));
    std::cout << "\nMedians of " << (quick ? 3 : 5)
              << " repetitions (3 at 100 MiB); every ratio is the median "
                 "of the ratios within one repetition\n"
              << "Run of " << when << ", " << int(seconds / 60) << " min " << int(seconds) % 60
              << " s; " << pinned << ";\nat the start " << loadAtStart << ";\nat the end "
              << loadAverageText() << "\n";
    printTables(summary, std::cout);
    closeSqlite();
    if (!dataFile.empty()) {
        std::ofstream data(dataFile);
        data << "# kova_bench, run of " << when << "; " << pinned << "; at the start "
             << loadAtStart << "\n";
        summary.printData(data);
        if (!data) {
            std::cerr << "cannot write " << dataFile << "\n";
            return 1;
        }
    }
    return 0;
}
