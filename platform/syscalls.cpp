#include "platform/syscalls.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova::fileio {
namespace {

// open() is variadic; the table wants a plain function.
int openFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int openWithoutLinks(const char* path, int flags, mode_t mode) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(static_cast<unsigned>(flags));
    // openat2 refuses a mode without a file to create.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how);
    if (fd < 0 && (errno == EPERM || errno == EINVAL || errno == E2BIG)) {
        // A filter that does not know the call refuses it with EPERM; a kernel that does
        // not know a flag refuses it with EINVAL or E2BIG. Either way the name may still open.
        errno = ENOSYS;
    }
    return static_cast<int>(fd);
}
int statFile(const char* path, struct stat* status) {
    return ::stat(path, status);
}
int statxOf(int fd, unsigned mask, struct statx* status) {
    return ::statx(fd, "", AT_EMPTY_PATH, mask, status);
}
int coarseClockNow(struct timespec* now) {
    return ::clock_gettime(CLOCK_REALTIME_COARSE, now);
}

// The alarm that ends a lock wait: a timer of the waiting thread's own, aimed at that thread,
// and the signal unblocked in that thread alone. The handler is the process's: the first
// thread that arms installs it, the last that disarms gives the program's own back.
struct Alarm {
    timer_t timer{};
    sigset_t previousMask{};
};
thread_local Alarm alarmState;

std::mutex handlerLock;
int threadsArmed = 0;
struct sigaction programHandler {};

int alarmSignal() {
    return SIGRTMAX - 1;
}

void onAlarm(int) {}

int installHandler() {
    const std::lock_guard<std::mutex> hold(handlerLock);
    if (threadsArmed == 0) {
        struct sigaction action {};
        action.sa_handler = onAlarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the blocking call returns with EINTR
        if (sigaction(alarmSignal(), &action, &programHandler) != 0) return -1;
    }
    ++threadsArmed;
    return 0;
}

void removeHandler() {
    const std::lock_guard<std::mutex> hold(handlerLock);
    if (--threadsArmed == 0) sigaction(alarmSignal(), &programHandler, nullptr);
}

void restoreSignal() {
    pthread_sigmask(SIG_SETMASK, &alarmState.previousMask, nullptr);
    removeHandler();
}

int armAlarm(long nanoseconds) {
    if (installHandler() != 0) return -1;
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, alarmSignal());
    pthread_sigmask(SIG_UNBLOCK, &unblock, &alarmState.previousMask);
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = alarmSignal();
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &alarmState.timer) != 0) {
        restoreSignal();
        return -1;
    }
    // Repeating, so that an alarm that comes just before the call blocks is not lost.
    struct itimerspec when {};
    when.it_value.tv_sec = nanoseconds / 1000000000L;
    when.it_value.tv_nsec = std::max(nanoseconds % 1000000000L, 1L);
    when.it_interval.tv_nsec = 5000000L;
    if (timer_settime(alarmState.timer, 0, &when, nullptr) != 0) {
        timer_delete(alarmState.timer);
        restoreSignal();
        return -1;
    }
    return 0;
}

void disarmAlarm() {
    timer_delete(alarmState.timer);
    restoreSignal();
}

} // namespace

constexpr SystemCalls realCalls{
    openFile,       ::close,          ::pread,     ::pwrite, ::fstat,  statFile,
    ::access,       ::ftruncate,      ::fsync,     ::flock,  ::unlink, ::nanosleep,
    armAlarm,       disarmAlarm,      statxOf,     ::rename, ::link,   ::fstatfs,
    coarseClockNow, openWithoutLinks, ::fdatasync, ::getcwd};
SystemCalls callsInUse = realCalls;

