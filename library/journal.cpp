// The rollback journal and the settings of durability and locking.
#include "library/journal.h"

#include "library/common.h"
#include "library/settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kova {
namespace {

// Settings of the whole process, read by every thread's calls.
std::atomic<Durability> durabilityLevel = Durability::durable;
std::atomic<std::int32_t> lockTimeoutMs = 5000;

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

constexpr char magic[8] = {'K', 'O', 'V', 'A', 'J', 'N', 'L', '2'};
// The journals of the version before, which named the file by its device and inode.
constexpr char oldMagic[8] = {'K', 'O', 'V', 'A', 'J', 'N', 'L', '1'};
constexpr std::size_t headerLength = 72;
constexpr std::size_t oldHeaderLength = 56;
constexpr FilePos pageLength = 4096;
// How many bytes before the first changed position the window checksum covers.
constexpr std::uint64_t windowLength = 4096;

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
    bool old = false; // a journal of the version before (KOVAJNL1)
    std::uint64_t length = 0;
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    std::uint64_t device = 0; // old journals only
    std::uint64_t inode = 0;
    std::int64_t birthSeconds = 0; // 0 and 0: the file system keeps no birth time
    std::uint64_t birthNanoseconds = 0;
    std::uint64_t window = 0;
    std::uint64_t checksum = 0;
    std::size_t size() const { return old ? oldHeaderLength : headerLength; }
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

// The fields of bytes 8-63, as the checksum takes them after the saved bytes.
constexpr std::size_t fieldsLength = 56;
void putFields(char* at, const Header& header) {
    putNumber(at, header.length);
    putNumber(at + 8, header.start);
    putNumber(at + 16, header.count);
    putNumber(at + 24, header.inode);
    putNumber(at + 32, static_cast<std::uint64_t>(header.birthSeconds));
    putNumber(at + 40, header.birthNanoseconds);
    putNumber(at + 48, header.window);
}

std::vector<char>& blockBuffer() {
    thread_local std::vector<char> buffer;
    const std::size_t block = moveBlockLength();
    if (buffer.size() < block) buffer.resize(block);
    return buffer;
}

Status fromErrno() {
    return fileio::statusFromErrno(errno);
}

using fileio::closeDescriptor;
using fileio::releaseDescriptor;
using fileio::removeName;
using fileio::syncDescriptor;

// Opens the journal; O_NONBLOCK so that a FIFO under its name cannot block the call (it
// changes nothing for a regular file), O_NOFOLLOW so that a symbolic link is not followed.
int openJournal(const std::string& journal, int flags, mode_t mode) {
    return fileio::openDescriptor(journal, flags | O_NOFOLLOW | O_NONBLOCK, mode);
}

// Removes the journal of a rollback. The removal is made to survive a power failure at
// every level: the process that rolls back may not be the one whose write it undoes.
Status removeJournal(const std::string& journal) {
    if (Status failure = removeName(journal)) return failure;
    return fileio::syncDirectoryOf(journal);
}

// Puts a whole journal that does not belong to the file now under the name aside, as
// NAME-journal-stale (replacing one put aside before), and leaves the file as it is.
Status setAside(const std::string& journal) {
    const std::string stale = journal + "-stale";
    if (Status failure = fileio::renameName(journal, stale)) return failure;
    return fileio::syncDirectoryOf(journal);
}

// The checksum of the window of file before offset start: the up to windowLength bytes
// that the write never touches. ok is false when the file ends before start.
Status windowChecksum(int file, std::uint64_t start, std::uint64_t& checksum, bool& ok) {
    const std::uint64_t from = start > windowLength ? start - windowLength : 0;
    char bytes[windowLength];
    std::size_t got = 0;
    ok = false;
    const auto n = static_cast<std::size_t>(start - from);
    if (Status failure = fileio::readAt(file, FilePos(from) + 1, bytes, n, got)) return failure;
    Checksum sum;
    sum.add(bytes, got);
    checksum = sum.value();
    ok = got == n;
    return 0;
}

// The header of the journal open as fd, when it is whole and its checksum holds; journals
// of both versions are read. A read that fails leaves its status in readFailure: the journal
// may be whole, and must be kept.
bool validHeader(int fd, Header& header, Status& readFailure) {
    char bytes[headerLength];
    std::size_t got = 0;
    if ((readFailure = fileio::readAllAt(fd, 0, bytes, headerLength, got)) || got < oldHeaderLength)
        return false;
    header.old = std::memcmp(bytes, oldMagic, sizeof oldMagic) == 0;
    if (!header.old && (got != headerLength || std::memcmp(bytes, magic, sizeof magic) != 0))
        return false;
    header.length = getNumber(bytes + 8);
    header.start = getNumber(bytes + 16);
    header.count = getNumber(bytes + 24);
    if (header.old) {
        header.device = getNumber(bytes + 32);
        header.inode = getNumber(bytes + 40);
        header.checksum = getNumber(bytes + 48);
    } else {
        header.inode = getNumber(bytes + 32);
        header.birthSeconds = static_cast<std::int64_t>(getNumber(bytes + 40));
        header.birthNanoseconds = getNumber(bytes + 48);
        header.window = getNumber(bytes + 56);
        header.checksum = getNumber(bytes + 64);
    }
    if (header.start > header.length || header.count > header.length - header.start) return false;
    std::vector<char>& buffer = blockBuffer();
    Checksum sum;
    for (std::uint64_t done = 0; done < header.count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), header.count - done));
        const FilePos at = FilePos(header.size() + done);
        if ((readFailure = fileio::readAllAt(fd, at, buffer.data(), n, got)) || got != n)
            return false;
        sum.add(buffer.data(), n);
        done += n;
    }
    sum.add(bytes + 8, header.old ? 40 : fieldsLength);
    return sum.value() == header.checksum;
}

