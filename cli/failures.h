// How kova checks the file it is given and says what went wrong: one line on standard error
// naming the action, the file and the reason in words, and the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova::cli {

// Exit statuses.
constexpr int done = 0;
constexpr int missing = 1;
constexpr int badUsage = 2;
constexpr int fileFailure = 3;

// Writes "kova: message" on standard error and gives status.
int fail(int status, const std::string& message);

// Writes text to standard output as it stands.
void emit(std::string_view text);

// "[name]".
std::string sectionLabel(const std::string& section);

// The reason, in words, for an error number that the library left in its flag, with the
// system's reason it kept beside it (kova::errorReason()). 70 is also what a call gives
// when another process kept the file locked past the lock wait: then that is said.
std::string reasonFor(std::int16_t number, int systemReason);
// The same for the calling thread's last failure.
std::string reasonOfLastFailure();

// What the file name leads to, looked at before the library is called, for what the
// library's calls do not tell: whether the file exists (holding one creates it, and a read
// of a missing file through the Windows dialect gives its default), and whether it is a
// regular file with a write bit. reason is set when it cannot be used as asked: not a
// regular file, no write bit forWriting (read-only also for root, as the library treats
// it), or, with tryOpen, an open as asked that the system refuses (for a file the library
// does not hold, or holds for reading only where a write is asked).
struct FileCheck {
    bool exists = false;
    std::optional<std::string> reason;
};
FileCheck checkFile(const std::string& name, bool forWriting, bool tryOpen = true);

// The name as the library should get it (openProfile() trims blanks at both ends), or
// nullopt for a name that ends in a blank.
std::optional<std::string> libraryName(const std::string& name);

// Checks the file for reading and holds it for the rest of the run (so that a file this
// user may read but not write is read too): 0 when reading may go on, else the exit status
// with its line written. A missing file is a failure here: reading never creates one.
// holdIt false: the file is checked, not held (the Windows dialect reads the named file).
int openForReading(const std::string& file, bool holdIt = true);

// Checks the file for writing and holds it when it exists (and holdIt): 0 when writing may
// go on.
int openForWriting(const std::string& file, bool& exists, bool holdIt = true);

// Holds the file (creating it when missing): the reason in words when that fails.
std::optional<std::string> hold(const std::string& libraryName);

// The failure lines of reads and writes of file, from the library's error flag and reason
// (or from a number and a reason taken before a later call cleared them).
int readFailure(const std::string& file);
int writeFailure(const std::string& file, const std::string& where = "");
int writeFailure(const std::string& file, const std::string& where, std::int16_t number,
                 int systemReason);

// Lets go of the held file: 0, or the failure of the last write it kept.
int finish(const std::string& file);

} // namespace kova::cli
