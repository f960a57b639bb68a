// Numbered files over POSIX descriptors: the file services the profile library, the shell
// and the pages use.
//
// A file is known by a number from 1 to 255 that the caller takes from nextFreeFile() and
// passes to one of the open functions. Each thread has its own table of numbers: a number
// names a file of the thread that opened it, and the files a thread leaves open are closed
// when it ends. Positions count from 1: the first byte of a file is
// position 1. Every operation returns a Status: status::ok (0) for success or the number of
// the failure, one of the numbers in namespace status below (the classic BASIC run-time
// numbers, which the profile library reports as they are). A failed operation has no
// effect; errorMessage() gives the text to show for a number.
//
// Reading a text file, as the shell and the pages do:
//
//     int f = kova::fileio::nextFreeFile();
//     if (auto failure = kova::fileio::openForTextRead(f, "test.ini")) { /* report */ }
//     std::string line;
//     while (!kova::fileio::endOfText(f)) {
//         if (auto failure = kova::fileio::readTextLine(f, line)) { /* report */ }
//         show(line);
//     }
//     kova::fileio::closeFile(f);
//
// Emptying a file: openForTextWrite(f, name) followed by closeFile(f).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova::fileio {

using FilePos = std::int64_t;
using Status = std::int16_t;

// The numbers a Status takes.
namespace status {
inline constexpr Status ok = 0;
inline constexpr Status lineTooLong = 14; // a text line past maxTextLine bytes
inline constexpr Status badFileName = 52; // also a bad file number or argument
inline constexpr Status fileNotFound = 53;
inline constexpr Status diskFull = 61;
inline constexpr Status tooManyFiles = 67;
inline constexpr Status permissionDenied = 70; // also a lock not taken within its wait
inline constexpr Status pathFileAccess = 75;
inline constexpr Status pathNotFound = 76;
} // namespace status

inline constexpr int maxFileNumber = 255;
// The longest text line readTextLine() reads.
inline constexpr std::size_t maxTextLine = 32767;

// The lowest file number that no open file uses, or 0 when all 255 are taken.
int nextFreeFile();

// ---------------------------------------------------------------------------------------
// Text files (the shell and the pages)

// Opens an existing file for reading lines. Fails with 53 when it is missing, 76 when a
// directory on its path is missing, 75 for a directory or any other file that is not a
// regular file (a FIFO is never opened, so this cannot hang), 70 when reading is refused.
Status openForTextRead(int number, const std::string& name);

// Creates the file, or cuts an existing one to length 0, for writing with writeAt().
// An existing file whose mode has no write bit is refused with 70, also for root.
Status openForTextWrite(int number, const std::string& name);

// Reads the next line into line, without its line end. A line ends at CR LF, at a bare LF
// or at a bare CR; a last line without a line end is read as well. At the end of the file
// line becomes "". A line longer than 32767 bytes is skipped with 14 and line "".
Status readTextLine(int number, std::string& line);

// True when no line is left to read (also for a number that is not open).
bool endOfText(int number);

// Releases the number. Closing a number that is not open fails with 52.
Status closeFile(int number);

// ---------------------------------------------------------------------------------------
// Byte-wise access (the profile library)

// Locks between processes
//
// An advisory lock on the whole file (flock), held by the open file description: closing
// another descriptor of the same file, in this process or another, never drops it. Any
// number of shared locks, or one exclusive lock. Taking a lock of the other kind on a
// number that holds one converts it; that is not atomic, another process may come between.

enum class LockKind { shared, exclusive };

struct FileIdentity; // below

// A lock to take as a file is opened, waiting for at most wait (see lockFile()).
struct OpenLock {
    LockKind kind;
    std::chrono::milliseconds wait;
};

// Opens name for reading and writing. A missing file is created empty when createMissing
// is set, and fails with 53 when it is not. When the open itself is refused read-and-write
// access it tries write-only and then read-only access (a lock not taken in time is never
// tried again: the call waits for the lock once). A file whose mode has no write bit at all is opened
// for reading only, also for root, so every write to it fails with 70. Fails with 52 for an
// empty name or one holding a NUL byte, 76 for a missing directory, 75 for a directory, a
// FIFO, a device or a socket (none of which is opened), 67 when no descriptor is free.
// With lock, the file is locked before its length is taken (70 when the wait runs out,
// and nothing is open then).
Status openForUpdate(int number, const std::string& name, bool createMissing = true,
                     const OpenLock* lock = nullptr);

