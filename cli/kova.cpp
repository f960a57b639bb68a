// kova: the profile library on the command line. Each command checks its arguments and
// the file first, so that reading never creates or changes a file and every failure is
// one line on standard error naming the action, the file and the reason in words.
#include "cli/arguments.h"
#include "cli/output.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <kova/kovad.h>
#include <langinfo.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef KOVA_VERSION
// Fallback for a build that does not pass the version in; the version command then prints this
// word.
#define KOVA_VERSION "unknown"
#endif

namespace {

using namespace kova::cli;

// Exit statuses.
constexpr int done = 0;
// Besides a section or entry that is not there, this covers a value that does not fit what was
// asked, such as a number out of the 16-bit range, and a missing file when set or del is told to
// touch existing data only.
constexpr int missing = 1;
constexpr int badUsage = 2;
constexpr int fileFailure = 3;

// The NUL string that makes WPPS erase.
const std::string erase(1, '\0');
// A default no entry string can equal: an entry string ends at the first CR.
const std::string absent = "\r";

// Hands status back unchanged, so that a caller can write its line and leave in one statement.
int fail(int status, const std::string& message) {
    std::cerr << "kova: " << message << '\n';
    return status;
}

// The explicit length lets NUL bytes through. The result of fwrite() is not looked at here; main()
// flushes stdout and tests ferror() once at the end.
void emit(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The error numbers of kova::errorFlag(), as kova/kovad.h lists them.
namespace libraryError {
constexpr std::int16_t overflow = 6;
constexpr std::int16_t subscriptOutOfRange = 9;
constexpr std::int16_t tooLong = 14;
constexpr std::int16_t badFileName = 52;
constexpr std::int16_t fileNotFound = 53;
constexpr std::int16_t diskFull = 61;
constexpr std::int16_t tooManyFiles = 67;
constexpr std::int16_t permissionDenied = 70;
constexpr std::int16_t accessError = 75;
constexpr std::int16_t pathNotFound = 76;
} // namespace libraryError

// The reason, in words, for an error number the library left in its flag.
std::string reasonFor(std::int16_t number) {
    using namespace libraryError;
    // Where an errno value has the same meaning, the system's own wording is borrowed, so these
    // lines read like those that checkFile() makes with strerror().
    switch (number) {
    case overflow:
        return "a number is out of the 16-bit range";
    case subscriptOutOfRange:
        return "too many items for an array";
    case tooLong:
        return "a line or a listing is longer than 32767 bytes";
    case badFileName:
        return "Bad file name";
    case fileNotFound:
    case pathNotFound:
        return std::strerror(ENOENT);
    case diskFull:
        return std::strerror(ENOSPC);
    case tooManyFiles:
        return std::strerror(EMFILE);
    case permissionDenied:
        return std::strerror(EACCES);
    case accessError: // the file layer's number for EIO and what it does not tell apart
        return "Input/output error or not a regular file";
    default:
        return "error " + std::to_string(number) + " of the profile library";
    }
}

// What the file name leads to. reason is set when it cannot be used as asked: not a
// regular file, or not readable (or, forWriting, not writable; a file whose mode has no
// write bit counts as read-only also for root, as the library treats it).
struct FileCheck {
    bool exists = false;
    std::optional<std::string> reason;
};

// Goes from stat() to a trial open and stops at the first obstacle. A missing file comes back with
// exists false and no reason, so the caller decides whether that is a failure. exists can also be
// false with a reason set, for example when a directory on the path may not be searched.
FileCheck checkFile(const std::string& name, bool forWriting) {
    FileCheck check;
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) {
        if (errno != ENOENT) check.reason = std::strerror(errno);
        return check;
    }
    check.exists = true;
    // A directory would fail the regular-file test too; asking for it first gives the more exact
    // message.
    if (S_ISDIR(status.st_mode)) {
        check.reason = std::strerror(EISDIR);
        return check;
    }
    if (!S_ISREG(status.st_mode)) {
        check.reason = "Not a regular file";
        return check;
    }
    // Root can open a file of mode 0444 for writing, so the open below would not turn it away; the
    // mode bits have to be tested on their own.
    if (forWriting && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        check.reason = std::strerror(EACCES);
        return check;
    }
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, the open cannot hang.
    const int fd =
        open(name.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        check.reason = std::strerror(errno);
        return check;
    }
    // The descriptor served only to learn whether the open is allowed. Holding the file is a
    // separate step by name, in hold().
    close(fd);
    return check;
}

// The name as the library should get it: openProfile() trims blanks at both ends.
std::optional<std::string> libraryName(const std::string& name) {
    // The name must not be empty, since back() and front() need a character. A leading blank is
    // shielded from the trimming: " a.ini" becomes "./ a.ini", which leads to the same file. A
    // blank at the end has no such spelling, hence nullopt.
    if (name.back() == ' ') return std::nullopt;
    if (name.front() == ' ') return "./" + name;
    return name;
}

// Holds the file for the rest of the run, so that a file this user may read but not write
// is read too. The file exists and passed checkFile().
std::optional<std::string> hold(const std::string& name) {
    // A local copy is passed, so whatever openProfile() does to its argument cannot reach the
    // caller's name. -1 is success, and the flag is read straight after a failure, before another
    // library call can change it.
    std::string held = name;
    if (kova::openProfile(held) != -1) return reasonFor(kova::errorFlag());
    return std::nullopt;
}

// Names and values that would break the line structure of the file, or could never be
// found again, are refused before anything is opened.
std::optional<std::string> checkText(const std::string& what, const std::string& text) {
    // what names the text in the message, so one test serves sections, entries, values and the
    // delimiter. Empty text passes; callers that cannot take it test for that first.
    if (text.find_first_of("\r\n") != std::string::npos)
        return what + " must not hold a line break (CR or LF)";
    return std::nullopt;
}

// The empty name has to be stopped first: section[0] is read below, and get() uses an empty
// section to ask the library for the list of sections. A ']' inside the name would look like the
// end of its [name] line.
std::optional<std::string> checkSection(const std::string& section) {
    if (section.empty()) return std::string("the section name is empty");
    if (auto problem = checkText("the section name", section)) return problem;
    if (section[0] == ';') return "the section name must not begin with ';': " + section;
    if (section.find(']') != std::string::npos)
        return "the section name must not hold ']': " + section;
    return std::nullopt;
}

// An empty entry must not get through, because del() passes an empty entry to erase the whole
// section. '=' is refused because the first one in a line ends the name, as printSection() and
// merge() read it.
std::optional<std::string> checkEntry(const std::string& entry) {
    if (entry.empty()) return std::string("the entry name is empty");
    if (auto problem = checkText("the entry name", entry)) return problem;
    if (entry[0] == ';') return "the entry name must not begin with ';': " + entry;
    if (entry.find('=') != std::string::npos) return "the entry name must not hold '=': " + entry;
    return std::nullopt;
}

// Strictly an integer of -32768..32767: an optional sign and digits.
std::optional<std::int16_t> parseInteger(const std::string& text) {
    // i is the index of the first digit: 1 after a sign, else 0. Empty text and a lone sign both
    // leave i at the end and are refused, so text[0] exists when the sign is applied below.
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Leaving here keeps value small however many digits follow. 32768 itself must pass,
        // because "-32768" is valid; the test after the sign is applied then turns away "32768"
        // and "+32768".
        if (value > 32768) return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    if (value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// A CR ends each item and does not merely separate two: "a\rb\r" gives a and b, and an empty
// listing gives no items. Text after the last CR would be left out.
std::vector<std::string> splitAtCr(const std::string& listing) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (std::size_t cr; (cr = listing.find('\r', from)) != std::string::npos; from = cr + 1)
        items.push_back(listing.substr(from, cr - from));
    return items;
}

std::string sectionLabel(const std::string& section) {
    return "[" + section + "]";
}

// ---------------------------------------------------------------------------------------
// Printing listings

void printNames(const std::vector<std::string>& names, Format format, bool sectionNames) {
    std::string out;
    if (format == Format::json) {
        out = "[";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ',';
            out += jsonString(names[i]);
        }
        out += "]\n";
    } else if (format == Format::sh) {
        // Words on one line, for eval "set -- $(kova names --format sh ...)".
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ' ';
            out += shellQuoted(names[i]);
        }
        // An empty list prints nothing at all in this format, not even a line end, while JSON
        // prints [] for it.
        if (!names.empty()) out += '\n';
    } else {
        for (const auto& name : names) {
            // Only section names get brackets, and only as ini; entry names come out bare in that
            // format too.
            if (format == Format::ini && sectionNames)
                out += sectionLabel(name);
            else
                out += name;
            out += '\n';
        }
    }
    emit(out);
}

