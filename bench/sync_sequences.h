// The system calls of a durable replace of one entry in place, replayed without any of the
// library's own work: what a durable write costs at least when it makes those calls. One is
// the sequence the library made when these benchmarks were written (taken from strace of a
// durable WPPS of a 4 KiB file), the others the candidates for a shorter one:
//
//   today            open, lock and read the file; create the journal (O_EXCL), write its
//                    record and header, fsync it and its directory; write the file, fsync it;
//                    unlink the journal, fsync the directory; unlock, close: 4 fsyncs, 1 unlink
//   fdatasync        the same with fdatasync for each of the four fsyncs
//   kept-truncated   a journal file that stays: opened, written, fsync; the file written,
//                    fsync; the journal cut to length 0, fsync: 3 fsyncs, no unlink and no
//                    directory sync
//   kept-invalidated a journal file that stays at its length: written, fdatasync; the file
//                    written, fdatasync; its header overwritten as invalid, fdatasync: 3
//                    fdatasyncs, durable when the replace returns
//   kept-idle        the library's own: as kept-invalidated, and then the journal cut back
//                    to its 8 zero bytes (not synced), so that a reader's one fstatat of it
//                    tells it idle; each record written grows it again, and the first
//                    fdatasync writes that length too
//
// Every sequence opens, locks and reads the file the same way as today's, so that they differ
// only in what makes the write safe.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kova_bench {

enum class SyncSequence { today, datasync, keptTruncated, keptInvalidated, keptIdle };

const char* sequenceName(SyncSequence sequence);
const std::vector<SyncSequence>& allSequences();

// A file to replace bytes in: the value at valueAt, which the replays overwrite with a value
// of the same length each time.
struct SequenceTarget {
    std::string file;
    std::string journal; // the journal's name beside it (file + "-journal")
    std::string directory;
    off_t valueAt = 0;
};

// What a sequence needs before it runs, untimed: for a kept journal, the journal file made
// once (and left at the length its records take). True on success.
bool prepareSequence(SyncSequence sequence, const SequenceTarget& target, std::size_t valueBytes);

// One durable replace of the oldValue at target.valueAt by newValue (of the same length) by
// the system calls of sequence. True when every call succeeded.
bool replaySequence(SyncSequence sequence, const SequenceTarget& target,
                    const std::string& oldValue, const std::string& newValue);

// Removes what prepareSequence and the replays left beside the file.
void finishSequence(const SequenceTarget& target);

} // namespace kova_bench
