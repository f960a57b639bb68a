// get and names: reading never creates or changes a file.
#include "cli/checks.h"
#include "cli/failures.h"
#include "cli/handlers.h"
#include "cli/output.h"

#include <kova/kovad.h>
#include <kova/profile.h>

namespace kova::cli {
namespace {

// A default no entry string can equal: an entry string ends at the first CR.
const std::string absent = "\r";

constexpr auto overflow = static_cast<std::int16_t>(kova::Error::overflow);
constexpr auto tooLong = static_cast<std::int16_t>(kova::Error::outOfStringSpace);

// True when the section exists in the held file; nullopt when the file cannot be read.
std::optional<bool> sectionExists(const std::string& section) {
    std::string buffer;
    kova::GPPS(section, "", absent, buffer, "");
    if (kova::errorFlag() > 0 && kova::errorFlag() != tooLong) return std::nullopt;
    return buffer != absent;
}

int reportMissing(const Arguments& a) {
    const auto exists = sectionExists(a.section());
    if (!exists) return readFailure(a.file());
    if (!*exists)
        return fail(missing, "get " + a.file() + ": no section " + sectionLabel(a.section()));
    return fail(missing, "get " + a.file() + ": no entry " + a.entry() + " in section " +
                             sectionLabel(a.section()));
}

int getEntry(const Arguments& a) {
    const std::string& file = a.file();
    std::optional<std::int16_t> integerDefault;
    if (a.integer && a.defaultText) {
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
    const FileCheck check = checkFile(file, false);
    if (!check.exists && !check.reason && a.defaultText) {
        emit((integerDefault ? std::to_string(*integerDefault) : *a.defaultText) + "\n");
        return done;
    }
    if ((status = openForReading(file)) != done) return status;

    std::string value;
    kova::GPPS(a.section(), a.entry(), absent, value, file);
    if (kova::errorFlag() > 0) return readFailure(file);
    // With --int an empty entry string holds no value either.
    if (value == absent || (a.integer && value.empty())) {
        if (a.defaultText) {
            emit((integerDefault ? std::to_string(*integerDefault) : *a.defaultText) + "\n");
            return done;
        }
        if (value == absent) return reportMissing(a);
        return fail(missing, "get " + file + ": the entry " + a.entry() + " in section " +
                                 sectionLabel(a.section()) + " is empty, not an integer");
    }
    if (a.listDelim) {
        std::string out;
        if (a.integer) {
            kova::BoundedArray<std::int16_t> items(0, 0);
            const int n = kova::GPPIAD(a.section(), a.entry(), *a.listDelim, items, file);
            if (kova::errorFlag() == overflow)
                return fail(missing, "get " + file + ": an item of " + a.entry() + " in section " +
                                         sectionLabel(a.section()) +
                                         " is out of the 16-bit range: " + value);
            if (kova::errorFlag() > 0) return readFailure(file);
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
        const std::int16_t number = kova::GPPI(a.section(), a.entry(), 0, file);
        if (kova::errorFlag() == overflow)
            return fail(missing, "get " + file + ": the value of " + a.entry() + " in section " +
                                     sectionLabel(a.section()) +
                                     " is out of the 16-bit range: " + value);
        if (kova::errorFlag() > 0) return readFailure(file);
        emit(std::to_string(number) + "\n");
        return done;
    }
    if (key) {
        std::string plain;
        kova::GPPSE(a.section(), a.entry(), "", *key, plain, file);
        if (kova::errorFlag() > 0) return readFailure(file);
        value = plain;
    }
    emit(value + "\n");
    return done;
}

} // namespace

int runGet(const Arguments& a) {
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
        emit(namesText(splitAtCr(listing), a.format, true));
        return done;
    }
    const auto exists = sectionExists(a.section());
    if (!exists) return readFailure(a.file());
    if (!*exists)
        return fail(missing, "get " + a.file() + ": no section " + sectionLabel(a.section()));
    kova::GPPS(a.section(), "", "", listing, a.file());
    if (kova::errorFlag() > 0) return readFailure(a.file());
    emit(sectionText(a.section(), splitAtCr(listing), a.format));
    return done;
}

int runNames(const Arguments& a) {
    if (auto problem = checkSection(a.section())) return fail(badUsage, *problem);
    if (const int status = openForReading(a.file()); status != done) return status;
    std::string listing;
    kova::GPPS(a.section(), "", absent, listing, a.file());
    if (kova::errorFlag() > 0) return readFailure(a.file());
    if (listing == absent)
        return fail(missing, "names " + a.file() + ": no section " + sectionLabel(a.section()));
    emit(namesText(splitAtCr(listing), a.format, false));
    return done;
}

} // namespace kova::cli
