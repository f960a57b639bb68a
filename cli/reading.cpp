// get and names: reading never creates or changes a file.
#include "cli/checks.h"
#include "cli/failures.h"
#include "cli/handlers.h"
#include "cli/lookup.h"
#include "cli/output.h"

#include <kova/crypto.h>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <set>

namespace kova::cli {
namespace {

// A default no entry string can equal: an entry string ends at the first CR.
const std::string absent = "\r";

// Compared with kova::errorFlag() after integer reads, to report a number out of range differently
// from a failed read.
constexpr auto overflow = static_cast<std::int16_t>(kova::Error::overflow);

// Called once a lookup has found nothing: it asks for the section again only to choose the
// message, and a failure of that second look is reported as a read failure.
int reportMissing(const Arguments& a) {
    const auto exists = holds(a, a.section(), nullptr);
    if (!exists) return readFailure(a.file());
    if (!*exists)
        return fail(missing, "get " + a.file() + ": no section " + sectionLabel(a.section()));
    return fail(missing, "get " + a.file() + ": no entry " + a.entry() + " in section " +
                             sectionLabel(a.section()));
}

// The text of --default (as an integer with --int); nullopt, the line written, when it is
// not one.
std::optional<std::string> defaultOf(const Arguments& a, int& status) {
    // No --default gives an empty string, because nullopt is kept for a bad one. Callers therefore
    // test a.defaultText before they print the fallback.
    if (!a.defaultText) return std::string();
    if (!a.integer) return a.defaultText;
    const auto number = parseInteger(*a.defaultText);
    if (!number) {
        status = fail(badUsage, "--default is not an integer in -32768..32767: " + *a.defaultText);
        return std::nullopt;
    }
    return std::to_string(*number);
}

// What get does before it reads, under every dialect: the default checked (the text of
// --default, as an integer with --int), the key read for --cipher, the default printed for
// a file that is not there, and the file held (or, under windows, checked) for reading.
struct GetStart {
    // Counts only when a.defaultText is set; otherwise it is just empty.
    std::string fallback;
    // Set only when a cipher option was given, so its presence also tells the classic and profile
    // paths to decipher.
    std::optional<std::string> key;
};
// The start, or nullopt when get is done already: status then says how.
std::optional<GetStart> startGet(const Arguments& a, int& status) {
    // The default and the key are settled before the file is looked at, so a bad --default is
    // refused even when the entry exists.
    GetStart start;
    const auto fallback = defaultOf(a, status);
    if (!fallback) return std::nullopt;
    start.fallback = *fallback;
    if (a.cipher || a.cipherFile) {
        start.key = readKey(a, status);
        if (!start.key) return std::nullopt;
    }
    // Only whether the file is there: openForReading looks at the rest.
    const FileCheck check = checkFile(a.file(), false, false);
    // The default stands in only for a file that is plainly not there. When checkFile gives a
    // reason, openForReading is left to deal with it.
    if (!check.exists && !check.reason && a.defaultText) {
        emit(start.fallback + "\n");
        status = done;
        return std::nullopt;
    }
    status = openForReading(a.file(), a.dialect != DialectChoice::windows);
    if (status != done) return std::nullopt;
    return start;
}

// what must end in a blank, as the entry name follows it directly: "the value of " or "an item of
// ". value is the whole text of the entry, also when a single item is out of range.
int outOfRange(const Arguments& a, const std::string& what, const std::string& value) {
    return fail(missing, "get " + a.file() + ": " + what + a.entry() + " in section " +
                             sectionLabel(a.section()) + " is out of the 16-bit range: " + value);
}

// get FILE SECTION ENTRY under config and windows: the value through kova::Profile, and
// --int, --list and --cipher applied to its text.
int getProfileEntry(const Arguments& a) {
    const std::string& file = a.file();
    int status = done;
    const auto start = startGet(a, status);
    if (!start) return status;
    const std::string& fallback = start->fallback;
    const std::optional<std::string>& key = start->key;
    const kova::Profile profile = profileOf(a);
    std::error_code error;
    const auto value = profile.get(a.section(), a.entry(), error);
    // Checked before the value, so that --default never covers up a failed read.
    if (error) return readFailure(file);
    // With --int an empty value counts as no value and takes the default. Without --int it is a
    // value and prints as an empty line.
    if (!value || (a.integer && value->empty())) {
        if (a.defaultText) {
            emit(fallback + "\n");
            return done;
        }
        if (!value) return reportMissing(a);
        return fail(missing, "get " + file + ": the entry " + a.entry() + " in section " +
                                 sectionLabel(a.section()) + " is empty, not an integer");
    }
    // Without --list the whole value is the one item, so the loop that converts and prints serves
    // both cases.
    std::vector<std::string> items{*value};
    if (a.listDelim) {
        items.clear();
        // Splitting "a,,b" at "," gives a, an empty item and b, and a delimiter at the end gives a
        // last empty item. When none is left, at is npos and substr takes the rest.
        for (std::size_t from = 0;;) {
            const auto at = value->find(*a.listDelim, from);
            items.push_back(value->substr(from, at - from));
            if (at == std::string::npos) break;
            from = at + a.listDelim->size();
        }
    }
    std::string out;
    for (const auto& item : items) {
        // The items gather in out and are printed together after the loop, so an item out of range
        // leaves no partial list on the output.
        if (a.integer) {
            // The conversion of GPPI: blanks ignored, a fraction rounded half to even.
            const std::int16_t number = kova::getNextInt(item, "");
            if (kova::errorFlag() == overflow)
                return outOfRange(a, a.listDelim ? "an item of " : "the value of ", *value);
            out += std::to_string(number);
        } else {
            // Each item is deciphered by itself after the split, so the delimiter is looked for in
            // the stored text, not in the plain one.
            out += key ? kova::decipherHex(item, *key) : item;
        }
        out += '\n';
    }
    emit(out);
    return done;
}

// get FILE SECTION ENTRY under classic. The entry is first read as text, which settles whether it
// is there and holds something; --list, --int and the key then read it again through the library
// call for that form. Every read is followed by its own look at the error flag.
int getEntry(const Arguments& a) {
    const std::string& file = a.file();
    int status = done;
    const auto start = startGet(a, status);
    if (!start) return status;
    const std::optional<std::string>& key = start->key;

    std::string value;
    // With absent as the default, an entry that is there but empty can be told from one that is
    // missing.
    kova::GPPS(a.section(), a.entry(), absent, value, file);
    if (kova::errorFlag() > 0) return readFailure(file);
    // With --int an empty entry string holds no value either.
    if (value == absent || (a.integer && value.empty())) {
        if (a.defaultText) {
            emit(start->fallback + "\n");
            return done;
        }
        // Only a missing entry goes to reportMissing; what remains here is an empty entry string
        // under --int.
        if (value == absent) return reportMissing(a);
        return fail(missing, "get " + file + ": the entry " + a.entry() + " in section " +
                                 sectionLabel(a.section()) + " is empty, not an integer");
    }
    if (a.listDelim) {
        std::string out;
        if (a.integer) {
            kova::BoundedArray<std::int16_t> items(0, 0);
            const int n = kova::GPPIAD(a.section(), a.entry(), *a.listDelim, items, file);
            // Overflow has a message of its own, so it is tested ahead of the general check, here
            // and for the single integer below.
            if (kova::errorFlag() == overflow) return outOfRange(a, "an item of ", value);
            if (kova::errorFlag() > 0) return readFailure(file);
            // n is the number of items, and they are read from index 0.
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
        // The default 0 is not relied on, as a missing or empty entry was dealt with above.
        const std::int16_t number = kova::GPPI(a.section(), a.entry(), 0, file);
        if (kova::errorFlag() == overflow) return outOfRange(a, "the value of ", value);
        if (kova::errorFlag() > 0) return readFailure(file);
        emit(std::to_string(number) + "\n");
        return done;
    }
    // Up to here value is the text as stored; GPPSE reads the entry again with the key, and its
    // result takes the place of that text.
    if (key) {
        std::string plain;
        kova::GPPSE(a.section(), a.entry(), "", *key, plain, file);
        if (kova::errorFlag() > 0) return readFailure(file);
        value = plain;
    }
    emit(value + "\n");
    return done;
}

// The lines of a section under config and windows: "name=value", and a line without "="
// as it stands.
std::optional<std::vector<std::string>> profileSection(const kova::Profile& profile,
                                                       const std::string& section) {
    std::error_code error;
    const auto entries = profile.entries(section, error);
    if (error) return std::nullopt;
    const auto names = profile.names(section, error);
    if (error) return std::nullopt;
    // An entry with an empty value may come from "name=" or from a bare "name". Only the first
    // kind is in names, so a is written "a=" when the set holds it and "a" when it does not.
    const std::set<std::string> withEquals(names.begin(), names.end());
    std::vector<std::string> lines;
    for (const auto& entry : entries)
        lines.push_back(entry.value.empty() && !withEquals.contains(entry.name)
                            ? entry.name
                            : entry.name + "=" + entry.value);
    return lines;
}

} // namespace

// The arguments given decide the depth: an entry prints its value, a section alone prints its
// lines, and neither lists the sections. The names are checked before the file is opened. The
// entry case returns early because startGet does its own opening.
int runGet(const Arguments& a) {
    if (a.hasSection())
        if (auto problem = checkSection(a.section(), a.dialect)) return fail(badUsage, *problem);
    if (a.hasEntry()) {
        if (auto problem = checkEntry(a.entry(), a.dialect)) return fail(badUsage, *problem);
        return a.dialect == DialectChoice::classic ? getEntry(a) : getProfileEntry(a);
    }
    const bool classic = a.dialect == DialectChoice::classic;
    if (const int status = openForReading(a.file(), a.dialect != DialectChoice::windows);
        status != done)
        return status;
    if (!a.hasSection()) {
        std::vector<std::string> names;
        if (classic) {
            std::string listing;
            // Empty section and entry names ask for the list of sections, which comes back as one
            // string parted by CR.
            kova::GPPS("", "", "", listing, a.file());
            names = splitAtCr(listing);
        } else {
            std::error_code error;
            names = profileOf(a).sections(error);
        }
        // One look at the library's flag serves both branches, which is why error is not read
        // above.
        if (kova::errorFlag() > 0) return readFailure(a.file());
        emit(namesText(names, a.format, true));
        return done;
    }
    // Asked first because the listing below has an empty default, which would make a missing
    // section look like an empty one.
    const auto exists = holds(a, a.section(), nullptr);
    if (!exists) return readFailure(a.file());
    if (!*exists)
        return fail(missing, "get " + a.file() + ": no section " + sectionLabel(a.section()));
    std::vector<std::string> lines;
    if (classic) {
        std::string listing;
        kova::GPPS(a.section(), "", "", listing, a.file());
        lines = splitAtCr(listing);
    } else if (auto listed = profileSection(profileOf(a), a.section())) {
        lines = std::move(*listed);
    }
    // Also covers a failed profileSection, which leaves lines empty; without this check an
    // unreadable file would print as an empty section.
    if (kova::errorFlag() > 0) return readFailure(a.file());
    emit(sectionText(a.section(), lines, a.format));
    return done;
}

// Prints the entry names of one section. A missing section is a failure, while a section without
// names is not.
int runNames(const Arguments& a) {
    if (auto problem = checkSection(a.section(), a.dialect)) return fail(badUsage, *problem);
    if (const int status = openForReading(a.file(), a.dialect != DialectChoice::windows);
        status != done)
        return status;
    std::vector<std::string> names;
    if (a.dialect == DialectChoice::classic) {
        std::string listing;
        // Here absent is the default, so a single call both lists the names and shows that the
        // section is missing.
        kova::GPPS(a.section(), "", absent, listing, a.file());
        if (kova::errorFlag() > 0) return readFailure(a.file());
        if (listing == absent)
            return fail(missing, "names " + a.file() + ": no section " + sectionLabel(a.section()));
        names = splitAtCr(listing);
    } else {
        // An empty list from names would not tell a missing section from an empty one, so holds is
        // asked before it.
        const auto exists = holds(a, a.section(), nullptr);
        if (!exists) return readFailure(a.file());
        if (!*exists)
            return fail(missing, "names " + a.file() + ": no section " + sectionLabel(a.section()));
        std::error_code error;
        names = profileOf(a).names(a.section(), error);
        if (error) return readFailure(a.file());
    }
    // The false marks these as entry names, so the ini format prints them without brackets.
    emit(namesText(names, a.format, false));
    return done;
}

} // namespace kova::cli
