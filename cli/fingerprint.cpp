/*
 * Opens the file and reads it to its end in 64 KiB blocks, folding each byte into a running hash
 * and adding up the length, so that two results can be compared with ==.
 */
#include "cli/fingerprint.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kova::cli {

std::optional<Fingerprint> fingerprintOf(const std::string& file) {
    Fingerprint print;
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is a valid result with exists false; another failure to open gives
        // nullopt.
        if (errno == ENOENT) return print;
        return std::nullopt;
    }
    print.exists = true;
    print.hash = 14695981039346656037ULL;
    std::vector<unsigned char> block(1 << 16);
    for (;;) {
        const ssize_t n = read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i)
            print.hash = (print.hash ^ block[static_cast<std::size_t>(i)]) * 1099511628211ULL;
        print.length += static_cast<std::uint64_t>(n);
    }
    close(fd);
    return print;
}

} // namespace kova::cli
