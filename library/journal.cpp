// The rollback journal and the settings of durability and locking.
#include "library/journal.h"

#include "library/common.h"
#include "library/kovad_internal.h"
#include "platform/syscalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace kova {
namespace {

// Settings of the whole process, read by every thread's calls.
std::atomic<Durability> durabilityLevel = Durability::durable;
std::atomic<std::int32_t> lockTimeoutMs = 5000;
bool checks = true;

} // namespace

void setDurability(Durability level) {
    durabilityLevel = level;
}
Durability durability() {
    return durabilityLevel;
}
void setLockTimeout(std::int32_t milliseconds) {
    lockTimeoutMs = std::max<std::int32_t>(milliseconds, 0);
}
std::int32_t lockTimeout() {
    return lockTimeoutMs;
}

namespace detail {
namespace {

using fileio::Status;
using fileio::systemCalls;

constexpr char magic[8] = {'K', 'O', 'V', 'A', 'J', 'N', 'L', '1'};
constexpr std::size_t headerLength = 56;
constexpr FilePos pageLength = 4096;

// A checksum that takes the bytes 32 at a time in four independent lanes, so that checking
// a journal of many MiB costs little next to reading it. Any change of a byte, of the order
// of the words or of the length changes it with all but certainty; it guards against torn
// writes, not against an adversary.
class Checksum {
  public:
    void add(const char* bytes, std::size_t count) {
        length_ += count;
        while (count > 0 && pending_ > 0) {
            chunk_[pending_++] = *bytes++;
            --count;
            if (pending_ == chunkLength) {
                mixChunk(chunk_);
                pending_ = 0;
            }
        }
        for (; count >= chunkLength; bytes += chunkLength, count -= chunkLength)
            mixChunk(bytes);
        for (; count > 0; --count)
            chunk_[pending_++] = *bytes++;
    }
    std::uint64_t value() const {
        Checksum last = *this;
        while (last.pending_ < chunkLength)
            last.chunk_[last.pending_++] = 0;
        last.mixChunk(last.chunk_);
        std::uint64_t hash = length_;
        for (const std::uint64_t lane : last.lanes_)
            hash = mix(hash, lane);
        return hash;
    }

  private:
    static constexpr std::size_t chunkLength = 32;
    static std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
        return ((hash << 5 | hash >> 59) ^ word) * 0x9E3779B97F4A7C15ULL;
    }
    void mixChunk(const char* bytes) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, bytes + 8 * lane, 8);
            lanes_[lane] = mix(lanes_[lane], word);
        }
    }
    std::uint64_t lanes_[4] = {0xCBF29CE484222325ULL, 0x84222325CBF29CE4ULL, 0x9E3779B97F4A7C15ULL,
                               0xC2B2AE3D27D4EB4FULL};
    std::uint64_t length_ = 0;
    char chunk_[chunkLength] = {};
    std::size_t pending_ = 0;
};

struct Header {
    std::uint64_t length = 0;
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t checksum = 0;
};

