#include "grep_baseline.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace kova_bench {

bool grepCount(const std::string& pattern, const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    const char* argv[] = {"grep", "-c", "-i", pattern.c_str(), file.c_str(), nullptr};
    const char* envp[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "grep", &actions, nullptr,
                                    const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;

    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace kova_bench
