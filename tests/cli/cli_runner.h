// Runs the built kova in a directory of the test's own, with arguments, standard input and
// extra environment variables, and gives back its exit status and what it printed.
#pragma once

#include <filesystem>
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

} // namespace kovatest
