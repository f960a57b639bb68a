// kova_durability_bench: what crash safety and locking cost, side by side in one run.
//
//   kova_durability_bench [Google Benchmark flags]
//   kova_durability_bench --peak [--mib=N]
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
//
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed when the run ends.
#include "fixture.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <kova/kovad.h>
#include <string>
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

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    if (const auto mib = peakRequested(argc, argv)) return peak(*mib);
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
