// kova_durability_bench: what crash safety and locking cost, side by side in one run.
//
//   kova_durability_bench [Google Benchmark flags]
//   kova_durability_bench --peak [--mib=N]
//   kova_durability_bench --sequences [--rounds=N]
//
// Writes (equal-length replace, insert near the start and near the end, append) on files of
// 1 MiB and 100 MiB, and a read of one entry of a small file, at each level:
//   none        Durability::none: locks and the journal check, no journal
//   consistent  Durability::consistent: the journal, no fsync
//   durable     Durability::durable (the default): the journal and its fsyncs
// Each write is timed alone (manual time); what undoes it for the next iteration is not.
// The library always locks and looks for a journal: the machine's own cost of the bytes
// without either is kova_bench's raw limits (bench/limits.h).
// JournalBytesAlone writes as many bytes as the file holds into a new file and removes it:
// the cost of the journal's own bytes for an insert near the start.
// With --peak, each level's insert near the start of an N MiB file (1024 unless given) runs
// in a fresh process and its peak resident set size is printed.
// With --sequences, the durable sequences side by side, interleaved round by round (the
// order turned each round), on files of 4 KiB and 16 MiB: an equal-length replace of one
// entry under the durable sequence of today (the journal kept, three fdatasyncs) and under
// the one before (the journal created and removed, four fsyncs; through
// overrideSyncPolicy), the system calls of each sequence alone on the same file (the
// limits), and a read of one entry of the 4 KiB file beside no journal and beside an idle
// one. Prints each one's median and the median of the per-round ratios.
//
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed when the run ends.
#include "fixture.h"
#include "library/journal.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <kova/kovad.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace kova_bench {
namespace {

namespace fs = std::filesystem;

struct Level {
    const char* name;
    kova::Durability durability;
};
const Level levels[] = {
    {"none", kova::Durability::none},
    {"consistent", kova::Durability::consistent},
    {"durable", kova::Durability::durable},
};

void use(const Level& level) {
    kova::setDurability(level.durability);
}

const std::string nul(1, '\0');

struct Write {
    const char* name;
    // The timed write and what undoes it; both return WPPS's result.
    int (*write)(const Layout&, const std::string&, int iteration);
    int (*undo)(const Layout&, const std::string&, int iteration);
};

const Write writes[] = {
    {"EqualLengthReplace",
     [](const Layout& l, const std::string& f, int i) {
         return int(
             kova::WPPS(l.firstSection, l.replaceEntry, i % 2 ? l.replaceValue : l.equalValue, f));
     },
     nullptr},
    {"InsertNearStart",
     [](const Layout& l, const std::string& f, int) {
         return int(kova::WPPS(l.firstSection, l.insertEntry, l.insertValue, f));
     },
     [](const Layout& l, const std::string& f, int) {
         return int(kova::WPPS(l.firstSection, l.insertEntry, nul, f));
     }},
    {"InsertNearEnd",
     [](const Layout& l, const std::string& f, int) {
         return int(kova::WPPS(l.lastSection, l.insertEntry, l.insertValue, f));
     },
     [](const Layout& l, const std::string& f, int) {
         return int(kova::WPPS(l.lastSection, l.insertEntry, nul, f));
     }},
    {"Append",
     [](const Layout&, const std::string& f, int) {
         return int(kova::WPPS("Appended", "Entry", "appended by the benchmark", f));
     },
     [](const Layout&, const std::string& f, int) {
         return int(kova::WPPS("Appended", "", "", f));
     }},
};

struct Fixture {
    std::uint64_t bytes;
    Layout layout;
    fs::path pristine;
};

void timeWrite(benchmark::State& state, const Level& level, const Write& write,
               const Fixture& fixture, const fs::path& work) {
    copyFile(fixture.pristine, work, fixture.bytes >= 100 * MiB);
    use(level);
    const std::string file = work.string();
    int iteration = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const int result = write.write(fixture.layout, file, iteration);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        if (result != -1 || (write.undo && write.undo(fixture.layout, file, iteration) != -1)) {
            state.SkipWithError("a write failed");
            break;
        }
        ++iteration;
    }
    use(levels[2]);
}

void timeRead(benchmark::State& state, const Level& level, const Fixture& fixture) {
    use(level);
    const std::string file = fixture.pristine.string();
    std::string buffer;
    for (auto _ : state) {
        if (kova::GPPS(fixture.layout.lastSection, fixture.layout.readEntry, "", buffer, file) ==
            0) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    use(levels[2]);
}

// The journal's own bytes: as many bytes as the file holds, written in 64 KiB blocks into a
// new file beside it, which is then removed. An insert near the start saves about this much.
void timeJournalBytes(benchmark::State& state, const Fixture& fixture, const fs::path& work) {
    const fs::path journal = work.string() + "-bytes";
    std::vector<char> block(64 * 1024, 'j');
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::uint64_t done = 0; done < fixture.bytes; done += block.size())
            if (pwrite(fd, block.data(), block.size(), off_t(done)) != ssize_t(block.size()))
                state.SkipWithError("a write failed");
        close(fd);
        unlink(journal.c_str());
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
}