// A record of a batch, appended behind the saved bytes of the header (see journal.h).
constexpr char recordMagic[8] = {'K', 'O', 'V', 'A', 'J', 'N', 'X', '2'};
constexpr char oldRecordMagic[8] = {'K', 'O', 'V', 'A', 'J', 'N', 'X', '1'};
constexpr std::size_t recordHeaderLength = 40;
constexpr std::size_t oldRecordHeaderLength = 32;

struct Record {
    std::uint64_t at = 0; // where its saved bytes begin in the journal
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    std::uint64_t window = 0;
};

// The record at offset `at` of the journal, when it is whole, its checksum holds and its
// bytes end at `below`, where the bytes saved before it begin. A journal of the version
// before (old) has records of its own kind. A read that fails leaves its status in
// readFailure.
bool validRecord(int fd, bool old, std::uint64_t at, std::uint64_t below, Record& record,
                 Status& readFailure) {
    char bytes[recordHeaderLength];
    const std::size_t length = old ? oldRecordHeaderLength : recordHeaderLength;
    std::size_t got = 0;
    if ((readFailure = fileio::readAllAt(fd, FilePos(at), bytes, length, got)) || got != length)
        return false;
    if (std::memcmp(bytes, old ? oldRecordMagic : recordMagic, sizeof recordMagic) != 0)
        return false;
    record.at = at + length;
    record.start = getNumber(bytes + 8);
    record.count = getNumber(bytes + 16);
    record.window = old ? 0 : getNumber(bytes + 24);
    if (record.count == 0 || record.count > below || record.start != below - record.count)
        return false;
    std::vector<char>& buffer = blockBuffer();
    Checksum sum;
    for (std::uint64_t done = 0; done < record.count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), record.count - done));
        const FilePos at = FilePos(record.at + done);
        if ((readFailure = fileio::readAllAt(fd, at, buffer.data(), n, got)) || got != n)
            return false;
        sum.add(buffer.data(), n);
        done += n;
    }
    sum.add(bytes + 8, length - 16);
    return sum.value() == getNumber(bytes + length - 8);
}

// The lowest saved offset of the journal, header and whole records, and the window
// checksum taken before it. A record that could not be read gives its status: the lowest
// offset is not known then.
Status lowestSaved(int fd, const Header& header, std::uint64_t& start, std::uint64_t& window) {
    start = header.start;
    window = header.window;
    Record record;
    Status readFailure = 0;
    for (std::uint64_t at = header.size() + header.count;
         validRecord(fd, header.old, at, start, record, readFailure);
         at = record.at + record.count) {
        start = record.start;
        window = record.window;
    }
    return readFailure;
}

