#include "cli/failures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova::cli {
namespace {

// The reason, in words, for an error number the library left in its flag: the system's
// words where the number stands for one system error, else the library's error text.
std::string reasonFor(std::int16_t number) {
    switch (static_cast<kova::Error>(number)) {
    case kova::Error::overflow:
        return "a number is out of the 16-bit range";
    case kova::Error::subscriptOutOfRange:
        return "too many items for an array";
    case kova::Error::outOfStringSpace:
        return "a line or a listing is longer than 32767 bytes";
    case kova::Error::fileNotFound:
    case kova::Error::pathNotFound:
        return std::strerror(ENOENT);
    case kova::Error::diskFull:
        return std::strerror(ENOSPC);
    case kova::Error::tooManyFiles:
        return std::strerror(EMFILE);
    case kova::Error::permissionDenied:
        return std::strerror(EACCES);
    case kova::Error::pathFileAccess: // without a reason: a file that is not a regular one
        return "Not a regular file";
    default:
        return kova::errorCategory().message(number);
    }
}

} // namespace

int fail(int status, const std::string& message) {
    std::cerr << "kova: " << message << '\n';
    return status;
}

void emit(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string sectionLabel(const std::string& section) {
    return "[" + section + "]";
}

std::string reasonFor(std::int16_t number, int systemReason) {
    // The library keeps the system's reason beside the number: a lock not taken in time is
    // told from a refused permission without looking at the file again.
    if (number == static_cast<std::int16_t>(kova::Error::permissionDenied) &&
        systemReason == ETIMEDOUT)
        return "the file is locked by another process (waited " +
               std::to_string(kova::lockTimeout()) + " ms)";
    // 75 stands for several system errors (a directory, a failing disk, ...): the reason
    // says which.
    if (number == static_cast<std::int16_t>(kova::Error::pathFileAccess) && systemReason != 0)
        return std::strerror(systemReason);
    return reasonFor(number);
}

std::string reasonOfLastFailure() {
    return reasonFor(kova::errorFlag(), kova::errorReason());
}

FileCheck checkFile(const std::string& name, bool forWriting, bool tryOpen) {
    FileCheck check;
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        if (errno != ENOENT) check.reason = std::strerror(errno);
        return check;
    }
    check.exists = true;
    if (S_ISDIR(status.st_mode)) {
        check.reason = std::strerror(EISDIR);
        return check;
    }
    if (!S_ISREG(status.st_mode)) {
        check.reason = "Not a regular file";
        return check;
    }
    if (forWriting && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        check.reason = std::strerror(EACCES);
        return check;
    }
    if (!tryOpen) return check;
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, the open cannot hang.
    const int fd =
        open(name.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        check.reason = std::strerror(errno);
        return check;
    }
    close(fd);
    return check;
}

std::optional<std::string> libraryName(const std::string& name) {
    if (name.back() == ' ') return std::nullopt;
    if (name.front() == ' ') return "./" + name;
    return name;
}

std::optional<std::string> hold(const std::string& libraryName) {
    std::string held = libraryName;
    if (kova::openProfile(held) != -1) return reasonOfLastFailure();
    return std::nullopt;
}

int openForReading(const std::string& file, bool holdIt) {
    // A file to be held is not opened first: holding it tells a refusal with its reason.
    const FileCheck check = checkFile(file, false, !holdIt);
    if (!check.exists && !check.reason)
        return fail(fileFailure, "cannot read " + file + ": " + std::strerror(ENOENT));
    if (check.reason) return fail(fileFailure, "cannot read " + file + ": " + *check.reason);
    const auto name = libraryName(file);
    if (!name)
        return fail(badUsage, "file names that end in a blank are not supported: '" + file + "'");
    if (!holdIt) return done;
    if (auto reason = hold(*name)) return fail(fileFailure, "cannot read " + file + ": " + *reason);
    return done;
}

int openForWriting(const std::string& file, bool& exists, bool holdIt) {
    const FileCheck check = checkFile(file, true);
    exists = check.exists;
    if (check.reason) return fail(fileFailure, "cannot write " + file + ": " + *check.reason);
    if (!libraryName(file))
        return fail(badUsage, "file names that end in a blank are not supported: '" + file + "'");
    if (check.exists && holdIt)
        if (auto reason = hold(*libraryName(file)))
            return fail(fileFailure, "cannot write " + file + ": " + *reason);
    return done;
}

int readFailure(const std::string& file) {
    return fail(fileFailure, "cannot read " + file + ": " + reasonOfLastFailure());
}

int writeFailure(const std::string& file, const std::string& where) {
    return writeFailure(file, where, kova::errorFlag(), kova::errorReason());
}

int writeFailure(const std::string& file, const std::string& where, std::int16_t number,
                 int systemReason) {
    return fail(fileFailure,
                "cannot write " + file + ": " + reasonFor(number, systemReason) + where);
}

int finish(const std::string& file) {
    if (kova::closeProfile() == -1 && kova::errorFlag() > 0) return writeFailure(file);
    return done;
}

} // namespace kova::cli
