// kova_cli_bench: the kova tool against Debian's crudini, as whole processes on the same
// generated files: get of an entry in the last section, set of an existing entry, set of a
// new entry and del of a section, on 1 MiB and 100 MiB files; then the peak memory of every
// kova job on a 1 GiB file. crudini is skipped with a message when it is not installed.
//
// Each round starts the program afresh (fork and exec, output to a file) and times it to
// its exit; a write round first restores its private copy of the fixture, untimed. The
// peak memory is the child's maximum resident set (getrusage of the waited-for child).
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed afterwards. KOVA_CLI_BENCH_SLOW_RUNS sets how many rounds
// crudini gets on the 100 MiB file (default 1: each takes more than a minute);
// KOVA_CLI_BENCH_NO_GIB=1 skips the 1 GiB memory runs.
#include "fixture.h"
#include "tests/support/temp_directory.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kova_bench;

namespace {

const std::string kovaPath = KOVA_CLI_PATH;

struct ProcessRun {
    int status = -1;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs argv[0] with its output in outFile and times it from fork to exit.
ProcessRun runProcess(const std::vector<std::string>& argv, const fs::path& outFile) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    ProcessRun run;
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Tool {
    std::string name;
    std::string path;
};

enum class Job { Get, SetExisting, SetNew, DelSection };
const Job allJobs[] = {Job::Get, Job::SetExisting, Job::SetNew, Job::DelSection};

const char* jobName(Job job) {
    switch (job) {
    case Job::Get:
        return "Get";
    case Job::SetExisting:
        return "SetExisting";
    case Job::SetNew:
        return "SetNew";
    case Job::DelSection:
        return "DelSection";
    }
    return "";
}

// The command line of a job: get and set aim at the last section, del erases the first
// section (so that everything behind it moves).
std::vector<std::string> commandFor(const Tool& tool, Job job, const fs::path& file,
                                    const Layout& layout) {
    const bool kova = tool.name == "kova";
    const std::string f = file.string();
    switch (job) {
    case Job::Get:
        return {tool.path, kova ? "get" : "--get", f, layout.lastSection, layout.readEntry};
    case Job::SetExisting:
        return {
            tool.path,          kova ? "set" : "--set", f,
            layout.lastSection, layout.readEntry,       "C:\\Data\\last\\changed-by-the-bench.dat"};
    case Job::SetNew:
        return {tool.path,          kova ? "set" : "--set", f,
                layout.lastSection, layout.insertEntry,     layout.insertValue};
    case Job::DelSection:
        return {tool.path, kova ? "del" : "--del", f, layout.firstSection};
    }
    return {};
}

struct Fixture {
    std::string label;
    Layout layout;
    fs::path file;
};

void timeJob(benchmark::State& state, const Tool& tool, Job job, const Fixture& fixture,
             const fs::path& dir) {
    const bool writes = job != Job::Get;
    const fs::path work = dir / (tool.name + "-" + fixture.label + ".ini");
    const fs::path out = dir / (tool.name + "-" + fixture.label + ".out");
    const bool big = fs::file_size(fixture.file) > 10 * MiB;
    if (!writes) copyFile(fixture.file, work, big);
    long peak = 0;
    for (auto _ : state) {
        if (writes) copyFile(fixture.file, work, big);
        const ProcessRun run = runProcess(commandFor(tool, job, work, fixture.layout), out);
        if (run.status != 0) {
            state.SkipWithError(
                (tool.name + " failed with status " + std::to_string(run.status)).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakKiB);
        if (job == Job::Get && slurp(out) != fixture.layout.readValue + "\n") {
            state.SkipWithError("get printed something else");
            break;
        }
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<Tool> tools{{"kova", kovaPath}};
    if (const std::string crudini = findOnPath("crudini"); !crudini.empty())
        tools.push_back({"crudini", crudini});
    else
        std::cout << "crudini not found (Debian: crudini), timing kova alone\n";

    const kovatest::TempDirectory scratch = scratchDirectory();
    const char* slowRunsText = std::getenv("KOVA_CLI_BENCH_SLOW_RUNS");
    const int slowRuns = slowRunsText ? std::max(1, std::atoi(slowRunsText)) : 1;
    const char* noGib = std::getenv("KOVA_CLI_BENCH_NO_GIB");

    std::vector<Fixture> fixtures;
    for (std::uint64_t bytes : {MiB, 100 * MiB}) {
        const fs::path file = scratch.path() / ("profile-" + sizeLabel(bytes) + ".ini");
        fixtures.push_back({sizeLabel(bytes), writeFixture(file, bytes), file});
    }
    for (Job job : allJobs)
        for (const auto& fixture : fixtures)
            for (const auto& tool : tools) {
                const std::string name =
                    std::string(jobName(job)) + "/" + fixture.label + "/" + tool.name;
                auto* bench = benchmark::RegisterBenchmark(
                    name.c_str(), [&tool, job, &fixture, &scratch](benchmark::State& state) {
                        timeJob(state, tool, job, fixture, scratch.path());
                    });
                bench->UseManualTime()->Unit(benchmark::kMillisecond);
                const bool slow = tool.name != "kova" && fixture.label != "1MiB";
                if (slow) {
                    bench->Iterations(1)->Repetitions(slowRuns);
                } else {
                    bench->Iterations(tool.name == "kova" ? 20 : 3)->Repetitions(5);
                }
                bench->ReportAggregatesOnly(!slow || slowRuns > 1);
            }
    benchmark::RunSpecifiedBenchmarks();

    // Peak memory on 1 GiB, kova alone (crudini would need several times the file).
    if (!noGib) {
        const fs::path file = scratch.path() / "profile-1GiB.ini";
        const Layout layout = writeFixture(file, GiB);
        const fs::path work = scratch.path() / "work-1GiB.ini";
        const fs::path out = scratch.path() / "work-1GiB.out";
        std::cout << "\nPeak memory of kova on a 1 GiB file (maximum resident set)\n";
        for (Job job : allJobs) {
            copyFile(file, work, true);
            const ProcessRun run = runProcess(commandFor(tools[0], job, work, layout), out);
            std::cout << "  " << jobName(job) << ": " << static_cast<double>(run.peakKiB) / 1024.0
                      << " MiB, " << run.seconds * 1000.0 << " ms, status " << run.status << "\n";
        }
        const ProcessRun idle = runProcess({"/bin/true"}, out);
        std::cout << "  /bin/true: " << static_cast<double>(idle.peakKiB) / 1024.0 << " MiB\n";
    }
    benchmark::Shutdown();
    return 0;
}
