// kova_revision_percall: what a read costs when the file is opened by each call, beside the
// system calls such a read makes and a raw read, written against the public headers alone
// so that bench/compare_revisions.sh can compile it against the library of two revisions
// and run them in turn (the system calls and the raw read then time the same work twice,
// a check that the two programs saw the same machine).
//
// On a 1 KiB and a 64 KiB file, the entry of the last section:
//   gpps, gppi          the classic calls
//   profile-classic     kova::Profile::get under Dialect::classic
//   profile-config      kova::Profile::get under Dialect::config (the same file)
//   calls               the six system calls of such a read alone: open for reading, the
//                       shared flock, fstat, fstatat of the journal's name, one pread of up
//                       to 64 KiB into a page-aligned buffer, close
//   raw                 open, one pread of the whole file, close
//   held                gpps on the file held with openProfile (once, outside the timing)
//   stat                one stat of the file's name, what a read of an unchanged file that
//                       the library keeps in memory still makes
//   gpps-changed        gpps on a file whose times are set to now (utimensat, not timed)
//                       before each read: the locked path every time, nothing kept
//   calls-changed       the six calls alone on such a file
//   gpps-settled        gpps as the first read after a change that a clock tick has passed
//                       since (as when another program changed the file a moment before), the
//                       read that keeps the file in memory again; the change and the wait
//                       are not timed, and the wait spins, so that the caches stay as warm
//                       as for the other jobs
// Every read checks its result. The files are made once under $KOVA_BENCH_DIR (required;
// the programs of the two revisions share them) and kept there. Repetitions are
// interleaved at random, so that a busy machine's noise falls on all of them alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t pageBytes = 4096;
constexpr std::size_t callBlock = 64 * 1024;
constexpr std::size_t sizes[] = {1024, 64 * 1024};
const char* const labels[] = {"1KiB", "64KiB"};

const char* const lastSection = "Last";
const char* const entry = "Wanted";
const char* const value = "found it";
const char* const intEntry = "Number";
constexpr int intValue = 4711;

// The file of the given size (within one section of it), made unless it is there: sections
// of ten entries holding paths, CR LF line ends, and the last section [Last] with the two
// entries read.
std::string fileOf(int size) {
    const char* directory = std::getenv("KOVA_BENCH_DIR");
    if (!directory) {
        std::fprintf(stderr, "kova_revision_percall: set KOVA_BENCH_DIR\n");
        std::exit(2);
    }
    const std::size_t bytes = sizes[size];
    const fs::path path = fs::path(directory) / ("percall-" + std::string(labels[size]) + ".ini");
    std::error_code ignored;
    if (fs::exists(path) && fs::file_size(path, ignored) + 512 > bytes) return path;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::size_t written = 0;
    char line[128];
    const std::size_t tail = 64; // the last section
    for (long s = 0;; ++s) {
        std::string section = "[Section" + std::to_string(s) + "]\r\n";
        for (int e = 0; e < 10; ++e) {
            std::snprintf(line, sizeof line, "Key%02d=C:\\Data\\Section%07ld\\item-%02d.dat\r\n",
                          e, s, e);
            section += line;
        }
        if (written + section.size() + tail > bytes) break;
        std::fputs(section.c_str(), out);
        written += section.size();
    }
    std::fprintf(out, "[%s]\r\n%s=%d\r\n%s=%s\r\n", lastSection, intEntry, intValue, entry, value);
    if (std::fclose(out) != 0) std::exit(2);
    return path;
}

char* alignedBlock() {
    static char* const block = static_cast<char*>(std::aligned_alloc(pageBytes, callBlock));
    return block;
}

