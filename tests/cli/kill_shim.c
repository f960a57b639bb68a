/* Preloaded into a run of kova (LD_PRELOAD) to end it, or fail one of its system calls, at
 * a chosen point. It counts the calls that change a file or make it durable (pwrite,
 * ftruncate, fsync, unlink). With KOVA_KILL_AT=N in its environment the process sends
 * itself SIGKILL just before its Nth such call; with KOVA_FAIL_AT=N that call fails (a
 * write with ENOSPC, the others with EIO) and the process goes on. A test runs the same
 * command with N = 1, 2, ... until it finishes untouched, and so meets every step of a
 * write once, deterministically. Without either variable nothing changes. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

static long callsMade = 0;

static long numberFrom(const char* name) {
    const char* text = getenv(name);
    return text ? atol(text) : 0;
}

/* True when this call is the one to fail; errno is set to failure then. */
static int endsHere(int failure) {
    static long killAt = -1;
    static long failAt = -1;
    if (killAt < 0) {
        killAt = numberFrom("KOVA_KILL_AT");
        failAt = numberFrom("KOVA_FAIL_AT");
    }
    ++callsMade;
    if (callsMade == killAt) kill(getpid(), SIGKILL);
    if (callsMade != failAt) return 0;
    errno = failure;
    return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    if (endsHere(ENOSPC)) return -1;
    return NEXT(pwrite)(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
    if (endsHere(ENOSPC)) return -1;
    return NEXT(pwrite64)(fd, bytes, count, offset);
}

int ftruncate(int fd, off_t length) {
    if (endsHere(EIO)) return -1;
    return NEXT(ftruncate)(fd, length);
}

int ftruncate64(int fd, off_t length) {
    if (endsHere(EIO)) return -1;
    return NEXT(ftruncate64)(fd, length);
}

int fsync(int fd) {
    if (endsHere(EIO)) return -1;
    return NEXT(fsync)(fd);
}

int unlink(const char* path) {
    if (endsHere(EIO)) return -1;
    return NEXT(unlink)(path);
}
