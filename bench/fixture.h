// Generated profile files for the benchmarks, in two shapes: "dense", many sections of 10
// entries holding paths, and "config", sections of 18 to 22 entries of 10 to 60 characters
// with CamelCase names and comment lines, as hand-kept configuration files look. Both hold a
// few sections of 3,000 short-named entries at the start, in the middle and at the end, and
// use CR LF line ends. Nothing here is checked in; every run writes its files afresh into a
// scratch directory.
#pragma once

#include "tests/support/temp_directory.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kova_bench {

// A fresh directory for a run's fixtures, named prefix-XXXXXX under $KOVA_BENCH_DIR (else the
// system's temporary directory), removed with everything in it when it goes.
inline kovatest::TempDirectory scratchDirectory(std::string_view prefix = "kova-bench") {
    const char* parent = std::getenv("KOVA_BENCH_DIR");
    return kovatest::TempDirectory(prefix, kovatest::TempDirectory::Enter::no,
                                   parent ? parent : "");
}

enum class Shape { dense, config };
// "dense", "config".
const char* shapeName(Shape shape);

// Where the operations aim. The names are fixed; only the listed sections depend on the size.
struct Layout {
    // Section at the very start of the file: the target of every write.
    std::string firstSection = "First";
    std::string replaceEntry = "Path";
    std::string replaceValue = "C:\\Data\\first\\path-a.dat";
    std::string equalValue = "C:\\Data\\first\\path-b.dat";
    std::string longerValue = "C:\\Data\\first\\a-much-longer-path-a.dat";
    std::string insertEntry = "Added";
    std::string insertValue = "inserted by the benchmark";

    // The file's last section: the target of the one-entry and integer reads.
    std::string lastSection = "Last";
    std::string readEntry = "Target";
    std::string readValue = "C:\\Data\\last\\target.dat";
    std::string intEntry = "Port";
    long intValue = 8080;

    // The sections of 3,000 entries whose names are listed: right after the first section, in
    // the middle and just before the last one. In a file without room for them all three
    // are the last section. The short one, a tenth the size, sits at the start; it is empty
    // when the file has no room.
    std::string startList;
    std::string middleList;
    std::string endList;
    int listCount = 0;
    std::string shortListSection;
    int shortListCount = 0;
};

inline constexpr std::uint64_t KiB = 1024;
inline constexpr std::uint64_t MiB = 1024 * KiB;
inline constexpr std::uint64_t GiB = 1024 * MiB;

// "1KiB", "100MiB", "1GiB".
std::string sizeLabel(std::uint64_t bytes);

// The smallest file that holds the sections of 3,000 entries.
inline constexpr std::uint64_t roomyBytes = 256 * KiB;

// The layout of a file of targetBytes, without writing it.
Layout layoutFor(std::uint64_t targetBytes);

// Writes a profile file of the shape of at most targetBytes (and close to it) and returns its
// layout. Files of roomyBytes and more get [List300] and [List3000] near the start,
// [Middle3000] in the middle and [Tail3000] before [Last]; smaller ones hold just [First],
// the filler and [Last].
Layout writeFixture(const std::filesystem::path& file, std::uint64_t targetBytes,
                    Shape shape = Shape::dense);

// Makes copy a copy of original, overwriting it in place (cutting a file to length 0 first
// would make the file system write it back at once). With settle it waits until the copy
// is on disk, so that the next timed job does not share the disk with its write-back.
void copyFile(const std::filesystem::path& original, const std::filesystem::path& copy,
              bool settle);

// The size in MiB of "--peak [--mib=N]" among a benchmark's arguments: N, or 1024 without
// --mib; nullopt without --peak.
std::optional<std::uint64_t> peakRequested(int argc, char** argv);

// What a job run alone in a fresh process used at its peak.
struct ChildPeak {
    long kib = 0;    // its peak resident set size
    bool ok = false; // the job gave 0
};
// Forks, runs job in the child (what it returns is the child's exit status) and waits.
ChildPeak peakOfChild(const std::function<int()>& job);

} // namespace kova_bench