namespace {

// The failure that failCall plans, and the calls counted under it.
constexpr std::size_t kindCount = std::size(allCalls);
struct FailurePlan {
    Call call = Call::open;
    long nth = 0;
    int error = 0;
    bool everyLaterToo = false;
};
FailurePlan plan;
std::array<std::atomic<long>, kindCount> counts{};
std::atomic<long> failed{0};

// Counts the call; true when it is to fail (errno is set then).
bool failsNow(Call call) {
    const long number = ++counts[static_cast<std::size_t>(call)];
    if (call != plan.call || plan.nth == 0) return false;
    if (number != plan.nth && !(plan.everyLaterToo && number > plan.nth)) return false;
    ++failed;
    errno = plan.error;
    return true;
}

const SystemCalls failing{
    [](const char* path, int flags, mode_t mode) {
        return failsNow(Call::open) ? -1 : realCalls.open(path, flags, mode);
    },
    [](int fd) {
        if (!failsNow(Call::close)) return realCalls.close(fd);
        const int error = errno;
        realCalls.close(fd);
        errno = error;
        return -1;
    },
    [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
        return failsNow(Call::pread) ? -1 : realCalls.pread(fd, buffer, count, offset);
    },
    [](int fd, const void* buffer, size_t count, off_t offset) -> ssize_t {
        return failsNow(Call::pwrite) ? -1 : realCalls.pwrite(fd, buffer, count, offset);
    },
    [](int fd, struct stat* status) {
        return failsNow(Call::fstat) ? -1 : realCalls.fstat(fd, status);
    },
    [](const char* path, struct stat* status) {
        return failsNow(Call::stat) ? -1 : realCalls.stat(path, status);
    },
    [](const char* path, int mode) {
        return failsNow(Call::access) ? -1 : realCalls.access(path, mode);
    },
    [](int fd, off_t length) {
        return failsNow(Call::ftruncate) ? -1 : realCalls.ftruncate(fd, length);
    },
    [](int fd) { return failsNow(Call::fsync) ? -1 : realCalls.fsync(fd); },
    [](int fd, int operation) {
        return failsNow(Call::flock) ? -1 : realCalls.flock(fd, operation);
    },
    [](const char* path) { return failsNow(Call::unlink) ? -1 : realCalls.unlink(path); },
    [](const struct timespec* duration, struct timespec* remaining) {
        return failsNow(Call::nanosleep) ? -1 : realCalls.nanosleep(duration, remaining);
    },
    [](long nanoseconds) {
        return failsNow(Call::armAlarm) ? -1 : realCalls.armAlarm(nanoseconds);
    },
    [] { realCalls.disarmAlarm(); },
    [](int fd, unsigned mask, struct statx* status) {
        return failsNow(Call::fstatx) ? -1 : realCalls.fstatx(fd, mask, status);
    },
    [](const char* from, const char* to) {
        return failsNow(Call::rename) ? -1 : realCalls.rename(from, to);
    },
    [](const char* from, const char* to) {
        return failsNow(Call::link) ? -1 : realCalls.link(from, to);
    },
    [](int fd, struct statfs* status) {
        return failsNow(Call::fstatfs) ? -1 : realCalls.fstatfs(fd, status);
    },
    [](struct timespec* now) {
        return failsNow(Call::coarseClock) ? -1 : realCalls.coarseClock(now);
    },
    // Never used under this table: its open is not the real one (see syscalls.h).
    openWithoutLinks,
    [](int fd) { return failsNow(Call::fdatasync) ? -1 : realCalls.fdatasync(fd); },
    [](char* buffer, size_t size) -> char* {
        return failsNow(Call::getcwd) ? nullptr : realCalls.getcwd(buffer, size);
    },
};

void clearPlan() {
    plan = FailurePlan{};
    for (auto& count : counts)
        count = 0;
    failed = 0;
}

} // namespace

void resetSystemCalls() {
    callsInUse = realCalls;
    clearPlan();
}

const char* callName(Call call) {
    static const char* const names[kindCount] = {
        "open",      "close", "pread",   "pwrite",      "fstat",     "stat",     "access",
        "ftruncate", "fsync", "flock",   "unlink",      "nanosleep", "armAlarm", "fstatx",
        "rename",    "link",  "fstatfs", "coarseClock", "fdatasync", "getcwd"};
    return names[static_cast<std::size_t>(call)];
}

void failCall(Call call, long nth, int error, bool everyLaterToo) {
    clearPlan();
    plan = FailurePlan{call, nth, error, everyLaterToo};
    callsInUse = failing;
}

long callsMade(Call call) {
    return counts[static_cast<std::size_t>(call)];
}
long callsFailed() {
    return failed;
}

} // namespace kova::fileio
