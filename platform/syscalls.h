// The one seam between the file layer and the operating system. Every system call that
// platform/fileio.cpp makes goes through systemCalls(), so a test can swap one entry to make
// a write come up short, fail with ENOSPC or be interrupted with EINTR, and restore the
// real calls with resetSystemCalls() afterwards.
#pragma once

#include <sys/stat.h>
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
};

// The table in use. Entries may be replaced; each call sets errno on failure as POSIX does.
SystemCalls& systemCalls();
// The operating system's own calls.
const SystemCalls& realSystemCalls();
void resetSystemCalls();

} // namespace kova::fileio
