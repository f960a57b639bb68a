// Holding one profile file open across calls, and the per-call open of the readers and
// writers.
#include "library/common.h"
#include "library/batch.h"
#include "library/journal.h"
#include "library/kovad_internal.h"
#include "library/readcache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <unistd.h>
#include <kova/kovad.h>

namespace kova {
namespace {

// Each thread holds a file of its own.
struct Held {
    int file = 0;
    std::string name;
    // The name resolved when it was held (fileio::resolvedName): absolute, so that a chdir
    // changes nothing, and past symbolic links, so that the journal is the file's own.
    std::string path;
    // A call found no journal beside the file (or rolled it back), and the file has not
    // changed since (see ProfileSession).
    bool journalClear = false;
    // Whether the held file lies on a file system whose times can be trusted.
    detail::readcache::LocalMemo local;
};
thread_local Held held;

// File names lose the spaces around them, and only spaces: a tab is a byte of the name
// (names in files lose spaces and tabs alike, see trimmedBlanks).
void trimSpaces(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// Sets same when the open files a and b are one file, whatever their names.
fileio::Status sameFile(int a, int b, bool& same) {
    fileio::FileIdentity first;
    fileio::FileIdentity second;
    same = false;
    if (auto failure = fileio::fileIdentity(a, first)) return failure;
    if (auto failure = fileio::fileIdentity(b, second)) return failure;
    same = first.device == second.device && first.inode == second.inode;
    return fileio::status::ok;
}

// Lets go of the held file and closes it.
fileio::Status releaseHeld() {
    const int number = held.file;
    held = Held{};
    return fileio::closeFile(number);
}

// Opens the file now under the held file's name in place of the held one, under the same
// number, locked as asked (created when missing, as openProfile() does). When it cannot be
// opened nothing is held any more, and the failure is returned.
fileio::Status reopenHeld(const fileio::OpenLock& lock) {
    const int number = held.file;
    fileio::closeFile(number);
    if (auto failure = fileio::openForUpdate(number, held.path, true, &lock)) {
        held = Held{};
        return failure;
    }
    held.journalClear = false;
    return fileio::status::ok;
}

} // namespace

namespace detail {

int heldFile() {
    return held.file;
}
const std::string& heldName() {
    return held.name;
}
const std::string& heldPath() {
    return held.path;
}

fileio::Status lockHeldUnderItsName(const fileio::OpenLock& lock) {
    if (auto failure = fileio::lockFile(held.file, lock.kind, lock.wait)) return failure;
    fileio::FileIdentity identity;
    if (auto failure = fileio::fileIdentity(held.file, identity)) {
        fileio::unlockFile(held.file);
        return failure;
    }
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (fileio::identityOfName(held.path, device, inode) && device == identity.device &&
        inode == identity.inode)
        return fileio::status::ok;
    return reopenHeld(lock);
}

ProfileSession::ProfileSession(const std::string& filename, Opening opening, Access access,
                               Kept kept) {
    // The call waits for its locks for at most the lock timeout in all.
    const Locking locking{{access == Access::write ? fileio::LockKind::exclusive
                                                   : fileio::LockKind::shared,
                           lockWait()}};
    // The named openings never use the held file, and so never join its batch.
    const bool named = opening == Opening::createNamed || opening == Opening::existingNamed;
    journal_.policy = currentSyncPolicy();
    if (WriteBatch* batch = named ? nullptr : batchOn(held.file)) {
        joinBatch(*batch, access);
        return;
    }
    // The held file's own name while one is held (a call on it ignores filename).
    const bool onHeld = held.file && !named;
    bool unchanged = false;
    const bool goOn = onHeld ? lockHeld(locking, access, kept, unchanged)
                             : openOwn(filename, opening, access, kept, named, locking);
    if (!goOn) return;
    recoverJournal(onHeld ? held.path : filename, onHeld, access, unchanged, locking);
}

void ProfileSession::joinBatch(const WriteBatch& batch, Access access) {
    // The batch holds the exclusive lock and its own journal: no lock and no rollback.
    // A batch that a failed write undid takes no more writes.
    if (access == Access::write && batch.broken) {
        status_ = err::illegalFunctionCall;
        return;
    }
    file_ = held.file;
    journal_ = batch.journal.plan();
}

bool ProfileSession::lockHeld(const Locking& locking, Access access, Kept kept, bool& unchanged) {
    file_ = held.file;
    // A read of a held file whose whole block read ahead one stat of its name shows still
    // the file's needs nothing more: no lock, no fstat, no look for a journal.
    std::string_view bytes;
    if (access == Access::read && kept == Kept::ask &&
        readcache::heldStillCurrent(file_, held.path, held.local, stamp_, bytes)) {
        unchanged = true;
        trusted_ = true;
        return false;
    }
    locking.start();
    if (auto failure = fileio::lockFile(file_, locking.lock.kind, locking.lock.wait)) {
        file_ = 0;
        status_ = failure;
        return false;
    }
    locked_ = true;
    // Another program may have changed the held file since the last call: the block
    // read ahead is kept only when one fstat shows it has not, under our lock.
    fileio::FileIdentity identity;
    if (auto failure = fileio::keepReadAheadIfUnchanged(file_, unchanged, &identity)) {
        fail(failure);
        return false;
    }
    if (!followReplacedHeld(locking, identity, unchanged)) return false;
    if (!unchanged) held.journalClear = false;
    return true;
}

bool ProfileSession::followReplacedHeld(const Locking& locking,
                                        const fileio::FileIdentity& identity, bool& unchanged) {
    // Or replaced it under its name (a rename over it, a removal): the call works on the
    // file now there, never on the orphaned one.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (fileio::identityOfName(held.path, device, inode) && device == identity.device &&
        inode == identity.inode)
        return true;
    if (auto failure = reopenHeld(locking.lock)) {
        file_ = 0;
        locked_ = false;
        status_ = failure;
        return false;
    }
    locked_ = true;
    unchanged = false;
    return true;
}

bool ProfileSession::openOwn(const std::string& filename, Opening opening, Access access, Kept kept,
                             bool named, const Locking& locking) {
    const int number = fileio::nextFreeFile();
    if (number == 0) {
        status_ = err::tooManyFiles;
        return false;
    }
    // While this thread runs a batch, a named opening may name the batch's own file,
    // whose exclusive lock the batch holds: it is opened unlocked first to tell.
    WriteBatch* const batch = named ? batchOn(held.file) : nullptr;
    if (access == Access::write) {
        readcache::forget(filename);
    } else if (!batch && opening != Opening::create && opening != Opening::createNamed) {
        // A read of a file kept whole, that one stat shows unchanged, reads the bytes kept.
        if (kept == Kept::ask &&
            readcache::answer(filename, static_cast<int>(opening), number, stamp_)) {
            file_ = number;
            opened_ = true;
            trusted_ = true;
            return false;
        }
        keepAs_ = &filename;
        keptKind_ = static_cast<int>(opening);
    }
    locking.start();
    const fileio::OpenLock* wanted = batch ? nullptr : &locking.lock;
    bool present = true;
    // A write that creates the file builds it under a name of its own and links it into
    // place when it is done (see finish()): a crash leaves no file or the whole one.
    if (opening == Opening::create && journal_.policy.journal) {
        auto failure = fileio::openForUpdate(number, filename, false, wanted);
        if (failure == err::fileNotFound) {
            createWhole(number, filename);
            return false; // nobody else can know the file: no lock, no journal
        }
        if (!opened(number, opening, failure, present)) return false;
    } else if (!opened(number, opening, openAs(number, filename, opening, wanted, present),
                       present))
        return false;
    locked_ = !batch;
    return !batch || besideBatch(number, *batch, access, locking);
}

fileio::Status ProfileSession::openAs(int number, const std::string& filename, Opening opening,
                                      const fileio::OpenLock* wanted, bool& present) {
    if (opening == Opening::create || opening == Opening::createNamed)
        return fileio::openForUpdate(number, filename, true, wanted);
    if (opening == Opening::ifPresent)
        return fileio::openIfPresent(number, filename, wanted, present);
    return fileio::openForUpdate(number, filename, false, wanted);
}

bool ProfileSession::opened(int number, Opening opening, fileio::Status failure,
                            bool& present) {
    // A missing file, or one in a missing directory, is simply not there to read.
    if ((opening == Opening::existingNamed || opening == Opening::existing) &&
        (failure == err::fileNotFound || failure == err::pathNotFound)) {
        failure = 0;
        present = false;
    }
    if (failure) {
        status_ = failure;
        return false;
    }
    if (!present) {
        absent_ = true;
        return false;
    }
    file_ = number;
    opened_ = true;
    return true;
}

void ProfileSession::createWhole(int number, const std::string& filename) {
    fileio::clearReason(); // a missing file is no failure here
    final_ = fileio::resolvedName(filename);
    if (auto failure = createUnderTemporaryName(number)) {
        status_ = failure;
        return;
    }
    file_ = number;
    opened_ = true;
    creating_ = true;
}

bool ProfileSession::besideBatch(int number, const WriteBatch& batch, Access access,
                                 const Locking& locking) {
    bool same = false;
    if (auto failure = sameFile(number, batch.file, same)) {
        fail(failure);
        return false;
    }
    if (same) {
        // A write beside the batch would escape its journal: refused. A read sees what the
        // batch has written so far; the batch's lock keeps other writers out, and its
        // journal is not one to roll back.
        if (access == Access::write) fail(err::illegalFunctionCall);
        return false;
    }
    if (auto failure = fileio::lockFile(number, locking.lock.kind, locking.lock.wait)) {
        fail(failure);
        return false;
    }
    locked_ = true;
    fileio::dropReadAhead(number);
    return true;
}

void ProfileSession::recoverJournal(const std::string& name, bool onHeld, Access access,
                                    bool unchanged, const Locking& locking) {
    // A journal appears only beside a file that a writer is about to change: when an earlier
    // call on the held file found none and the file has not changed since, a journal there
    // now was left by a writer that stopped before it changed anything, and what the file
    // holds is what the journal would restore. A reader need not look for it then.
    const bool heldRead = held.file == file_ && !opened_ && access == Access::read;
    if (heldRead && unchanged && held.journalClear) return;
    if (onHeld) journal_.name = held.path + "-journal";
    // A read keeps the name only when it finds a journal: the look itself allocates nothing,
    // and a read looks by the name it opened (the journal is rolled back within the call).
    const std::string& journal = onHeld                   ? journal_.name
                                 : access == Access::read ? journalLookFor(file_, name)
                                                          : journalNameFor(file_, name);
    if (access == Access::write) journal_.name = journal;
    // Under our lock no writer is running, so a journal is one that a writer left behind.
    if (!journalPresent(journal)) {
        if (heldRead) held.journalClear = true;
        return;
    }
    journal_.name = journal;
    if (locking.lock.kind == fileio::LockKind::shared && !lockForRollback(name, locking))
        return;
    if (auto failure = rollBack(file_, journal_.name)) fail(failure);
}

bool ProfileSession::lockForRollback(const std::string& name, const Locking& locking) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        locking.deadline - std::chrono::steady_clock::now());
    const fileio::OpenLock exclusive{fileio::LockKind::exclusive,
                                     std::max(left, std::chrono::milliseconds(0))};
    if (opened_ && !fileio::isWritable(file_)) {
        // Opened for reading: the rollback needs the file open for writing.
        fileio::closeFile(file_);
        opened_ = false;
        locked_ = false;
        if (auto failure = fileio::openForUpdate(file_, name, false, &exclusive)) {
            file_ = 0;
            status_ = failure;
            return false;
        }
        opened_ = true;
    } else {
        fileio::unlockFile(file_);
        locked_ = false;
        if (auto failure = fileio::lockFile(file_, exclusive.kind, exclusive.wait)) {
            fail(failure);
            return false;
        }
    }
    locked_ = true;
    fileio::dropReadAhead(file_);
    return true;
}

