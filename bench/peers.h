// The INI libraries the benchmark sets side by side. Each does every job in its own natural
// way: Korvane edits the file in place, inih streams the file through a handler and stops
// where it can, SimpleIni loads the whole file, changes it in memory and saves it back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kova_bench {

struct Peer {
    std::string name;
    // True when every job loads the whole file into memory (and every write saves it whole).
    bool loadsWholeFile;
    // The entry string, or nothing when the section or entry is missing.
    std::optional<std::string> (*readEntry)(const std::string& file, const std::string& section,
                                            const std::string& entry);
    // The entry names of the section in file order, each followed by CR.
    std::string (*listNames)(const std::string& file, const std::string& section);
    std::optional<long> (*readInt)(const std::string& file, const std::string& section,
                                   const std::string& entry);
    // Writers; null for a library that cannot write. True on success.
    bool (*writeEntry)(const std::string& file, const std::string& section,
                       const std::string& entry, const std::string& value);
    bool (*eraseSection)(const std::string& file, const std::string& section);
};

Peer korvanePeer();
#ifdef KOVA_BENCH_HAVE_INIH
Peer inihPeer();
#endif
#ifdef KOVA_BENCH_HAVE_SIMPLEINI
Peer simpleIniPeer();
#endif

// Korvane first, then every peer this build found.
std::vector<Peer> availablePeers();
// One line for each peer this build left out, saying why.
std::vector<std::string> skippedPeers();

} // namespace kova_bench
