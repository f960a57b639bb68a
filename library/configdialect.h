// The config dialect of the core: Linux configuration files (systemd units, desktop entries,
// setup.cfg, tox.ini, git's config, PHP's ini files) read as their own parsers read them and
// edited one line at a time. Internal to the library; kova/dialect.h tells the rules to users.
//
// Lines end at LF, CR LF or CR. Blanks (spaces, tabs) around lines, names and values are
// ignored. A line whose first byte other than blanks is "#" or ";" is a comment. A header
// line's first and last bytes other than blanks are "[" and "]", and its name is what lies
// between, trimmed. An entry line is name "=" value, split at the first "="; a line with
// more indent than the entry line above it (no header between) continues that entry's value,
// as configparser reads it, and is no entry of its own. A section given several times is
// one section, and of an entry given twice the last line counts.
#pragma once

#include "library/common.h"
#include "library/kovad_internal.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::detail {

// One line of a config file, split; the views point into the text given.
struct ConfigLine {
    enum class Kind { blank, comment, header, entry, other };
    Kind kind = Kind::blank;
    std::size_t indent = 0; // blanks in front of the first other byte
    std::string_view name;  // header: its name; entry: its name; other: the trimmed line
    std::string_view value; // entry: the value, trimmed (empty: where it would begin)
    bool spaced = false;    // entry: a blank stands next to its "="
};
ConfigLine splitConfigLine(std::string_view text);

// What the walk of one block of a section tells about each of its lines.
struct BlockLine {
    FilePos start = 0;
    LineSpan span;
    ConfigLine parts;
    bool continuation = false; // continues the value of the entry line above it
};

// Calls visit(const BlockLine&) for each line of the block whose body begins at bodyStart,
// up to the next header line (its first byte goes to next) or the end of the file (next 0).
// The views of a line stay good only during its visit. The status of a failed read, or 14
// for a line past 32767 bytes.
template <typename Visit>
Status walkBlock(FileWindow& window, FilePos bodyStart, Visit&& visit, FilePos& next) {
    next = 0;
    bool entryOpen = false;
    std::size_t entryIndent = 0;
    for (FilePos here = bodyStart;;) {
        BlockLine line;
        line.start = here;
        // A line held whole, with the byte behind a CR, is taken where it lies; any other
        // goes through lineAt(), which reads on.
        const char* end = nullptr;
        const char* begin = nullptr;
        if (here < window.end()) {
            begin = window.at(here);
            const char* held = begin + (window.end() - here);
            end = findLineEndIn(begin, std::min(held, begin + maxStringLength + 1));
            if (end && *end == '\r' && end + 1 >= held) end = nullptr;
            if (end) {
                line.span.end = here + (end - begin);
                line.span.after = line.span.end + (*end == '\r' && end[1] == '\n' ? 2 : 1);
            }
        }
        if (!end) {
            if (!window.holds(here, here)) return window.status();
            if (auto failure = lineAt(window, here, line.span, Dialect::config)) return failure;
            begin = window.at(here);
        }
        line.parts = splitConfigLine(
            std::string_view(begin, static_cast<std::size_t>(line.span.end - here)));
        using Kind = ConfigLine::Kind;
        if (line.parts.kind == Kind::header) {
            next = here;
            return status::ok;
        }
        if (line.parts.kind != Kind::blank && line.parts.kind != Kind::comment) {
            if (entryOpen && line.parts.indent > entryIndent) {
                line.continuation = true;
            } else {
                entryIndent = line.parts.indent;
                if (line.parts.kind == Kind::entry) entryOpen = true;
            }
        }
        visit(static_cast<const BlockLine&>(line));
        if (line.span.after == here) return status::ok; // the last line, without a line end
        here = line.span.after;
    }
}

// Whether name, folded as the code page says, is upperName (a name in upper case).
bool sameFolded(std::string_view name, std::string_view upperName);

// Calls onBlock(const ConfigHeader&) for every block of the section named upperName (in
// upper case), in file order, then onLine(const BlockLine&) for each line of that block,
// then onEnd(FilePos) with the position behind the block's last line (the next header
// line's first byte, or the length of the file + 1). The window must start at 1.
template <typename OnBlock, typename OnLine, typename OnEnd>
Status walkSection(int file, FileWindow& window, const std::string& upperName, OnBlock&& onBlock,
                   OnLine&& onLine, OnEnd&& onEnd) {
    for (FilePos from = 1;;) {
        ConfigHeader header;
        if (auto failure = nextConfigHeader(file, window, from, &upperName, header)) return failure;
        if (header.line == 0) return status::ok;
        onBlock(static_cast<const ConfigHeader&>(header));
        FilePos next = 0;
        if (header.lineEnded)
            if (auto failure = walkBlock(window, header.bodyStart, onLine, next)) return failure;
        if (next == 0) {
            FilePos length = 0;
            if (auto failure = fileio::fileLength(file, length)) return failure;
            onEnd(length + 1);
            return status::ok;
        }
        onEnd(next);
        from = next;
    }
}

// The reads of the config dialect on filename (the held file when one is held, and the
// batch's file while a batch runs). A file that is missing reads as empty; a read-only one
// is read. Names are trimmed of blanks and match without regard to case.
// - readConfigValue: value is the entry's value from its last line in the section's
//   blocks, std::nullopt when the file, the section or the entry is missing.
// - listConfigSections: each section's name once, in the order of first appearance.
// - listConfigSection: each entry of the section once, in the order of first appearance,
//   with its last value; lines that are neither entries, comments nor continuations as
//   they stand (equals false). found is false when there is no such section.
// The status of a failure to open or read the file, or 14 for a line past 32767 bytes.
Status readConfigValue(const std::string& filename, std::string_view section,
                       std::string_view entry, std::optional<std::string>& value);
Status listConfigSections(const std::string& filename, ListSink& sink);
Status listConfigSection(const std::string& filename, std::string_view section, ListSink& sink,
                         bool& found);
// The same listings as items of their own, for a caller that keeps them; with namesOnly the
// entries' values are left empty.
struct ConfigItem {
    std::string name;
    std::string value;
    bool equals = false; // an entry (a section name or a line without "=" otherwise)
};
Status listConfigSections(const std::string& filename, std::vector<ConfigItem>& items);
Status listConfigSection(const std::string& filename, std::string_view section,
                         std::vector<ConfigItem>& items, bool& found, bool namesOnly = false);

// The writer of the config dialect, on the same file as the reads (joining this thread's
// batch). entry absent erases every block of the section; value absent erases every line of
// the entry in the section, with the lines that continue it; otherwise the value of the
// line that a read returns is replaced (its bytes alone, up to the end of the last line that
// continues it), or a new line goes behind the
// last entry of the section's last block (with its continuation lines; in a block without
// entries behind its last comment line, else behind the header) in the style of that
// section's entries, or a new section is appended after one empty line. New lines end as
// the file's first line does (LF when it has none). Erasing what is missing gives
// err::nothingToErase and changes nothing (a missing file is not created). Refusals, with
// nothing opened: err::badSectionName, err::badEntryName, err::badValue (see common.h); 14
// for a line past 32767 bytes. Any failure of the open or of the rewrite leaves the file
// as it was.
Status writeConfigEntry(const std::string& filename, std::string_view section,
                        std::optional<std::string_view> entry,
                        std::optional<std::string_view> value);

// The names' refusals of writeConfigEntry, 0 when the names and the value can be written.
Status configRefusal(std::string_view section, std::optional<std::string_view> entry,
                     std::optional<std::string_view> value);

} // namespace kova::detail
