// The batches of writes (kova::beginWrites, commitWrites, abandonWrites): session logic
// beside ProfileSession. A batch keeps the held file locked exclusively from beginWrites()
// to commitWrites() or abandonWrites(), and all its writes save what they change in one
// journal (SharedJournal, journal.h), taken with the sync policy of the level set at
// beginWrites(). Internal to the library; not installed.
#pragma once

#include "library/journal.h"

namespace kova::detail {

// The batch that the calling thread began on its held file.
struct WriteBatch {
    int file = 0;              // the held file; 0 while no batch runs
    SharedJournal journal;     // its name "" when the policy keeps no journal
    fileio::Status broken = 0; // the failure of a write that undid the batch
};

// The calling thread's batch on file, or nullptr.
WriteBatch* batchOn(int file);

// Before a write of the batch changes the file from position first (counted from 1) on:
// saves, when not yet saved, the bytes from there to the length before the batch.
// Returns 0, or the error number; the file is untouched by this write then.
fileio::Status coverBatch(WriteBatch& batch, FilePos first);

// A write of the batch failed part way: the file is put back as it was before the batch,
// the journal removed, and every later write of the batch fails with 5.
void breakBatch(WriteBatch& batch, fileio::Status failure);

// Ends the thread's batch, if any, undoing its writes (closeProfile does this); the result
// tells how the undoing went.
fileio::Status abandonBatch();

} // namespace kova::detail
