// kova_revision_search: one job of the section search, written against the public header
// alone, so that the same program can be compiled against the library of another revision
// (bench/compare_revisions.sh builds it against two and runs them in turn).
//
// ReadEntry: GPPS of the entry in the last section of a 100 MiB file, so that the section
// search runs over the whole file. Two files, made once under $KOVA_BENCH_DIR (required;
// the two programs share them) and kept there: ASCII names, and names and values in UTF-8
// text, whose blocks all hold bytes of 128 or more.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <kova/kovad.h>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t fileBytes = 100u << 20;

struct Shape {
    const char* file;
    const char* header; // printf form of a section header, given the section number
    const char* line;   // printf form of an entry line, given entry, section, entry
    const char* lastSection;
    const char* entry;
    const char* value;
};
const Shape shapes[] = {
    {"ascii.ini", "[Section%07ld]\r\n", "Key%02d=C:\\Data\\Section%07ld\\item-%02d.dat\r\n",
     "Last", "Wanted", "found"},
    {"utf8.ini", "[B\xC3\xA4ren-%07ld]\r\n",
     "Gr\xC3\xB6\xC3\x9F"
     "e%02d=C:\\D\xC3\xA4ten\\B\xC3\xA4ren-%07ld\\\xC3\xA9l\xC3\xA9ment-%02d.dat\r\n",
     "Schlu\xC3\x9F", "Gr\xC3\xB6\xC3\x9F"
                      "e",
     "gro\xC3\x9F"},
};

std::string pathOf(const Shape& shape) {
    const char* directory = std::getenv("KOVA_BENCH_DIR");
    if (!directory) {
        std::fprintf(stderr, "kova_revision_search: set KOVA_BENCH_DIR\n");
        std::exit(2);
    }
    const fs::path path = fs::path(directory) / shape.file;
    std::error_code ignored;
    if (fs::exists(path) && fs::file_size(path, ignored) > fileBytes - 4096) return path;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::uintmax_t written = 0;
    for (long s = 0; written + 4096 < fileBytes; ++s) {
        written += static_cast<std::uintmax_t>(std::fprintf(out, shape.header, s));
        for (int e = 0; e < 10; ++e)
            written += static_cast<std::uintmax_t>(std::fprintf(out, shape.line, e, s, e));
        std::fputs("\r\n", out);
        written += 2;
    }
    std::fprintf(out, "[%s]\r\n%s=%s\r\n\r\n", shape.lastSection, shape.entry, shape.value);
    if (std::fclose(out) != 0) std::exit(2);
    return path;
}

void ReadEntry(benchmark::State& state) {
    const Shape& shape = shapes[state.range(0)];
    const std::string file = pathOf(shape);
    std::string buffer;
    for (auto _ : state) {
        const int got = kova::GPPS(shape.lastSection, shape.entry, "", buffer, file);
        if (buffer != shape.value || got != int(buffer.size())) {
            state.SkipWithError("the entry did not read back");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(ReadEntry)->Arg(0)->Arg(1)->ArgName("utf8")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