// Opens name for reading (write-only when reading is refused), without creating it, but only
// when it is present in the sense of a profile to read: a regular file whose mode has a write
// bit and that this process may write. Writes through number fail (but on a write-only file)
// and reads of a write-only file fail with 70. Whether the process may write is read from
// the mode bits that the open descriptor shows for root and for the file's owner, and asked
// with access() only for others. Otherwise present is false, 0 is
// returned and nothing is open: for a missing name, a directory or other non-regular file,
// a file without write bits or one this process may not write. Failures that say nothing
// about the file (67 when no descriptor is free, 70 when the lock's wait runs out) are
// returned as they are.
Status openIfPresent(int number, const std::string& name, const OpenLock* lock, bool& present);

Status fileLength(int number, FilePos& length);

// The current position, which the profile library keeps for the line it reads next. Reads
// and writes name their own position and leave it alone.
FilePos currentPosition(int number);
// Any position of 1 or more; past the end is allowed.
Status seek(int number, FilePos position);

// Reads up to count bytes at position into buffer; got tells how many (fewer only at the
// end of the file). Leaves the current position alone. Reads shorter than the read-ahead
// length are served from one block read ahead, so that reading a file a
// line at a time costs one system call per block rather than one per line; a read of any
// length that the block holds is served from it too. Every write and
// change of length through this file number drops that block; a change made by another
// program or through another number is not seen until dropReadAhead(). fileLength() of a
// file opened with openForUpdate() remembers the length in the same way.
Status readAt(int number, FilePos position, char* buffer, std::size_t count, std::size_t& got);

// The bytes that readAt() would read, seen in place in the block read ahead, with no copy:
// bytes is set to where position stands in the block, got to how many of count bytes it
// holds from there (fewer only at the end of the file, 0 past it), reading the block as
// readAt() does when it does not hold them. The view is valid until the next call on number.
// A count that reading ahead does not serve (0, or not below the read-ahead length) gets
// no view: bytes is nullptr, and readAt() is the way to those bytes.
Status viewAt(int number, FilePos position, std::size_t count, const char*& bytes,
              std::size_t& got);

// Forgets the block read ahead for number and its length, so that the next read asks the
// system again.
void dropReadAhead(int number);
// Keeps the block read ahead for number (and the length it remembers) only while the file
// provably has not changed since the last call of this function on number: one fstat must
// show the same device, inode, length and modification and change times, to the
// nanosecond. Otherwise the block is forgotten and what the fstat showed is remembered for
// the next call; unchanged tells which. Any write or change of length through number, and
// dropReadAhead(), forget what was remembered too. The caller holds a lock that keeps other
// writers out while it reads (a shared lock), so the block it reads then matches what the
// fstat showed. What the fstat showed is trusted only once the coarse clock has passed the
// change time in it: until then (within the clock tick of the file's last change, where a
// file system with coarse times would give a second change the same time) every call
// forgets the block. A program that writes without the lock is seen at the next call.
// The fstat it makes also fills identity (device, inode, owner, permissions), when given.
Status keepReadAheadIfUnchanged(int number, bool& unchanged, FileIdentity* identity = nullptr);
// ---------------------------------------------------------------------------------------
// Stamps: what says that a file's bytes are still those read (for the library's read cache)