// Peak memory of each level's insert near the start of a large file, each in a fresh process.
int peak(std::uint64_t mib) {
    const kovatest::TempDirectory scratch = scratchDirectory("kova-durability");
    const fs::path pristine = scratch.path() / "pristine.ini";
    const fs::path work = scratch.path() / "work.ini";
    const Layout layout = writeFixture(pristine, mib * MiB);
    std::printf("peak resident set size, insert near the start of a %llu MiB file:\n",
                static_cast<unsigned long long>(mib));
    for (const Level& level : levels) {
        copyFile(pristine, work, true);
        const ChildPeak used = peakOfChild([&] {
            use(level);
            return writes[1].write(layout, work.string(), 0) == -1 ? 0 : 1;
        });
        std::printf("  %-11s %6ld KiB%s\n", level.name, used.kib,
                    used.ok ? "" : "  (the write failed)");
    }
    return 0;
}

// The system calls of a durable replace of one entry alone, as the library makes them, on
// file (open) and its journal: the sequence that creates and removes the journal (four
// fsyncs and an unlink), or the one that keeps it (three fdatasyncs).
void removedSequenceAlone(int file, const std::string& journal, const std::string& directory) {
    char bytes[80] = {};
    const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    pwrite(fd, bytes + 72, 8, 72);
    pwrite(fd, bytes, 72, 0);
    fsync(fd);
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
    close(fd);
    pwrite(file, "abcdefgh", 8, 100);
    fsync(file);
    unlink(journal.c_str());
    const int again = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(again);
    close(again);
}
void keptSequenceAlone(int file, const std::string& journal) {
    char bytes[80] = {};
    const int fd = open(journal.c_str(), O_WRONLY | O_CLOEXEC);
    pwrite(fd, bytes + 72, 8, 72);
    pwrite(fd, bytes, 72, 0);
    fdatasync(fd);
    pwrite(file, "abcdefgh", 8, 100);
    fdatasync(file);
    pwrite(fd, bytes, 8, 0);
    fdatasync(fd);
    ftruncate(fd, 8);
    close(fd);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int sequences(int rounds) {
    const kovatest::TempDirectory scratch = scratchDirectory("kova-durability");
    struct Job {
        std::string name;
        std::function<bool(int)> run; // one timed run, round r; false on failure
        std::vector<double> micros;
    };
    std::vector<Job> jobs;
    std::vector<std::string> files; // kept alive for the jobs
    const std::string directory = scratch.path().string();
    static std::vector<int> rawFiles;
    for (const std::uint64_t bytes : {4 * KiB, 16 * MiB}) {
        const std::string size = sizeLabel(bytes);
        const fs::path pristine = scratch.path() / ("pristine-" + size + ".ini");
        const Layout layout = writeFixture(pristine, bytes);
        for (const bool kept : {false, true}) {
            const fs::path copy = scratch.path() / ((kept ? "kept-" : "removed-") + size + ".ini");
            copyFile(pristine, copy, true);
            const std::string file = copy.string();
            const std::string sequence =
                kept ? "/kept journal, 3 fdatasyncs" : "/removed journal, 4 fsyncs";
            jobs.push_back({"Replace/" + size + sequence,
                            [layout, file, kept](int r) {
                                if (!kept)
                                    kova::detail::overrideSyncPolicy(
                                        kova::Durability::durable,
                                        kova::detail::removedJournalPolicy());
                                const bool ok =
                                    kova::WPPS(layout.firstSection, layout.replaceEntry,
                                               r % 2 ? layout.replaceValue : layout.equalValue,
                                               file) == -1;
                                kova::detail::overrideSyncPolicy(kova::Durability::durable,
                                                                 std::nullopt);
                                return ok;
                            },
                            {}});
        }
        const fs::path raw = scratch.path() / ("raw-" + size + ".ini");
        copyFile(pristine, raw, true);
        const int fd = open(raw.c_str(), O_RDWR | O_CLOEXEC);
        rawFiles.push_back(fd);
        const std::string journal = raw.string() + "-journal";
        const std::string keptJournal = raw.string() + "-kept-journal";
        const int idle = open(keptJournal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (ftruncate(idle, 8) != 0) return 1;
        fsync(idle);
        close(idle);
        jobs.push_back({"SyscallsAlone/" + size + "/removed journal, 4 fsyncs",
                        [fd, journal, directory](int) {
                            removedSequenceAlone(fd, journal, directory);
                            return true;
                        },
                        {}});
        jobs.push_back({"SyscallsAlone/" + size + "/kept journal, 3 fdatasyncs",
                        [fd, keptJournal](int) {
                            keptSequenceAlone(fd, keptJournal);
                            return true;
                        },
                        {}});
        if (bytes == 4 * KiB) {
            for (const bool idle : {false, true}) {
                const fs::path copy = scratch.path() / (idle ? "read-idle.ini" : "read-none.ini");
                copyFile(pristine, copy, true);
                if (idle) {
                    const int j = open((copy.string() + "-journal").c_str(),
                                       O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    if (ftruncate(j, 8) != 0) return 1;
                    close(j);
                }
                const std::string file = copy.string();
                jobs.push_back({std::string("Read/4KiB/") + (idle ? "beside an idle journal"
                                                                  : "beside no journal"),
                                [layout, file](int) {
                                    std::string buffer;
                                    bool ok = true;
                                    // 100 reads a run: one read is too short to time alone.
                                    for (int i = 0; i < 100; ++i)
                                        ok = ok && kova::GPPS(layout.lastSection, layout.readEntry,
                                                              "", buffer, file) > 0;
                                    return ok;
                                },
                                {}});
            }
        }
    }
    kova::setDurability(kova::Durability::durable);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            Job& job = jobs[(k + std::size_t(r)) % jobs.size()];
            const auto begin = std::chrono::steady_clock::now();
            if (!job.run(r)) {
                std::fprintf(stderr, "%s failed\n", job.name.c_str());
                return 1;
            }
            const auto end = std::chrono::steady_clock::now();
            job.micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
        }
    }
    double load[3] = {};
    if (getloadavg(load, 3) < 1) load[0] = -1;
    std::printf("%d rounds, interleaved; load average %.2f; medians (reads: 100 reads a run)\n",
                rounds, load[0]);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const Job& job = jobs[k];
        // Each odd job is the pair of the one before it: kept to removed, idle to none.
        std::string ratio;
        if (k % 2 == 1) {
            const Job& pair = jobs[k - 1];
            std::vector<double> ratios;
            for (std::size_t r = 0; r < job.micros.size(); ++r)
                ratios.push_back(job.micros[r] / pair.micros[r]);
            char text[64];
            std::snprintf(text, sizeof text, "  %.2fx the one above (median of the rounds)",
                          median(ratios));
            ratio = text;
        }
        std::printf("  %-52s %10.1f us%s\n", job.name.c_str(), median(job.micros),
                    ratio.c_str());
    }
    for (const int fd : rawFiles)
        close(fd);
    return 0;
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    if (const auto mib = peakRequested(argc, argv)) return peak(*mib);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--sequences") == 0) {
            int rounds = 200;
            for (int j = 1; j < argc; ++j)
                if (std::strncmp(argv[j], "--rounds=", 9) == 0) rounds = std::stoi(argv[j] + 9);
            return kova_bench::sequences(rounds);
        }
    const kovatest::TempDirectory scratch = scratchDirectory("kova-durability");
    static std::vector<Fixture> fixtures;
    for (const std::uint64_t bytes : {1 * MiB, 100 * MiB}) {
        const fs::path pristine = scratch.path() / ("pristine-" + sizeLabel(bytes) + ".ini");
        fixtures.push_back({bytes, writeFixture(pristine, bytes), pristine});
    }
    static Fixture small;
    small.bytes = 4 * KiB;
    small.pristine = scratch.path() / "small.ini";
    small.layout = writeFixture(small.pristine, small.bytes);
    const fs::path work = scratch.path() / "work.ini";

    for (const Fixture& fixture : fixtures) {
        auto* bytes = benchmark::RegisterBenchmark(
            ("JournalBytesAlone/" + sizeLabel(fixture.bytes)).c_str(),
            [&fixture, work](benchmark::State& state) { timeJournalBytes(state, fixture, work); });
        bytes->UseManualTime()->Unit(benchmark::kMicrosecond);
        if (fixture.bytes >= 100 * MiB) bytes->Iterations(5);
        for (const Write& write : writes) {
            for (const Level& level : levels) {
                const std::string name = std::string("Write/") + write.name + "/" +
                                         sizeLabel(fixture.bytes) + "/" + level.name;
                auto* bench = benchmark::RegisterBenchmark(
                    name.c_str(), [&fixture, &write, &level, work](benchmark::State& state) {
                        timeWrite(state, level, write, fixture, work);
                    });
                bench->UseManualTime()->Unit(benchmark::kMicrosecond);
                if (fixture.bytes >= 100 * MiB) bench->Iterations(5);
            }
        }
    }
    for (const Level& level : levels) {
        const std::string name = std::string("Read/SmallFile/") + level.name;
        benchmark::RegisterBenchmark(
            name.c_str(), [&level](benchmark::State& state) { timeRead(state, level, small); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->DisplayAggregatesOnly();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
