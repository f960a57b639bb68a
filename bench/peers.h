// The INI libraries the benchmark sets side by side. Each does every job in its own natural
// way: Korvane edits the file in place, inih streams the file through a handler and stops
// where it can, SimpleIni loads the whole file, changes it in memory and saves it back. For
// many questions on one file each also has its best mode where it has one: Korvane holds the
// file open (openProfile), SimpleIni loads it once and answers from memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kova_bench {

struct Peer {
    std::string name;
    // True when every job loads the whole file into memory (and every write saves it whole).
    bool loadsWholeFile;
    // Sets value to the entry string; false when the section or entry is missing. value is
    // the caller's and kept from read to read, as a program that reads in a loop keeps its
    // buffer, so that no library's read is timed with the allocation of a result.
    bool (*readEntry)(const std::string& file, const std::string& section, const std::string& entry,
                      std::string& value);
    // The entry names of the section in file order, each followed by CR.
    std::string (*listNames)(const std::string& file, const std::string& section);
    std::optional<long> (*readInt)(const std::string& file, const std::string& section,
                                   const std::string& entry);
    // Writers; null for a library that cannot write. True on success.
    bool (*writeEntry)(const std::string& file, const std::string& section,
                       const std::string& entry, const std::string& value);
    bool (*eraseSection)(const std::string& file, const std::string& section);
    // Many reads on one file: hold (or load) it once, read from what is held, let it go.
    // Null for a library without such a mode.
    void* (*hold)(const std::string& file) = nullptr;
    bool (*readHeld)(void* held, const std::string& section, const std::string& entry,
                     std::string& value) = nullptr;
    void (*release)(void* held) = nullptr;
};

Peer korvanePeer();
#ifdef KOVA_BENCH_HAVE_INIH
Peer inihPeer();
#endif
#ifdef KOVA_BENCH_HAVE_SIMPLEINI
Peer simpleIniPeer();
#endif

// The tuned scan of limits.h, as a library.
Peer scanPeer();

// Korvane first, then every peer this build found.
std::vector<Peer> availablePeers();
// One line for each peer this build left out, saying why.
std::vector<std::string> skippedPeers();

} // namespace kova_bench