fileio::Status ProfileSession::createUnderTemporaryName(int number) {
    static std::atomic<unsigned> made{0};
    const auto slash = final_.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : final_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    temporary_ = directory + "." + base + ".kova-new-" + std::to_string(getpid()) + "-" +
                 std::to_string(made++);
    return fileio::openForUpdate(number, temporary_, true, nullptr);
}

int& ProfileSession::redoDepth() {
    thread_local int depth = 0;
    return depth;
}

fileio::Status ProfileSession::finish() {
    if (!creating_) return status::ok;
    creating_ = false;
    const SyncPolicy& policy = journal_.policy;
    fileio::Status failure = policy.syncFile ? fileio::syncFile(file_) : fileio::Status{0};
    // link() never replaces a file: one that appeared under the name meanwhile is left as
    // it is, and this write fails.
    if (failure == 0) {
        failure = fileio::linkName(temporary_, final_);
        appeared_ = failure && fileio::lastReason() == EEXIST;
        if (appeared_) failure = err::permissionDenied;
    }
    fileio::removeName(temporary_);
    // As for a journal's removal: the file is whole under one name or the other, and the
    // next call finds it or not; this last step cannot fail the write.
    if (failure == 0 && policy.syncDirectory) fileio::syncDirectoryOf(final_);
    return failure;
}

