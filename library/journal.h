// The rollback journal that makes a rewrite all or nothing, and the process-wide settings of
// durability and locking. Internal to the library; not installed.
//
// Before a rewrite changes a profile file it saves, in the file NAME-journal beside it,
// everything needed to undo the rewrite: the file's length and its bytes from the first
// position the rewrite changes up to the old end (only the replaced bytes when the length
// stays, none for an append). Then it changes the file and gives the journal up: removes
// it, or, under a policy that keeps journals (durable), zeroes its magic, syncs that and
// cuts it to idleJournalLength (8) bytes without a sync, so that the next rewrite writes
// through it in place of creating a name. A journal found later, by any call on the file
// under its exclusive lock, belongs to a rewrite that did not finish: its bytes are written
// back, the file is cut to the saved length and the journal removed. A journal shorter
// than minimumJournalLength (56) cannot hold a header: it is idle, and no call applies or
// removes it.
//
// The durable sequence, and why it is old or new at every power failure: (1) the saved
// bytes and the header written, the journal fdatasynced (and its directory, for a new
// journal): until then the file is untouched, and a journal that a power failure leaves
// part written fails its checksum; the journal's length reaches the disk here, so a
// journal that may be rolled back is never shorter than a header. (2) The file rewritten
// and fdatasynced: a power failure until the end of (3) finds the whole journal and rolls
// back to the old file. (3) The magic zeroed and fdatasynced: from here the journal is no
// journal, the file new. The cut to 8 bytes that follows needs no sync: a journal left at
// its length with its magic gone is removed as torn. A reused journal starts at 8 bytes;
// what an earlier one left past them on the disk (its cut lost to a power failure before
// the new save's sync) holds no record, since a journal that takes batch records is never
// kept, only saved bytes of the file, whose checksum no record header matches but by
// chance.
//
// The journal is laid out as
//     bytes 0-7    "KOVAJNL2"
//     bytes 8-15   the file's length before the rewrite
//     bytes 16-23  the offset (from 0) of the first saved byte
//     bytes 24-31  the number of saved bytes
//     bytes 32-39  the file's inode number
//     bytes 40-47  the seconds of the file's birth time (statx), 0 when unknown
//     bytes 48-55  its nanoseconds, 0 when unknown
//     bytes 56-63  the checksum of the window: the up to 4096 bytes before the first saved
//                  one, which the rewrite never touches
//     bytes 64-71  the checksum of the saved bytes followed by bytes 8-63
//     bytes 72-    the saved bytes
// all numbers little-endian. The header is written last, so a journal cut short or left
// half written by a crash fails its checksum and is simply removed: the file was not yet
// touched then. A whole journal is applied only to a file with its inode and birth time,
// at least as long as the end of the window, whose window still has its checksum (see
// kovad.h); any other is set aside as NAME-journal-stale. The device number is not kept: a
// remount may change it. Journals of the version before ("KOVAJNL1": length, start, count,
// device, inode, checksum of the saved bytes and bytes 8-47, the saved bytes from byte 56;
// records "KOVAJNX1" without a window) are applied when device and inode match.
//
// A batch of writes (kova::beginWrites) keeps one journal for all its writes. Its first
// write saves from its position to the old end; a later write that starts lower first
// saves the bytes between its position and the lowest saved one, which no write of the
// batch has touched yet, as a record appended to the journal:
//     bytes 0-7    "KOVAJNX2"
//     bytes 8-15   the offset of the first saved byte
//     bytes 16-23  the number of saved bytes, which end where the saved bytes before
//                  this record begin
//     bytes 24-31  the checksum of the window before the record's first saved byte
//     bytes 32-39  the checksum of the saved bytes followed by bytes 8-31
//     bytes 40-    the saved bytes
// Its bytes are written before its header; a record that fails its checksum, and every
// record behind it, is ignored: the file was not touched below the bytes saved before it.
// A rollback writes back the saved bytes of the header and of every whole record.
#pragma once

#include "platform/fileio.h"

#include <chrono>
#include <cstdint>
#include <kova/kovad.h>
#include <optional>
#include <string>
#include <string_view>