// What one stat of a file shows of its contents: device, inode, length, and modification
// and change times to the nanosecond.
struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    FilePos size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};
// A reading of the coarse real-time clock (CLOCK_REALTIME_COARSE), the clock that file
// systems take their times from.
struct CoarseTime {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    auto operator<=>(const CoarseTime&) const = default;
};
// The coarse clock now; false when it cannot be read.
bool coarseNow(CoarseTime& now);
// What name leads to now (one stat, symbolic links followed); false when nothing is there
// or it is no regular file.
bool stampOfName(const std::string& name, Stamp& stamp);
// True when number's file lies on a local file system whose times the kernel keeps itself
// (one fstatfs): ext2/3/4, xfs, btrfs, tmpfs, f2fs and a few others by name. Network and
// user-space file systems (NFS, SMB, 9p, ceph, FUSE) and any kind not known are not.
bool onLocalFileSystem(int number);
// The whole file as number's block read ahead holds it, when it holds the whole file and
// the stamp it was read under can be trusted: the file was opened, or found unchanged by
// keepReadAheadIfUnchanged(), under a lock, the fstat then showed stamp, and the coarse clock
// read before that fstat (clock) had already passed the change time it showed, so that any
// later change of the file gets a later change time. Every write and change of length
// through number and dropReadAhead() end that. False, and nothing set, otherwise.
bool wholeFileStamp(int number, Stamp& stamp, CoarseTime& clock, std::string_view& bytes);
// Bytes that start on a page boundary and are left uncleared when they grow: the storage of
// a block read ahead, and of a file kept in memory, so that the two can trade storage.
template <typename T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) {}
    T* allocate(std::size_t count);
    void deallocate(T* bytes, std::size_t) { std::free(bytes); }
    template <typename U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U; // default-initialized: bytes are not cleared
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};
template <typename T>
T* PageAllocator<T>::allocate(std::size_t count) {
    constexpr std::size_t page = 4096;
    const std::size_t size = (count * sizeof(T) + page - 1) / page * page;
    if (size == 0) return nullptr;
    void* bytes = std::aligned_alloc(page, size);
    if (!bytes) throw std::bad_alloc();
    return static_cast<T*>(bytes);
}
using PageBytes = std::vector<char, PageAllocator<char>>;