// Writes count saved bytes, which stand at offset `from` of the journal, back into file at
// offset start. Only blocks that differ are written: a rollback after a full disk, in a
// sparse file, then never needs a block of the disk that the file did not already have.
Status restoreBytes(int fd, int file, std::uint64_t from, std::uint64_t start,
                    std::uint64_t count) {
    std::vector<char>& buffer = blockBuffer();
    thread_local std::vector<char> current;
    current.resize(buffer.size());
    for (std::uint64_t done = 0; done < count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - done));
        const FilePos at = FilePos(start + done) + 1;
        std::size_t got = 0;
        if (Status failure = fileio::readAllAt(fd, FilePos(from + done), buffer.data(), n, got))
            return failure;
        if (got != n) return err::pathFileAccess;
        std::size_t have = 0;
        if (Status failure = fileio::readAt(file, at, current.data(), n, have)) return failure;
        // Page by page, as the disk hands out its blocks; a page that reaches past the
        // file's present end is always written.
        for (std::size_t part = 0; part < n;) {
            const FilePos offset = at - 1 + FilePos(part);
            const std::size_t length =
                std::min<std::size_t>(n - part, std::size_t(pageLength - offset % pageLength));
            if (part + length > have ||
                std::memcmp(current.data() + part, buffer.data() + part, length) != 0) {
                if (Status failure = fileio::writeAt(
                        file, at + FilePos(part), std::string_view(buffer.data() + part, length)))
                    return failure;
            }
            part += length;
        }
        done += n;
    }
    return 0;
}

// Writes the saved bytes of the header and of every whole record behind it back into file
// and gives it the saved length.
Status restore(int fd, int file, const Header& header) {
    if (Status failure = restoreBytes(fd, file, header.size(), header.start, header.count))
        return failure;
    std::uint64_t below = header.start;
    Record record;
    Status readFailure = 0;
    for (std::uint64_t at = header.size() + header.count;
         validRecord(fd, header.old, at, below, record, readFailure);
         at = record.at + record.count) {
        if (Status failure = restoreBytes(fd, file, record.at, record.start, record.count))
            return failure;
        below = record.start;
    }
    // A record that could not be read may be whole: the bytes it saved are not back yet.
    if (readFailure) return readFailure;
    if (Status failure = fileio::setLength(file, FilePos(header.length))) return failure;
    // At every level: the process that rolls back may not be the one whose write it undoes.
    return fileio::syncFile(file);
}

// Copies count bytes of file from offset start into the journal at offset `to`, adding
// them to sum.
Status saveBytes(int file, int fd, std::uint64_t start, std::uint64_t count, std::uint64_t to,
                 Checksum& sum) {
    std::vector<char>& buffer = blockBuffer();
    for (std::uint64_t done = 0; done < count;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count - done));
        std::size_t got = 0;
        if (Status failure = fileio::readAt(file, FilePos(start + done) + 1, buffer.data(), n, got))
            return failure;
        if (got != n) return err::pathFileAccess;
        if (Status failure = fileio::writeAllAt(fd, FilePos(to + done), buffer.data(), n))
            return failure;
        sum.add(buffer.data(), n);
        done += n;
    }
    return 0;
}

// Opens the kept journal under the name for a new save, when it is one this write may write
// through: idle (exactly idleJournalLength bytes), a regular file of this process's user
// with one link, no permission bit that mode (a new journal's) lacks, and the read bits of
// mode, so that whoever may roll a new journal back may roll this one back. -1 otherwise.
// A name that holds anything else (a FIFO, a device, a longer file) is never opened for
// writing here.
int openIdleJournal(const std::string& journal, mode_t mode) {
    if (fileio::mayHoldBytes(journal, minimumJournalLength)) return -1;
    const int fd = openJournal(journal, O_WRONLY, 0);
    if (fd < 0) return -1;
    fileio::DescriptorFacts facts;
    if (fileio::descriptorFacts(fd, facts) == 0 && facts.regular && facts.owner == geteuid() &&
        facts.links == 1 && (facts.permissions & ~mode) == 0 &&
        (facts.permissions & 0440) == (mode & 0440) && facts.length == idleJournalLength)
        return fd;
    releaseDescriptor(fd);
    return -1;
}

