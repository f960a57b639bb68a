// set and del.
#include "cli/checks.h"
#include "cli/failures.h"
#include "cli/handlers.h"
#include "cli/lookup.h"
#include "cli/writes.h"

#include <kova/crypto.h>
#include <kova/kovad.h>

namespace kova::cli {
namespace {

// The NUL string that makes WPPS erase.
const std::string erase(1, '\0');

// The line for --existing when the file is missing: what the level asks for, and that the
// file does not exist.
int missingFile(const std::string& action, const Arguments& a, const std::string& what) {
    // This level asks only for the file, so what is left out; the other levels name the section or
    // entry first.
    if (a.existing == Existing::file)
        return fail(missing, action + " " + a.file() + ": the file does not exist");
    return fail(missing, action + " " + a.file() + ": " + what + " (the file does not exist)");
}

// The checks of --existing on the held file, in the write's batch: 0 when the write may go on.
int checkExisting(WriteRun& run, const std::string& action, const Arguments& a,
                  const std::string* entry) {
    // Tells a failed read apart from an item that is missing. It is tested first, so that a read
    // error is not reported as a missing section or entry.
    bool failed = false;
    const auto problem = missingFor(a, a.section(), entry, failed);
    if (failed) return run.readFailed();
    if (problem) {
        run.abandon();
        return fail(missing, action + " " + a.file() + ": " + *problem);
    }
    return done;
}

// The entry string that set writes under config and windows: the value, the items joined
// by the delimiter (integers in decimal), or the value enciphered as hex text.
std::string profileText(const Arguments& a, const std::vector<std::string>& values,
                        const std::vector<std::int16_t>& numbers,
                        const std::optional<std::string>& key) {
    // Without a delimiter only values[0] counts, so there must be one value. The key plays no part
    // in a list.
    if (!a.listDelim) return key ? kova::encipherHex(values[0], *key) : values[0];
    std::string text;
    // Items 1, 2 and 3 with the delimiter "," give "1,2,3", and an empty list gives an empty
    // string. With a.integer, numbers must run parallel to values.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += *a.listDelim;
        text += a.integer ? std::to_string(numbers[i]) : values[i];
    }
    return text;
}

} // namespace

