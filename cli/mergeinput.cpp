/*
 * Turns the text given to merge into a list of entries to set, or into one error message.
 * readMergeInput takes line after line from nextLine and carries the current section along, so a
 * header governs the entry lines after it until the next header. The first bad line ends the
 * reading through refuse, and the caller then gets no entries, not even those read before it.
 */
#include "cli/mergeinput.h"

#include "cli/checks.h"

#include <string_view>

namespace kova::cli {
namespace {

// The next line of input from from, its line end left out; from moves behind it.
std::string_view nextLine(std::string_view input, std::size_t& from, bool classic) {
    const auto end = input.find_first_of(classic ? "\n" : "\r\n", from);
    const std::size_t stop = end == std::string_view::npos ? input.size() : end;
    std::string_view line = input.substr(from, stop - from);
    // For a last line without a line end this is one past the size, which still ends the caller's
    // loop. For "a=1" and an LF it is 4, the size, so no empty line follows.
    from = stop + 1;
    if (end != std::string_view::npos && input[end] == '\r' && from < input.size() &&
        input[from] == '\n')
        ++from;
    // One CR goes, no more: a second one before it stays in the line and is refused by the caller.
    if (classic && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

MergeInput refuse(std::size_t number, const std::string& problem) {
    return {{}, "merge: line " + std::to_string(number) + ": " + problem};
}

} // namespace

MergeInput readMergeInput(const std::string& input, DialectChoice dialect,
                          const std::optional<std::string>& fixedSection) {
    const bool classic = dialect == DialectChoice::classic;
    MergeInput result;
    // Empty means that no section is chosen yet; a fixed section fills it from the start.
    std::string section = fixedSection.value_or("");
    std::size_t number = 0;
    for (std::size_t from = 0; from < input.size();) {
        std::string_view line = nextLine(input, from, classic);
        ++number;
        // Tested before comments are skipped, so a NUL in a comment is refused too.
        if (line.find('\0') != std::string_view::npos)
            return refuse(number, "a NUL byte in the line (a name or value cannot hold one)");
        if (!classic) line = trimmed(line);
        // The line is trimmed by now except under classic, so a ";" after leading blanks begins a
        // comment under config and windows but not under classic.
        const bool comment =
            !line.empty() &&
            (line[0] == ';' || (dialect == DialectChoice::config && line[0] == '#'));
        if (line.empty() || comment) continue;
        if (classic && line.find('\r') != std::string_view::npos)
            return refuse(number, "a CR inside the line");
        // Under config and windows a line is a header only when it ends in "]" too: any
        // other "[" line is read as an entry line (and "[x=1" refused for its name).
        if (line[0] == '[' && (classic || line.back() == ']')) {
            if (fixedSection) return refuse(number, "a [section] line, but SECTION was given");
            // "[a]" is the shortest header; "[]" has only two characters and no name.
            if (line.back() != ']' || line.size() < 3)
                return refuse(number, "a section line must be [name]: " + std::string(line));
            const auto name = line.substr(1, line.size() - 2);
            section = classic ? std::string(name) : std::string(trimmed(name));
            if (auto problem = checkSection(section, dialect)) return refuse(number, *problem);
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives the name a and the value b=c.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return refuse(number, "no '=' in the line: " + std::string(line));
        if (section.empty()) return refuse(number, "an entry line before any [section]");
        std::string_view name = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        if (!classic) {
            name = trimmed(name);
            value = trimmed(value);
        }
        // The entry gets its own copies, because the views point into input, which need not
        // outlive the result.
        MergeLine entry{number, section, std::string(name), std::string(value)};
        if (auto problem = checkEntry(entry.entry, dialect)) return refuse(number, *problem);
        result.lines.push_back(std::move(entry));
    }
    return result;
}

} // namespace kova::cli
