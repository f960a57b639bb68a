// The one seam between the file layer and the operating system. Every system call that
// platform/fileio.cpp makes, for the numbered files and for the library's journal (its
// descriptor calls), goes through systemCalls(), so a test
// can swap one entry to make a write come up short, fail with ENOSPC or be interrupted with
// EINTR, count the calls to end a process at any one of them, and restore the real calls
// with resetSystemCalls() afterwards.
#pragma once

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

namespace kova::fileio {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    int (*fstat)(int fd, struct stat* status);
    int (*stat)(const char* path, struct stat* status);
    int (*access)(const char* path, int mode);
    int (*ftruncate)(int fd, off_t length);
    int (*fsync)(int fd);
    // flock(2): the lock belongs to the open file description, so closing another
    // descriptor of the same file never drops it.
    int (*flock)(int fd, int operation);
    int (*unlink)(const char* path);
    // The pause between two tries of a lock that another process holds, where no alarm can
    // be set.
    int (*nanosleep)(const struct timespec* duration, struct timespec* remaining);
    // An alarm that interrupts a blocking call of this thread (it fails with EINTR) after
    // the given number of nanoseconds and every few milliseconds after that, until
    // disarmAlarm(). It bounds the wait for a lock that another process holds, while the
    // kernel serves the waiters in turn. The real one uses a timer of the thread and the
    // signal SIGRTMAX - 1, whose handler and mask it sets and puts back. 0 or -1 with errno.
    int (*armAlarm)(long nanoseconds);
    void (*disarmAlarm)();
    // statx(2) of an open descriptor (AT_EMPTY_PATH), for the birth time where the file
    // system keeps one.
    int (*fstatx)(int fd, unsigned mask, struct statx* status);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    // fstatfs(2): what kind of file system holds the open file.
    int (*fstatfs)(int fd, struct statfs* status);
    // clock_gettime(CLOCK_REALTIME_COARSE): the clock that file systems take their times
    // from, to the tick (no system call on Linux, but a seam all the same).
    int (*coarseClock)(struct timespec* now);
    // open(2) of a name that passes through no symbolic link (openat2 with
    // RESOLVE_NO_SYMLINKS): fails with ELOOP where one stands on the path, and with ENOSYS
    // where the system cannot tell (a kernel before 5.6, or a filter that refuses the call).
    // The file layer uses it only while open is the real one, so that a test that replaces
    // open, or counts it (failCall), sees every open.
    int (*openWithoutLinks)(const char* path, int flags, mode_t mode);
    // fdatasync(2): the data and the length on the disk, without the times a later read
    // does not need.
    int (*fdatasync)(int fd);
    // getcwd(3): the current directory, put in front of a relative name to make it absolute.
    char* (*getcwd)(char* buffer, size_t size);
};

// The table in use and the operating system's own calls, reached through the two calls
// below.
extern SystemCalls callsInUse;
extern const SystemCalls realCalls;

// The table in use. Entries may be replaced; each call sets errno on failure as POSIX does.
inline SystemCalls& systemCalls() {
    return callsInUse;
}
// The operating system's own calls.
inline const SystemCalls& realSystemCalls() {
    return realCalls;
}
// The real calls back in the table, and no call counted or made to fail (see failCall).
void resetSystemCalls();

// ---------------------------------------------------------------------------------------
// For tests: the Nth call of one kind made to fail

// The kinds of call in the table that can fail (disarmAlarm cannot).
enum class Call {
    open,
    close,
    pread,
    pwrite,
    fstat,
    stat,
    access,
    ftruncate,
    fsync,
    flock,
    unlink,
    nanosleep,
    armAlarm,
    fstatx,
    rename,
    link,
    fstatfs,
    coarseClock,
    fdatasync,
    getcwd
};
inline constexpr Call allCalls[] = {
    Call::open,   Call::close,     Call::pread,       Call::pwrite,    Call::fstat,
    Call::stat,   Call::access,    Call::ftruncate,   Call::fsync,     Call::flock,
    Call::unlink, Call::nanosleep, Call::armAlarm,    Call::fstatx,    Call::rename,
    Call::link,   Call::fstatfs,   Call::coarseClock, Call::fdatasync, Call::getcwd};
const char* callName(Call call);

// Puts a table in place that counts every call by kind and passes it to the real one,
// except that call number nth (from 1) of the given kind fails with errno set to error;
// with everyLaterToo, every later call of that kind fails too. A close that fails has
// still released its descriptor, as close(2) does on Linux. nth 0 fails nothing: the
// calls are only counted. The counts start at 0.
void failCall(Call call, long nth, int error, bool everyLaterToo);
// How many calls of the kind were made since failCall.
long callsMade(Call call);
// How many calls failed on purpose since failCall.
long callsFailed();

} // namespace kova::fileio
