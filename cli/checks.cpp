/*
 * Tests names and integers against what a line of the file can hold, and fetches the cipher key.
 * checkSection and checkEntry work in the same order: take off blanks unless the dialect is
 * classic, refuse an empty name, refuse line breaks, then refuse the characters that would change
 * how the line is read. The empty test has to come before the look at the first character. readKey
 * is the one function here that reads a file, and it reports its own failures through fail.
 */
#include "cli/checks.h"

#include "cli/failures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kova::cli {

std::optional<std::string> checkText(const std::string& what, const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        return what + " must not hold a line break (CR or LF)";
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks only ends here; substr would throw if it were given npos as its start.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::string> checkSection(const std::string& section, DialectChoice dialect) {
    const bool classic = dialect == DialectChoice::classic;
    const std::string_view name = classic ? std::string_view(section) : trimmed(section);
    if (name.empty()) return std::string("the section name is empty");
    if (auto problem = checkText("the section name", section)) return problem;
    // A header [;x] is a comment line for the classic calls and the Windows functions.
    if (name[0] == ';' && dialect != DialectChoice::config)
        return "the section name must not begin with ';': " + section;
    // A second "]" would blur where the name in the header ends, as in [a]b].
    if (name.find(']') != std::string::npos)
        return "the section name must not hold ']': " + section;
    return std::nullopt;
}

std::optional<std::string> checkEntry(const std::string& entry, DialectChoice dialect) {
    const bool classic = dialect == DialectChoice::classic;
    const std::string_view name = classic ? std::string_view(entry) : trimmed(entry);
    if (name.empty()) return std::string("the entry name is empty");
    // The first characters refused grow with the dialect: "#x" is refused under config only, "[x"
    // under config and windows, ";x" under all three.
    if (auto problem = checkText("the entry name", entry)) return problem;
    // A line that begins with these is a comment or a header line, never an entry.
    const std::string_view refusedFirst = dialect == DialectChoice::config    ? ";[#"
                                          : dialect == DialectChoice::windows ? ";["
                                                                              : ";";
    if (refusedFirst.find(name[0]) != std::string_view::npos)
        return std::string("the entry name must not begin with '") + name[0] + "': " + entry;
    // The "=" parts name from value, so a name that holds one could not be told from its value.
    if (name.find('=') != std::string::npos) return "the entry name must not hold '=': " + entry;
    return std::nullopt;
}

std::optional<std::int16_t> parseInteger(const std::string& text) {
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    // Refuses empty text and a lone sign, so text[0] exists when the sign is looked at below.
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value stays below 327690 however long the text is. 32768
        // itself must pass, as the sign is applied later.
        if (value > 32768) return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    // Refuses "32768", while "-32768" has become negative and passes.
    if (value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<std::string> readKey(const Arguments& a, int& status) {
    if (a.cipher) return a.cipher;
    // Without --cipher the caller must have --cipher-file set. The check refuses a directory or
    // another file that is not a regular one before fopen.
    const FileCheck check = checkFile(*a.cipherFile, false);
    if (!check.exists || check.reason) {
        // A missing file comes back without a reason, hence the ENOENT text as the fallback.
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
    // c is an int so that the byte 0xFF is not mistaken for EOF. A single line without a LF is
    // read to the end of the file.
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';)
        key += static_cast<char>(c);
    std::fclose(in);
    if (!key.empty() && key.back() == '\r') key.pop_back();
    return key;
}

std::vector<std::string> splitAtCr(const std::string& listing) {
    std::vector<std::string> items;
    std::size_t from = 0;
    // "a\rb\r" gives a and b; text after the last CR is not returned, and an empty listing gives
    // no items.
    for (std::size_t cr; (cr = listing.find('\r', from)) != std::string::npos; from = cr + 1)
        items.push_back(listing.substr(from, cr - from));
    return items;
}

} // namespace kova::cli
