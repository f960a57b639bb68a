// The writer of the config dialect: one scan of the section's blocks finds every line the
// write touches, then one rewrite (several, under one journal, for repeated lines) changes
// only those bytes.
#include "library/common.h"
#include "library/configdialect.h"

#include <utility>
#include <vector>

namespace kova::detail {
namespace {

bool holdsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// What a write needs to know of the section's blocks.
struct SectionScan {
    std::vector<Replacement> blocks;  // every block, header line to the next header line
    std::vector<Replacement> entries; // every line of the entry, with its continuation lines
    // The last line of the entry: where its value stands (through its continuation lines),
    // the value of its first line, and whether it continues.
    FilePos valueStart = 0;
    FilePos valueEnd = 0;
    std::string value;
    bool continued = false;
    // Where a new entry goes in the last block, and whether a line end stands before it.
    FilePos insertAt = 0;
    bool afterLineEnd = true;
    // The style of the section's last entry line: its indent and whether "=" has blanks.
    std::string indent;
    bool spaced = false;
};

// The walk of the section's blocks that fills a SectionScan.
class Scanner {
  public:
    Scanner(SectionScan& scan, std::string_view upperEntry) : scan_(scan), entry_(upperEntry) {}

    void block(const ConfigHeader& header) {
        scan_.blocks.push_back({header.line, 0, {}});
        content_ = comment_ = 0;
        contentEnded_ = commentEnded_ = true;
        bodyStart_ = header.bodyStart;
        headerEnd_ = header.lineEnded;
        extending_ = false;
    }

    void line(const BlockLine& line) {
        using Kind = ConfigLine::Kind;
        const bool ended = line.span.after > line.span.end;
        if (line.continuation) {
            if (extending_) {
                // The value continues here: the line goes with an erased entry, and a
                // replaced value takes its place too.
                scan_.entries.back().count = line.span.after - scan_.entries.back().pos;
                scan_.valueEnd = line.span.end;
                scan_.continued = true;
            }
            content_ = line.span.after;
            contentEnded_ = ended;
            return;
        }
        if (line.parts.kind == Kind::comment) {
            comment_ = line.span.after;
            commentEnded_ = ended;
            return;
        }
        if (line.parts.kind == Kind::blank) return;
        extending_ = false;
        content_ = line.span.after;
        contentEnded_ = ended;
        if (line.parts.kind != Kind::entry) return;
        const char* text = lineText(line);
        scan_.indent.assign(text, line.parts.indent);
        scan_.spaced = line.parts.spaced;
        if (!entry_.empty() && sameFolded(line.parts.name, entry_)) {
            scan_.entries.push_back({line.start, line.span.after - line.start, {}});
            extending_ = true;
            scan_.valueStart = line.start + (line.parts.value.data() - text);
            scan_.valueEnd = scan_.valueStart + FilePos(line.parts.value.size());
            scan_.value.assign(line.parts.value);
            scan_.continued = false;
        }
    }

    void end(FilePos next) {
        scan_.blocks.back().count = next - scan_.blocks.back().pos;
        if (content_ > 0) {
            scan_.insertAt = content_;
            scan_.afterLineEnd = contentEnded_;
        } else if (comment_ > 0) {
            scan_.insertAt = comment_;
            scan_.afterLineEnd = commentEnded_;
        } else {
            scan_.insertAt = bodyStart_;
            scan_.afterLineEnd = headerEnd_;
        }
    }

  private:
    // The first byte of the line, from the part views (which point into the window).
    static const char* lineText(const BlockLine& line) {
        return line.parts.name.data() - line.parts.indent;
    }