// Checks all the arguments and reads the key before it opens the file, so a usage error never
// reaches the file. The write then goes through a profile object for the other dialects, or
// through the one WPPS-family call that fits the value for classic.
int runSet(const Arguments& a) {
    if (auto problem = checkSection(a.section(), a.dialect)) return fail(badUsage, *problem);
    if (auto problem = checkEntry(a.entry(), a.dialect)) return fail(badUsage, *problem);
    // The values follow the first three operands, so at least three must be present.
    const std::vector<std::string> values(a.operands.begin() + 3, a.operands.end());
    std::vector<std::int16_t> numbers;
    for (const auto& value : values) {
        if (auto problem = checkText("the value", value)) return fail(badUsage, *problem);
        // An item "a,b" under the delimiter "," would read back as two items. An empty delimiter
        // is found in every value, so it is refused here once there is an item.
        if (a.listDelim && value.find(*a.listDelim) != std::string::npos)
            return fail(badUsage, "an item holds the delimiter " + *a.listDelim + ": " + value);
        if (a.integer) {
            const auto number = parseInteger(value);
            if (!number) return fail(badUsage, "not an integer in -32768..32767: " + value);
            // One number is added for each value, in the same order, which profileText() and the
            // array loop below rely on.
            numbers.push_back(*number);
        }
    }
    if (a.listDelim)
        if (auto problem = checkText("the delimiter", *a.listDelim))
            return fail(badUsage, *problem);
    // Indexes and counts are 16-bit: 32767 items take the indexes 0 to 32766, and the
    // re-dimensioning array readers refuse a larger count as an overflow.
    if (a.listDelim && values.size() > 32767) return fail(badUsage, "more than 32767 items");
    int status = done;
    std::optional<std::string> key;
    if (a.cipher || a.cipherFile) {
        // When no key comes back, status holds what to return.
        key = readKey(a, status);
        if (!key) return status;
    }
    const std::string& file = a.file();
    bool exists = false;
    const bool classic = a.dialect == DialectChoice::classic;
    if ((status = openForWriting(file, exists, a.dialect != DialectChoice::windows)) != done)
        return status;
    if (a.existing != Existing::nothing && !exists)
        return missingFile("set", a,
                           a.existing == Existing::section
                               ? "no section " + sectionLabel(a.section())
                               : "no entry " + a.entry() + " in section " +
                                     sectionLabel(a.section()));
    // One write needs no batch of its own, so false is passed and only --existing or --verbose can
    // start one.
    WriteRun run(a, exists, false);
    if ((status = run.begin()) != done) return status;
    // On failure checkExisting() has already abandoned the batch, so returning is enough.
    if ((status = checkExisting(run, "set", a, &a.entry())) != done) return status;
    const std::string name = *libraryName(file);
    if (!classic) {
        std::error_code error;
        // A single integer goes to set() as a number; lists, plain text and enciphered values go
        // as the string made by profileText().
        if (a.integer && !a.listDelim)
            profileOf(a).set(a.section(), a.entry(), numbers[0], error);
        else
            profileOf(a).set(a.section(), a.entry(), profileText(a, values, numbers, key), error);
        // No section is passed, since writeFailed() uses it only under the classic dialect.
        if (error) return run.writeFailed();
        return run.end();
    }
    std::int16_t written = 0;
    // This case comes before the array calls because they refuse an array with no elements; an
    // empty list is written as an empty entry string instead.
    if (a.listDelim && values.empty()) {
        written = kova::WPPS(a.section(), a.entry(), "", name);
    } else if (a.listDelim && a.integer) {
        // The upper bound is inclusive, so three items get the bounds 0 to 2.
        kova::BoundedArray<std::int16_t> items(0, static_cast<std::int16_t>(numbers.size() - 1));
        for (std::size_t i = 0; i < numbers.size(); ++i)
            items[static_cast<std::int16_t>(i)] = numbers[i];
        written = kova::WPPIA(a.section(), a.entry(), *a.listDelim, items, name);
    } else if (a.listDelim) {
        kova::BoundedArray<std::string> items(0, static_cast<std::int16_t>(values.size() - 1));
        for (std::size_t i = 0; i < values.size(); ++i)
            items[static_cast<std::int16_t>(i)] = values[i];
        written = kova::WPPSA(a.section(), a.entry(), *a.listDelim, items, name);
    } else if (a.integer) {
        written = kova::WPPI(a.section(), a.entry(), numbers[0], name);
    } else if (key) {
        // WPPSE is given the plain value and the key, whereas profileText() enciphers the value
        // itself for the other dialects.
        written = kova::WPPSE(a.section(), a.entry(), *key, values[0], name);
    } else {
        written = kova::WPPS(a.section(), a.entry(), values[0], name);
    }
    // The calls return -1 for success. The section lets writeFailed() explain a header line that
    // cannot take an entry.
    if (written != -1) return run.writeFailed("", &a.section());
    return run.end();
}

// Erases one entry, or the whole section when no entry was given; a null entry pointer carries
// that choice through the checks and the erase.
int runDel(const Arguments& a) {
    if (auto problem = checkSection(a.section(), a.dialect)) return fail(badUsage, *problem);
    if (a.hasEntry())
        if (auto problem = checkEntry(a.entry(), a.dialect)) return fail(badUsage, *problem);
    const std::string& file = a.file();
    const std::string* entry = a.hasEntry() ? &a.entry() : nullptr;
    bool exists = false;
    if (const int status = openForWriting(file, exists, a.dialect != DialectChoice::windows);
        status != done)
        return status;
    if (!exists) { // nothing to erase; the file is not created for that
        if (a.existing == Existing::nothing) {
            if (a.verbose) fail(done, "unchanged " + file);
            return done;
        }
        // Without an entry argument the message names the section, even when --existing asks for
        // the entry level.
        return missingFile("del", a,
                           entry && a.existing == Existing::entry
                               ? "no entry " + *entry + " in section " + sectionLabel(a.section())
                               : "no section " + sectionLabel(a.section()));
    }
    WriteRun run(a, exists, false);
    if (const int status = run.begin(); status != done) return status;
    if (const int status = checkExisting(run, "del", a, entry); status != done) return status;
    if (a.dialect != DialectChoice::classic) {
        std::error_code error;
        const auto profile = profileOf(a);
        if (entry)
            profile.erase(a.section(), *entry, error);
        else
            profile.erase(a.section(), error);
        if (error) return run.writeFailed();
        return run.end();
    }
    // An empty entry name stands for the whole section here, and the NUL string asks for the
    // erase.
    const std::int16_t erased =
        kova::WPPS(a.section(), entry ? *entry : std::string(), erase, *libraryName(file));
    // Unlike in runSet(), a result other than -1 is a failure only if the error flag is set too;
    // with the flag at -1 the run ends normally.
    if (erased != -1 && kova::errorFlag() != -1) return run.writeFailed();
    return run.end();
}

} // namespace kova::cli