void ProfileSession::fail(fileio::Status failure) {
    release();
    status_ = failure;
    file_ = 0;
}

void ProfileSession::release() {
    if (locked_ && !opened_) fileio::unlockFile(file_);
    locked_ = false;
    if (!opened_) return;
    opened_ = false;
    if (readcache::answered(file_))
        readcache::giveBack(file_);
    else if (keepAs_ && status_ == status::ok)
        readcache::keep(*keepAs_, keptKind_, file_);
    // The call's work is done by now (a write is in place, and on the disk under durable),
    // and Linux releases the descriptor even when close reports an error: a failed close
    // cannot undo the work, so it does not turn the call's result into a failure.
    fileio::closeFile(file_);
}

bool bytesForRead(const std::string& filename, std::string_view& bytes, fileio::Stamp& stamp,
                  bool& trusted, bool& kept) {
    trusted = true;
    kept = false;
    if (held.file != 0) {
        // A call on a held file reads that file whatever it names.
        kept = !batchOn(held.file) &&
               readcache::heldStillCurrent(held.file, held.path, held.local, stamp, bytes);
        return kept;
    }
    // One with no file number free fails (see openOwn()).
    return fileio::nextFreeFile() != 0 &&
           readcache::bytesInPlace(filename, static_cast<int>(Opening::ifPresent), journalBeside,
                                   minimumJournalLength, bytes, stamp, trusted, kept);
}