// Whether a journal may stay beside the file between writes: always, but where others could
// write the file in a directory that lets only a file's owner remove it (/tmp), since they
// could neither remove ours nor write without a journal of their own.
bool mayKeep(const fileio::FileIdentity& identity, const std::string& journal) {
    const bool onlyOurs = identity.owner == geteuid() && (identity.permissions & 022) == 0;
    return onlyOurs || !fileio::directoryIsSticky(journal);
}

// A journal as createJournal leaves it: open as fd, and whether it may stay after the write.
struct OpenJournal {
    int fd = -1;
    bool keep = false;
};

// Creates the journal of file, saving its bytes from offset header.start (clamped to the
// file) up to `saved` of them, and leaves it open. Under a policy that keeps journals an
// idle journal under the name is written through in place of a new one. The journal, and
// the name of a new one, are on the disk on return as the policy asks. On failure no journal
// is left and its fd is -1.
Status createJournal(int file, const std::string& journal, FilePos first, FilePos saved,
                     const SyncPolicy& policy, Header& header, OpenJournal& opened) {
    opened = OpenJournal{};
    fileio::FileIdentity identity;
    FilePos length = 0;
    if (Status failure = fileio::fileIdentity(file, identity, true)) return failure;
    if (Status failure = fileio::fileLength(file, length)) return failure;
    // A journal is never written for a file that cannot be written: the write fails as it
    // would without one.
    if (!fileio::isWritable(file)) return err::permissionDenied;
    header.length = static_cast<std::uint64_t>(length);
    header.start = static_cast<std::uint64_t>(std::clamp<FilePos>(first - 1, 0, length));
    header.count =
        static_cast<std::uint64_t>(std::clamp<FilePos>(saved, 0, length - FilePos(header.start)));
    header.inode = identity.inode;
    if (identity.hasBirth) {
        header.birthSeconds = identity.birthSeconds;
        header.birthNanoseconds = identity.birthNanoseconds;
    }
    bool whole = false;
    if (Status failure = windowChecksum(file, header.start, header.window, whole)) return failure;

    // Never for others, and no more than the file's owner and group may do with the file.
    // A journal under the name was refused or left by a write that never touched the file
    // (any other is rolled back before a write begins), or is an idle one: it is replaced,
    // never written through (but for an idle one of ours), so a link planted there leads
    // nowhere.
    const auto mode = static_cast<mode_t>(identity.permissions & 0660);
    const bool keep = policy.keepJournal && mayKeep(identity, journal);
    int fd = keep ? openIdleJournal(journal, mode) : -1;
    const bool created = fd < 0;
    if (created) {
        fd = openJournal(journal, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST && removeName(journal) == 0)
            fd = openJournal(journal, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd < 0) return fromErrno();
    }
    Checksum sum;
    Status failure = saveBytes(file, fd, header.start, header.count, headerLength, sum);
    if (failure == 0) {
        char bytes[headerLength];
        std::memcpy(bytes, magic, sizeof magic);
        putFields(bytes + 8, header);
        sum.add(bytes + 8, fieldsLength);
        putNumber(bytes + 64, sum.value());
        failure = fileio::writeAllAt(fd, 0, bytes, headerLength);
    }
    if (failure == 0 && policy.syncJournal)
        failure = policy.syncData ? fileio::syncDescriptorData(fd) : syncDescriptor(fd);
    // A kept journal's name reached the disk when it was created.
    if (failure == 0 && policy.syncDirectory && created)
        failure = fileio::syncDirectoryOf(journal);
    if (failure) {
        // The file is untouched; a journal left behind would only be removed as torn or
        // rolled back to the same bytes.
        releaseDescriptor(fd);
        removeName(journal);
        return failure;
    }
    opened = {fd, keep};
    return 0;
}

