// kova_peak: peak memory of every job on a 1 GiB profile file, each job in a fresh process.
//
//   kova_peak [--mib=N] [--all]
//
// generates the file (N MiB, default 1024), runs every job of every library in its own
// process and prints the peak resident set sizes. A library that loads the whole file for
// every job peaks alike on all its reads and alike on all its writes; without --all only its
// first read and first write are run, which keeps the run short (a 1 GiB load takes a while).
//
// The driver itself stays small: it generates the file in a child, copies files through the
// kernel and only waits, so nothing of its own memory is counted for its children. The
// children are this program again: --generate FILE BYTES and --run LIBRARY OP FILE BYTES.
#include "fixture.h"
#include "operations.h"
#include "peers.h"
#include "tests/support/temp_directory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kova_bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* noJob = "none";
constexpr long limitKiB = 16 * 1024;

std::optional<Peer> peerNamed(const std::string& name) {
    for (const auto& peer : availablePeers())
        if (peer.name == name) return peer;
    return std::nullopt;
}

std::optional<Op> opNamed(const std::string& name) {
    for (const auto& op : allOperations())
        if (name == op.name) return op.op;
    return std::nullopt;
}

// The child side: one job, then exit. Its peak memory is what the parent reads.
int runJob(const std::string& library, const std::string& opName, const std::string& file,
           std::uint64_t bytes) {
    if (library == noJob) return 0;
    const auto peer = peerNamed(library);
    const auto op = opNamed(opName);
    if (!peer || !op) return 2;
    const std::string problem = perform(*peer, *op, layoutFor(bytes), file);
    if (!problem.empty()) {
        std::cerr << library << " " << opName << ": " << problem << "\n";
        return 1;
    }
    return 0;
}

// Runs this program with args in a fresh process; its peak RSS in KiB, or nothing on failure.
std::optional<long> spawnSelf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return usage.ru_maxrss;
}

std::string mib(std::optional<long> kib) {
    if (!kib) return "failed";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(*kib) / 1024.0);
    return text;
}

int drive(std::uint64_t bytes, bool all) {
    const kovatest::TempDirectory scratch = scratchDirectory();
    const fs::path pristine = scratch.path() / ("profile-" + sizeLabel(bytes) + ".ini");
    const fs::path work = scratch.path() / "work.ini";
    const std::string size = std::to_string(bytes);
    for (const auto& skipped : skippedPeers())
        std::cerr << skipped << "\n";

    std::cerr << "generating a " << sizeLabel(bytes) << " profile file in " << scratch.path()
              << "\n";
    if (!spawnSelf({"--generate", pristine.string(), size})) {
        std::cerr << "cannot generate the file\n";
        return 1;
    }

    const std::vector<Peer> peers = availablePeers();
    const Layout layout = layoutFor(bytes);
    const std::vector<Op> jobs{Op::ReadEntry,    Op::ListStart,     Op::ListEnd, Op::ReadInt,
                               Op::ReplaceEqual, Op::ReplaceLonger, Op::Insert,  Op::EraseSection};

    // peaks[job][library]; the reads work on the pristine file, each write on a fresh copy.
    std::vector<std::vector<std::string>> peaks(jobs.size(),
                                                std::vector<std::string>(peers.size(), "—"));
    bool flat = true, leftOut = false, failed = false;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        for (std::size_t p = 0; p < peers.size(); ++p) {
            if (!supports(peers[p], jobs[j], layout)) continue;
            const OpInfo& job = info(jobs[j]);
            const bool firstOfItsKind = jobs[j] == Op::ReadEntry || jobs[j] == Op::ReplaceEqual;
            if (peers[p].loadsWholeFile && !all && !firstOfItsKind) {
                peaks[j][p] = "·";
                leftOut = true;
                continue;
            }
            std::cerr << peers[p].name << " " << job.name << "\n";
            fs::path file = pristine;
            if (job.writes) {
                copyFile(pristine, work, true);
                file = work;
            }
            const auto peak = spawnSelf({"--run", peers[p].name, job.name, file.string(), size});
            peaks[j][p] = mib(peak);
            failed = failed || !peak;
            if (peers[p].name == korvanePeer().name && (!peak || *peak >= limitKiB)) flat = false;
        }
    }
    const auto baseline = spawnSelf({"--run", noJob, noJob, pristine.string(), size});

    std::cout << "Peak resident set size on a " << sizeLabel(bytes)
              << " file, each job in a fresh process\n\n| Operation";
    for (const auto& peer : peers)
        std::cout << " | " << peer.name;
    std::cout << " |\n|---";
    for (std::size_t p = 0; p < peers.size(); ++p)
        std::cout << "|--:";
    std::cout << "|\n";
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        std::cout << "| " << info(jobs[j]).name;
        for (const auto& peak : peaks[j])
            std::cout << " | " << peak;
        std::cout << " |\n";
    }
    if (leftOut)
        std::cout << "\n· not run: this library loads the whole file for every job, so its reads "
                     "peak as its ReadEntry and its writes as its ReplaceEqual (--all runs them)\n";
    std::cout << "\nA process that starts and exits without a job: " << mib(baseline) << "\n";
    std::cout << "Korvane under 16 MiB for every job: " << (flat ? "yes" : "no") << "\n";
    return failed ? 1 : 0;
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    try {
        if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
            writeFixture(argv[2], std::strtoull(argv[3], nullptr, 10));
            return 0;
        }
        if (argc == 6 && std::strcmp(argv[1], "--run") == 0)
            return runJob(argv[2], argv[3], argv[4], std::strtoull(argv[5], nullptr, 10));
        std::uint64_t bytes = GiB;
        bool all = false;
        for (int i = 1; i < argc; ++i) {
            if (std::strncmp(argv[i], "--mib=", 6) == 0) {
                bytes = std::strtoull(argv[i] + 6, nullptr, 10) * MiB;
            } else if (std::strcmp(argv[i], "--all") == 0) {
                all = true;
            } else {
                std::cerr << "usage: kova_peak [--mib=N] [--all]\n";
                return 2;
            }
        }
        return drive(bytes, all);
    } catch (const std::exception& problem) {
        std::cerr << "kova_peak: " << problem.what() << "\n";
        return 1;
    }
}