// Whether a file lies on a local file system (onLocalFileSystem()), remembered for one device
// and inode so that the system is asked once per file.
struct FileSystemMemo {
    bool known = false;
    bool local = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Whether the file of device and inode is local: ask() (the system's answer) is called
    // only when the memo holds another file's.
    template <typename Ask>
    bool localFor(std::uint64_t fileDevice, std::uint64_t fileInode, Ask ask) {
        if (!known || device != fileDevice || inode != fileInode)
            *this = FileSystemMemo{true, ask(), fileDevice, fileInode};
        return local;
    }
};
// A small file read whole with no file number, for a reader that searches its bytes where
// they stand: what the read showed.
struct WholeRead {
    Stamp stamp;
    CoarseTime clock;     // read under the lock, before the fstat that gave stamp
    bool stamped = false; // that clock had passed the change time: stamp can be trusted
};
// Reads all of name into into (grown to hold it; its first stamp.size bytes are the file)
// the plain way, or not at all: name opened for reading through no symbolic link, locked
// shared where no wait is needed, a regular file of at most most bytes that this process
// may write (one that it may only read is not there for the profile readers), nothing at
// the name beside that could hold besideBytes bytes or more (mayHoldBytes()), looked at
// under the lock, and every byte read; then closed. memo is asked (and filled, one fstatfs)
// for a file read under a stamp to trust. False whenever any step goes otherwise (a link,
// another process's lock, a longer file, a failure): nothing is told then, no reason is
// recorded, and the caller takes the long way, which finds out why.
bool readWholeAtOnce(const std::string& name, const std::string& beside, FilePos besideBytes,
                     PageBytes& into, std::size_t most, WholeRead& read, FileSystemMemo& memo);

// Opens number over the whole of a file kept in memory: bytes (length of them) are lent to
// its block read ahead, every read is served from them, and nothing else is open (no
// descriptor, no lock; writes fail with 70). They must stay as they are until
// returnMemory() takes them back, to do before closeFile().
Status openInMemory(int number, PageBytes& bytes, FilePos length);
void returnMemory(int number, PageBytes& bytes);
// Trades the storage of number's block read ahead for bytes, when the block holds the whole
// file (as wholeFileStamp() shows it), the file fills half of the storage or more and the
// storage is at most most bytes: bytes then hold the file's bytes (its length of them
// first, bytes.size() at least that), and number's block holds nothing, to be read again
// into what bytes held. A file kept whole is so taken without a copy, in no more than
// twice its memory. False, with both as they were, otherwise.
bool tradeWholeBlock(int number, PageBytes& bytes, std::size_t most);

// The whole file, where the file layer holds all of it in one block: a file in memory, or a
// file whose block read ahead runs from its first byte to its end. bytes and length are then
// set to it, valid until the next call on number; false (and nothing set) otherwise.
bool wholeHeld(int number, const char*& bytes, std::size_t& length);
// Makes the block read ahead hold the whole file when all of it fits there (reading it with
// one call unless it is held already), so that wholeHeld() then shows it. held tells
// whether it does; a file too long for the block, or empty, is left as it is. The status
// of a failed read.
Status holdWhole(int number, bool& held);
// How many bytes from position on the block read ahead for number holds (0 when it holds
// none there): a read of up to that many bytes at position makes no system call.
std::size_t heldAhead(int number, FilePos position);
// The length of the block read ahead (defaultReadAheadLength unless set); 0 turns reading
// ahead off. A setting of the whole process; setting it forgets the blocks of the calling
// thread's files (those of other threads stay valid and take the new length when refilled).
inline constexpr std::size_t defaultReadAheadLength = 64 * 1024;
std::size_t readAheadLength();
void setReadAheadLength(std::size_t length);
// Writes all of bytes at position, retrying short and interrupted writes; writing past the
// end extends the file. Leaves the current position alone.
Status writeAt(int number, FilePos position, std::string_view bytes);

// Makes the file exactly length bytes long.
Status setLength(int number, FilePos length);

// Whether writes through number can succeed at all (false for a file opened read-only).
bool isWritable(int number);

// Waits until what has been written through number is on the disk (fsync).
Status syncFile(int number);
// The same for its bytes and its length alone (fdatasync): the times may come back older
// after a power failure.
Status syncFileData(int number);

// The device and inode numbers of the open file, which tell two files apart whatever
// their names while the file system stays mounted, its owner and permission bits, and with
// withBirth the time the file was created where the file system keeps one (statx): the
// inode and the birth time outlast a remount, which may give the device another number.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned permissions = 0;
    std::uint32_t owner = 0;
    bool hasBirth = false;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;
};
Status fileIdentity(int number, FileIdentity& identity, bool withBirth = false);

// ---------------------------------------------------------------------------------------
// Locks between processes (see LockKind above)

// Takes the lock, waiting in the kernel's queue while another process holds a lock
// that excludes it, for at most wait. Past it fails with 70 and nothing is locked. Other
// failures (a file system without locks) give their error numbers.
Status lockFile(int number, LockKind kind, std::chrono::milliseconds wait);
// Releases the lock; closing the file releases it as well.
Status unlockFile(int number);

// ---------------------------------------------------------------------------------------
// Files by name

// The name of the file that name leads to, for finding what belongs beside that file
// whatever name reached it: the final symbolic links followed (relative ones from the
// directory of the link), then the directory made absolute with every link in it
// resolved (realpath). A missing file keeps its last part; where the directory cannot be
// resolved (missing, not searchable), the name is returned as given.
std::string resolvedName(const std::string& name);

// resolvedName(name) of the file open as number, name being the name it was opened by, into
// into (whose storage is kept: no allocation once it is long enough). Where the open showed
// that name passes through no symbolic link, this is name made absolute with its "." and
// ".." parts taken out: no system call for an absolute name, one (getcwd) for a relative
// one. A name that passes through a link, or an open that could not tell (a kernel before
// 5.6, or a test's own open in the seam), takes resolvedName() and its calls.
void resolvedNameOf(int number, const std::string& name, std::string& into);
// Whether the open of number showed that the name it was opened by passes through no
// symbolic link (false also for a number that is not open).
bool openedWithoutLinks(int number);

// The device and inode that name leads to now (one stat). False when nothing is there.
bool identityOfName(const std::string& name, std::uint64_t& device, std::uint64_t& inode);

