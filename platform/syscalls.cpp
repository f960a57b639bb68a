#include "platform/syscalls.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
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
int statFile(const char* path, struct stat* status) {
    return ::stat(path, status);
}
int statxOf(int fd, unsigned mask, struct statx* status) {
    return ::statx(fd, "", AT_EMPTY_PATH, mask, status);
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

constexpr SystemCalls real{openFile, ::close,     ::pread,     ::pwrite,   ::fstat,
                           statFile, ::access,    ::ftruncate, ::fsync,    ::flock,
                           ::unlink, ::nanosleep, armAlarm,    disarmAlarm,
                           statxOf,  ::rename,    ::link};
SystemCalls current = real;

} // namespace

SystemCalls& systemCalls() {
    return current;
}
const SystemCalls& realSystemCalls() {
    return real;
}
void resetSystemCalls() {
    current = real;
}

} // namespace kova::fileio