ProfileSession::~ProfileSession() {
    if (creating_) {
        // The write did not finish (refused, nothing to erase, failed): the file is created
        // empty, as a write that opens a missing file always has.
        creating_ = false;
        fileio::setLength(file_, 0);
        fileio::linkName(temporary_, final_);
        fileio::removeName(temporary_);
    }
    release();
}

} // namespace detail

std::int16_t openProfile(std::string& filename) {
    detail::clearError();
    trimSpaces(filename);
    if (detail::upperCase(filename) == detail::upperCase(held.name)) return -1;
    // Closing the held file would undo the batch's writes behind the caller's back.
    if (detail::batchOn(held.file)) {
        detail::recordError(detail::err::illegalFunctionCall);
        return 0;
    }
    // The result tells of the new file alone: how the old one closed is not reported.
    if (held.file) releaseHeld();
    const std::string path = fileio::resolvedName(filename);
    const int number = fileio::nextFreeFile();
    if (number == 0) {
        detail::recordError(detail::err::tooManyFiles);
        return 0;
    }
    if (auto failure = fileio::openForUpdate(number, path, true)) {
        detail::recordError(failure);
        return 0;
    }
    // A journal that an unfinished write left is rolled back now, under the exclusive lock.
    const std::string journal = detail::journalNameFor(path);
    if (detail::journalPresent(journal)) {
        auto failure = fileio::lockFile(number, fileio::LockKind::exclusive, detail::lockWait());
        if (!failure) failure = detail::rollBack(number, journal);
        if (failure) {
            fileio::closeFile(number);
            detail::recordError(failure);
            return 0;
        }
        fileio::unlockFile(number);
    }
    held.file = number;
    held.name = filename;
    held.path = path;
    return -1;
}

std::int16_t closeProfile() {
    detail::clearError();
    if (held.file == 0) return 0;
    // A batch still running is undone.
    detail::recordError(detail::abandonBatch());
    detail::recordError(releaseHeld());
    return -1;
}

} // namespace kova