void printSection(const std::string& section, const std::vector<std::string>& lines,
                  Format format) {
    std::string out;
    if (format == Format::json) out = "{";
    if (format == Format::ini) out = sectionLabel(section) + "\n";
    bool first = true;
    for (const auto& line : lines) {
        // The first '=' splits the line, so a value may hold more of them: "a=b=c" gives the name
        // a and the value b=c.
        const auto equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        switch (format) {
        case Format::lines:
        case Format::ini:
            out += line + "\n";
            break;
        case Format::sh:
            out += shellName(name);
            out += '=';
            out += shellQuoted(value);
            out += '\n';
            break;
        case Format::json:
            if (!first) out += ',';
            out += jsonString(name);
            out += ':';
            out += jsonString(value);
            break;
        }
        // Only JSON looks at this, to put commas between members and none before the first.
        first = false;
    }
    if (format == Format::json) out += "}\n";
    emit(out);
}

// ---------------------------------------------------------------------------------------
// Commands

// Checks the file for reading and holds it: 0 when reading may go on, else the exit status
// (the message written). A missing file is a failure here: reading never creates one.
int openForReading(const std::string& file) {
    // This check has to come before hold(), because holding a missing file would create it.
    const FileCheck check = checkFile(file, false);
    if (!check.exists && !check.reason)
        return fail(fileFailure, "cannot read " + file + ": " + std::strerror(ENOENT));
    if (check.reason) return fail(fileFailure, "cannot read " + file + ": " + *check.reason);
    const auto name = libraryName(file);
    if (!name)
        return fail(badUsage, "file names that end in a blank are not supported: '" + file + "'");
    if (auto reason = hold(*name)) return fail(fileFailure, "cannot read " + file + ": " + *reason);
    return done;
}

