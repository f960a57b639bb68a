// kova_codepage_bench: the block search under the two code pages of kova::setCodePage(),
// side by side on the same 100 MiB files, one in ASCII and one whose names and values are
// UTF-8 text (so that every block holds bytes of 128 or more).
//
// - ReadEntry: GPPS of an entry in the last section (the section search runs over the
//   whole file, anchored on "[").
// - ScanFolded: findText of a key that is not in the file and whose anchor is a letter, so
//   that every block is folded: the most that folding can cost a search.
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed afterwards.
#include "fixture.h"
#include "library/kovad_internal.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <kova/kovad.h>
#include <string>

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

void readEntry(benchmark::State& state, const Fixture& fixture, kova::CodePage page) {
    kova::setCodePage(page);
    std::string value;
    for (auto _ : state) {
        kova::GPPS(fixture.layout.lastSection, fixture.layout.readEntry, "", value,
                   fixture.file.string());
        if (value != fixture.layout.readValue) {
            state.SkipWithError("GPPS read something else");
            break;
        }
    }
    kova::setCodePage(kova::CodePage::cp437);
}

void scanFolded(benchmark::State& state, const Fixture& fixture, kova::CodePage page) {
    kova::setCodePage(page);
    const int number = kova::fileio::nextFreeFile();
    kova::fileio::openForUpdate(number, fixture.file.string(), false);
    for (auto _ : state) {
        const auto found = kova::detail::findText(1, number, "\r\nnowhere=");
        if (found != 0) {
            state.SkipWithError("findText found the missing key");
            break;
        }
    }
    kova::fileio::closeFile(number);
    kova::setCodePage(kova::CodePage::cp437);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* parent = std::getenv("KOVA_BENCH_DIR");
    ScratchDir scratch(parent ? parent : "");

    std::vector<Fixture> fixtures;
    const fs::path ascii = scratch.path() / "ascii-100MiB.ini";
    fixtures.push_back({"ascii", writeFixture(ascii, 100 * MiB), ascii});
    const fs::path utf8 = scratch.path() / "utf8-100MiB.ini";
    fixtures.push_back({"utf8text", writeUtf8Fixture(utf8, 100 * MiB), utf8});

    const std::pair<const char*, kova::CodePage> pages[] = {{"cp437", kova::CodePage::cp437},
                                                            {"utf8", kova::CodePage::utf8}};
    for (const auto& fixture : fixtures)
        for (const auto& [pageName, page] : pages) {
            const std::string suffix = "/" + fixture.label + "/" + pageName;
            benchmark::RegisterBenchmark(
                ("ReadEntry" + suffix).c_str(),
                [&fixture, page](benchmark::State& state) { readEntry(state, fixture, page); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark(
                ("ScanFolded" + suffix).c_str(),
                [&fixture, page](benchmark::State& state) { scanFolded(state, fixture, page); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
