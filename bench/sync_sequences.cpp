#include "sync_sequences.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova_bench {
namespace {

constexpr std::size_t readBlock = 64 * 1024;
constexpr std::size_t headerBytes = 72; // the journal header of the traced sequence
constexpr std::size_t idleJournalBytes = 8; // a kept journal between writes: 8 zero bytes
constexpr int fileFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

const std::array<char, headerBytes>& validHeader() {
    static const auto header = [] {
        std::array<char, headerBytes> bytes{};
        std::memcpy(bytes.data(), "KOVAJNL2", 8);
        for (std::size_t i = 8; i < headerBytes; ++i)
            bytes[i] = char(i);
        return bytes;
    }();
    return header;
}

char* readBuffer() {
    static char* const buffer = static_cast<char*>(std::aligned_alloc(4096, readBlock));
    return buffer;
}

bool writeAt(int fd, const void* bytes, std::size_t count, off_t at) {
    return pwrite(fd, bytes, count, at) == ssize_t(count);
}

bool syncDirectory(const std::string& directory, bool data) {
    const int fd = open(directory.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return false;
    const bool ok = (data ? fdatasync(fd) : fsync(fd)) == 0;
    return close(fd) == 0 && ok;
}

// The calls of today's write before its journal: the presence and write tests, the open,
// the exclusive lock, the checks under it, the read of the first block and the facts that
// the journal records. The open file, or -1.
int openAndRead(const SequenceTarget& target) {
    struct stat facts {};
    if (stat(target.file.c_str(), &facts) != 0) return -1;
    const int probe = open(target.file.c_str(), fileFlags);
    if (probe < 0) return -1;
    close(probe);
    lstat(target.file.c_str(), &facts);
    const int fd = open(target.file.c_str(), fileFlags | O_CREAT, 0666);
    if (fd < 0) return -1;
    bool ok = fstat(fd, &facts) == 0;
    lstat(target.file.c_str(), &facts);
    stat(target.journal.c_str(), &facts);
    ok = ok && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &facts) == 0;
    stat(target.file.c_str(), &facts);
    stat(target.journal.c_str(), &facts);
    ok = ok && pread(fd, readBuffer(), std::min<std::size_t>(readBlock, std::size_t(facts.st_size)),
                     0) >= 0;
    ok = ok && fstat(fd, &facts) == 0;
    struct statx birth {};
    statx(fd, "", AT_STATX_SYNC_AS_STAT | AT_EMPTY_PATH, STATX_BTIME, &birth);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

bool unlockAndClose(int fd) {
    const bool unlocked = flock(fd, LOCK_UN) == 0;
    return close(fd) == 0 && unlocked;
}

// Journal and write as today: a new journal each time, removed afterwards.
bool freshJournal(const SequenceTarget& target, int fd, const std::string& oldValue,
                  const std::string& newValue, bool data) {
    const auto sync = [data](int descriptor) {
        return (data ? fdatasync(descriptor) : fsync(descriptor)) == 0;
    };
    const int journal =
        open(target.journal.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (journal < 0) return false;
    bool ok = writeAt(journal, oldValue.data(), oldValue.size(), headerBytes) &&
              writeAt(journal, validHeader().data(), headerBytes, 0) && sync(journal) &&
              syncDirectory(target.directory, data);
    ok = close(journal) == 0 && ok;
    ok = ok && writeAt(fd, newValue.data(), newValue.size(), target.valueAt) && sync(fd);
    ok = unlink(target.journal.c_str()) == 0 && ok;
    return ok && syncDirectory(target.directory, data);
}

// What a kept journal is left as after the write: cut to length 0 and fsynced, its header
// overwritten as invalid and fdatasynced, or that and then cut back to its idle 8 bytes.
enum class KeptEnd { truncated, invalidated, idle };

// Journal and write with a journal file that stays beside the file.
bool keptJournal(const SequenceTarget& target, int fd, const std::string& oldValue,
                 const std::string& newValue, KeptEnd end) {
    const bool truncate = end == KeptEnd::truncated;
    const int journal = open(target.journal.c_str(), O_RDWR | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (journal < 0) return false;
    const auto sync = [truncate](int descriptor) {
        return (truncate ? fsync(descriptor) : fdatasync(descriptor)) == 0;
    };
    bool ok = writeAt(journal, oldValue.data(), oldValue.size(), headerBytes) &&
              writeAt(journal, validHeader().data(), headerBytes, 0) && sync(journal);
    ok = ok && writeAt(fd, newValue.data(), newValue.size(), target.valueAt) && sync(fd);
    if (truncate) {
        ok = ok && ftruncate(journal, 0) == 0;
    } else {
        static const std::array<char, 8> invalid{};
        ok = ok && writeAt(journal, invalid.data(), invalid.size(), 0);
    }
    ok = ok && sync(journal);
    if (end == KeptEnd::idle) ok = ok && ftruncate(journal, idleJournalBytes) == 0;
    return close(journal) == 0 && ok;
}

} // namespace

const char* sequenceName(SyncSequence sequence) {
    switch (sequence) {
    case SyncSequence::today:
        return "today";
    case SyncSequence::datasync:
        return "fdatasync";
    case SyncSequence::keptTruncated:
        return "kept-truncated";
    case SyncSequence::keptInvalidated:
        return "kept-invalidated";
    case SyncSequence::keptIdle:
        return "kept-idle";
    }
    return "?";
}

const std::vector<SyncSequence>& allSequences() {
    static const std::vector<SyncSequence> sequences{
        SyncSequence::today, SyncSequence::datasync, SyncSequence::keptTruncated,
        SyncSequence::keptInvalidated, SyncSequence::keptIdle};
    return sequences;
}

bool prepareSequence(SyncSequence sequence, const SequenceTarget& target, std::size_t valueBytes) {
    unlink(target.journal.c_str());
    if (sequence == SyncSequence::today || sequence == SyncSequence::datasync) return true;
    const int journal =
        open(target.journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (journal < 0) return false;
    // At its full length once, so that a record written later changes no length; an idle
    // one at its 8 zero bytes, as the library leaves it.
    const std::string zeros(
        sequence == SyncSequence::keptIdle ? idleJournalBytes : headerBytes + valueBytes, '\0');
    bool ok = writeAt(journal, zeros.data(), zeros.size(), 0) && fsync(journal) == 0;
    ok = close(journal) == 0 && ok;
    return ok && syncDirectory(target.directory, false);
}

bool replaySequence(SyncSequence sequence, const SequenceTarget& target,
                    const std::string& oldValue, const std::string& newValue) {
    const int fd = openAndRead(target);
    if (fd < 0) return false;
    bool ok = false;
    switch (sequence) {
    case SyncSequence::today:
        ok = freshJournal(target, fd, oldValue, newValue, false);
        break;
    case SyncSequence::datasync:
        ok = freshJournal(target, fd, oldValue, newValue, true);
        break;
    case SyncSequence::keptTruncated:
        ok = keptJournal(target, fd, oldValue, newValue, KeptEnd::truncated);
        break;
    case SyncSequence::keptInvalidated:
        ok = keptJournal(target, fd, oldValue, newValue, KeptEnd::invalidated);
        break;
    case SyncSequence::keptIdle:
        ok = keptJournal(target, fd, oldValue, newValue, KeptEnd::idle);
        break;
    }
    return unlockAndClose(fd) && ok;
}

void finishSequence(const SequenceTarget& target) {
    unlink(target.journal.c_str());
}

} // namespace kova_bench
