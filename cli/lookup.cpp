/*
 * Tells whether a section or an entry is present in a profile, and words the answer for
 * --existing. holds takes one of two routes: under classic it asks GPPS about the held file, so
 * the file must be held first, and under the other dialects it builds a kova::Profile and asks
 * that. missingFor builds on holds, the section first and the entry after it. An empty
 * std::optional from holds stands for a failed read and is kept apart from a plain false.
 */
#include "cli/lookup.h"

#include "cli/checks.h"
#include "cli/failures.h"

#include <kova/kovad.h>
#include <string_view>

namespace kova::cli {
namespace {

// A default no entry string can equal: an entry string ends at the first CR.
const std::string absent = "\r";

unsigned char folded(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whether two names match without regard to case: a-z, and under UTF-8 the Latin-1
// letters C3 A0..C3 BE with C3 80..C3 9E (not C3 B7 and C3 97), as kova/kovad.h says.
bool sameName(std::string_view x, std::string_view y) {
    // Folding never changes the number of bytes, so names of different sizes cannot match.
    if (x.size() != y.size()) return false;
    const bool utf8 = kova::codePage() == kova::CodePage::utf8;
    for (std::size_t i = 0; i < x.size(); ++i) {
        auto a = static_cast<unsigned char>(x[i]);
        auto b = static_cast<unsigned char>(y[i]);
        if (utf8 && i > 0 && static_cast<unsigned char>(x[i - 1]) == 0xC3 &&
            static_cast<unsigned char>(y[i - 1]) == 0xC3) {
            // The lower case letter lies 0x20 above its capital: C3 A9 becomes C3 89. BF stays out
            // of the range, because its capital is not a C3 sequence.
            if (a >= 0xA0 && a <= 0xBE && a != 0xB7) a = static_cast<unsigned char>(a - 0x20);
            if (b >= 0xA0 && b <= 0xBE && b != 0xB7) b = static_cast<unsigned char>(b - 0x20);
        }
        if (folded(a) != folded(b)) return false;
    }
    return true;
}

// Under config and windows: a section with entries is there; one without any is looked
// for among the section names.
std::optional<bool> profileHasSection(const kova::Profile& profile, const std::string& section) {
    std::error_code error;
    // Entries found settle the question at once. Only an empty result needs the error, to tell a
    // failed read from a section with nothing in it.
    if (!profile.entries(section, error).empty()) return true;
    if (error) return std::nullopt;
    const std::string wanted(trimmed(section));
    for (const auto& name : profile.sections(error))
        if (sameName(name, wanted)) return true;
    // A failed listing may also leave the loop without a match, so the error is looked at before
    // the answer is false.
    if (error) return std::nullopt;
    return false;
}

} // namespace

kova::Dialect dialectOf(DialectChoice choice) {
    switch (choice) {
    case DialectChoice::classic:
        return kova::Dialect::classic;
    case DialectChoice::windows:
        return kova::Dialect::windows;
    case DialectChoice::config:
        break;
    }
    return kova::Dialect::config;
}

kova::Profile profileOf(const Arguments& a) {
    return kova::Profile(*libraryName(a.file()), dialectOf(a.dialect));
}

std::optional<bool> holds(const Arguments& a, const std::string& section,
                          const std::string* entry) {
    if (a.dialect != DialectChoice::classic) {
        const auto profile = profileOf(a);
        if (!entry) return profileHasSection(profile, section);
        std::error_code error;
        const auto value = profile.get(section, *entry, error);
        if (error) return std::nullopt;
        return value.has_value();
    }
    std::string buffer;
    // Without an entry the empty name asks for the listing of the section, and absent comes back
    // only when the section is not there. The empty file name means the held file.
    kova::GPPS(section, entry ? *entry : std::string(), absent, buffer, "");
    // For a section alone, outOfStringSpace does not count as a failure: only its presence is
    // asked, not the whole listing, so the comparison below decides.
    if (kova::errorFlag() > 0 &&
        (entry || kova::errorFlag() != static_cast<std::int16_t>(kova::Error::outOfStringSpace)))
        return std::nullopt;
    return buffer != absent;
}

std::optional<std::string> missingFor(const Arguments& a, const std::string& section,
                                      const std::string* entry, bool& failed) {
    // An empty result can mean "nothing is missing" or "could not read", so callers must look at
    // failed before they trust it.
    failed = false;
    if (a.existing == Existing::nothing || a.existing == Existing::file) return std::nullopt;
    const auto sectionThere = holds(a, section, nullptr);
    if (!sectionThere) {
        failed = true;
        return std::nullopt;
    }
    if (!*sectionThere) return "no section " + sectionLabel(section);
    if (a.existing == Existing::section || !entry) return std::nullopt;
    const auto entryThere = holds(a, section, entry);
    if (!entryThere) {
        failed = true;
        return std::nullopt;
    }
    if (!*entryThere) return "no entry " + *entry + " in section " + sectionLabel(section);
    return std::nullopt;
}

} // namespace kova::cli