// The rewrite is on the disk: gives the journal open as fd up and closes it. A kept journal
// is made idle in place: its magic overwritten, synced as the policy asks, then cut to
// idleJournalLength without a sync (a journal left longer with its magic gone, when a
// power failure loses the cut, is removed as torn by the next call that finds it). Any
// other is removed, and its directory synced as the policy asks. Returns the failure of a
// step after which the journal may still be whole (the caller rolls the rewrite back then);
// the sync of the last step cannot fail the write: should it not reach the disk, a power
// failure brings back the journal and the file comes back old, old or new either way (as
// the directory's sync after a removal).
Status giveUp(int& fd, const std::string& journal, const SyncPolicy& policy, bool keep) {
    if (keep) {
        const char zeros[sizeof magic] = {};
        if (Status failure = fileio::writeAllAt(fd, 0, zeros, sizeof zeros)) return failure;
        if (policy.syncJournal) fileio::syncDescriptorData(fd);
        // Should the cut fail, the journal, whole in length but no journal any more, is
        // removed, so that readers need not open it.
        if (fileio::setDescriptorLength(fd, idleJournalLength)) removeName(journal);
        releaseDescriptor(fd);
        fd = -1;
        return 0;
    }
    if (fd >= 0) releaseDescriptor(fd);
    fd = -1;
    if (Status failure = removeName(journal)) return failure;
    if (policy.syncDirectory) fileio::syncDirectoryOf(journal);
    return 0;
}

} // namespace

SyncPolicy syncPolicyFor(Durability level) {
    switch (level) {
    case Durability::durable:
        // Three fdatasyncs: the journal kept beside the file is written in place, and made
        // idle in place, so neither sync but its first one (and the directory's then) has
        // anything but bytes to write out.
        return {.journal = true, .journalOnePage = true, .syncJournal = true, .syncFile = true,
                .syncDirectory = true, .syncData = true, .keepJournal = true};
    case Durability::consistent:
        // A killed process leaves no write half done; a power failure may.
        return {.journal = true, .journalOnePage = false, .syncJournal = false,
                .syncFile = false, .syncDirectory = false};
    case Durability::none:
        break;
    }
    return {.journal = false, .journalOnePage = false, .syncJournal = false, .syncFile = false,
            .syncDirectory = false};
}
namespace {
std::optional<SyncPolicy> overrides[3];
} // namespace
SyncPolicy currentSyncPolicy() {
    const Durability level = durabilityLevel;
    const auto& row = overrides[static_cast<int>(level)];
    return row ? *row : syncPolicyFor(level);
}
void overrideSyncPolicy(Durability level, std::optional<SyncPolicy> row) {
    overrides[static_cast<int>(level)] = row;
}
SyncPolicy removedJournalPolicy() {
    return {.journal = true, .journalOnePage = true, .syncJournal = true, .syncFile = true,
            .syncDirectory = true, .syncData = false, .keepJournal = false};
}
std::chrono::milliseconds lockWait() {
    return std::chrono::milliseconds(lockTimeoutMs.load());
}

std::string journalNameFor(const std::string& filename) {
    return fileio::resolvedName(filename) + "-journal";
}

namespace {
thread_local std::string journalName;
} // namespace

const std::string& journalNameFor(int file, const std::string& filename) {
    fileio::resolvedNameOf(file, filename, journalName);
    journalName += "-journal";
    return journalName;
}

const std::string& journalBeside(const std::string& filename) {
    journalName.assign(filename);
    journalName += "-journal";
    return journalName;
}

const std::string& journalLookFor(int file, const std::string& filename) {
    return fileio::openedWithoutLinks(file) ? journalBeside(filename)
                                            : journalNameFor(file, filename);
}

std::uint64_t journalChecksum(std::string_view bytes) {
    Checksum sum;
    sum.add(bytes.data(), bytes.size());
    return sum.value();
}

bool journalPresent(const std::string& journal) {
    // Only a journal known to be missing (or that no name can hold), or a regular file too
    // short to hold a header (an idle journal), is absent; when the look itself fails, the
    // rollback's open tells. A journal grows past the header before its write touches the
    // file, and that length is on the disk before (the sync of the journal), so a journal
    // that could be rolled back never looks idle.
    return fileio::mayHoldBytes(journal, minimumJournalLength);
}

