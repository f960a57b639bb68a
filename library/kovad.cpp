// Holding one profile file open across calls, and the per-call open of the readers and
// writers.
#include "library/common.h"
#include "library/journal.h"
#include "library/kovad_internal.h"

#include <kova/kovad.h>

namespace kova {
namespace {

// Each thread holds a file of its own.
struct Held {
    int file = 0;
    std::string name;
    // A call found no journal beside the file (or rolled it back), and the file has not
    // changed since (see ProfileSession).
    bool journalClear = false;
};
thread_local Held held;

void trimBlanks(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

// Lets go of the held file and closes it.
fileio::Status releaseHeld() {
    const int number = held.file;
    held = Held{};
    return fileio::closeFile(number);
}

} // namespace

namespace detail {

int heldFile() {
    return held.file;
}
const std::string& heldName() {
    return held.name;
}

ProfileSession::ProfileSession(const std::string& filename, Opening opening, Access access) {
    const bool checks = sharingChecks();
    const fileio::OpenLock lock{access == Access::write ? fileio::LockKind::exclusive
                                                        : fileio::LockKind::shared,
                                lockWait()};
    if (WriteBatch* batch = batchOn(held.file)) {
        // The batch holds the exclusive lock and its own journal: no lock and no rollback.
        // A batch that a failed write undid takes no more writes.
        if (access == Access::write && batch->broken) {
            recordError(err::illegalFunctionCall);
            return;
        }
        file_ = held.file;
        journal_ = batch->journal;
        return;
    }
    // The held file's own name while one is held (a call on it ignores filename).
    const std::string& name = held.file ? held.name : filename;
    bool unchanged = false;
    if (held.file) {
        file_ = held.file;
        if (checks) {
            if (auto failure = fileio::lockFile(file_, lock.kind, lock.wait)) {
                file_ = 0;
                status_ = failure;
                return;
            }
            locked_ = true;
        }
        // Another program may have changed the held file since the last call: the block
        // read ahead is kept only when one fstat shows it has not, under our lock.
        if (auto failure = fileio::keepReadAheadIfUnchanged(file_, unchanged)) {
            fail(failure);
            return;
        }
        if (!unchanged) held.journalClear = false;
    } else {
        const int number = fileio::nextFreeFile();
        if (number == 0) {
            status_ = err::tooManyFiles;
            return;
        }
        const fileio::OpenLock* wanted = checks ? &lock : nullptr;
        bool present = true;
        const auto failure = opening == Opening::create
                                 ? fileio::openForUpdate(number, filename, true, wanted)
                                 : fileio::openIfPresent(number, filename, wanted, present);
        if (failure) {
            status_ = failure;
            return;
        }
        if (!present) {
            absent_ = true;
            return;
        }
        file_ = number;
        opened_ = true;
        locked_ = checks;
    }
    if (!checks) return;
    // A journal appears only beside a file that a writer is about to change: when an earlier
    // call on the held file found none and the file has not changed since, a journal there
    // now was left by a writer that stopped before it changed anything, and what the file
    // holds is what the journal would restore. A reader need not look for it then.
    const bool heldRead = held.file == file_ && !opened_ && access == Access::read;
    if (heldRead && unchanged && held.journalClear) return;
    journal_ = journalNameFor(name);
    // Under our lock no writer is running, so a journal is one that a writer left behind.
    if (!journalPresent(journal_)) {
        if (heldRead) held.journalClear = true;
        return;
    }
    if (lock.kind == fileio::LockKind::shared) {
        const fileio::OpenLock exclusive{fileio::LockKind::exclusive, lock.wait};
        if (opened_ && !fileio::isWritable(file_)) {
            // Opened for reading: the rollback needs the file open for writing.
            fileio::closeFile(file_);
            opened_ = false;
            locked_ = false;
            if (auto failure = fileio::openForUpdate(file_, name, false, &exclusive)) {
                file_ = 0;
                status_ = failure;
                return;
            }
            opened_ = true;
        } else {
            fileio::unlockFile(file_);
            locked_ = false;
            if (auto failure = fileio::lockFile(file_, exclusive.kind, exclusive.wait)) {
                fail(failure);
                return;
            }
        }
        locked_ = true;
        fileio::dropReadAhead(file_);
    }
    if (auto failure = rollBack(file_, journal_)) fail(failure);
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
    if (auto failure = fileio::closeFile(file_)) recordError(failure);
}

ProfileSession::~ProfileSession() {
    release();
}

} // namespace detail

std::int16_t openProfile(std::string& filename) {
    detail::clearError();
    trimBlanks(filename);
    if (detail::upperCase(filename) == detail::upperCase(held.name)) return -1;
    // Closing the held file would undo the batch's writes behind the caller's back.
    if (detail::batchOn(held.file)) {
        detail::recordError(detail::err::illegalFunctionCall);
        return 0;
    }
    // The result tells of the new file alone: how the old one closed is not reported.
    if (held.file) releaseHeld();
    const int number = fileio::nextFreeFile();
    if (number == 0) {
        detail::recordError(detail::err::tooManyFiles);
        return 0;
    }
    if (auto failure = fileio::openForUpdate(number, filename, true)) {
        detail::recordError(failure);
        return 0;
    }
    // A journal that an unfinished write left is rolled back now, under the exclusive lock.
    const std::string journal = detail::journalNameFor(filename);
    if (detail::sharingChecks() && detail::journalPresent(journal)) {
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
