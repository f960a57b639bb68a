// kova_profile_bench: the same jobs through the classic calls, through kova::Profile and
// through the C interface, side by side on the same generated files, so that the cost of
// each face over the calls it makes shows.
//
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed when the run ends. Every Google Benchmark flag works as usual.
#include "face_jobs.h"
#include "tests/support/temp_directory.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <kova/kova.h>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <string>
#include <vector>

namespace kova_bench {
namespace {

namespace fs = std::filesystem;

// The Profile is built before the loop, so its construction is not timed. The value is a new
// object in each round, so making and destroying it counts towards the cost of this face.
void readProfile(benchmark::State& state, const File& f) {
    const kova::Profile ini{f.path, kova::Dialect::classic};
    for (auto _ : state) {
        auto value = ini.get(f.layout.lastSection, f.layout.readEntry);
        benchmark::DoNotOptimize(value);
    }
}
// One stack buffer serves all rounds, so unlike readProfile the caller's side builds no result
// object per read.
void readC(benchmark::State& state, const File& f) {
    char buffer[KOVA_MAX_STRING + 1];
    size_t length = 0;
    for (auto _ : state) {
        kova_gpps(f.layout.lastSection.c_str(), f.layout.readEntry.c_str(), "", buffer,
                  sizeof buffer, &length, f.path.c_str());
        benchmark::DoNotOptimize(buffer);
    }
}

void intProfile(benchmark::State& state, const File& f) {
    const kova::Profile ini{f.path, kova::Dialect::classic};
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.getInt(f.layout.lastSection, f.layout.intEntry));
}

// Goes through the same helper as entriesClassic and differs only in the last argument, false here
// and true there.
void namesClassic(benchmark::State& state, const File& f) {
    listClassic(state, f, f.layout.startList, false);
}
void namesProfile(benchmark::State& state, const File& f) {
    const kova::Profile ini{f.path, kova::Dialect::classic};
    for (auto _ : state) {
        auto names = ini.names(f.layout.startList);
        benchmark::DoNotOptimize(names);
    }
}

void entriesClassic(benchmark::State& state, const File& f) {
    listClassic(state, f, f.layout.startList, true);
}
void entriesProfile(benchmark::State& state, const File& f) {
    const kova::Profile ini{f.path, kova::Dialect::classic};
    for (auto _ : state) {
        auto entries = ini.entries(f.layout.startList);
        benchmark::DoNotOptimize(entries);
    }
}

// flip is turned before it is used, so the first round passes equalValue, the second replaceValue,
// the third equalValue again. It starts over whenever the library calls this function anew.
void writeProfile(benchmark::State& state, const File& f) {
    const kova::Profile ini{f.path, kova::Dialect::classic};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        ini.set(f.layout.firstSection, f.layout.replaceEntry,
                flip ? f.layout.equalValue : f.layout.replaceValue);
    }
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    const kovatest::TempDirectory dir = scratchDirectory();
    // The registered jobs keep references to elements of this vector, so it is filled completely
    // before the first registration: a later push_back could move the elements and leave those
    // references dangling.
    std::vector<File> files;
    for (const std::uint64_t bytes : {4 * KiB, 1 * MiB}) {
        File f{
            sizeLabel(bytes), (dir.path() / ("faces-" + sizeLabel(bytes) + ".ini")).string(), {}};
        // The layout returned here names the sections and entries that the jobs ask for. All jobs
        // of one size, the writing ones included, work on this one file.
        f.layout = writeFixture(f.path, bytes);
        files.push_back(f);
    }
    for (const File& f : files) {
        // Builds the name as job/size/face, so that the faces of one job on one file differ only
        // in the last part. The lambda copies run, a parameter that ends with this call, but
        // refers to f, which lives in files until main returns.
        const auto add = [&](const char* job, const char* face, auto run) {
            configure(benchmark::RegisterBenchmark(
                (std::string(job) + "/" + f.label + "/" + face).c_str(),
                [run, &f](benchmark::State& state) { run(state, f); }));
        };
        add("read", "classic", readClassic);
        add("read", "Profile", readProfile);
        add("read", "C", readC);
        add("int", "classic", intClassic);
        add("int", "Profile", intProfile);
        // A layout without a startList has no section to list, so the names and entries jobs are
        // left out for that size.
        if (!f.layout.startList.empty()) {
            add("names", "classic", namesClassic);
            add("names", "Profile", namesProfile);
            add("entries", "classic", entriesClassic);
            add("entries", "Profile", entriesProfile);
        }
        add("write", "classic", writeClassic);
        add("write", "Profile", writeProfile);
    }
    // Registration has run none of the jobs. They run in this call, while files and dir are both
    // still alive, as the jobs need.
    runInterleaved(argc, argv);
}