// The reason for the error number that the library left for file. 70 is also what a call
// gives when another process kept the file locked past the lock wait: then that is said.
std::string reasonFor(std::int16_t number, const std::string& file) {
    if (number == libraryError::permissionDenied) {
        // The number alone does not tell a refused permission from a lock that was waited for in
        // vain. So the file is opened anew and a shared lock is tried without waiting; EWOULDBLOCK
        // shows that an exclusive lock is in the way. If that lock has gone by now, the plain
        // permission wording is used.
        const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        const bool locked = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        // Closing also gives back the shared lock if the attempt got it. locked is worked out
        // beforehand, so close() cannot disturb the errno it depends on.
        if (fd >= 0) close(fd);
        if (locked)
            return "the file is locked by another process (waited " +
                   std::to_string(kova::lockTimeout()) + " ms)";
    }
    return reasonFor(number);
}

// Call it straight after the failing library call: the number is taken from the flag at this
// moment.
int readFailure(const std::string& file) {
    return fail(fileFailure, "cannot read " + file + ": " + reasonFor(kova::errorFlag(), file));
}

// True when the section exists in the held file; nullopt when the file cannot be read.
std::optional<bool> sectionExists(const std::string& section) {
    // Asks for the section's listing with absent as the default; getting that default back means
    // there is no such section. The empty file name stands for the held file, so one must be held
    // before this is called. tooLong is let through, as a listing too long to return still shows
    // that the section is there.
    std::string buffer;
    kova::GPPS(section, "", absent, buffer, "");
    if (kova::errorFlag() > 0 && kova::errorFlag() != libraryError::tooLong) return std::nullopt;
    return buffer != absent;
}

