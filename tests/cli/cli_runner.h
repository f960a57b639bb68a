// Runs the built kova in a directory of the test's own, with arguments, standard input and
// extra environment variables, and gives back its exit status and what it printed.
#pragma once

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace kovatest {

struct Run {
    int status = -1; // the exit status; -1 when it did not exit by itself in time
    int signal = 0;  // the signal that ended it, if one did (SIGKILL after the time too)
    std::string out;
    std::string err;
};

// Runs program in dir. env entries ("LC_ALL=C") are added to the test's environment. A run
// that takes longer than timeoutSeconds is killed and reported with status -1.
Run runProgram(const std::string& program, const std::filesystem::path& dir,
               const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {}, int timeoutSeconds = 20);

// Whether a journal that a command could roll back stands at path: anything there but a
// regular file too short to hold a journal's header (56 bytes; an idle journal, which the
// library keeps beside a file between durable writes, is 8) or not beginning with a
// journal's magic (one made idle whose cut to 8 bytes did not happen).
inline bool liveJournalAt(const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) return true;
    std::ifstream in(path, std::ios::binary);
    char magic[7] = {};
    return status.st_size >= 56 && in.read(magic, 7) && std::string(magic, 7) == "KOVAJNL";
}

} // namespace kovatest
