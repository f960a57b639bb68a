/*
 * Runs grep as a child process, drains its output from a pipe, then reaps it and parses the count,
 * turning each failure it detects into -1.
 */
#include "grep_baseline.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kova_bench {

long grepCount(const std::string& pattern, const std::string& file) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);

    const char* argv[] = {"grep", "-c", "-i", pattern.c_str(), file.c_str(), nullptr};
    const char* envp[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "grep", &actions, nullptr,
                                    const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before reading, or the read loop would never see the
    // end of the output.
    close(pipeEnds[1]);
    std::string output;
    if (!failed) {
        char chunk[64];
        for (;;) {
            const ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output.append(chunk, std::size_t(n));
        }
    }
    close(pipeEnds[0]);
    if (failed) return -1;

    int status = 0;
    // grep exits with 1 when no line matches, which is still a valid count of 0; only higher codes
    // are errors.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    char* end = nullptr;
    const long count = std::strtol(output.c_str(), &end, 10);
    // No digits parsed means no count, kept apart from a printed 0.
    return end == output.c_str() ? -1 : count;
}

} // namespace kova_bench
