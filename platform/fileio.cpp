#include "platform/fileio.h"

#include "platform/syscalls.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace kova::fileio {
namespace err = status;

namespace {

thread_local int reason = 0;

enum class Mode { closed, update, textRead, textWrite };

// The storage of a block read ahead, starting on a page boundary: the kernel copies a read
// into page-aligned memory several times faster than into memory that is not (malloc
// places a large block 16 bytes past a page). It is allocated at the first read ahead, and
// again only when the read-ahead length grows; its bytes are not cleared. The read cache
// may take it whole for a file it keeps, leaving its own storage in trade (trade()).
//
// A file kept in memory lends its bytes instead (lend(), until giveBack()): they stand in
// for the storage, which stays as it is, and are never written through the block.
class AheadBlock {
  public:
    char* data() { return lent_ ? lent_ : bytes_.data(); }
    const char* data() const { return lent_ ? lent_ : bytes_.data(); }
    std::size_t storage() const { return bytes_.size(); }
    bool lent() const { return lent_ != nullptr; }
    void lend(char* bytes) { lent_ = bytes; }
    void giveBack() { lent_ = nullptr; }
    void trade(PageBytes& other) { bytes_.swap(other); }
    void reserve(std::size_t count) {
        lent_ = nullptr; // a block to fill is the file's own
        if (count <= bytes_.size()) return;
        constexpr std::size_t page = 4096;
        PageBytes grown;
        grown.resize((count + page - 1) / page * page);
        bytes_.swap(grown);
    }

