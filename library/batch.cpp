// The batches of writes: the held file locked from beginWrites() to commitWrites() or
// abandonWrites(), its writes saved in one shared journal.
#include "library/batch.h"

#include "library/common.h"
#include "library/kovad_internal.h"

namespace kova {
namespace detail {
namespace {

using fileio::Status;

thread_local WriteBatch batch;

// Ends the batch: the journal closed and the file unlocked.
void endBatch() {
    batch.journal.close();
    const int file = batch.file;
    batch.file = 0;
    if (file) fileio::unlockFile(file);
}

} // namespace

WriteBatch* batchOn(int file) {
    return batch.file != 0 && batch.file == file ? &batch : nullptr;
}

Status coverBatch(WriteBatch& b, FilePos first) {
    return b.journal.cover(first);
}

void breakBatch(WriteBatch& b, Status failure) {
    b.broken = failure ? failure : err::pathFileAccess;
    // Should the rollback fail too, the journal stays and the next call on the file rolls
    // it back.
    b.journal.undo();
}

Status abandonBatch() {
    if (batch.file == 0) return status::ok;
    const Status failure = batch.journal.undo();
    endBatch();
    return failure;
}

} // namespace detail

std::int16_t beginWrites() {
    using namespace detail;
    clearError();
    const int file = heldFile();
    if (file == 0 || batch.file != 0) {
        recordError(err::illegalFunctionCall);
        return 0;
    }
    if (!fileio::isWritable(file)) {
        recordError(err::permissionDenied);
        return 0;
    }
    // The file now under the held name: a batch never writes to an orphaned one.
    const fileio::OpenLock exclusive{fileio::LockKind::exclusive, lockWait()};
    if (Status failure = lockHeldUnderItsName(exclusive)) {
        recordError(failure);
        return 0;
    }
    // Another program may have changed the file since the last call.
    fileio::dropReadAhead(file);
    const std::string journal = heldPath() + "-journal";
    FilePos length = 0;
    Status failure = journalPresent(journal) ? rollBack(file, journal) : 0;
    if (failure == 0) failure = fileio::fileLength(file, length);
    if (failure) {
        fileio::unlockFile(file);
        recordError(failure);
        return 0;
    }
    batch.file = file;
    batch.journal.start(file, {journal, currentSyncPolicy()}, length);
    batch.broken = 0;
    return -1;
}

std::int16_t commitWrites() {
    using namespace detail;
    clearError();
    if (batch.file == 0) {
        recordError(err::illegalFunctionCall);
        return 0;
    }
    if (batch.broken) {
        const Status failure = batch.broken;
        endBatch();
        recordError(failure);
        return 0;
    }
    if (Status failure = batch.journal.commit()) {
        endBatch();
        recordError(failure);
        return 0;
    }
    endBatch();
    return -1;
}

std::int16_t abandonWrites() {
    detail::clearError();
    if (detail::batch.file == 0) {
        detail::recordError(detail::err::illegalFunctionCall);
        return 0;
    }
    if (auto failure = detail::abandonBatch()) {
        detail::recordError(failure);
        return 0;
    }
    return -1;
}

} // namespace kova
