// kova_config_bench: the config dialect against the classic rules on the same work and the
// same generated files (CR LF lines, which both read), through the classic calls and through
// kova::Profile under each dialect, so that the cost of the dialect alone shows:
//
//   get/last      the value of an entry of the last section
//   set/last      that value rewritten with one of equal length
//   set/first     an entry of the first section rewritten: config must still read the whole
//                 file, since a later block of the section would hold the line a read returns
//   names/end     the entry names of the 3,000-entry section before the last one
//   entries/end   the same section's entries
//
//   kova_config_bench --peak [--mib=N]
//
// With --peak each job runs on an N MiB file (1024 unless given) in a fresh process under
// each dialect and its peak resident set size is printed. Fixtures go to a fresh directory
// under $KOVA_BENCH_DIR (else the system's temporary directory) and are removed when the run
// ends. Every Google Benchmark flag works as usual.
#include "face_jobs.h"
#include "tests/support/temp_directory.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <string>
#include <vector>

namespace kova_bench {
namespace {

// A value of the length of the last section's read value, other than it.
std::string otherValue(const std::string& value) {
    std::string other = value;
    other.back() = other.back() == 'x' ? 'y' : 'x';
    return other;
}

using Job = void (*)(benchmark::State&, const File&, kova::Dialect);

void getLast(benchmark::State& state, const File& f, kova::Dialect dialect) {
    const kova::Profile ini{f.path, dialect};
    for (auto _ : state) {
        auto value = ini.get(f.layout.lastSection, f.layout.readEntry);
        benchmark::DoNotOptimize(value);
    }
}

void setLast(benchmark::State& state, const File& f, kova::Dialect dialect) {
    const kova::Profile ini{f.path, dialect};
    const std::string other = otherValue(f.layout.readValue);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        ini.set(f.layout.lastSection, f.layout.readEntry, flip ? other : f.layout.readValue);
    }
}

void setFirst(benchmark::State& state, const File& f, kova::Dialect dialect) {
    const kova::Profile ini{f.path, dialect};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        ini.set(f.layout.firstSection, f.layout.replaceEntry,
                flip ? f.layout.equalValue : f.layout.replaceValue);
    }
}

void namesEnd(benchmark::State& state, const File& f, kova::Dialect dialect) {
    const kova::Profile ini{f.path, dialect};
    for (auto _ : state) {
        auto names = ini.names(f.layout.endList);
        benchmark::DoNotOptimize(names);
    }
}

void entriesEnd(benchmark::State& state, const File& f, kova::Dialect dialect) {
    const kova::Profile ini{f.path, dialect};
    for (auto _ : state) {
        auto entries = ini.entries(f.layout.endList);
        benchmark::DoNotOptimize(entries);
    }
}

// The classic call of each job, for reference.
void classicCall(benchmark::State& state, const File& f, const std::string& job) {
    if (job == "get/last") return readClassic(state, f);
    if (job == "set/first") return writeClassic(state, f);
    if (job == "names/end") return listClassic(state, f, f.layout.endList, false);
    if (job == "entries/end") return listClassic(state, f, f.layout.endList, true);
    const std::string other = otherValue(f.layout.readValue);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        kova::WPPS(f.layout.lastSection, f.layout.readEntry, flip ? other : f.layout.readValue,
                   f.path);
    }
}

struct NamedJob {
    const char* name;
    Job run;
    bool lists; // needs the 3,000-entry sections
};
const std::vector<NamedJob>& jobs() {
    static const std::vector<NamedJob> all = {
        {"get/last", getLast, false},      {"set/last", setLast, false},
        {"set/first", setFirst, false},    {"names/end", namesEnd, true},
        {"entries/end", entriesEnd, true},
    };
    return all;
}

// Each job once on a large file under each dialect, each in a fresh process.
int peak(std::uint64_t mib) {
    const kovatest::TempDirectory dir = scratchDirectory("kova-config-peak");
    File f{sizeLabel(mib * MiB), (dir.path() / "peak.ini").string(), {}};
    f.layout = writeFixture(f.path, mib * MiB, Shape::config);
    std::printf("peak resident set size, one job on a %s file:\n", f.label.c_str());
    for (const auto& job : jobs()) {
        for (const kova::Dialect dialect : {kova::Dialect::classic, kova::Dialect::config}) {
            const ChildPeak used = peakOfChild([&] {
                const kova::Profile ini{f.path, dialect};
                std::error_code error;
                const std::string name = job.name;
                if (name == "get/last") ini.get(f.layout.lastSection, f.layout.readEntry, error);
                if (name == "set/last")
                    ini.set(f.layout.lastSection, f.layout.readEntry,
                            otherValue(f.layout.readValue), error);
                if (name == "set/first")
                    ini.set(f.layout.firstSection, f.layout.replaceEntry, f.layout.equalValue,
                            error);
                if (name == "names/end") ini.names(f.layout.endList, error);
                if (name == "entries/end") ini.entries(f.layout.endList, error);
                return error ? 1 : 0;
            });
            std::printf("  %-12s %-8s %6ld KiB%s\n", job.name,
                        dialect == kova::Dialect::classic ? "classic" : "config", used.kib,
                        used.ok ? "" : "  (failed)");
        }
    }
    return 0;
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    if (const auto mib = peakRequested(argc, argv)) return peak(*mib);
    const kovatest::TempDirectory dir = scratchDirectory("kova-config-bench");
    static std::vector<File> files;
    for (const std::uint64_t bytes : {4 * KiB, 1 * MiB, 100 * MiB}) {
        File f{
            sizeLabel(bytes), (dir.path() / ("config-" + sizeLabel(bytes) + ".ini")).string(), {}};
        f.layout = writeFixture(f.path, bytes, Shape::config);
        files.push_back(f);
    }
    kova::setDurability(kova::Durability::none); // the dialects' work, not the disk's
    for (const File& f : files) {
        for (const auto& job : jobs()) {
            if (job.lists && f.layout.endList.empty()) continue;
            const std::string name = job.name;
            const auto add = [&](const char* face, auto run) {
                configure(
                    benchmark::RegisterBenchmark((name + "/" + f.label + "/" + face).c_str(), run));
            };
            add("classic-call",
                [&f, name](benchmark::State& state) { classicCall(state, f, name); });
            add("Profile-classic",
                [&f, job](benchmark::State& state) { job.run(state, f, kova::Dialect::classic); });
            add("Profile-config",
                [&f, job](benchmark::State& state) { job.run(state, f, kova::Dialect::config); });
        }
    }
    runInterleaved(argc, argv);
}