namespace kova::detail {

using fileio::FilePos;

// What a write does to survive a crash or a power failure, as its durability level asks.
// A write takes it once, when it begins (a batch when beginWrites() is called), and every
// step of the write reads it from there: a level set by another thread meanwhile takes
// from the next write on.
struct SyncPolicy {
    bool journal = true;        // save what the write overwrites, and create files whole
    bool journalOnePage = true; // also for a replacement of equal length within one page
    bool syncJournal = true;    // the journal on the disk before the file changes
    bool syncFile = true;       // the file on the disk before the journal goes
    bool syncDirectory = true;  // the journal's name (and a created file's) on the disk
    bool syncData = false;      // fdatasync for the journal's and the file's bytes, not fsync
    bool keepJournal = false;   // keep the journal beside the file, idle, for the next write
};
// One row for each level.
SyncPolicy syncPolicyFor(Durability level);
// The policy of the level set now: what a write that begins now carries.
SyncPolicy currentSyncPolicy();
// For the benchmarks and tests: the row that level gives from now on, in place of its own
// (std::nullopt: its own again). Set it while no write runs.
void overrideSyncPolicy(Durability level, std::optional<SyncPolicy> row);
// The durable row as it was before journals were kept: the journal created, synced with
// its directory, the file synced, the journal removed and its directory synced (four
// fsyncs and an unlink).
SyncPolicy removedJournalPolicy();

// A journal kept beside its file between writes is idle: idleJournalLength bytes, zeros,
// too short to hold a journal's header. A journal shorter than minimumJournalLength can
// hold none, so no call rolls it back, and a read that sees one needs to look no further.
inline constexpr FilePos idleJournalLength = 8;
inline constexpr FilePos minimumJournalLength = 56;

// The journal a write keeps, and the policy it was begun under.
struct JournalPlan {
    std::string name;    // "" when the write is not to be journalled
    SyncPolicy policy{};
    bool saves() const { return policy.journal && !name.empty(); }
};

std::chrono::milliseconds lockWait();

// The journal's name for a profile file: the name of the file it leads to, past symbolic
// links and made absolute (fileio::resolvedName), followed by "-journal". Every name that
// reaches the file through symbolic links gets the same journal.
std::string journalNameFor(const std::string& filename);
// The same for filename open as file (fileio::resolvedNameOf), in a buffer of the thread's
// own that the next call on the thread overwrites: for a name that passes through no
// symbolic link, no system call (for an absolute name) and no allocation.
const std::string& journalNameFor(int file, const std::string& filename);
// The name to look for the journal by within the call that opened filename as file: for a
// name that passes through no symbolic link, filename itself followed by "-journal", which
// leads to the same directory entry from the same current directory, relative or not (no
// call for the current directory); journalNameFor(file, filename) otherwise. In the same
// buffer as that.
const std::string& journalLookFor(int file, const std::string& filename);
// filename followed by "-journal", in the same buffer: the journal's name for a file opened
// through no symbolic link, within the call (see journalLookFor()).
const std::string& journalBeside(const std::string& filename);

// The checksum that guards a journal's saved bytes and fields, of bytes as one run.
std::uint64_t journalChecksum(std::string_view bytes);

// True when something that may be a journal stands under the journal's name (one stat
// call): false when nothing does, or only a regular file shorter than any journal (an idle
// one).
bool journalPresent(const std::string& journal);

// Rolls back the journal of file, whose exclusive lock the caller holds: restores the saved
// bytes and length, syncs the file, removes the journal and syncs its directory. Nothing
// happens when there is none; a torn journal is only removed, a whole one that its write
// cannot have left beside the file is set aside. Returns 0 or the error number: 70 when
// the file is open for reading only and a journal must be rolled back, or when the
// journal's owner could not have written the file (both left alone); 75 for a journal
// that is no regular file.
fileio::Status rollBack(int file, const std::string& journal);

// One journalled rewrite of an open file, whose exclusive lock the caller holds.
class JournalledChange {
  public:
    // Saves what is needed to undo a rewrite of the file from position first (counted from
    // 1) on: the bytes first..first+saved-1 and the current length. When the plan saves
    // nothing (no journal name, or a policy without one), nothing is saved. Returns 0, or
    // the error number when the journal cannot be written; the file is untouched then.
    fileio::Status begin(int file, const JournalPlan& plan, FilePos first, FilePos saved);
    // The rewrite is done: syncs the file as the plan's policy asks and gives the journal
    // up: a kept journal is made idle in place (its first 8 bytes zeroed and synced, then
    // cut to idleJournalLength without a sync), any other is removed. A failure rolls the
    // rewrite back and is returned.
    fileio::Status commit();
    // The rewrite failed part way: puts the file back as it was and removes the journal.
    void abandon();
    ~JournalledChange();

  private:
    int file_ = 0;
    int fd_ = -1; // a journal to keep, open from begin() to commit() or abandon()
    std::string journal_;
    SyncPolicy policy_{};
    bool keep_ = false; // the journal stays, idle, after the commit
    bool active_ = false;
};

// One journal that several rewrites of a file share, each undone with the others (a batch
// of writes, see library/batch.h). The first rewrite that saves creates it with the bytes
// from its position to the file's old end; a later one that starts lower appends a record
// of the bytes between its position and the lowest saved one. The caller holds the file's
// exclusive lock throughout.
class SharedJournal {
  public:
    SharedJournal() = default;
    SharedJournal(const SharedJournal&) = delete;
    SharedJournal& operator=(const SharedJournal&) = delete;
    // Closes the journal, which stays: the next call on the file rolls it back.
    ~SharedJournal();

    // Starts afresh for the rewrites of file, length bytes long now, under plan (nothing is
    // saved when the plan saves nothing).
    void start(int file, const JournalPlan& plan, FilePos length);
    // Before a rewrite changes the file from position first (counted from 1) on: saves,
    // when not yet saved, the bytes from there to the length before the first rewrite.
    // Returns 0, or the error number; the file is untouched by this rewrite then.
    fileio::Status cover(FilePos first);
    // The rewrites are done: syncs the file as the policy asks and gives the journal up (see
    // JournalledChange::commit; a journal that took records is removed). A failure rolls
    // every rewrite back and is returned.
    fileio::Status commit();
    // Puts the file back as it was before the first rewrite and removes the journal; the
    // result tells how the rollback went (0 when nothing was saved).
    fileio::Status undo();
    // Closes the journal's descriptor and leaves the journal where it is.
    void close();

    const JournalPlan& plan() const { return plan_; }

  private:
    int file_ = 0;
    JournalPlan plan_;
    int fd_ = -1;            // the journal, open once the first rewrite has saved
    FilePos length_ = 0;     // the file's length before the first rewrite
    FilePos savedFrom_ = 0;  // the offset (from 0) of the lowest saved byte
    FilePos journalEnd_ = 0; // where the next record goes in the journal
    bool keep_ = false;      // the journal may stay, idle, after the commit
};

} // namespace kova::detail
