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
#include <string_view>

namespace kova::detail::readcache {

// How many files each thread keeps, and the most bytes of one (a larger file is not kept).
inline constexpr std::size_t filesKept = 8;
inline constexpr std::size_t mostBytes = 64 * 1024;

// Opens number over the bytes kept for name, read under the same kind of opening (kind: the
// session's Opening as a number), when a stat of name shows them still the file's, and sets
// stamp to theirs. False, with nothing open, otherwise (and the bytes are dropped when the
// stat shows a change).
bool answer(const std::string& name, int kind, int number, fileio::Stamp& stamp);
// The bytes of name for a read that searches them where they stand, with no session and no
// file number. Those kept for name under kind, when a stat of name shows them still the
// file's, as answer() tests them: kept is then true, and trusted too. Else the file read
// whole the plain way into the place the name had here (else a free one, else the one
// answered longest ago), by fileio::readWholeAtOnce(): besideOf(name) and besideBytes are
// its beside and besideBytes, the most bytes those the cache keeps of a file. kept is then
// false, and trusted tells whether the stamp can be trusted (a stamp as keep() asks for, on
// a local file system): the place keeps the file for later calls then, and only then. The
// bytes stay as they are until this thread's next call into the cache. False, with kept
// false, when the read must go through a session.
bool bytesInPlace(const std::string& name, int kind,
                  const std::string& (*besideOf)(const std::string&), fileio::FilePos besideBytes,
                  std::string_view& bytes, fileio::Stamp& stamp, bool& trusted, bool& kept);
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
struct LocalMemo : fileio::FileSystemMemo {
    bool ask(int number, const fileio::Stamp& stamp);
};

// True when the held file's block read ahead holds the whole file under a trusted stamp that
// one stat of path shows again, on a local file system (memo), with the coarse clock not set
// back since: then a read may be served from that block without a lock. stamp is set to it,
// and bytes to the block.
bool heldStillCurrent(int number, const std::string& path, LocalMemo& memo, fileio::Stamp& stamp,
                      std::string_view& bytes);

// Where the classic rules found a section in the bytes of a trusted stamp: its header's
// position (0 when it has none), the start of its body and its end, as findSection() gives
// them. The same trusted stamp shows the same bytes, so that a read answered from memory
// under it takes the place remembered instead of searching for the header again. Each
// thread remembers the last sectionsKept sections it looked for, by the section's name as
// the caller gave it and the code page it was folded under.
struct SectionPlace {
    fileio::FilePos at = 0;
    fileio::FilePos bodyStart = 0;
    fileio::FilePos sectionEnd = 0;
};
inline constexpr std::size_t sectionsKept = 8;
bool knownSection(const fileio::Stamp& stamp, std::string_view section, SectionPlace& place);
// Remembers the place found for section after knownSection() has just found none for it
// (else it remembers nothing).
void rememberSection(const fileio::Stamp& stamp, std::string_view section,
                     const SectionPlace& place);

// Where the classic rules found entry of section in the bytes of a trusted stamp: its
// line's position (0 when the file has none), as findEntryIn() gives it, and where its value
// begins and ends in the bytes (offsets; an empty value begins where it ends). Remembered
// and taken as the sections' places are, by the section's and the entry's names as the
// caller gave them and the code page: a read of an entry it remembers looks for neither
// the header nor the entry. Each thread remembers the last entriesKept.
struct EntryPlace {
    fileio::FilePos at = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};
inline constexpr std::size_t entriesKept = 16;
bool knownEntry(const fileio::Stamp& stamp, std::string_view section, std::string_view entry,
                EntryPlace& place);
void rememberEntry(const fileio::Stamp& stamp, std::string_view section, std::string_view entry,
                   const EntryPlace& place);
// The number of reads answered from memory on this thread, and of the places of sections
// and of entries taken as remembered, for tests.
std::uint64_t answeredCount();
std::uint64_t knownSectionCount();
std::uint64_t knownEntryCount();

} // namespace kova::detail::readcache
