/*
 * Runs a program as a child process and hands back its exit status or ending signal with all it
 * wrote. Input is written to a file before the fork and both outputs are read from files after the
 * child is reaped, so no pipe can fill up and stall either side.
 */
#include "tests/cli/cli_runner.h"

#include "tests/support/temp_directory.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kovatest {

Run runProgram(const std::string& program, const std::filesystem::path& dir,
               const std::vector<std::string>& args, const std::string& input,
               const std::vector<std::string>& env, int timeoutSeconds) {
    // Standard input, output and error go through files beside the run's directory, so
    // that nothing of the harness lands in the directory the case compares.
    TempDirectory io("kova-cli-io");
    const auto inPath = io.path() / "in";
    const auto outPath = io.path() / "out";
    const auto errPath = io.path() / "err";
    writeFile(inPath, input);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const auto& extra : env) {
        // The name keeps its "=", so "HOME=/x" replaces "HOME=/root" but leaves "HOMEPAGE=1"
        // alone.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        environment.push_back(extra);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken only once environment is complete, since a later push_back could move the
    // strings.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The files are opened before chdir, so relative paths still resolve; program, if
        // relative, is looked up from dir. A failed setup or execve shows up as status 127.
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        // WNOHANG returns 0 while the child still runs, which leads to the deadline check and a 2
        // ms sleep.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // This wait blocks until the killed child is reaped, so its output is final when read.
            waitpid(child, &status, 0);
            run.signal = SIGKILL;
            run.out = readFile(outPath).value_or("");
            run.err = readFile(errPath).value_or("");
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // An exit with 3 gives status 3 and signal 0; an abort gives -1 and SIGABRT.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = readFile(outPath).value_or("");
    run.err = readFile(errPath).value_or("");
    return run;
}

} // namespace kovatest
