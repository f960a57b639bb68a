/*
 * Builds a one-line failure message from an action, a file name and two possible reasons.
 * fileProblem splits the name into directory and base name, then picks the reason by the errno
 * value, asking the file system only where that value leaves the cause open. The helpers share no
 * state.
 */
#include "platform/fileproblem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovaterm {
namespace {

std::string currentDirectory() {
    std::string buffer(256, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the path did not fit, so the buffer doubles (256, 512, ...); other
        // failures, such as a removed directory, give a dot.
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    // Cuts at the terminator, dropping the unused NULs.
    return buffer.c_str();
}

// The directory that holds name, as the user would look for it.
std::string directoryOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return currentDirectory();
    if (slash == 0) return "/";
    const std::string directory = name.substr(0, slash);
    // Joined as text only: with /home as current directory, a/b.ini gives /home/a.
    return directory.front() == '/' ? directory : currentDirectory() + "/" + directory;
}

std::string baseName(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

std::string notRegular(mode_t mode) {
    const std::string reason = std::string("it is ") + kindOf(mode);
    // kindOf's fallback already says this, so only the named kinds get the ending.
    return reason == "it is not a regular file" ? reason : reason + ", not a regular file";
}

} // namespace

std::string fileProblem(std::string_view action, const std::string& name,
                        std::string_view libraryReason, int systemReason) {
    const std::string directory = directoryOf(name);
    std::string what(action);
    std::string reason;
    struct stat status {};
    if (systemReason == EISDIR) {
        reason = notRegular(S_IFDIR);
    } else if (systemReason == ENOENT) {
        // Missing: whoever should have made it could not create it in its directory.
        if (access(directory.c_str(), W_OK | X_OK) != 0) {
            what = "create";
            reason = std::strerror(errno);
        } else {
            reason = std::strerror(ENOENT);
        }
    } else if (systemReason != 0 && systemReason != ENXIO) {
        reason = std::strerror(systemReason);
    } else if (stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        reason = notRegular(status.st_mode);
    } else {
        // A failed stat or a regular file ends here: ENXIO keeps the system's words, 0 takes the
        // library's.
        reason = systemReason ? std::strerror(systemReason) : std::string(libraryReason);
    }
    return "cannot " + what + " " + baseName(name) + " in " + directory + ": " + reason;
}

} // namespace kovaterm
