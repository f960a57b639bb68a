// Holding one profile file open across calls, and the per-call open of the readers and
// writers.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <kova/kovad.h>

namespace kova {
namespace {

// Each thread holds a file of its own.
struct Held {
    int file = 0;
    std::string name;
};
thread_local Held held;

void trimBlanks(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

} // namespace

namespace detail {

int heldFile() {
    return held.file;
}
const std::string& heldName() {
    return held.name;
}

ProfileSession::ProfileSession(const std::string& filename, bool createMissing) {
    if (held.file) {
        // Another program may have changed the held file since the last call.
        fileio::dropReadAhead(held.file);
        file_ = held.file;
        return;
    }
    const int number = fileio::nextFreeFile();
    if (number == 0) {
        recordError(err::tooManyFiles);
        return;
    }
    if (auto failure = fileio::openForUpdate(number, filename, createMissing)) {
        recordError(failure);
        return;
    }
    file_ = number;
    opened_ = true;
}

ProfileSession::~ProfileSession() {
    if (!opened_) return;
    if (auto failure = fileio::closeFile(file_)) recordError(failure);
}

} // namespace detail

std::int16_t openProfile(std::string& filename) {
    detail::clearError();
    trimBlanks(filename);
    if (detail::upperCase(filename) == detail::upperCase(held.name)) return -1;
    if (held.file) closeProfile();
    detail::clearError();
    const int number = fileio::nextFreeFile();
    if (number == 0) {
        detail::recordError(detail::err::tooManyFiles);
        return 0;
    }
    if (auto failure = fileio::openForUpdate(number, filename, true)) {
        detail::recordError(failure);
        return 0;
    }
    held.file = number;
    held.name = filename;
    return -1;
}

std::int16_t closeProfile() {
    detail::clearError();
    if (held.file == 0) return 0;
    const int number = held.file;
    held = Held{};
    if (auto failure = fileio::closeFile(number)) detail::recordError(failure);
    return -1;
}

} // namespace kova