struct FileFacts {
    bool regular = false;  // a regular file (symbolic links are followed)
    bool writable = false; // its mode has a write bit and this process may write it
};
// Looks the name up without opening it. "*" and "?" are ordinary characters here.
FileFacts factsAbout(const std::string& name);

// Waits until the directory that holds name (its part before the last "/", or the current
// directory) has its entries on the disk: a file created or removed there survives a power
// failure as created or removed.
Status syncDirectoryOf(const std::string& name);

// ---------------------------------------------------------------------------------------
// Files by descriptor (the library's journal)
//
// A journal is a file of its own beside a profile file, kept by its descriptor for as long
// as a write or a batch needs it, outside the table of numbers above. These calls are the
// library's only way to it: each goes through systemCalls(), retries an interrupted call
// and a short count, and a failure gives its status and records its reason (lastReason()).
// Offsets count from 0.

// Opens name with flags, O_CLOEXEC and O_NOCTTY added, and mode for a file it creates,
// retrying an interrupted open. The descriptor, or -1 with errno set as open(2) sets it
// (a caller tells a missing file or one already there by it).
int openDescriptor(const std::string& name, int flags, unsigned mode);
// Reads count bytes at offset; got tells how many (fewer only at the end of the file).
Status readAllAt(int fd, FilePos offset, char* bytes, std::size_t count, std::size_t& got);
// Writes all count bytes at offset; 61 when a write makes no progress.
Status writeAllAt(int fd, FilePos offset, const char* bytes, std::size_t count);
// Waits until what has been written through fd is on the disk (fsync).
Status syncDescriptor(int fd);
// The same for its bytes and its length alone (fdatasync).
Status syncDescriptorData(int fd);
// Makes the file of fd exactly length bytes long.
Status setDescriptorLength(int fd, FilePos length);
// Releases fd. Never retried: Linux releases the descriptor even when close fails, and an
// interrupted close counts as done.
Status closeDescriptor(int fd);
// The same where the caller has nothing to do with a failure: no reason is recorded, so
// that of the failure the caller reports stays.
void releaseDescriptor(int fd);
// What an fstat of fd shows: whether it is a regular file, and the user that owns it.
struct DescriptorFacts {
    bool regular = false;
    std::uint32_t owner = 0;
    unsigned permissions = 0; // the mode's permission bits
    std::uint64_t links = 0;
    FilePos length = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
Status descriptorFacts(int fd, DescriptorFacts& facts);
// False only when nothing is known to stand under the name (missing, or a name no file
// can have); a look that fails for another reason counts as present, for the open that
// follows to tell.
bool mayBePresent(const std::string& name);
// The same, except that a regular file shorter than length bytes counts as absent too (one
// stat, which follows symbolic links).
bool mayHoldBytes(const std::string& name, FilePos length);
// Whether the directory that holds name lets only a file's owner remove it (its sticky
// bit, as /tmp has); true as well when it cannot be looked at.
bool directoryIsSticky(const std::string& name);
// Removes the name; a name already missing is no failure.
Status removeName(const std::string& name);
// Renames from to to, replacing what to names; a missing from is no failure.
Status renameName(const std::string& from, const std::string& to);
// Gives the file that from names the name to as well. Never replaces a file under to: that
// fails with 75 and the reason EEXIST.
Status linkName(const std::string& from, const std::string& to);

// ---------------------------------------------------------------------------------------
// Error numbers

// The system's reason (an errno value) for the calling thread's last failure that came
// from a system call, 0 when none did since clearReason(): statusFromErrno() records it,
// and a lock not taken within its wait records ETIMEDOUT, so that a timeout (70) can be
// told from a refused permission (70 with EACCES or EPERM).
int lastReason();
void clearReason();
// Records error as the reason of a failure that no system call reported as such.
void recordReason(int error);

// The error number for a failed system call's errno. creating tells whether the call was
// to create the file: then ENOENT means a directory on the path is missing (76).
Status statusFromErrno(int error, bool creating = false);
// "File not found" for 53 and so on; "Unknown error" for a number without a text.
const char* errorMessage(Status number);

} // namespace kova::fileio