void putNumber(char* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
std::uint64_t getNumber(const char* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(at[i]);
    return value;
}

// The fields of bytes 8-47, as the checksum takes them after the saved bytes.
void putFields(char* at, const Header& header) {
    putNumber(at, header.length);
    putNumber(at + 8, header.start);
    putNumber(at + 16, header.count);
    putNumber(at + 24, header.device);
    putNumber(at + 32, header.inode);
}

std::vector<char>& blockBuffer() {
    thread_local std::vector<char> buffer;
    const std::size_t block = std::max<std::size_t>(blockLengths().move, 1);
    if (buffer.size() < block) buffer.resize(block);
    return buffer;
}

Status fromErrno() {
    return fileio::statusFromErrno(errno);
}

Status writeAll(int fd, const char* bytes, std::size_t count, FilePos offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = systemCalls().pwrite(fd, bytes + done, count - done,
                                               static_cast<off_t>(offset + FilePos(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fromErrno();
        }
        if (n == 0) return err::diskFull;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads count bytes at offset; fewer only at the end of the file.
Status readAll(int fd, char* bytes, std::size_t count, FilePos offset, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = systemCalls().pread(fd, bytes + got, count - got,
                                              static_cast<off_t>(offset + FilePos(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fromErrno();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

Status syncDescriptor(int fd) {
    while (systemCalls().fsync(fd) != 0) {
        if (errno != EINTR) return fromErrno();
    }
    return 0;
}

int openJournal(const std::string& journal, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = systemCalls().open(journal.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Removes the journal; under durable the removal is made to survive a power failure.
Status removeJournal(const std::string& journal) {
    if (systemCalls().unlink(journal.c_str()) != 0 && errno != ENOENT) return fromErrno();
    if (currentDurability() == Durability::durable) return fileio::syncDirectoryOf(journal);
    return 0;
}

// The header of the journal open as fd, when it is whole and its checksum holds.
bool validHeader(int fd, const fileio::FileIdentity& identity, Header& header) {
    char bytes[headerLength];
    std::size_t got = 0;
    if (readAll(fd, bytes, headerLength, 0, got) || got != headerLength) return false;
    if (std::memcmp(bytes, magic, sizeof magic) != 0) return false;
    header.length = getNumber(bytes + 8);
    header.start = getNumber(bytes + 16);
    header.count = getNumber(bytes + 24);
    header.device = getNumber(bytes + 32);
    header.inode = getNumber(bytes + 40);
    header.checksum = getNumber(bytes + 48);
    if (header.device != identity.device || header.inode != identity.inode) return false;
    if (header.start > header.length || header.count > header.length - header.start) return false;
    std::vector<char>& buffer = blockBuffer();
    Checksum sum;
    for (std::uint64_t done = 0; done < header.count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), header.count - done));
        if (readAll(fd, buffer.data(), n, FilePos(headerLength + done), got) || got != n)
            return false;
        sum.add(buffer.data(), n);
        done += n;
    }
    sum.add(bytes + 8, 40);
    return sum.value() == header.checksum;
}

// Writes the saved bytes back into file and gives it the saved length. Only blocks that
// differ are written: a rollback after a full disk, in a sparse file, then never needs a
// block of the disk that the file did not already have.
Status restore(int fd, int file, const Header& header) {
    std::vector<char>& buffer = blockBuffer();
    thread_local std::vector<char> current;
    current.resize(buffer.size());
    for (std::uint64_t done = 0; done < header.count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), header.count - done));
        const FilePos at = FilePos(header.start + done) + 1;
        std::size_t got = 0;
        if (Status failure = readAll(fd, buffer.data(), n, FilePos(headerLength + done), got))
            return failure;
        if (got != n) return err::pathFileAccess;
        std::size_t have = 0;
        if (Status failure = fileio::readAt(file, at, current.data(), n, have)) return failure;
        if (have < n) std::memset(current.data() + have, 1, n - have); // differs from any
        // Page by page, as the disk hands out its blocks.
        for (std::size_t from = 0; from < n;) {
            const FilePos offset = at - 1 + FilePos(from);
            const std::size_t length =
                std::min<std::size_t>(n - from, std::size_t(pageLength - offset % pageLength));
            if (from >= have ||
                std::memcmp(current.data() + from, buffer.data() + from, length) != 0) {
                if (Status failure = fileio::writeAt(
                        file, at + FilePos(from), std::string_view(buffer.data() + from, length)))
                    return failure;
            }
            from += length;
        }
        done += n;
    }
    if (Status failure = fileio::setLength(file, FilePos(header.length))) return failure;
    if (currentDurability() == Durability::durable) return fileio::syncFile(file);
    return 0;
}

} // namespace

Durability currentDurability() {
    return durabilityLevel;
}
std::chrono::milliseconds lockWait() {
    return std::chrono::milliseconds(lockTimeoutMs.load());
}
bool sharingChecks() {
    return checks;
}
void setSharingChecks(bool on) {
    checks = on;
}

std::string journalNameFor(const std::string& filename) {
    return filename + "-journal";
}

bool journalPresent(const std::string& journal) {
    struct stat status {};
    return systemCalls().stat(journal.c_str(), &status) == 0;
}

Status rollBack(int file, const std::string& journal) {
    const int fd = openJournal(journal, O_RDONLY, 0);
    if (fd < 0) return errno == ENOENT ? 0 : fromErrno();
    fileio::FileIdentity identity;
    Status failure = fileio::fileIdentity(file, identity);
    Header header;
    const bool valid = failure == 0 && validHeader(fd, identity, header);
    if (failure == 0 && valid) {
        // A journal never stands beside a file that we only read; a file opened for reading
        // cannot be put right, and must not be read as it is.
        failure = fileio::isWritable(file) ? restore(fd, file, header) : err::permissionDenied;
    }
    systemCalls().close(fd);
    if (failure) return failure;
    return removeJournal(journal);
}

Status JournalledChange::begin(int file, const std::string& journal, FilePos first, FilePos saved) {
    if (journal.empty() || currentDurability() == Durability::none) return 0;
    fileio::FileIdentity identity;
    FilePos length = 0;
    if (Status failure = fileio::fileIdentity(file, identity)) return failure;
    if (Status failure = fileio::fileLength(file, length)) return failure;
    // A journal is never written for a file that cannot be written: the write fails as it
    // would without one.
    if (!fileio::isWritable(file)) return err::permissionDenied;
    Header header;
    header.length = static_cast<std::uint64_t>(length);
    header.start = static_cast<std::uint64_t>(std::clamp<FilePos>(first - 1, 0, length));
    header.count =
        static_cast<std::uint64_t>(std::clamp<FilePos>(saved, 0, length - FilePos(header.start)));
    header.device = identity.device;
    header.inode = identity.inode;

    // Readable and writable by whoever may read and write the file, so that any of them
    // can roll it back.
    const int fd = openJournal(journal, O_WRONLY | O_CREAT | O_TRUNC,
                               static_cast<mode_t>(identity.permissions & 0666));
    if (fd < 0) return fromErrno();
    Status failure = 0;
    std::vector<char>& buffer = blockBuffer();
    Checksum sum;
    for (std::uint64_t done = 0; failure == 0 && done < header.count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), header.count - done));
        std::size_t got = 0;
        failure = fileio::readAt(file, FilePos(header.start + done) + 1, buffer.data(), n, got);
        if (failure == 0 && got != n) failure = err::pathFileAccess;
        if (failure == 0) failure = writeAll(fd, buffer.data(), n, FilePos(headerLength + done));
        sum.add(buffer.data(), n);
        done += n;
    }
    if (failure == 0) {
        char bytes[headerLength];
        std::memcpy(bytes, magic, sizeof magic);
        putFields(bytes + 8, header);
        sum.add(bytes + 8, 40);
        putNumber(bytes + 48, sum.value());
        failure = writeAll(fd, bytes, headerLength, 0);
    }
    const bool durable = currentDurability() == Durability::durable;
    if (failure == 0 && durable) failure = syncDescriptor(fd);
    if (systemCalls().close(fd) != 0 && failure == 0 && errno != EINTR) failure = fromErrno();
    if (failure == 0 && durable) failure = fileio::syncDirectoryOf(journal);
    if (failure) {
        // The file is untouched; a journal left behind would only be removed as torn or
        // rolled back to the same bytes.
        systemCalls().unlink(journal.c_str());
        return failure;
    }
    file_ = file;
    journal_ = journal;
    active_ = true;
    return 0;
}

Status JournalledChange::commit() {
    if (!active_) return 0;
    if (currentDurability() == Durability::durable) {
        if (Status failure = fileio::syncFile(file_)) {
            abandon();
            return failure;
        }
    }
    active_ = false;
    if (systemCalls().unlink(journal_.c_str()) != 0 && errno != ENOENT) {
        const Status failure = fromErrno();
        active_ = true;
        abandon();
        return failure;
    }
    // The new file is in place and on the disk. Should the removal itself not reach the
    // disk, a power failure brings the journal back and the file comes back old: old or
    // new either way, so this last step cannot fail the call.
    if (currentDurability() == Durability::durable) fileio::syncDirectoryOf(journal_);
    return 0;
}

void JournalledChange::abandon() {
    if (!active_) return;
    active_ = false;
    // Should this fail too, the journal stays and the next call on the file rolls it back.
    rollBack(file_, journal_);
}

} // namespace detail
} // namespace kova