namespace {

// Whether the journal's owner could have written the file: the file's owner, root, or
// the user of this process (which may write the file itself: a rollback needs it open
// for writing).
bool trusted(const fileio::DescriptorFacts& journal, const fileio::FileIdentity& file) {
    return journal.owner == 0 || journal.owner == file.owner || journal.owner == geteuid();
}

// Whether the journal's write could have left the file as it is now: the same inode, the
// same birth time where both are known, the file at least as long as the bytes below the
// lowest saved one, and those bytes, which the write never touched, as they were.
Status belongsTo(int fd, int file, const Header& header, const fileio::FileIdentity& identity,
                 bool& belongs) {
    belongs = false;
    if (header.inode != identity.inode) return 0;
    if (header.old) {
        belongs = header.device == identity.device;
        return 0;
    }
    const bool journalBirth = header.birthSeconds != 0 || header.birthNanoseconds != 0;
    if (journalBirth && identity.hasBirth &&
        (header.birthSeconds != identity.birthSeconds ||
         header.birthNanoseconds != identity.birthNanoseconds))
        return 0;
    std::uint64_t start = 0;
    std::uint64_t window = 0;
    if (Status failure = lowestSaved(fd, header, start, window)) return failure;
    std::uint64_t now = 0;
    bool whole = false;
    if (Status failure = windowChecksum(file, start, now, whole)) return failure;
    belongs = whole && now == window;
    return 0;
}

} // namespace

Status rollBack(int file, const std::string& journal) {
    const int fd = openJournal(journal, O_RDONLY, 0);
    if (fd < 0) return errno == ENOENT ? 0 : fromErrno();
    fileio::DescriptorFacts status;
    fileio::FileIdentity identity;
    Status failure = fileio::descriptorFacts(fd, status);
    if (failure == 0 && !status.regular)
        failure = err::pathFileAccess; // a FIFO, a device or a socket: never read
    if (failure == 0 && status.length < minimumJournalLength) {
        // Idle (kept for the next write), or cut short before it held a header: the file
        // was not touched, and the journal stays.
        releaseDescriptor(fd);
        return 0;
    }
    if (failure == 0) failure = fileio::fileIdentity(file, identity, true);
    if (failure == 0 && !trusted(status, identity)) {
        // Planted by someone who could not have written the file: the file and the journal
        // stay as they are, and the call fails.
        fileio::recordReason(EPERM);
        failure = err::permissionDenied;
    }
    if (failure) {
        releaseDescriptor(fd);
        return failure;
    }
    Header header;
    Status readFailure = 0;
    if (!validHeader(fd, header, readFailure)) {
        releaseDescriptor(fd);
        // A header that could not be read may be whole: the journal stays for the next call.
        if (readFailure) return readFailure;
        // Torn: the file was not touched yet.
        return removeJournal(journal);
    }
    bool belongs = false;
    failure = belongsTo(fd, file, header, identity, belongs);
    if (failure == 0 && !belongs) {
        releaseDescriptor(fd);
        return setAside(journal);
    }
    if (failure == 0) {
        // A journal never stands beside a file that we only read; a file opened for reading
        // cannot be put right, and must not be read as it is.
        failure = fileio::isWritable(file) ? restore(fd, file, header) : err::permissionDenied;
    }
    releaseDescriptor(fd);
    if (failure) return failure;
    return removeJournal(journal);
}

Status JournalledChange::begin(int file, const JournalPlan& plan, FilePos first, FilePos saved) {
    if (!plan.saves()) return 0;
    Header header;
    OpenJournal opened;
    if (Status failure = createJournal(file, plan.name, first, saved, plan.policy, header, opened))
        return failure;
    // Only a journal to make idle at the commit stays open; another is closed now, so that a
    // failure its close reports (a deferred write, on some file systems) fails the write
    // before it touches the file.
    if (!opened.keep) {
        if (Status failure = closeDescriptor(opened.fd)) {
            removeName(plan.name);
            return failure;
        }
        opened.fd = -1;
    }
    file_ = file;
    fd_ = opened.fd;
    keep_ = opened.keep;
    journal_ = plan.name;
    policy_ = plan.policy;
    active_ = true;
    return 0;
}

Status JournalledChange::commit() {
    if (!active_) return 0;
    if (policy_.syncFile) {
        const Status failure =
            policy_.syncData ? fileio::syncFileData(file_) : fileio::syncFile(file_);
        if (failure) {
            abandon();
            return failure;
        }
    }
    if (Status failure = giveUp(fd_, journal_, policy_, keep_)) {
        abandon();
        return failure;
    }
    active_ = false;
    return 0;
}

