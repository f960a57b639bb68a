// Reads answered from bytes kept in memory while one stat shows that the file has not
// changed: the per-call cache of each thread, and the same test for the held file.
//
// A file read under its shared lock, after the look for a journal, is kept whole with the
// fstat taken under that lock (its stamp: device, inode, length, modification and change
// times to the nanosecond), when the coarse clock read before that fstat had already passed
// the change time and the file lies on a local file system. A later call stats the name;
// when it shows the stamp again, no write, truncation, rollback or replacement by rename has
// happened since (each moves the change time past the stamp, or puts another inode under the
// name), so the bytes kept are the file's and the call reads them with no open, no lock and
// no look for a journal. kova/kovad.h says what this cannot see.
#pragma once

#include "platform/fileio.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova::detail::readcache {

// How many files each thread keeps, and the most bytes of one (a larger file is not kept).
inline constexpr std::size_t filesKept = 8;
inline constexpr std::size_t mostBytes = 64 * 1024;

// Opens number over the bytes kept for name, read under the same kind of opening (kind: the
// session's Opening as a number), when a stat of name shows them still the file's. False,
// with nothing open, otherwise (and the bytes are dropped when the stat shows a change).
bool answer(const std::string& name, int kind, int number);
// Whether number was opened by answer(); giveBack() returns its bytes to the cache, to do
// before closing it.
bool answered(int number);
void giveBack(int number);
// Keeps what number, opened for name under kind and read under its shared lock, holds of
// the file, when it holds it whole under a stamp to trust (else drops what was kept for
// name).
void keep(const std::string& name, int kind, int number);
// Drops what was kept for name (a write of this thread through that name).
void forget(const std::string& name);

// Whether a file is on a file system whose times can be trusted, asked once per file:
// remembers the answer for one device and inode.
struct LocalMemo {
    bool known = false;
    bool local = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool ask(int number, const fileio::Stamp& stamp);
};

// True when the held file's block read ahead holds the whole file under a trusted stamp that
// one stat of path shows again, on a local file system (memo), with the coarse clock not set
// back since: then a read may be served from that block without a lock.
bool heldStillCurrent(int number, const std::string& path, LocalMemo& memo);

// The number of reads answered from memory on this thread, for tests.
std::uint64_t answeredCount();

} // namespace kova::detail::readcache