  private:
    PageBytes bytes_;
    char* lent_ = nullptr;
};

struct OpenFile {
    int fd = -1;
    Mode mode = Mode::closed;
    bool canRead = false;
    bool canWrite = false;
    FilePos position = 1;
    // Whether the open showed that the name it was given passes through no symbolic link.
    bool nameWithoutLinks = false;
    // Text reading reads ahead; these are the bytes from `position` on.
    std::string ahead;
    std::size_t aheadUsed = 0;
    // Byte-wise reading reads ahead too: the bytes from blockStart on, blockUsed of them;
    // blockAtEnd when the file ended within the block. blockUsed 0 means nothing is held.
    // The storage outlives the file, so that a file opened for each call does not
    // allocate and clear a new block each time.
    AheadBlock block;
    FilePos blockStart = 0;
    std::size_t blockUsed = 0;
    bool blockAtEnd = false;
    // The length as last asked of the system, -1 when unknown; forgotten with the block.
    FilePos knownLength = -1;
    // What one fstat under a lock showed of the file (at the open, or when
    // keepReadAheadIfUnchanged() last asked), while stamped, and the coarse clock read just
    // before it; stamped only when that clock had passed the change time. Forgotten with
    // the block.
    bool stamped = false;
    struct stat stamp {};
    CoarseTime stampClock;
};

// Forgets what the entry remembers of the file's contents; a file in memory (no descriptor)
// keeps its bytes, which are all it has.
void forget(OpenFile& file) {
    if (file.fd < 0) return;
    file.blockUsed = 0;
    file.knownLength = -1;
    file.stamped = false;
}

bool readCoarseClock(CoarseTime& now) {
    struct timespec tick {};
    if (systemCalls().coarseClock(&tick) != 0) return false;
    now = CoarseTime{tick.tv_sec, tick.tv_nsec};
    return true;
}

// A change within the clock tick of the last one can leave the change time as it was
// where the file system takes its times from the coarse clock (Linux before 6.13, and
// file systems without fine-grained times since): what an fstat showed is trusted only
// when the coarse clock, read before it, had already passed the change time it shows, so
// that any later change gets a later one.
bool passed(const CoarseTime& clock, const struct stat& status) {
    return CoarseTime{status.st_ctim.tv_sec, status.st_ctim.tv_nsec} < clock;
}

// Empties the entry of a file, keeping the storage of its read-ahead block. Only what a
// later open reads is set: the stamp counts only while stamped, the block's bounds only
// while blockUsed, and the text read-ahead (whose storage is given back) only in text mode.
void reset(OpenFile& file) {
    // The contents first: forget() keeps a file in memory's bytes, and this one is going.
    file.blockUsed = 0;
    file.knownLength = -1;
    file.stamped = false;
    file.block.giveBack();
    file.fd = -1;
    if (file.mode == Mode::textRead) std::string().swap(file.ahead);
    file.aheadUsed = 0;
    file.mode = Mode::closed;
    file.canRead = false;
    file.canWrite = false;
    file.position = 1;
    file.nameWithoutLinks = false;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when two fstat results show the same file with the same contents, as far as the
// system keeps track: the same device and inode, length, and modification and change
// times to the nanosecond.
bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// A setting of the whole process; the blocks themselves belong to the files.
std::atomic<std::size_t> readAheadBytes = defaultReadAheadLength;

// Each thread has a table of its own, so a number names a file of the thread that opened it
// and two threads never share or race for one. Files a thread leaves open are closed when it
// ends.
struct FileTable : std::array<OpenFile, maxFileNumber + 1> { // index 0 unused
    FileTable() = default;
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;
    ~FileTable() {
        for (OpenFile& file : *this)
            if (file.mode != Mode::closed) systemCalls().close(file.fd);
    }
};
thread_local FileTable files;

OpenFile* fileFor(int number) {
    if (number < 1 || number > maxFileNumber) return nullptr;
    OpenFile& file = files[static_cast<std::size_t>(number)];
    return file.mode == Mode::closed ? nullptr : &file;
}

bool usableName(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos;
}

Status checkFreeNumber(int number) {
    if (number < 1 || number > maxFileNumber || fileFor(number)) return err::badFileName;
    return 0;
}

// A name that leads nowhere: 76 when the directory it names is missing, else 53.
Status missingStatus(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return err::fileNotFound;
    const std::string directory = slash == 0 ? "/" : name.substr(0, slash);
    struct stat status {};
    if (systemCalls().stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return err::pathNotFound;
    return err::fileNotFound;
}

Status lockDescriptor(int fd, LockKind kind, std::chrono::milliseconds wait) {
    const int operation = kind == LockKind::shared ? LOCK_SH : LOCK_EX;
    int result = 0;
    while ((result = systemCalls().flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0) return 0;
    if (errno != EWOULDBLOCK) return statusFromErrno(errno);
    if (wait.count() <= 0) {
        reason = ETIMEDOUT;
        return err::permissionDenied;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto timedOut = [&] { return std::chrono::steady_clock::now() >= deadline; };
    // Waiting in the kernel, the waiters get the lock in turn; the alarm ends the wait.
    if (systemCalls().armAlarm(long(std::chrono::nanoseconds(wait).count())) == 0) {
        Status failure = 0;
        for (;;) {
            if (systemCalls().flock(fd, operation) == 0) break;
            if (errno != EINTR) {
                failure = statusFromErrno(errno);
                break;
            }
            if (timedOut()) {
                reason = ETIMEDOUT;
                failure = err::permissionDenied;
                break;
            }
        }
        systemCalls().disarmAlarm();
        return failure;
    }
    // No alarm to be had: try again every so often.
    long pause = 50; // microseconds, doubled up to 0.5 ms
    for (;;) {
        if (systemCalls().flock(fd, operation | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return statusFromErrno(errno);
        if (timedOut()) {
            reason = ETIMEDOUT;
            return err::permissionDenied;
        }
        const struct timespec duration { 0, pause * 1000 };
        systemCalls().nanosleep(&duration, nullptr);
        pause = std::min(pause * 2, 500L);
    }
}

// What became of an open that failed, for the callers that tell the reasons apart.
struct OpenOutcome {
    int openErrno = 0; // the open itself failed with this
    bool notRegular = false;
    bool lockFailed = false;
    // Under the lock, the coarse clock read just before the fstat.
    bool clocked = false;
    CoarseTime clock;
};

bool meansNotPresent(const OpenOutcome& outcome) {
    if (outcome.notRegular) return true;
    switch (outcome.openErrno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

// Set once the system has shown that it cannot open a name refusing symbolic links.
std::atomic<bool> cannotRefuseLinks{false};

// Whether openNamed() asks the system to refuse a name that passes through a link: only
// while open is the real one (see syscalls.h), where the system can.
bool refusesLinks() {
    return systemCalls().open == realSystemCalls().open &&
           !cannotRefuseLinks.load(std::memory_order_relaxed);
}

// Opens name with flags, retrying an interrupted open. Where the system can refuse a name
// that passes through a symbolic link, it is asked to: withoutLinks is then true when the
// file opened, and the name tells where the file stands with no link to resolve. A name
// refused for a link, or a system that cannot tell, is opened as it is, unless onlyWithoutLinks.
int openNamed(const std::string& name, int flags, bool& withoutLinks,
              bool onlyWithoutLinks = false) {
    withoutLinks = false;
    int opened = -1;
    if (refusesLinks()) {
        do {
            opened = systemCalls().openWithoutLinks(name.c_str(), flags, 0666);
        } while (opened < 0 && errno == EINTR);
        if (opened >= 0) {
            withoutLinks = true;
            return opened;
        }
        // A missing name is missing either way: no link can stand before the part that is
        // missing, since the look stops at the first link.
        if (errno == ENOENT) return opened;
        if (errno == ENOSYS &&
            systemCalls().openWithoutLinks == realSystemCalls().openWithoutLinks)
            cannotRefuseLinks.store(true, std::memory_order_relaxed);
        if (onlyWithoutLinks) return opened;
    }
    do {
        opened = systemCalls().open(name.c_str(), flags, 0666);
    } while (opened < 0 && errno == EINTR);
    return opened;
}

// Opens with O_NONBLOCK so that a FIFO cannot block us, then refuses anything that is not
// a regular file. O_NONBLOCK has no effect on regular files. With lock, the lock is taken
// before anything is asked of the open file, so that status shows it as no other process
// changes it any more. status receives what the open descriptor tells about the file.
// withoutLinks, when given, tells whether the open showed that name passes through no
// symbolic link (see openNamed(), which onlyWithoutLinks is given to).
Status openRegular(const std::string& name, int flags, bool creating, int& fd, struct stat& status,
                   const OpenLock* lock = nullptr, OpenOutcome* outcome = nullptr,
                   bool* withoutLinks = nullptr, bool onlyWithoutLinks = false) {
    fd = -1;
    bool noLinks = false;
    const int opened =
        openNamed(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, noLinks, onlyWithoutLinks);
    if (withoutLinks) *withoutLinks = noLinks;
    if (opened < 0) {
        if (outcome) outcome->openErrno = errno;
        // A caller that asks for the outcome tells a missing file by it.
        return errno == ENOENT && !creating && !outcome ? missingStatus(name)
                                                        : statusFromErrno(errno, creating);
    }
    if (lock) {
        if (const Status failure = lockDescriptor(opened, lock->kind, lock->wait)) {
            releaseDescriptor(opened);
            if (outcome) outcome->lockFailed = true;
            return failure;
        }
        if (outcome) outcome->clocked = readCoarseClock(outcome->clock);
    }
    if (systemCalls().fstat(opened, &status) != 0) {
        const Status failure = statusFromErrno(errno);
        releaseDescriptor(opened);
        return failure;
    }
    if (!S_ISREG(status.st_mode)) {
        releaseDescriptor(opened);
        if (S_ISDIR(status.st_mode)) recordReason(EISDIR); // what an open for writing says
        if (outcome) outcome->notRegular = true;
        return err::pathFileAccess;
    }
    fd = opened;
    return 0;
}

bool hasWriteBit(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Remembers what the fstat of a locked open showed, as keepReadAheadIfUnchanged() does.
void stampOpened(OpenFile& file, const struct stat& status, const OpenOutcome& outcome) {
    file.knownLength = static_cast<FilePos>(status.st_size);
    file.stamp = status;
    file.stampClock = outcome.clock;
    file.stamped = outcome.clocked && passed(outcome.clock, status);
}

void install(int number, int fd, Mode mode, bool canRead, bool canWrite,
             bool nameWithoutLinks = false) {
    OpenFile& file = files[static_cast<std::size_t>(number)];
    reset(file);
    file.nameWithoutLinks = nameWithoutLinks;
    file.fd = fd;
    file.mode = mode;
    file.canRead = canRead;
    file.canWrite = canWrite;
}

Status readRaw(const OpenFile& file, FilePos position, char* buffer, std::size_t count,
               std::size_t& got) {
    got = 0;
    if (!file.canRead) return err::permissionDenied;
    return readAllAt(file.fd, position - 1, buffer, count, got);
}

// True when the block read ahead holds the bytes from position on that a read of count
// bytes gets: all of them, or all up to the end of the file.
bool blockCovers(const OpenFile& file, FilePos position, std::size_t count) {
    if (file.blockUsed == 0 || position < file.blockStart) return false;
    const auto offset = static_cast<std::size_t>(position - file.blockStart);
    if (offset > file.blockUsed) return false;
    return offset + count <= file.blockUsed || file.blockAtEnd;
}

// Makes the block read ahead hold the bytes from position on that a read of count bytes
// gets, reading a block from position when it does not.
Status fillAhead(OpenFile& file, FilePos position, std::size_t count, std::size_t readAheadBytes) {
    if (!file.canRead) return err::permissionDenied;
    if (!blockCovers(file, position, count)) {
        file.blockUsed = 0;
        file.block.reserve(readAheadBytes);
        // Near the end of a file of known length, only what is left: reading to the end
        // would otherwise take a second call that finds nothing.
        std::size_t wanted = readAheadBytes;
        if (file.knownLength >= 0)
            wanted = static_cast<std::size_t>(
                std::clamp<FilePos>(file.knownLength - position + 1, 0, FilePos(wanted)));
        std::size_t read = 0;
        if (Status failure = readRaw(file, position, file.block.data(), wanted, read))
            return failure;
        file.blockStart = position;
        file.blockUsed = read;
        // Short, or up to the length known under the lock: nothing follows in the file.
        file.blockAtEnd = read < readAheadBytes ||
                          (file.knownLength >= 0 && position - 1 + FilePos(read) >= file.knownLength);
    }
    return 0;
}

Status readAhead(OpenFile& file, FilePos position, char* buffer, std::size_t count,
                 std::size_t& got, std::size_t readAheadBytes) {
    got = 0;
    if (Status failure = fillAhead(file, position, count, readAheadBytes)) return failure;
    if (file.blockUsed == 0) return 0;
    const auto offset = static_cast<std::size_t>(position - file.blockStart);
    got = std::min(count, file.blockUsed - offset);
    std::memcpy(buffer, file.block.data() + offset, got);
    return 0;
}

} // namespace

int nextFreeFile() {
    for (int number = 1; number <= maxFileNumber; ++number)
        if (!fileFor(number)) return number;
    return 0;
}

Status openForTextRead(int number, const std::string& name) {
    if (Status failure = checkFreeNumber(number)) return failure;
    if (!usableName(name)) return err::badFileName;
    int fd = -1;
    struct stat status {};
    if (Status failure = openRegular(name, O_RDONLY, false, fd, status)) return failure;
    install(number, fd, Mode::textRead, true, false);
    return 0;
}

Status openForTextWrite(int number, const std::string& name) {
    if (Status failure = checkFreeNumber(number)) return failure;
    if (!usableName(name)) return err::badFileName;
    int fd = -1;
    // Truncate only once we know it is a regular file: O_TRUNC on a FIFO or device is not
    // what anyone asked for.
    struct stat status {};
    if (Status failure = openRegular(name, O_WRONLY | O_CREAT, true, fd, status)) return failure;
    // A file without any write bit is read-only for us, also when root could write it.
    if (!hasWriteBit(status.st_mode)) {
        releaseDescriptor(fd);
        return err::permissionDenied;
    }
    install(number, fd, Mode::textWrite, false, true);
    if (Status failure = setLength(number, 0)) {
        closeFile(number);
        return failure;
    }
    return 0;
}

Status readTextLine(int number, std::string& line) {
    OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::textRead) return err::badFileName;
    std::string text;
    bool tooLong = false;
    // Reads more into the read-ahead; false at the end of the file or on failure.
    Status failure = 0;
    auto fill = [&]() {
        if (file->aheadUsed < file->ahead.size()) return true;
        file->position += FilePos(file->aheadUsed);
        file->ahead.resize(4096);
        file->aheadUsed = 0;
        std::size_t got = 0;
        failure = readRaw(*file, file->position, file->ahead.data(), file->ahead.size(), got);
        file->ahead.resize(failure ? 0 : got);
        return got > 0 && !failure;
    };
    while (fill()) {
        const char* begin = file->ahead.data() + file->aheadUsed;
        const char* end = file->ahead.data() + file->ahead.size();
        const char* stop = begin;
        while (stop != end && *stop != '\r' && *stop != '\n')
            ++stop;
        const auto taken = static_cast<std::size_t>(stop - begin);
        if (!tooLong && text.size() + taken <= maxTextLine)
            text.append(begin, taken);
        else
            tooLong = true;
        file->aheadUsed += taken;
        if (stop == end) continue;
        ++file->aheadUsed;
        if (*stop == '\r' && fill() && file->ahead[file->aheadUsed] == '\n') ++file->aheadUsed;
        break;
    }
    if (failure) return failure;
    if (tooLong) {
        line.clear();
        return err::lineTooLong;
    }
    line = std::move(text);
    return 0;
}

bool endOfText(int number) {
    OpenFile* file = fileFor(number);
    if (!file) return true;
    if (file->aheadUsed < file->ahead.size()) return false;
    FilePos length = 0;
    if (fileLength(number, length)) return true;
    return file->position + FilePos(file->aheadUsed) > length;
}

Status closeFile(int number) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    const int fd = file->fd;
    reset(*file);
    return fd < 0 ? Status{0} : closeDescriptor(fd); // a file in memory has no descriptor
}

Status openForUpdate(int number, const std::string& name, bool createMissing,
                     const OpenLock* lock) {
    if (Status failure = checkFreeNumber(number)) return failure;
    if (!usableName(name)) return err::badFileName;

    // No stat first: the open itself refuses a directory (EISDIR), never blocks on a FIFO
    // and refuses whatever is not a regular file once open, and a file without write bits
    // is refused read and write access (but by root, whom the mode test below catches).
    const int create = createMissing ? O_CREAT : 0;
    int fd = -1;
    bool canRead = true;
    bool canWrite = true;
    struct stat opened {};
    OpenOutcome outcome;
    bool noLinks = false;
    Status failure =
        openRegular(name, O_RDWR | create, createMissing, fd, opened, lock, &outcome, &noLinks);
    if (failure && !createMissing && outcome.openErrno == ENOENT) failure = missingStatus(name);
    // Only a refused open is tried again: a lock that was not taken in time was waited for.
    if (failure == err::permissionDenied && !outcome.lockFailed &&
        (outcome.openErrno == EACCES || outcome.openErrno == EPERM)) {
        outcome.clocked = false; // the fall-backs take no stamp
        // The first refusal is the one reported if every fall-back is refused too.
        if (openRegular(name, O_WRONLY | create, createMissing, fd, opened, lock, nullptr,
                        &noLinks) == 0) {
            canRead = false;
            failure = 0;
        } else if (openRegular(name, O_RDONLY, false, fd, opened, lock, nullptr, &noLinks) == 0) {
            canWrite = false;
            failure = 0;
        }
    }
    if (failure) return failure;

    // A file whose mode has no write bit is read-only for us, also when root could write it.
    if (canWrite && !hasWriteBit(opened.st_mode)) canWrite = false;
    install(number, fd, Mode::update, canRead, canWrite, noLinks);
    stampOpened(files[static_cast<std::size_t>(number)], opened, outcome);
    return 0;
}

// Whether this process may write a file that open showed as st, without asking the system
// where the bits decide: root may write any file with a write bit, the owner what the
// owner's bit allows. Only for a group or other user is the system asked (access), since
// supplementary groups and access control lists decide there. The effective user is asked
// of the system once, at the first open: a process that changes it later is judged by the
// first one.
bool mayWrite(const std::string& name, const struct stat& st) {
    if (!hasWriteBit(st.st_mode)) return false;
    static const uid_t user = geteuid();
    if (user == 0) return true;
    if (user == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
    return systemCalls().access(name.c_str(), W_OK) == 0;
}

Status openIfPresent(int number, const std::string& name, const OpenLock* lock, bool& present) {
    present = false;
    if (Status failure = checkFreeNumber(number)) return failure;
    if (!usableName(name)) return 0;
    int fd = -1;
    bool canRead = true;
    struct stat opened {};
    OpenOutcome outcome;
    bool noLinks = false;
    // Reading needs no write access: the open asks for reading only, and the mode bits
    // tell whether the file may be written.
    Status failure = openRegular(name, O_RDONLY, false, fd, opened, lock, &outcome, &noLinks);
    if (failure && !outcome.lockFailed &&
        (outcome.openErrno == EACCES || outcome.openErrno == EPERM)) {
        // Perhaps write-only: present, though every read of it fails.
        canRead = false;
        outcome = OpenOutcome{};
        failure = openRegular(name, O_WRONLY, false, fd, opened, lock, &outcome, &noLinks);
        outcome.clocked = false; // nothing to read under a stamp
    }
    // Missing, refused, not a regular file: not present. Any other failure (no descriptor
    // free, a failing disk, no lock within the wait) says nothing about the file.
    if (failure) return meansNotPresent(outcome) && !outcome.lockFailed ? 0 : failure;
    // Read-only for us (also when root could write it): not present.
    if (canRead ? !mayWrite(name, opened) : !hasWriteBit(opened.st_mode)) {
        releaseDescriptor(fd);
        return 0;
    }
    install(number, fd, Mode::update, canRead, !canRead, noLinks);
    stampOpened(files[static_cast<std::size_t>(number)], opened, outcome);
    present = true;
    return 0;
}

Status fileLength(int number, FilePos& length) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    if (file->mode == Mode::update && file->knownLength >= 0) {
        length = file->knownLength;
        return 0;
    }
    struct stat status;
    if (systemCalls().fstat(file->fd, &status) != 0) return statusFromErrno(errno);
    length = static_cast<FilePos>(status.st_size);
    if (file->mode == Mode::update) file->knownLength = length;
    return 0;
}

FilePos currentPosition(int number) {
    OpenFile* file = fileFor(number);
    return file ? file->position : 0;
}

Status seek(int number, FilePos position) {
    OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::update) return err::badFileName;
    if (position < 1) return err::badFileName;
    file->position = position;
    return 0;
}

Status readAt(int number, FilePos position, char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::update || position < 1) return err::badFileName;
    // A block that holds what the read asks for serves it, whatever its length: a file in
    // memory (no descriptor) is served from its block alone, and so is a whole file held
    // ahead, which a caller may read without its lock (see wholeFileStamp).
    if (blockCovers(*file, position, count) || file->fd < 0) {
        const auto offset = file->blockUsed == 0 || position < file->blockStart
                                ? file->blockUsed
                                : std::min(static_cast<std::size_t>(position - file->blockStart),
                                           file->blockUsed);
        got = std::min(count, file->blockUsed - offset);
        if (got > 0) std::memcpy(buffer, file->block.data() + offset, got);
        return 0;
    }
    const std::size_t ahead = readAheadBytes;
    if (count > 0 && count < ahead) return readAhead(*file, position, buffer, count, got, ahead);
    return readRaw(*file, position, buffer, count, got);
}

Status viewAt(int number, FilePos position, std::size_t count, const char*& bytes,
              std::size_t& got) {
    bytes = nullptr;
    got = 0;
    OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::update || position < 1) return err::badFileName;
    const std::size_t ahead = readAheadBytes;
    if (count == 0 || count >= ahead) return 0;
    if (Status failure = fillAhead(*file, position, count, ahead)) return failure;
    static const char nothing = 0;
    bytes = &nothing;
    if (file->blockUsed == 0) return 0;
    const auto offset = static_cast<std::size_t>(position - file->blockStart);
    bytes = file->block.data() + offset;
    got = std::min(count, file->blockUsed - offset);
    return 0;
}

void dropReadAhead(int number) {
    if (OpenFile* file = fileFor(number)) forget(*file);
}

void fillIdentity(const struct stat& status, FileIdentity& identity) {
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.permissions = static_cast<unsigned>(status.st_mode & 07777);
    identity.owner = static_cast<std::uint32_t>(status.st_uid);
}

Status keepReadAheadIfUnchanged(int number, bool& unchanged, FileIdentity* identity) {
    unchanged = false;
    OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::update) return err::badFileName;
    CoarseTime clock;
    const bool clocked = readCoarseClock(clock);
    struct stat now;
    if (systemCalls().fstat(file->fd, &now) != 0) {
        forget(*file);
        return statusFromErrno(errno);
    }
    if (identity) fillIdentity(now, *identity);
    unchanged = file->stamped && sameStamp(file->stamp, now);
    if (unchanged) return 0;
    forget(*file);
    // Trusted only once the coarse clock, read before the fstat, had passed the change time
    // (see passed()): until then every call reads again.
    file->stamped = clocked && passed(clock, now);
    file->stamp = now;
    file->stampClock = clock;
    file->knownLength = static_cast<FilePos>(now.st_size);
    return 0;
}

namespace {

// What an fstat or stat showed, as a stamp.
Stamp stampFrom(const struct stat& status) {
    return Stamp{static_cast<std::uint64_t>(status.st_dev),
                 static_cast<std::uint64_t>(status.st_ino),
                 static_cast<FilePos>(status.st_size),
                 status.st_mtim.tv_sec,
                 status.st_mtim.tv_nsec,
                 status.st_ctim.tv_sec,
                 status.st_ctim.tv_nsec};
}

} // namespace

bool coarseNow(CoarseTime& now) {
    return readCoarseClock(now);
}

bool stampOfName(const std::string& name, Stamp& stamp) {
    // Filled by the call and read only when it succeeds: not cleared for every read.
    struct stat status;
    if (systemCalls().stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    stamp = stampFrom(status);
    return true;
}

namespace {

bool descriptorOnLocalFileSystem(int fd) {
    struct statfs status {};
    if (systemCalls().fstatfs(fd, &status) != 0) return false;
    // The kinds whose times the kernel keeps itself, on this machine's disks or memory.
    // A network file system may show a change made elsewhere late, or with another
    // machine's clock; a user-space one shows whatever its program says.
    switch (static_cast<unsigned long>(status.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0x858458F6: // ramfs
    case 0x2FC12FC1: // zfs
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0x794C7630: // overlayfs (over local layers; its times are those of the layers)
        return true;
    default:
        return false;
    }
}

} // namespace

bool onLocalFileSystem(int number) {
    const OpenFile* file = fileFor(number);
    return file && file->fd >= 0 && descriptorOnLocalFileSystem(file->fd);
}

bool readWholeAtOnce(const std::string& name, const std::string& beside, FilePos besideBytes,
                     PageBytes& into, std::size_t most, WholeRead& read, FileSystemMemo& memo) {
    // Without the open that refuses links the journal's name would have to be resolved.
    if (!usableName(name) || !refusesLinks()) return false;
    const int before = reason; // a step that fails here is taken again the long way
    int fd = -1;
    struct stat status; // filled by the open that succeeds
    OpenOutcome outcome;
    bool withoutLinks = false;
    const OpenLock lock{LockKind::shared, std::chrono::milliseconds(0)};
    bool done =
        openRegular(name, O_RDONLY, false, fd, status, &lock, &outcome, &withoutLinks, true) == 0;
    if (done) {
        const auto size = static_cast<std::size_t>(status.st_size);
        done = withoutLinks && size <= most && mayWrite(name, status) &&
               !mayHoldBytes(beside, besideBytes);
        try {
            if (done && into.size() < size) into.resize(size);
        } catch (const std::bad_alloc&) {
            done = false; // the session's read fails as it fails
        }
        std::size_t got = 0;
        done = done && readAllAt(fd, 0, into.data(), size, got) == 0 && got == size;
        read.stamp = stampFrom(status);
        read.clock = outcome.clock;
        read.stamped = outcome.clocked && passed(outcome.clock, status);
        if (done && read.stamped)
            memo.localFor(read.stamp.device, read.stamp.inode,
                          [fd] { return descriptorOnLocalFileSystem(fd); });
        releaseDescriptor(fd);
    }
    if (!done) reason = before;
    return done;
}

bool wholeFileStamp(int number, Stamp& stamp, CoarseTime& clock, std::string_view& bytes) {
    const OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::update || !file->stamped || file->fd < 0) return false;
    // All of it, and known to end there, so that no read of it asks the system again.
    const auto size = static_cast<FilePos>(file->stamp.st_size);
    const bool whole = size == 0 || (file->blockUsed > 0 && file->blockStart == 1 &&
                                     FilePos(file->blockUsed) == size && file->blockAtEnd);
    if (!whole) return false;
    stamp = stampFrom(file->stamp);
    clock = file->stampClock;
    bytes = std::string_view(file->block.data(), size == 0 ? 0 : file->blockUsed);
    return true;
}

Status openInMemory(int number, PageBytes& bytes, FilePos length) {
    if (Status failure = checkFreeNumber(number)) return failure;
    if (length < 0 || static_cast<std::size_t>(length) > bytes.size()) return err::badFileName;
    install(number, -1, Mode::update, true, false);
    OpenFile& file = files[static_cast<std::size_t>(number)];
    file.block.lend(bytes.data());
    file.blockStart = 1;
    file.blockUsed = static_cast<std::size_t>(length);
    file.blockAtEnd = true;
    file.knownLength = length;
    return 0;
}

void returnMemory(int number, PageBytes& bytes) {
    OpenFile* file = fileFor(number);
    if (!file || file->fd >= 0) return;
    (void)bytes; // lent, not moved: the caller has them still
    file->block.giveBack();
    file->blockUsed = 0;
    file->knownLength = -1;
}

bool tradeWholeBlock(int number, PageBytes& bytes, std::size_t most) {
    Stamp stamp;
    CoarseTime clock;
    std::string_view whole;
    if (!wholeFileStamp(number, stamp, clock, whole)) return false;
    OpenFile& file = *fileFor(number);
    const std::size_t storage = file.block.storage();
    if (file.block.lent() || whole.empty() || storage > most || whole.size() * 2 < storage)
        return false;
    file.block.trade(bytes);
    forget(file);
    return true;
}

bool wholeHeld(int number, const char*& bytes, std::size_t& length) {
    const OpenFile* file = fileFor(number);
    if (!file || file->mode != Mode::update || file->blockUsed == 0 || file->blockStart != 1 ||
        !file->blockAtEnd)
        return false;
    bytes = file->block.data();
    length = file->blockUsed;
    return true;
}

Status holdWhole(int number, bool& held) {
    held = false;
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    if (file->mode != Mode::update) return 0; // its block is the text read ahead's
    const char* bytes = nullptr;
    std::size_t length = 0;
    if (wholeHeld(number, bytes, length)) {
        held = true;
        return 0;
    }
    FilePos size = 0;
    if (Status failure = fileLength(number, size)) return failure;
    if (size <= 0 || static_cast<std::size_t>(size) >= readAheadBytes) return 0;
    if (Status failure = fillAhead(*file, 1, static_cast<std::size_t>(size), readAheadBytes))
        return failure;
    held = wholeHeld(number, bytes, length);
    return 0;
}

std::size_t heldAhead(int number, FilePos position) {
    const OpenFile* file = fileFor(number);
    if (!file || file->blockUsed == 0 || position < file->blockStart) return 0;
    const auto offset = static_cast<std::size_t>(position - file->blockStart);
    return offset < file->blockUsed ? file->blockUsed - offset : 0;
}

std::size_t readAheadLength() {
    return readAheadBytes;
}

void setReadAheadLength(std::size_t length) {
    readAheadBytes = length;
    for (auto& file : files)
        forget(file);
}

Status writeAt(int number, FilePos position, std::string_view bytes) {
    OpenFile* file = fileFor(number);
    if (!file || file->mode == Mode::textRead || position < 1) return err::badFileName;
    if (!file->canWrite) return err::permissionDenied;
    forget(*file); // even if the write fails part way
    return writeAllAt(file->fd, position - 1, bytes.data(), bytes.size());
}

Status setLength(int number, FilePos length) {
    OpenFile* file = fileFor(number);
    if (!file || file->mode == Mode::textRead || length < 0) return err::badFileName;
    if (!file->canWrite) return err::permissionDenied;
    forget(*file);
    return setDescriptorLength(file->fd, length);
}

bool isWritable(int number) {
    const OpenFile* file = fileFor(number);
    return file && file->canWrite;
}

Status syncFile(int number) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    return syncDescriptor(file->fd);
}

Status syncFileData(int number) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    return syncDescriptorData(file->fd);
}

Status fileIdentity(int number, FileIdentity& identity, bool withBirth) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    struct stat status {};
    if (systemCalls().fstat(file->fd, &status) != 0) return statusFromErrno(errno);
    fillIdentity(status, identity);
    identity.hasBirth = false;
    struct statx extended {};
    // A file system without birth times (or a kernel without statx) leaves them unknown.
    if (withBirth && systemCalls().fstatx(file->fd, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        identity.hasBirth = true;
        identity.birthSeconds = extended.stx_btime.tv_sec;
        identity.birthNanoseconds = extended.stx_btime.tv_nsec;
    }
    return 0;
}

Status lockFile(int number, LockKind kind, std::chrono::milliseconds wait) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    return lockDescriptor(file->fd, kind, wait);
}

Status unlockFile(int number) {
    OpenFile* file = fileFor(number);
    if (!file) return err::badFileName;
    while (systemCalls().flock(file->fd, LOCK_UN) != 0) {
        if (errno != EINTR) return statusFromErrno(errno);
    }
    return 0;
}

Status syncDirectoryOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : name.substr(0, slash);
    const int fd = openDescriptor(directory, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return statusFromErrno(errno);
    int result = 0;
    while ((result = systemCalls().fsync(fd)) != 0 && errno == EINTR) {
    }
    // Some file systems cannot sync a directory (EINVAL); their entries are as safe as
    // they get.
    const Status failure = result != 0 && errno != EINVAL ? statusFromErrno(errno) : 0;
    releaseDescriptor(fd);
    return failure;
}

int openDescriptor(const std::string& name, int flags, unsigned mode) {
    int fd = -1;
    do {
        fd = systemCalls().open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY,
                                static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Status readAllAt(int fd, FilePos offset, char* bytes, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = systemCalls().pread(fd, bytes + got, count - got,
                                              static_cast<off_t>(offset + FilePos(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return statusFromErrno(errno);
        }
        if (n == 0) break; // end of file
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

Status writeAllAt(int fd, FilePos offset, const char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = systemCalls().pwrite(fd, bytes + done, count - done,
                                               static_cast<off_t>(offset + FilePos(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return statusFromErrno(errno);
        }
        if (n == 0) return err::diskFull; // a write that makes no progress never will
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

Status syncDescriptor(int fd) {
    while (systemCalls().fsync(fd) != 0) {
        if (errno != EINTR) return statusFromErrno(errno);
    }
    return 0;
}

Status syncDescriptorData(int fd) {
    while (systemCalls().fdatasync(fd) != 0) {
        if (errno != EINTR) return statusFromErrno(errno);
    }
    return 0;
}

Status setDescriptorLength(int fd, FilePos length) {
    while (systemCalls().ftruncate(fd, static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) return statusFromErrno(errno);
    }
    return 0;
}

Status closeDescriptor(int fd) {
    if (systemCalls().close(fd) != 0 && errno != EINTR) return statusFromErrno(errno);
    return 0;
}

void releaseDescriptor(int fd) {
    systemCalls().close(fd);
}

Status descriptorFacts(int fd, DescriptorFacts& facts) {
    struct stat status {};
    if (systemCalls().fstat(fd, &status) != 0) return statusFromErrno(errno);
    facts.regular = S_ISREG(status.st_mode);
    facts.owner = status.st_uid;
    facts.permissions = status.st_mode & 07777;
    facts.links = status.st_nlink;
    facts.length = status.st_size;
    facts.device = status.st_dev;
    facts.inode = status.st_ino;
    return 0;
}

bool mayBePresent(const std::string& name) {
    return mayHoldBytes(name, 0);
}

bool mayHoldBytes(const std::string& name, FilePos length) {
    struct stat status;
    if (systemCalls().stat(name.c_str(), &status) == 0)
        return !S_ISREG(status.st_mode) || status.st_size >= length;
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG;
}

bool directoryIsSticky(const std::string& name) {
    const auto slash = name.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : name.substr(0, slash);
    struct stat status {};
    return systemCalls().stat(directory.c_str(), &status) != 0 || (status.st_mode & S_ISVTX);
}

Status removeName(const std::string& name) {
    if (systemCalls().unlink(name.c_str()) != 0 && errno != ENOENT) return statusFromErrno(errno);
    return 0;
}

Status renameName(const std::string& from, const std::string& to) {
    if (systemCalls().rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT)
        return statusFromErrno(errno);
    return 0;
}

Status linkName(const std::string& from, const std::string& to) {
    if (systemCalls().link(from.c_str(), to.c_str()) != 0) return statusFromErrno(errno, true);
    return 0;
}

std::string resolvedName(const std::string& name) {
    if (!usableName(name)) return name;
    std::string path = name;
    // The final links, at most as many as the system itself follows.
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || std::size_t(n) >= target.size()) break;
        std::string to(target.data(), std::size_t(n));
        const auto slash = path.find_last_of('/');
        if (to[0] != '/' && slash != std::string::npos) to = path.substr(0, slash + 1) + to;
        path = to;
    }
    const auto slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return name;
    char* real = ::realpath(directory.c_str(), nullptr);
    if (!real) return name;
    std::string resolved = real;
    std::free(real);
    if (resolved != "/") resolved += '/';
    return resolved + last;
}

namespace {

// The name made absolute, the current directory in front of a relative one, with its empty,
// "." and ".." parts taken out: what resolvedName() gives for a name that passes through
// no symbolic link (each ".." then leads to the directory before it). False where that
// cannot be told: the current directory cannot be had, or the name ends in a part that
// leaves no file's name (resolvedName() keeps such a name as it is).
bool absoluteWithoutDots(const std::string& name, std::string& into) {
    const auto lastSlash = name.find_last_of('/');
    const std::string_view last =
        lastSlash == std::string::npos ? std::string_view(name)
                                       : std::string_view(name).substr(lastSlash + 1);
    if (last.empty() || last == "." || last == "..") return false;
    into.clear(); // "" stands for the root while the name is built
    if (name[0] != '/') {
        char directory[PATH_MAX];
        if (!systemCalls().getcwd(directory, sizeof directory) || directory[0] != '/') return false;
        if (directory[1] != '\0') into.assign(directory);
    }
    // Most names hold no part to take out: no "//", and no part that begins with ".".
    bool plain = name[0] != '.';
    const char* const end = name.data() + name.size();
    for (const char* slash = name.data(); plain;) {
        slash = static_cast<const char*>(std::memchr(slash, '/', std::size_t(end - slash)));
        if (!slash || ++slash == end) break;
        plain = *slash != '/' && *slash != '.';
    }
    if (plain) {
        if (name[0] != '/') into += '/';
        into.append(name);
        return true;
    }
    for (std::size_t from = 0; from <= name.size();) {
        std::size_t to = name.find('/', from);
        if (to == std::string::npos) to = name.size();
        const std::string_view part = std::string_view(name).substr(from, to - from);
        if (part == "..") {
            into.resize(into.find_last_of('/') == std::string::npos ? 0 : into.find_last_of('/'));
        } else if (!part.empty() && part != ".") {
            into += '/';
            into.append(part);
        }
        from = to + 1;
    }
    return true;
}

} // namespace

bool openedWithoutLinks(int number) {
    const OpenFile* file = fileFor(number);
    return file && file->nameWithoutLinks;
}

void resolvedNameOf(int number, const std::string& name, std::string& into) {
    const OpenFile* file = fileFor(number);
    if (file && file->nameWithoutLinks && usableName(name) && absoluteWithoutDots(name, into))
        return;
    into = resolvedName(name);
}

bool identityOfName(const std::string& name, std::uint64_t& device, std::uint64_t& inode) {
    struct stat status {};
    if (systemCalls().stat(name.c_str(), &status) != 0) return false;
    device = static_cast<std::uint64_t>(status.st_dev);
    inode = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

FileFacts factsAbout(const std::string& name) {
    FileFacts facts;
    if (!usableName(name)) return facts;
    struct stat status {};
    if (systemCalls().stat(name.c_str(), &status) != 0) return facts;
    facts.regular = S_ISREG(status.st_mode);
    // As root access(W_OK) is always granted, so the mode bits are asked as well.
    facts.writable = hasWriteBit(status.st_mode) && systemCalls().access(name.c_str(), W_OK) == 0;
    return facts;
}

int lastReason() {
    return reason;
}
void clearReason() {
    reason = 0;
}
void recordReason(int error) {
    reason = error;
}

Status statusFromErrno(int error, bool creating) {
    if (error != 0) reason = error;
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return creating ? err::pathNotFound : err::fileNotFound;
    case ENOTDIR:
        return err::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return err::permissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return err::diskFull;
    case EMFILE:
    case ENFILE:
        return err::tooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case EBADF:
        return err::badFileName;
    default:
        return err::pathFileAccess; // EISDIR, EIO, ELOOP, EBUSY and the rest
    }
}

const char* errorMessage(Status number) {
    switch (number) {
    case err::lineTooLong:
        return "Out of string space";
    case err::badFileName:
        return "Bad file name or number";
    case err::fileNotFound:
        return "File not found";
    case err::diskFull:
        return "Disk full";
    case err::tooManyFiles:
        return "Too many files";
    case err::permissionDenied:
        return "Permission denied";
    case err::pathFileAccess:
        return "Path/File access error";
    case err::pathNotFound:
        return "Path not found";
    default:
        return "Unknown error";
    }
}

} // namespace kova::fileio
