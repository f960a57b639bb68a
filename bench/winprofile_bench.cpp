// kova_winprofile_bench: the Windows profile functions against the classic calls on the same
// jobs and the same generated files, with inih and SimpleIni doing what they can of each job
// in their own way (inih cannot write).
//
// Fixtures go to a fresh directory under $KOVA_BENCH_DIR (else the system's temporary
// directory) and are removed when the run ends. Every Google Benchmark flag works as usual.
#include "face_jobs.h"
#include "peers.h"
#include "tests/support/temp_directory.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <deque>
#include <kova/kovad.h>
#include <kova/winprofile.h>
#include <string>
#include <vector>

namespace kova_bench {
namespace {

// Large enough for every listing of the fixtures.
std::vector<char>& windowsBuffer() {
    static std::vector<char> buffer(1 << 20);
    return buffer;
}

void readWindows(benchmark::State& state, const File& f) {
    char buffer[32768];
    for (auto _ : state) {
        GetPrivateProfileStringA(f.layout.lastSection.c_str(), f.layout.readEntry.c_str(), "",
                                 buffer, sizeof buffer, f.path.c_str());
        benchmark::DoNotOptimize(buffer);
    }
}

void intWindows(benchmark::State& state, const File& f) {
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPrivateProfileIntA(
            f.layout.lastSection.c_str(), f.layout.intEntry.c_str(), 0, f.path.c_str()));
}

void namesClassic(benchmark::State& state, const File& f) {
    listClassic(state, f, f.layout.shortListSection, false);
}
void namesWindows(benchmark::State& state, const File& f) {
    auto& buffer = windowsBuffer();
    for (auto _ : state) {
        GetPrivateProfileStringA(f.layout.shortListSection.c_str(), nullptr, "", buffer.data(),
                                 static_cast<uint32_t>(buffer.size()), f.path.c_str());
        benchmark::DoNotOptimize(buffer.data());
    }
}

void sectionClassic(benchmark::State& state, const File& f) {
    listClassic(state, f, f.layout.shortListSection, true);
}
void sectionWindows(benchmark::State& state, const File& f) {
    auto& buffer = windowsBuffer();
    for (auto _ : state) {
        GetPrivateProfileSectionA(f.layout.shortListSection.c_str(), buffer.data(),
                                  static_cast<uint32_t>(buffer.size()), f.path.c_str());
        benchmark::DoNotOptimize(buffer.data());
    }
}

void sectionNamesClassic(benchmark::State& state, const File& f) {
    std::string names;
    for (auto _ : state) {
        kova::GPPS("", "", "", names, f.path);
        benchmark::DoNotOptimize(names);
    }
}
void sectionNamesWindows(benchmark::State& state, const File& f) {
    auto& buffer = windowsBuffer();
    for (auto _ : state) {
        GetPrivateProfileSectionNamesA(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                       f.path.c_str());
        benchmark::DoNotOptimize(buffer.data());
    }
}

void writeWindows(benchmark::State& state, const File& f) {
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        WritePrivateProfileStringA(
            f.layout.firstSection.c_str(), f.layout.replaceEntry.c_str(),
            (flip ? f.layout.equalValue : f.layout.replaceValue).c_str(), f.path.c_str());
    }
}

// The peers, through the same entry points as kova_bench uses for them.
void readPeer(benchmark::State& state, const File& f, const Peer& peer) {
    std::string value;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            peer.readEntry(f.path, f.layout.lastSection, f.layout.readEntry, value));
}
void intPeer(benchmark::State& state, const File& f, const Peer& peer) {
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.readInt(f.path, f.layout.lastSection, f.layout.intEntry));
}
void namesPeer(benchmark::State& state, const File& f, const Peer& peer) {
    for (auto _ : state) benchmark::DoNotOptimize(peer.listNames(f.path, f.layout.shortListSection));
}
void writePeer(benchmark::State& state, const File& f, const Peer& peer) {
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        peer.writeEntry(f.path, f.layout.firstSection, f.layout.replaceEntry,
                        flip ? f.layout.equalValue : f.layout.replaceValue);
    }
}

} // namespace
} // namespace kova_bench

int main(int argc, char** argv) {
    using namespace kova_bench;
    const kovatest::TempDirectory dir = scratchDirectory("kova-winprofile-bench");
    // Writes are timed as the calls make them by default, with the journal's fsyncs.
    std::vector<File> files;
    for (const std::uint64_t bytes : {4 * KiB, 256 * KiB, 1 * MiB, 16 * MiB}) {
        File f{sizeLabel(bytes), (dir.path() / ("win-" + sizeLabel(bytes) + ".ini")).string(), {}};
        f.layout = writeFixture(f.path, bytes);
        files.push_back(f);
    }
    std::deque<File> copies; // stable addresses for the benchmarks that write
    std::vector<Peer> peers;
    for (const Peer& peer : availablePeers())
        if (peer.name != "Korvane") peers.push_back(peer);
    for (const std::string& line : skippedPeers()) std::fprintf(stderr, "%s\n", line.c_str());

    for (const File& f : files) {
        const auto add = [&](const std::string& job, const std::string& face, auto run) {
            configure(benchmark::RegisterBenchmark((job + "/" + f.label + "/" + face).c_str(),
                                                   [run, &f](benchmark::State& state) {
                                                       run(state, f);
                                                   }));
        };
        const auto addPeer = [&](const std::string& job, const Peer& peer, auto run) {
            configure(benchmark::RegisterBenchmark(
                (job + "/" + f.label + "/" + peer.name).c_str(),
                [run, &f, peer](benchmark::State& state) { run(state, f, peer); }));
        };
        // Every writer works on a copy of its own: a peer that saves the file in its own
        // layout ("key = value", other line ends) must not change what the others read.
        const auto copyFor = [&](const std::string& face) {
            File& copy = copies.emplace_back(f);
            copy.path = f.path + "." + face;
            copyFile(f.path, copy.path, false);
            return &copy;
        };
        const auto addWrite = [&](const std::string& face, auto run) {
            const File* copy = copyFor(face);
            configure(benchmark::RegisterBenchmark(("write/" + f.label + "/" + face).c_str(),
                                                   [run, copy](benchmark::State& state) {
                                                       run(state, *copy);
                                                   }));
        };
        add("read", "classic", readClassic);
        add("read", "windows", readWindows);
        for (const Peer& peer : peers) addPeer("read", peer, readPeer);
        add("int", "classic", intClassic);
        add("int", "windows", intWindows);
        for (const Peer& peer : peers) addPeer("int", peer, intPeer);
        if (!f.layout.shortListSection.empty()) {
            add("names", "classic", namesClassic);
            add("names", "windows", namesWindows);
            for (const Peer& peer : peers) addPeer("names", peer, namesPeer);
            add("section", "classic", sectionClassic);
            add("section", "windows", sectionWindows);
        }
        // The classic call lists at most 32767 bytes of names; past that it fails at once,
        // so the two are set side by side only where it can do the job.
        std::string names;
        if (kova::GPPS("", "", "", names, f.path) > 0) {
            add("sectionnames", "classic", sectionNamesClassic);
            add("sectionnames", "windows", sectionNamesWindows);
        }
        addWrite("classic", writeClassic);
        addWrite("windows", writeWindows);
        for (const Peer& peer : peers)
            if (peer.writeEntry) {
                const File* copy = copyFor(peer.name);
                configure(benchmark::RegisterBenchmark(
                    ("write/" + f.label + "/" + peer.name).c_str(),
                    [copy, peer](benchmark::State& state) { writePeer(state, *copy, peer); }));
            }
    }
    runInterleaved(argc, argv);
}