void Gpps(benchmark::State& state) {
    const std::string file = fileOf(int(state.range(0)));
    std::string buffer;
    for (auto _ : state) {
        const int got = kova::GPPS(lastSection, entry, "", buffer, file);
        if (buffer != value || got != int(buffer.size())) {
            state.SkipWithError("the entry did not read back");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

void Gppi(benchmark::State& state) {
    const std::string file = fileOf(int(state.range(0)));
    for (auto _ : state) {
        if (kova::GPPI(lastSection, intEntry, 0, file) != intValue) {
            state.SkipWithError("the number did not read back");
            return;
        }
    }
}

void profileGet(benchmark::State& state, kova::Dialect dialect) {
    const kova::Profile ini{fileOf(int(state.range(0))), dialect};
    for (auto _ : state) {
        const auto got = ini.get(lastSection, entry);
        if (!got || *got != value) {
            state.SkipWithError("the entry did not read back");
            return;
        }
        benchmark::DoNotOptimize(got->data());
    }
}
void ProfileClassic(benchmark::State& state) {
    profileGet(state, kova::Dialect::classic);
}
void ProfileConfig(benchmark::State& state) {
    profileGet(state, kova::Dialect::config);
}

bool sixCalls(const std::string& file, const std::string& journal) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat facts {};
    const bool ok = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0 && fstat(fd, &facts) == 0 &&
                    fstatat(AT_FDCWD, journal.c_str(), &facts, 0) != 0 &&
                    pread(fd, alignedBlock(), callBlock, 0) > 0;
    if (fd >= 0) close(fd);
    return ok;
}

void Calls(benchmark::State& state) {
    const std::string file = fileOf(int(state.range(0)));
    const std::string journal = file + "-journal";
    for (auto _ : state)
        if (!sixCalls(file, journal)) {
            state.SkipWithError("cannot read the file");
            return;
        }
}

// Times read() alone, each one after the file's times are set to now.
template <typename Read> void afterEachChange(benchmark::State& state, Read read) {
    const std::string file = fileOf(int(state.range(0)));
    for (auto _ : state) {
        if (utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0) {
            state.SkipWithError("cannot change the file");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ok = read(file);
        const auto stop = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("the read failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}
void GppsChanged(benchmark::State& state) {
    std::string buffer;
    afterEachChange(state, [&](const std::string& file) {
        return kova::GPPS(lastSection, entry, "", buffer, file) > 0 && buffer == value;
    });
}
void CallsChanged(benchmark::State& state) {
    afterEachChange(state,
                    [](const std::string& file) { return sixCalls(file, file + "-journal"); });
}

void Raw(benchmark::State& state) {
    const std::string file = fileOf(int(state.range(0)));
    char* const block = alignedBlock();
    for (auto _ : state) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const bool ok = fd >= 0 && pread(fd, block, callBlock, 0) > 0;
        if (fd >= 0) close(fd);
        if (!ok) {
            state.SkipWithError("cannot read the file");
            return;
        }
    }
}

void Held(benchmark::State& state) {
    std::string file = fileOf(int(state.range(0)));
    if (kova::openProfile(file) != -1) {
        state.SkipWithError("cannot hold the file");
        return;
    }
    std::string buffer;
    for (auto _ : state) {
        kova::GPPS(lastSection, entry, "", buffer, file);
        if (buffer != value) {
            state.SkipWithError("the entry did not read back");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    kova::closeProfile();
}

void Stat(benchmark::State& state) {
    const std::string file = fileOf(int(state.range(0)));
    for (auto _ : state) {
        struct stat facts {};
        if (stat(file.c_str(), &facts) != 0) {
            state.SkipWithError("cannot stat the file");
            return;
        }
        benchmark::DoNotOptimize(facts.st_ctim);
    }
}

void GppsSettled(benchmark::State& state) {
    const std::string file = fileOf(int(state.range(0)));
    std::string buffer;
    for (auto _ : state) {
        struct stat facts {};
        if (utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0 || stat(file.c_str(), &facts) != 0) {
            state.SkipWithError("cannot change the file");
            return;
        }
        for (timespec now{};;) {
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (now.tv_sec > facts.st_ctim.tv_sec ||
                (now.tv_sec == facts.st_ctim.tv_sec && now.tv_nsec > facts.st_ctim.tv_nsec))
                break;
        }
        const auto start = std::chrono::steady_clock::now();
        const int got = kova::GPPS(lastSection, entry, "", buffer, file);
        const auto stop = std::chrono::steady_clock::now();
        if (buffer != value || got != int(buffer.size())) {
            state.SkipWithError("the entry did not read back");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void bothSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("size")->Arg(0)->Arg(1)->MinTime(0.1)->Unit(benchmark::kMicrosecond);
}
void sizesOf(benchmark::internal::Benchmark* bench) {
    bothSizes(bench);
    bench->UseRealTime();
}
// For the jobs that time only their read (afterEachChange).
void timedSizesOf(benchmark::internal::Benchmark* bench) {
    bothSizes(bench);
    bench->UseManualTime();
}

} // namespace

BENCHMARK(Gpps)->Apply(sizesOf);
BENCHMARK(Gppi)->Apply(sizesOf);
BENCHMARK(ProfileClassic)->Apply(sizesOf);
BENCHMARK(ProfileConfig)->Apply(sizesOf);
BENCHMARK(Calls)->Apply(sizesOf);
BENCHMARK(Raw)->Apply(sizesOf);
BENCHMARK(Held)->Apply(sizesOf);
BENCHMARK(Stat)->Apply(sizesOf);
BENCHMARK(GppsChanged)->Apply(timedSizesOf);
BENCHMARK(CallsChanged)->Apply(timedSizesOf);
// Each round waits for the clock's tick: a fixed number of them.
BENCHMARK(GppsSettled)
    ->ArgName("size")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    benchmark::Initialize(&argc, args.data());
    if (benchmark::ReportUnrecognizedArguments(argc, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
