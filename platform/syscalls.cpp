#include "platform/syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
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

constexpr SystemCalls real{openFile, ::close,     ::pread, ::pwrite, ::fstat,  statFile,
                           ::access, ::ftruncate, ::fsync, ::flock,  ::unlink, ::nanosleep};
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