    SectionScan& scan_;
    std::string_view entry_;
    FilePos content_ = 0; // behind the block's last entry, continuation or other line
    bool contentEnded_ = true;
    FilePos comment_ = 0; // behind its last comment line
    bool commentEnded_ = true;
    FilePos bodyStart_ = 0;
    bool headerEnd_ = true;
    bool extending_ = false; // continuation lines now belong to a line of the entry
};

// The file's first line end, "\n" when it has none.
Status firstLineEnd(int file, std::string& lineEnd) {
    lineEnd = "\n";
    FileWindow window(file, 1);
    if (!window.holds(1, 1)) return window.status();
    LineSpan line;
    if (auto failure = lineAt(window, 1, line, Dialect::config)) return failure;
    if (line.after > line.end)
        lineEnd.assign(window.at(line.end), static_cast<std::size_t>(line.after - line.end));
    return status::ok;
}

// What must stand before a new section appended to a file of length bytes: nothing in an
// empty file or behind an empty last line, else what ends the last line and one empty line.
Status sectionPrefix(int file, FilePos length, const std::string& lineEnd, std::string& prefix) {
    prefix.clear();
    if (length == 0) return status::ok;
    char tail[4] = {};
    const FilePos from = std::max<FilePos>(length - 3, 1);
    const auto n = static_cast<std::size_t>(length - from + 1);
    std::size_t got = 0;
    if (auto failure = fileio::readAt(file, from, tail, n, got)) return failure;
    if (got != n) return err::pathFileAccess;
    std::string_view bytes(tail, n);
    const auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
    if (!isEnd(bytes.back())) {
        prefix = lineEnd + lineEnd;
        return status::ok;
    }
    // Drop the last line end (CR LF as one) and look at what ends the line before it.
    if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n")
        bytes.remove_suffix(2);
    else
        bytes.remove_suffix(1);
    const bool emptyLast =
        (bytes.empty() && length <= 2) || (!bytes.empty() && isEnd(bytes.back()));
    if (!emptyLast) prefix = lineEnd;
    return status::ok;
}

} // namespace

Status configRefusal(std::string_view section, std::optional<std::string_view> entry,
                     std::optional<std::string_view> value) {
    const std::string_view name = trimmedBlanks(section);
    if (name.empty() || holdsLineEnd(section) || section.find(']') != std::string_view::npos)
        return err::badSectionName;
    if (!entry) return status::ok;
    const std::string_view key = trimmedBlanks(*entry);
    if (key.empty() || holdsLineEnd(*entry) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == '#' || key.front() == ';')
        return err::badEntryName;
    if (value && holdsLineEnd(*value)) return err::badValue;
    return status::ok;
}

Status writeConfigEntry(const std::string& filename, std::string_view section,
                        std::optional<std::string_view> entry,
                        std::optional<std::string_view> value) {
    if (auto refusal = configRefusal(section, entry, value)) return refusal;
    section = trimmedBlanks(section);
    if (entry) entry = trimmedBlanks(*entry);
    const bool writing = entry && value;
    if (section.size() + 2 > maxStringLength ||
        (writing && entry->size() + 3 + value->size() > maxStringLength))
        return err::outOfStringSpace;

    ProfileSession session(filename, writing ? Opening::create : Opening::existing, Access::write);
    if (session.absent()) return err::nothingToErase;
    const int file = session.file();
    if (file == 0) return session.status();
    if (!fileio::isWritable(file)) return err::permissionDenied;
    // A write that creates the file wrote it under a name of its own: finish() links it into
    // place. When a file appeared under the name meanwhile, the write is made again on it.
    const auto done = [&](Status status) -> Status {
        if (status) return status;
        return session.finishOrRedo(
            [&] { return writeConfigEntry(filename, section, entry, value); });
    };

    SectionScan scan;
    const std::string upperEntry = entry ? upperCase(*entry) : std::string();
    {
        Scanner scanner(scan, upperEntry);
        const std::string upperName = upperCase(section);
        FileWindow window(file, 1);
        if (auto failure = walkSection(
                file, window, upperName, [&](const ConfigHeader& h) { scanner.block(h); },
                [&](const BlockLine& line) { scanner.line(line); },
                [&](FilePos next) { scanner.end(next); }))
            return failure;
    }

    std::vector<Replacement> changes;
    if (!writing) {
        changes = std::move(entry ? scan.entries : scan.blocks);
        if (changes.empty()) return err::nothingToErase;
        return replaceAll(file, changes, session.journal());
    }
    if (!scan.entries.empty()) {
        if (scan.value == *value && !scan.continued) return status::ok; // the file says so
        changes.push_back({scan.valueStart, scan.valueEnd - scan.valueStart, std::string(*value)});
        return done(replaceAll(file, changes, session.journal()));
    }

    std::string lineEnd;
    if (auto failure = firstLineEnd(file, lineEnd)) return failure;
    std::string line = scan.indent;
    line.append(*entry);
    line += scan.spaced ? " = " : "=";
    line.append(*value);
    Replacement change;
    if (scan.blocks.empty()) {
        FilePos length = 0;
        if (auto failure = fileio::fileLength(file, length)) return failure;
        if (auto failure = sectionPrefix(file, length, lineEnd, change.text)) return failure;
        change.text += "[";
        change.text.append(section);
        change.text += "]" + lineEnd + line + lineEnd;
        change.pos = length + 1;
    } else if (scan.afterLineEnd) {
        change.text = line + lineEnd;
        change.pos = scan.insertAt;
    } else {
        // Behind the file's last line, which has no line end: it keeps having none.
        change.text = lineEnd + line;
        change.pos = scan.insertAt;
    }
    changes.push_back(std::move(change));
    return done(replaceAll(file, changes, session.journal()));
}

} // namespace kova::detail
