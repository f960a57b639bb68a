// The jobs of the goals table that kova_bench adds to its groups, and the limits they are held
// to, measured in the same run:
//
//   raw          open, one pread of up to 64 KiB into a page-aligned buffer, close
//   calls        the six system calls of a per-call read alone: open for reading, the shared
//                flock, fstat, fstatat of the journal's name, the same pread, close
//   stat         a bare stat of the file's name
//   search       the lean search of lean_search.h over the file's bytes, kept in memory
//   stat+search  the two together: what a read answered from a block it keeps costs at least
//   a read of a changed file: before each read, untimed, the file's times are set to now
//                (utimensat), so that nothing kept of it may be trusted; then one read is timed
//   the durable replace of one entry (same length, alternating values) by Korvane at the
//                durable level, by each fsync sequence of sync_sequences.h alone, and by SQLite
//
// Every job checks what it read or wrote.
#pragma once

#include "fixture.h"
#include "sync_sequences.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <functional>
#include <string>

namespace kova_bench {

using Body = std::function<void(benchmark::State&)>;

Body rawOnceBody(const std::string& file);
Body sixCallsBody(const std::string& file);
Body statBody(const std::string& file);
Body leanSearchBody(const std::string& file, const Layout& layout);
Body statSearchBody(const std::string& file, const Layout& layout);
// Korvane's GPPS of the entry read, each read naming the section and the entry by the next
// of the spellings that differ from their names in case alone: more of them than the
// sections and the entries whose places a thread remembers, so that every read looks for
// the header and the entry's line again. held: the file held by openProfile for the whole
// run.
Body korvaneUnseenSectionBody(const std::string& file, const Layout& layout, bool held);

// The per-call jobs above and Korvane's GPPS on a copy (work) of the file that changes before
// every timed read; contender is "Korvane", "calls", "stat+calls", "calls+scan" or "raw".
// settled: each change is left to age past the coarse clock's tick (untimed) before the
// read, as when another program changed the file a moment before; otherwise the read
// follows the change at once.
Body changedFileBody(const std::string& contender, const std::filesystem::path& pristine,
                     const Layout& layout, const std::filesystem::path& work,
                     bool settled = false);

// Durable replaces on a copy (work) of the file, a fixed number of rounds, each timed.
Body korvaneDurableBody(const std::filesystem::path& pristine, const Layout& layout,
                        const std::filesystem::path& work);
Body sequenceBody(SyncSequence sequence, const std::filesystem::path& pristine,
                  const Layout& layout, const std::filesystem::path& work);

// SQLite with the same entries as the file, the connection kept open for the whole run: a
// prepared SELECT of the entry read, and a prepared UPDATE of the entry replaced under
// journalMode ("DELETE", "WAL") with synchronous=FULL. The databases are made on first use
// beside the file and closed by closeSqlite. Without SQLite in the build, haveSqlite() is
// false and the bodies are not to be registered.
bool haveSqlite();
Body sqliteSelectBody(const std::filesystem::path& pristine, const Layout& layout);
Body sqliteUpdateBody(const std::filesystem::path& pristine, const Layout& layout,
                      const std::string& journalMode);
void closeSqlite();

} // namespace kova_bench
