// kova_codepage_bench: the block search under the two code pages of kova::setCodePage(),
// side by side on the same 100 MiB files, one in ASCII and one whose names and values are
// UTF-8 text (so that every block holds bytes of 128 or more). Each benchmark runs its job
// under both code pages in turn, the order alternating, and reports both medians and their
// ratio, so that a busy machine slows both alike.
//
// - ReadEntry: GPPS of an entry in the last section (the section search runs over the
//   whole file, anchored on "[").
// - ScanFolded: findText of a key that is not in the file and whose anchor is a letter, so
//   that every block is folded: the most that folding can cost a search.
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed afterwards.
#include "fixture.h"
#include "tests/support/temp_directory.h"
#include "library/kovad_internal.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <kova/kovad.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kova_bench;

namespace {

// Sections of ten entries whose names and values hold Latin-1 letters in UTF-8.
Layout writeUtf8Fixture(const fs::path& file, std::uint64_t targetBytes) {
    Layout layout;
    layout.lastSection = "Schlu\xC3\x9F";
    layout.readEntry = "Gr\xC3\xB6\xC3\x9F"
                       "e";
    layout.readValue = "gro\xC3\x9F und sch\xC3\xB6n";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    std::uint64_t written = 0;
    char buffer[160];
    for (long s = 0; written + 2048 < targetBytes; ++s) {
        written += static_cast<std::uint64_t>(std::fprintf(out, "[B\xC3\xA4ren-%07ld]\r\n", s));
        for (int e = 0; e < 10; ++e) {
            const int n = std::snprintf(buffer, sizeof buffer,
                                        "Gr\xC3\xB6\xC3\x9F"
                                        "e%02d=C:\\D\xC3\xA4ten\\B\xC3\xA4ren-"
                                        "%07ld\\\xC3\xA9l\xC3\xA9ment-%02d.dat\r\n",
                                        e, s, e);
            std::fwrite(buffer, 1, static_cast<std::size_t>(n), out);
            written += static_cast<std::uint64_t>(n);
        }
        std::fputs("\r\n", out);
        written += 2;
    }
    std::fprintf(out, "[%s]\r\n%s=%s\r\n\r\n", layout.lastSection.c_str(), layout.readEntry.c_str(),
                 layout.readValue.c_str());
    std::fclose(out);
    return layout;
}

struct Fixture {
    std::string label;
    Layout layout;
    fs::path file;
};

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Runs job under both code pages in every iteration, the order alternating, so that both
// see the same machine; reports the median of each and their ratio. job returns false when
// its result is wrong.
template <typename Job> void sideBySide(benchmark::State& state, Job job) {
    std::vector<double> cp437, utf8;
    bool utf8First = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool useUtf8 = (turn == 0) == utf8First;
            kova::setCodePage(useUtf8 ? kova::CodePage::utf8 : kova::CodePage::cp437);
            const auto start = std::chrono::steady_clock::now();
            const bool right = job();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!right) {
                state.SkipWithError("wrong result");
                kova::setCodePage(kova::CodePage::cp437);
                return;
            }
            (useUtf8 ? utf8 : cp437).push_back(seconds);
        }
        utf8First = !utf8First;
    }
    kova::setCodePage(kova::CodePage::cp437);
    state.counters["cp437_ms"] = median(cp437) * 1e3;
    state.counters["utf8_ms"] = median(utf8) * 1e3;
    state.counters["utf8_per_cp437"] = median(utf8) / median(cp437);
}

void readEntry(benchmark::State& state, const Fixture& fixture) {
    std::string value;
    sideBySide(state, [&] {
        kova::GPPS(fixture.layout.lastSection, fixture.layout.readEntry, "", value,
                   fixture.file.string());
        return value == fixture.layout.readValue;
    });
}

void scanFolded(benchmark::State& state, const Fixture& fixture) {
    const int number = kova::fileio::nextFreeFile();
    kova::fileio::openForUpdate(number, fixture.file.string(), false);
    sideBySide(state, [&] {
        kova::detail::FilePos at = 0;
        return kova::detail::findText(1, number, "\r\nnowhere=", at) == 0 && at == 0;
    });
    kova::fileio::closeFile(number);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const kovatest::TempDirectory scratch = scratchDirectory();

    std::vector<Fixture> fixtures;
    const fs::path ascii = scratch.path() / "ascii-100MiB.ini";
    fixtures.push_back({"ascii", writeFixture(ascii, 100 * MiB), ascii});
    const fs::path utf8 = scratch.path() / "utf8-100MiB.ini";
    fixtures.push_back({"utf8text", writeUtf8Fixture(utf8, 100 * MiB), utf8});

    for (const auto& fixture : fixtures) {
        benchmark::RegisterBenchmark(
            ("ReadEntry/" + fixture.label).c_str(),
            [&fixture](benchmark::State& state) { readEntry(state, fixture); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(41);
        benchmark::RegisterBenchmark(
            ("ScanFolded/" + fixture.label).c_str(),
            [&fixture](benchmark::State& state) { scanFolded(state, fixture); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(21);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