// For use once an entry was not found: a second lookup decides whether the line blames the section
// or the entry. If that lookup itself fails, the result is a read failure with status fileFailure,
// not missing.
int reportMissing(const std::string& action, const Arguments& a) {
    const auto exists = sectionExists(a.section());
    if (!exists) return readFailure(a.file());
    if (!*exists)
        return fail(missing, action + " " + a.file() + ": no section " + sectionLabel(a.section()));
    return fail(missing, action + " " + a.file() + ": no entry " + a.entry() + " in section " +
                             sectionLabel(a.section()));
}

// A key given directly wins over a key file, of which only the first line counts. On nullopt the
// failure line is already written and status holds the exit status; on success status is left as
// it was.
std::optional<std::string> readKey(const Arguments& a, int& status) {
    if (a.cipher) return a.cipher;
    const FileCheck check = checkFile(*a.cipherFile, false);
    if (!check.exists || check.reason) {
        // A missing file carries no reason of its own, so the text for ENOENT is filled in here.
        status = fail(fileFailure, "cannot read the key file " + *a.cipherFile + ": " +
                                       check.reason.value_or(std::strerror(ENOENT)));
        return std::nullopt;
    }
    std::FILE* in = std::fopen(a.cipherFile->c_str(), "rb");
    if (!in) {
        status = fail(fileFailure,
                      "cannot read the key file " + *a.cipherFile + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::string key;
    // c is an int so that EOF stays distinct from the byte 0xFF. The LF that ends the line is
    // consumed and does not become part of the key.
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';)
        key += static_cast<char>(c);
    std::fclose(in);
    // Allows for a key file with CR LF line ends: "abc\r\n" gives abc. An empty first line gives
    // an empty key, which is still a key and not nullopt.
    if (!key.empty() && key.back() == '\r') key.pop_back();
    return key;
}

// Settles the default and the key first, then a missing file, then reads the entry as plain text
// to learn whether it is there. Only after that is it read again in the form asked for: list,
// integer or deciphered. The plain text also serves the messages about numbers out of range.
int getEntry(const Arguments& a) {
    const std::string& file = a.file();
    std::optional<std::int16_t> integerDefault;
    if (a.integer && a.defaultText) {
        // Parsed before the file is looked at, so a bad default is a usage error even when the
        // entry exists and the default would not be needed.
        integerDefault = parseInteger(*a.defaultText);
        if (!integerDefault)
            return fail(badUsage,
                        "--default is not an integer in -32768..32767: " + *a.defaultText);
    }
    int status = done;
    std::optional<std::string> key;
    if (a.cipher || a.cipherFile) {
        key = readKey(a, status);
        if (!key) return status;
    }
    // openForReading() makes a missing file a failure, so the default has to be given before it is
    // called. A file that is there but cannot be used has a reason set and is still reported, not
    // hidden behind the default.
    const FileCheck check = checkFile(file, false);
    if (!check.exists && !check.reason && a.defaultText) {
        // With an integer the parsed number is printed, not the text as typed: +007 comes out as
        // 7.
        emit((integerDefault ? std::to_string(*integerDefault) : *a.defaultText) + "\n");
        return done;
    }
    if ((status = openForReading(file)) != done) return status;

    std::string value;
    // With absent as the default, a missing entry can be told from one that is there with an empty
    // value.
    kova::GPPS(a.section(), a.entry(), absent, value, file);
    if (kova::errorFlag() > 0) return readFailure(file);
    // With --int an empty entry string holds no value either.
    if (value == absent || (a.integer && value.empty())) {
        if (a.defaultText) {
            emit((integerDefault ? std::to_string(*integerDefault) : *a.defaultText) + "\n");
            return done;
        }
        if (value == absent) return reportMissing("get", a);
        return fail(missing, "get " + file + ": the entry " + a.entry() + " in section " +
                                 sectionLabel(a.section()) + " is empty, not an integer");
    }
    if (a.listDelim) {
        std::string out;
        if (a.integer) {
            kova::BoundedArray<std::int16_t> items(0, 0);
            const int n = kova::GPPIAD(a.section(), a.entry(), *a.listDelim, items, file);
            // An overflow lies in the data and not in reaching the file, so it gets status missing
            // and shows the stored text. It must be tested before the general check, which would
            // report it as a read failure.
            if (kova::errorFlag() == libraryError::overflow)
                return fail(missing, "get " + file + ": an item of " + a.entry() + " in section " +
                                         sectionLabel(a.section()) +
                                         " is out of the 16-bit range: " + value);
            if (kova::errorFlag() > 0) return readFailure(file);
            // The returned count governs the loop, not the array's bounds: these start as 0 to 0,
            // which is one element, while a count of 0 must print nothing.
            for (int i = 0; i < n; ++i)
                out += std::to_string(items[static_cast<std::int16_t>(i)]) + "\n";
        } else {
            kova::BoundedArray<std::string> items(0, 0);
            const int n = kova::GPPSAD(a.section(), a.entry(), *a.listDelim, items, file);
            if (kova::errorFlag() > 0) return readFailure(file);
            for (int i = 0; i < n; ++i)
                out += items[static_cast<std::int16_t>(i)] + "\n";
        }
        emit(out);
        return done;
    }
    if (a.integer) {
        // The default of 0 is a formality: the first read has shown that the entry is there and
        // not empty.
        const std::int16_t number = kova::GPPI(a.section(), a.entry(), 0, file);
        if (kova::errorFlag() == libraryError::overflow)
            return fail(missing, "get " + file + ": the value of " + a.entry() + " in section " +
                                     sectionLabel(a.section()) +
                                     " is out of the 16-bit range: " + value);
        if (kova::errorFlag() > 0) return readFailure(file);
        emit(std::to_string(number) + "\n");
        return done;
    }
    // value still holds the text as stored; GPPSE reads the entry again with the key, and its
    // result takes the place of value.
    if (key) {
        std::string plain;
        kova::GPPSE(a.section(), a.entry(), "", *key, plain, file);
        if (kova::errorFlag() > 0) return readFailure(file);
        value = plain;
    }
    emit(value + "\n");
    return done;
}

// The arguments given pick the output: no section lists the section names, a section alone prints
// its lines, and a section with an entry goes to getEntry().
int get(const Arguments& a) {
    if (a.hasSection())
        if (auto problem = checkSection(a.section())) return fail(badUsage, *problem);
    if (a.hasEntry()) {
        if (auto problem = checkEntry(a.entry())) return fail(badUsage, *problem);
        return getEntry(a);
    }
    if (const int status = openForReading(a.file()); status != done) return status;
    std::string listing;
    if (!a.hasSection()) {
        kova::GPPS("", "", "", listing, a.file());
        if (kova::errorFlag() > 0) return readFailure(a.file());
        printNames(splitAtCr(listing), a.format, true);
        return done;
    }
    // The listing below has an empty default, so an empty result could not tell a section without
    // entries from a missing one. That is why existence is asked first.
    const auto exists = sectionExists(a.section());
    if (!exists) return readFailure(a.file());
    if (!*exists)
        return fail(missing, "get " + a.file() + ": no section " + sectionLabel(a.section()));
    // With this empty default the items are taken as name=value lines, which printSection()
    // splits; names() passes a default that is not empty and takes the items as bare names.
    kova::GPPS(a.section(), "", "", listing, a.file());
    if (kova::errorFlag() > 0) return readFailure(a.file());
    printSection(a.section(), splitAtCr(listing), a.format);
    return done;
}

int names(const Arguments& a) {
    if (auto problem = checkSection(a.section())) return fail(badUsage, *problem);
    if (const int status = openForReading(a.file()); status != done) return status;
    std::string listing;
    // One call answers both questions: absent coming back means there is no such section, and
    // anything else is the listing itself.
    kova::GPPS(a.section(), "", absent, listing, a.file());
    if (kova::errorFlag() > 0) return readFailure(a.file());
    if (listing == absent)
        return fail(missing, "names " + a.file() + ": no section " + sectionLabel(a.section()));
    printNames(splitAtCr(listing), a.format, false);
    return done;
}

// Checks the file for writing and holds it when it exists. 0 when writing may go on.
int openForWriting(const std::string& file, bool& exists) {
    // A missing file is no failure here, but it is not held either; exists tells the caller, who
    // decides. del() then stops, set() goes on to its write unless only an existing entry may be
    // changed, and merge() holds the file itself.
    const FileCheck check = checkFile(file, true);
    exists = check.exists;
    if (check.reason) return fail(fileFailure, "cannot write " + file + ": " + *check.reason);
    if (!libraryName(file))
        return fail(badUsage, "file names that end in a blank are not supported: '" + file + "'");
    if (check.exists)
        if (auto reason = hold(*libraryName(file)))
            return fail(fileFailure, "cannot write " + file + ": " + *reason);
    return done;
}

// The default for number is evaluated at each call, so it is the flag at that moment. A caller
// that makes another library call first, as merge() does, has to save the number and pass it.
int writeFailure(const std::string& file, const std::string& where = "",
                 std::int16_t number = kova::errorFlag()) {
    return fail(fileFailure, "cannot write " + file + ": " + reasonFor(number, file) + where);
}

// The last step of a write command: a failure of a write that the held file had kept back shows
// only when it is closed. Here -1 alone does not settle the outcome; a positive error flag beside
// it marks the failure.
int finish(const std::string& file) {
    if (kova::closeProfile() == -1 && kova::errorFlag() > 0) return writeFailure(file);
    return done;
}

int set(const Arguments& a) {
    if (auto problem = checkSection(a.section())) return fail(badUsage, *problem);
    if (auto problem = checkEntry(a.entry())) return fail(badUsage, *problem);
    // The values are the operands from index 3 on, so there must be at least three operands for
    // this range to be valid.
    const std::vector<std::string> values(a.operands.begin() + 3, a.operands.end());
    std::vector<std::int16_t> numbers;
    for (const auto& value : values) {
        if (auto problem = checkText("the value", value)) return fail(badUsage, *problem);
        // Such an item would not come back whole: with the delimiter "," the item "a,b" would be
        // read as the two items a and b.
        if (a.listDelim && value.find(*a.listDelim) != std::string::npos)
            return fail(badUsage, "an item holds the delimiter " + *a.listDelim + ": " + value);
        if (a.integer) {
            const auto number = parseInteger(value);
            if (!number) return fail(badUsage, "not an integer in -32768..32767: " + value);
            numbers.push_back(*number);
        }
    }
    if (a.listDelim)
        if (auto problem = checkText("the delimiter", *a.listDelim))
            return fail(badUsage, *problem);
    int status = done;
    std::optional<std::string> key;
    if (a.cipher || a.cipherFile) {
        key = readKey(a, status);
        if (!key) return status;
    }
    const std::string& file = a.file();
    bool exists = false;
    if ((status = openForWriting(file, exists)) != done) return status;
    // Only an entry that is already there may be changed. The file is held by now, and a plain
    // read with absent as the default shows whether the entry exists.
    if (a.existing) {
        if (!exists)
            return fail(missing, "set " + file + ": no entry " + a.entry() + " in section " +
                                     sectionLabel(a.section()) + " (the file does not exist)");
        std::string value;
        kova::GPPS(a.section(), a.entry(), absent, value, file);
        if (kova::errorFlag() > 0) return readFailure(file);
        if (value == absent) return reportMissing("set", a);
    }
    // openForWriting() has already refused the names that would give nullopt here.
    const std::string name = *libraryName(file);
    std::int16_t written = 0;
    // The array branches use the count less one as upper bound and so need at least one item; an
    // empty list is written as an entry with an empty value instead.
    if (a.listDelim && values.empty()) {
        written = kova::WPPS(a.section(), a.entry(), "", name);
    } else if (a.listDelim && a.integer) {
        kova::BoundedArray<std::int16_t> items(0, static_cast<std::int16_t>(numbers.size() - 1));
        for (std::size_t i = 0; i < numbers.size(); ++i)
            items[static_cast<std::int16_t>(i)] = numbers[i];
        written = kova::WPPIA(a.section(), a.entry(), *a.listDelim, items, name);
    } else if (a.listDelim) {
        // Array bounds are 16-bit numbers: 32767 items take the bounds 0 to 32766.
        if (values.size() > 32767) return fail(badUsage, "more than 32767 items");
        kova::BoundedArray<std::string> items(0, static_cast<std::int16_t>(values.size() - 1));
        for (std::size_t i = 0; i < values.size(); ++i)
            items[static_cast<std::int16_t>(i)] = values[i];
        written = kova::WPPSA(a.section(), a.entry(), *a.listDelim, items, name);
    } else if (a.integer) {
        // From here on there is no list: a single value is written, so values must hold at least
        // one element.
        written = kova::WPPI(a.section(), a.entry(), numbers[0], name);
    } else if (key) {
        written = kova::WPPSE(a.section(), a.entry(), *key, values[0], name);
    } else {
        written = kova::WPPS(a.section(), a.entry(), values[0], name);
    }
    if (written != -1) return writeFailure(file);
    return finish(file);
}

int del(const Arguments& a) {
    if (auto problem = checkSection(a.section())) return fail(badUsage, *problem);
    if (a.hasEntry())
        if (auto problem = checkEntry(a.entry())) return fail(badUsage, *problem);
    const std::string& file = a.file();
    const std::string what =
        a.hasEntry() ? "no entry " + a.entry() + " in section " + sectionLabel(a.section())
                     : "no section " + sectionLabel(a.section());
    bool exists = false;
    if (const int status = openForWriting(file, exists); status != done) return status;
    if (!exists) // nothing to erase; the file is not created for that
        return a.existing
                   ? fail(missing, "del " + file + ": " + what + " (the file does not exist)")
                   : done;
    // An empty entry name together with erase removes the whole section.
    const std::int16_t erased = kova::WPPS(a.section(), a.hasEntry() ? a.entry() : std::string(),
                                           erase, *libraryName(file));
    // A result other than -1 has two meanings, which the flag tells apart: -1 in the flag means
    // that there was nothing to erase, a failure only when existing is set; another number is a
    // real write failure.
    if (erased != -1) {
        if (kova::errorFlag() != -1) return writeFailure(file);
        if (a.existing) return fail(missing, "del " + file + ": " + what);
    }
    return finish(file);
}

// One entry line of the input, ready to be written. section is the one in force at that line, and
// number counts from 1 over all input lines, blank ones and comments too, so that messages point
// at the right place.
struct MergeLine {
    std::size_t number;
    std::string section;
    std::string entry;
    std::string value;
};

// Works in two passes: the whole of standard input is parsed into lines, and only then is the file
// opened and written. A mistake in the last line therefore still leaves the file alone.
int merge(const Arguments& a) {
    const std::string& file = a.file();
    if (a.hasSection())
        if (auto problem = checkSection(a.section())) return fail(badUsage, *problem);
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    // Every line is checked before the file is touched.
    std::vector<MergeLine> lines;
    std::string section = a.hasSection() ? a.section() : std::string();
    std::size_t number = 0;
    for (std::size_t from = 0; from < input.size();) {
        auto end = input.find('\n', from);
        // A last line without LF counts too. In "a=1\nb=2" the second line ends at 7, the size;
        // from becomes 8 and the loop stops.
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(from, end - from);
        from = end + 1;
        ++number;
        // Drops the CR of a CR LF line end; in an entry or section line, a CR that is left over is
        // refused below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = "merge: line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == ';') continue;
        if (line.find('\r') != std::string::npos)
            return fail(badUsage, where + "a CR inside the line");
        if (line[0] == '[') {
            if (a.hasSection())
                return fail(badUsage, where + "a [section] line, but SECTION was given");
            // "[]" has the right ends but no name; the shortest line that passes is like "[a]",
            // three characters long.
            if (line.back() != ']' || line.size() < 3)
                return fail(badUsage, where + "a section line must be [name]: " + line);
            section = line.substr(1, line.size() - 2);
            if (auto problem = checkSection(section)) return fail(badUsage, where + *problem);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            return fail(badUsage, where + "no '=' in the line: " + line);
        // Holds only until the first section line, since checkSection() lets no empty name
        // through.
        if (section.empty()) return fail(badUsage, where + "an entry line before any [section]");
        // Blanks are kept and only the first '=' splits: "k = a=b" gives the entry "k " and the
        // value " a=b".
        MergeLine entry{number, section, line.substr(0, equals), line.substr(equals + 1)};
        if (auto problem = checkEntry(entry.entry)) return fail(badUsage, where + *problem);
        if (entry.value == erase)
            return fail(badUsage, where + "a value of one NUL byte cannot be written (the "
                                          "library takes it for erasing the entry)");
        lines.push_back(std::move(entry));
    }
    // Input with no entry lines succeeds without a look at the file, so a missing one is not
    // created.
    if (lines.empty()) return done;
    bool exists = false;
    if (const int status = openForWriting(file, exists); status != done) return status;
    const std::string name = *libraryName(file);
    // openForWriting() holds only a file that exists. A new one is created and held here, so that
    // the batch of writes works on a held file in both cases.
    if (!exists)
        if (auto reason = hold(name))
            return fail(fileFailure, "cannot write " + file + ": " + *reason);
    // All lines under one lock and one journal: other processes see the file before or
    // after the merge, and a failure or a crash part way leaves it as it was.
    if (kova::beginWrites() != -1) return writeFailure(file);
    for (const auto& line : lines) {
        // Lines go in input order, so an entry given twice ends up with its later value.
        if (kova::WPPS(line.section, line.entry, line.value, name) == -1) continue;
        // Saved before abandonWrites(), a library call that may change the flag.
        const std::int16_t number = kova::errorFlag();
        kova::abandonWrites();
        // Without durability there is no journal to go back by, so the message has to say that the
        // earlier lines are in the file.
        const bool journalled = kova::durability() != kova::Durability::none;
        return writeFailure(
            file,
            " (input line " + std::to_string(line.number) +
                (journalled ? "; no line was written)" : "; the lines before it were written)"),
            number);
    }
    if (kova::commitWrites() != -1) return writeFailure(file, " (no line was written)");
    return finish(file);
}

void chooseCodePage(Encoding encoding) {
    // A program starts in the "C" locale, so setlocale() must adopt the environment's before
    // nl_langinfo() can tell its character set. Only the exact name "UTF-8" selects utf8; any
    // other falls to cp437.
    if (encoding == Encoding::fromLocale) {
        std::setlocale(LC_CTYPE, "");
        const char* charset = nl_langinfo(CODESET);
        encoding = charset && std::strcmp(charset, "UTF-8") == 0 ? Encoding::utf8 : Encoding::cp437;
    }
    kova::setCodePage(encoding == Encoding::utf8 ? kova::CodePage::utf8 : kova::CodePage::cp437);
}

// The settings come before the command, so that its library calls run under them. Durability and
// lock timeout are set only when given, which leaves the library's own values in force otherwise.
int run(const Arguments& a) {
    chooseCodePage(a.encoding);
    if (a.durability) kova::setDurability(*a.durability);
    if (a.lockTimeout) kova::setLockTimeout(*a.lockTimeout);
    switch (a.command) {
    case Command::get:
        return get(a);
    case Command::names:
        return names(a);
    case Command::set:
        return set(a);
    case Command::del:
        return del(a);
    case Command::merge:
        return merge(a);
    case Command::help:
        emit(usageText());
        return done;
    case Command::version:
        emit("kova " KOVA_VERSION "\n");
        return done;
    }
    return done;
}

} // namespace

int main(int argc, char** argv) {
    const ParseResult parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return fail(badUsage, parsed.error + " (see kova --help)");
    int status = run(parsed.arguments);
    // Output is buffered, so a full disk may show only at this flush, while ferror() also reports
    // an earlier fwrite() in emit() that failed. Either one replaces the status of the command, so
    // lost output does not end as success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        status = fail(fileFailure, std::string("cannot write the output: ") + std::strerror(errno));
    return status;
}