void JournalledChange::abandon() {
    if (!active_) return;
    active_ = false;
    if (fd_ >= 0) releaseDescriptor(fd_);
    fd_ = -1;
    // Should this fail too, the journal stays and the next call on the file rolls it back.
    rollBack(file_, journal_);
}

JournalledChange::~JournalledChange() {
    if (fd_ >= 0) releaseDescriptor(fd_);
}

// ---------------------------------------------------------------------------------------
// A journal shared by several rewrites

namespace {

// Appends a record of the bytes from offset start up to the lowest saved one.
Status appendRecord(int file, int fd, const SyncPolicy& policy, std::uint64_t start,
                    FilePos& savedFrom, FilePos& journalEnd) {
    const auto below = static_cast<std::uint64_t>(savedFrom);
    const std::uint64_t count = below - start;
    const auto at = static_cast<std::uint64_t>(journalEnd);
    std::uint64_t window = 0;
    bool whole = false;
    if (Status failure = windowChecksum(file, start, window, whole)) return failure;
    Checksum sum;
    if (Status failure = saveBytes(file, fd, start, count, at + recordHeaderLength, sum))
        return failure;
    char bytes[recordHeaderLength];
    std::memcpy(bytes, recordMagic, sizeof recordMagic);
    putNumber(bytes + 8, start);
    putNumber(bytes + 16, count);
    putNumber(bytes + 24, window);
    sum.add(bytes + 8, 24);
    putNumber(bytes + 32, sum.value());
    if (Status failure = fileio::writeAllAt(fd, FilePos(at), bytes, recordHeaderLength))
        return failure;
    if (policy.syncJournal) {
        const Status failure =
            policy.syncData ? fileio::syncDescriptorData(fd) : syncDescriptor(fd);
        if (failure) return failure;
    }
    savedFrom = FilePos(start);
    journalEnd = FilePos(at + recordHeaderLength + count);
    return 0;
}

} // namespace

void SharedJournal::start(int file, const JournalPlan& plan, FilePos length) {
    close();
    file_ = file;
    plan_ = plan;
    length_ = length;
    savedFrom_ = length;
    journalEnd_ = 0;
    keep_ = false;
}

Status SharedJournal::cover(FilePos first) {
    if (!plan_.saves()) return 0;
    const FilePos start = std::clamp<FilePos>(first - 1, 0, length_);
    if (fd_ < 0) {
        Header header;
        OpenJournal opened;
        const Status failure = createJournal(file_, plan_.name, first, length_ - start,
                                             plan_.policy, header, opened);
        if (failure) return failure;
        fd_ = opened.fd;
        keep_ = opened.keep;
        length_ = FilePos(header.length);
        savedFrom_ = FilePos(header.start);
        journalEnd_ = FilePos(headerLength + header.count);
        return 0;
    }
    if (start >= savedFrom_) return 0;
    // A journal with records is removed at the end, never kept: a record left in a kept
    // journal could be read as part of a later one.
    keep_ = false;
    const Status failure = appendRecord(file_, fd_, plan_.policy,
                                        static_cast<std::uint64_t>(start), savedFrom_, journalEnd_);
    // The write fails alone and the next record goes to the same place. Whatever this one
    // left behind is cut off, so that a shorter record there is never followed by its rest.
    if (failure) fileio::setDescriptorLength(fd_, journalEnd_);
    return failure;
}

Status SharedJournal::commit() {
    if (fd_ < 0) return 0;
    const SyncPolicy& policy = plan_.policy;
    Status failure = !policy.syncFile ? 0
                     : policy.syncData ? fileio::syncFileData(file_)
                                       : fileio::syncFile(file_);
    if (failure == 0) failure = giveUp(fd_, plan_.name, policy, keep_);
    if (failure) {
        // Undone. Should the rollback fail too, the journal stays and the next call on the
        // file rolls it back.
        close();
        rollBack(file_, plan_.name);
        return failure;
    }
    return 0;
}

Status SharedJournal::undo() {
    if (fd_ < 0) return 0;
    close();
    return rollBack(file_, plan_.name);
}

void SharedJournal::close() {
    if (fd_ >= 0) releaseDescriptor(fd_);
    fd_ = -1;
}

SharedJournal::~SharedJournal() {
    // Its thread ends inside a batch: the journal stays, and the next call on the file rolls
    // it back.
    close();
}

} // namespace detail
} // namespace kova
