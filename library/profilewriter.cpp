// The writer: WPPS and WPPI, and the in-place editing under them.
#include "library/common.h"
#include "library/batch.h"
#include "library/journal.h"
#include "library/kovad_internal.h"

#include <algorithm>
#include <cstdlib>
#include <kova/kovad.h>
#include <memory>

namespace kova {
namespace detail {
namespace {

// Copies count bytes from `from` to `to` block by block, beginning at the back when the
// bytes move towards the end of the file, so that no byte is overwritten before it is read.
// The buffer starts on a page boundary: the kernel copies into and out of page-aligned
// memory faster.
Status moveBytes(int file, FilePos from, FilePos to, FilePos count) {
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    static thread_local std::unique_ptr<char, Free> buffer;
    static thread_local std::size_t size = 0;
    constexpr std::size_t page = 4096;
    const std::size_t block = moveBlockLength();
    if (size < block) {
        const std::size_t rounded = (block + page - 1) / page * page;
        buffer.reset(static_cast<char*>(std::aligned_alloc(page, rounded)));
        size = buffer ? rounded : 0;
        if (!buffer) return err::outOfStringSpace;
    }
    const bool backFirst = to > from;
    FilePos done = 0;
    while (done < count) {
        const FilePos n = std::min<FilePos>(FilePos(block), count - done);
        const FilePos offset = backFirst ? count - done - n : done;
        std::size_t got = 0;
        auto failure =
            fileio::readAt(file, from + offset, buffer.get(), static_cast<std::size_t>(n), got);
        if (!failure && got != static_cast<std::size_t>(n)) failure = err::pathFileAccess;
        if (!failure)
            failure = fileio::writeAt(file, to + offset,
                                      std::string_view(buffer.get(), static_cast<std::size_t>(n)));
        if (failure) return failure;
        done += n;
    }
    return status::ok;
}

} // namespace

namespace {

// The rewrite of replaceBytes on its own, with pos and count already within the file.
Status rewrite(int file, FilePos length, FilePos pos, FilePos count, std::string_view text) {
    const auto t = FilePos(text.size());
    const FilePos tail = length - count - pos + 1;
    const FilePos grow = t - count;

    if (grow < 0) {
        if (auto failure = moveBytes(file, pos + count, pos + t, tail)) return failure;
        if (auto failure = fileio::writeAt(file, pos, text)) return failure;
        return truncateProfile(file, pos + t + tail);
    }
    if (grow == 0) return fileio::writeAt(file, pos, text);
    // Growing: first the bytes that land past the old end. Until they are all written no
    // byte of the file has changed, so a failure there (a full disk, a read-only file)
    // only has to cut the file back to its old length.
    const auto writeBeyond = [&]() -> Status {
        if (tail >= grow) return moveBytes(file, length - grow + 1, length + 1, grow);
        const auto beyond = text.substr(static_cast<std::size_t>(count + tail));
        if (auto failure = fileio::writeAt(file, length + 1, beyond)) return failure;
        return moveBytes(file, pos + count, pos + t, tail);
    };
    if (auto failure = writeBeyond()) {
        fileio::setLength(file, length); // the failure above is the one to report
        return failure;
    }
    const FilePos rest = std::max<FilePos>(tail - grow, 0);
    if (auto failure = moveBytes(file, pos + count, pos + count + grow, rest)) return failure;
    return fileio::writeAt(file, pos,
                           text.substr(0, static_cast<std::size_t>(std::min(t, count + tail))));
}

// The page length below which one write call of a process is never torn by a kill: Linux
// checks for a fatal signal between the pages of a write, never inside one.
constexpr FilePos pageLength = 4096;

} // namespace

Status replaceBytes(int file, FilePos& pos, FilePos& count, std::string_view text,
                    const JournalPlan& journal) {
    if (file < 1 || pos < 1 || count < 0) return status::ok;
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) return failure;
    if (pos > length + 1) pos = length + 1;
    if (pos + count > length) count = length - pos + 1;
    // In a batch the batch's journal saves what the write changes, and a failure part way
    // undoes the whole batch.
    if (WriteBatch* batch = batchOn(file)) {
        if (auto failure = coverBatch(*batch, pos)) return failure;
        if (auto failure = rewrite(file, length, pos, count, text)) {
            breakBatch(*batch, failure);
            return failure;
        }
        return status::ok;
    }
    const auto t = FilePos(text.size());
    const bool sameLength = t == count;
    // A replacement of equal length within one page is one write call, which a killed
    // process has made whole or not at all; only a power failure could tear it.
    const bool onePage = t > 0 && (pos - 1) / pageLength == (pos - 1 + t - 1) / pageLength;
    const bool journalled =
        journal.saves() && !(sameLength && onePage && !journal.policy.journalOnePage);
    JournalledChange change;
    if (journalled) {
        // Everything from pos to the old end may move; only the replaced bytes otherwise.
        const FilePos saved = sameLength ? count : length - pos + 1;
        if (auto failure = change.begin(file, journal, pos, saved)) return failure;
    }
    if (auto failure = rewrite(file, length, pos, count, text)) {
        change.abandon();
        return failure;
    }
    return change.commit();
}

Status replaceAll(int file, const std::vector<Replacement>& replacements,
                  const JournalPlan& journal) {
    if (replacements.empty()) return status::ok;
    if (replacements.size() == 1) {
        FilePos pos = replacements.front().pos;
        FilePos count = replacements.front().count;
        return replaceBytes(file, pos, count, replacements.front().text, journal);
    }
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) return failure;
    const FilePos first = replacements.front().pos;
    if (first < 1 || replacements.back().pos + replacements.back().count > length + 1)
        return err::illegalFunctionCall;
    const auto rewriteAll = [&]() -> Status {
        FilePos now = length;
        for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) {
            if (auto failure = rewrite(file, now, r->pos, r->count, r->text)) return failure;
            now += FilePos(r->text.size()) - r->count;
        }
        return status::ok;
    };
    if (WriteBatch* batch = batchOn(file)) {
        if (auto failure = coverBatch(*batch, first)) return failure;
        if (auto failure = rewriteAll()) {
            breakBatch(*batch, failure);
            return failure;
        }
        return status::ok;
    }
    JournalledChange change;
    if (journal.saves())
        if (auto failure = change.begin(file, journal, first, length - first + 1)) return failure;
    if (auto failure = rewriteAll()) {
        change.abandon();
        return failure;
    }
    return change.commit();
}

Status truncateProfile(int file, FilePos endPos) {
    if (endPos < 1) return status::ok;
    return fileio::setLength(file, endPos - 1);
}

} // namespace detail

namespace {

using detail::FilePos;
using detail::Status;
namespace status = detail::status;

enum class WriteMode { write, eraseEntry, eraseSection };

bool isNul(const std::string& text) {
    return text.size() == 1 && text[0] == '\0';
}
bool holdsLineEnd(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Text that would not read back as written and would change what other lines mean: a line
// end in any of the three starts a line of its own (a header, an entry of another
// section); an entry name beginning with "[" makes its line a header, one holding "="
// puts part of the name into the entry string; a "]" in a section name ends the header
// early. The string of an erased section is never written, so it is not looked at.
bool injects(const std::string& section, const std::string& entry, const std::string& pstring,
             WriteMode mode) {
    if (holdsLineEnd(section) || section.find(']') != std::string::npos) return true;
    if (holdsLineEnd(entry) || entry.find('=') != std::string::npos ||
        (!entry.empty() && entry[0] == '['))
        return true;
    return mode == WriteMode::write && holdsLineEnd(pstring);
}

// Whether the bytes at `at` are expected (never for at below 1).
Status bytesAre(int file, FilePos at, std::string_view expected, bool& same) {
    same = false;
    if (at < 1) return status::ok;
    std::string bytes(expected.size(), '\0');
    std::size_t got = 0;
    if (auto failure = fileio::readAt(file, at, bytes.data(), bytes.size(), got)) return failure;
    same = got == bytes.size() && bytes == expected;
    return status::ok;
}

// Where a new entry line goes, and what must stand in front of it. In a section that ends
// with an empty line (as every section the writer makes does), that is in front of the
// empty line. Otherwise it is the start of the line at the section end, so that no line
// is split: in front of the next header, or of the line whose "[" ended the section, or,
// in the last section, at the end of the file after a CR LF that the file may lack. A
// section that ends inside its own header line has no such place: error 5.
Status insertionPoint(int file, FilePos bodyStart, FilePos sectionEnd, std::string& prefix,
                      FilePos& at) {
    const FilePos headerEnd = bodyStart - 2;
    bool same = false;
    if (sectionEnd - 3 >= headerEnd) {
        if (auto failure = bytesAre(file, sectionEnd - 3, "\r\n\r\n", same)) return failure;
        if (same) {
            at = sectionEnd - 1;
            return status::ok;
        }
    }
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) return failure;
    const FilePos next = sectionEnd + 1;
    if (next > length) {
        if (auto failure = bytesAre(file, length - 1, detail::crlf, same)) return failure;
        if (!same) prefix = detail::crlf;
        at = length + 1;
        return status::ok;
    }
    if (next - 2 >= headerEnd) {
        if (auto failure = bytesAre(file, next - 2, detail::crlf, same)) return failure;
        if (same) {
            at = next;
            return status::ok;
        }
    }
    // A "[" inside a line ended the section: the start of that line.
    FilePos lineStart = 0;
    for (FilePos from = headerEnd;;) {
        FilePos c = 0;
        if (auto failure = detail::findText(from, file, detail::crlf, c, next - 2)) return failure;
        if (c == 0) break;
        lineStart = c + 2;
        from = c + 2;
    }
    // No line starts between the header and the "[": the section ends inside its own
    // header line, so no entry line of it can ever be found. Writing one anywhere would
    // either split a line or not read back.
    if (lineStart == 0) return detail::err::illegalFunctionCall;
    at = lineStart;
    return status::ok;
}

// The last byte an erased section takes with it. The section ends at the first "[" after
// its body start; where that "[" stands inside a line (one that a caller wrote into an entry
// string, or one trailing the header itself), stopping there would leave the rest of that
// line at a line start, and a "[name]" in it would become a header that no call named. The
// erasure then runs on to the next line that begins with "[", or to the end of the file.
Status erasedUpTo(int file, FilePos sectionEnd, FilePos length, FilePos& last) {
    last = sectionEnd;
    if (sectionEnd >= length) return status::ok;
    bool lineEnd = false;
    if (auto failure = bytesAre(file, sectionEnd - 1, detail::crlf, lineEnd)) return failure;
    if (lineEnd) return status::ok;
    FilePos c = 0;
    if (auto failure = detail::findText(sectionEnd, file, detail::crlf + "[", c)) return failure;
    last = c > 0 ? c + 1 : length;
    return status::ok;
}

} // namespace

namespace detail {

Status writeString(const std::string& section, const std::string& entry,
                   const std::string& pstring, const std::string& filename, std::int16_t& result) {
    result = 0;
    const WriteMode mode = entry.empty() || isNul(entry) ? WriteMode::eraseSection
                           : isNul(pstring)              ? WriteMode::eraseEntry
                                                         : WriteMode::write;
    if (section.empty() || beginsWithSemicolon(section) || beginsWithSemicolon(entry))
        return status::ok;
    if (injects(section, entry, pstring, mode)) return err::illegalFunctionCall;
    const std::string header = "[" + section + "]";
    const std::string key = entry + "=";
    // The reader cannot take back a header or an entry line past the string limit.
    if (header.size() > maxStringLength ||
        key.size() + (mode == WriteMode::write ? pstring.size() : 0) > maxStringLength)
        return err::outOfStringSpace;

    ProfileSession session(filename, Opening::create, Access::write);
    const int file = session.file();
    if (file == 0) return session.status();

    FilePos h = 0;
    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
    if (auto failure = findSection(file, header, h, bodyStart, sectionEnd)) return failure;
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) return failure;

    FilePos at = 0;
    FilePos count = 0;
    std::string text;
    if (h == 0) {
        if (mode != WriteMode::write) return err::nothingToErase;
        // A new header must stand at a line start to be found again.
        if (length > 0) {
            bool lineEnd = false;
            if (auto failure = bytesAre(file, length - 1, crlf, lineEnd)) return failure;
            if (!lineEnd) text = crlf;
        }
        text += header + crlf + key + pstring + crlf + crlf;
        at = length + 1;
    } else if (mode == WriteMode::eraseSection) {
        FilePos last = 0;
        if (auto failure = erasedUpTo(file, sectionEnd, length, last)) return failure;
        at = h;
        count = last - h + 1;
    } else {
        FilePos e = 0;
        if (auto failure = findEntry(file, key, bodyStart, sectionEnd, e)) return failure;
        if (e == 0) {
            if (mode == WriteMode::eraseEntry) return err::nothingToErase;
            if (auto failure = insertionPoint(file, bodyStart, sectionEnd, text, at))
                return failure;
            text += key + pstring + crlf;
        } else {
            FilePos c = 0;
            if (auto failure = findText(e, file, crlf, c)) return failure;
            const FilePos lineLength = c > 0 ? c - e : length - e + 1;
            at = e;
            if (mode == WriteMode::write) {
                count = lineLength;
                text = key + pstring;
            } else {
                count = c > 0 ? lineLength + 2 : lineLength;
            }
        }
    }
    if (auto failure = replaceBytes(file, at, count, text, session.journal())) return failure;
    // Another process may have created the file meanwhile: the write is made again, on it.
    if (auto failure = session.finishOrRedo(
            [&] { return writeString(section, entry, pstring, filename, result); }))
        return failure;
    result = -1;
    return status::ok;
}

} // namespace detail

std::int16_t WPPS(const std::string& section, const std::string& entry, const std::string& pstring,
                  const std::string& filename) {
    detail::clearError();
    std::int16_t result = 0;
    detail::recordError(detail::writeString(section, entry, pstring, filename, result));
    return result;
}

std::int16_t WPPI(const std::string& section, const std::string& entry, std::int16_t pint,
                  const std::string& filename) {
    detail::clearError();
    // NUL, like "", would make WPPS erase the section.
    if (section.empty() || entry.empty() || isNul(entry) || filename.empty()) return 0;
    std::int16_t result = 0;
    detail::recordError(
        detail::writeString(section, entry, detail::integerText(pint), filename, result));
    return result;
}

} // namespace kova

// ---------------------------------------------------------------------------------------
// The writers of the Windows dialect.

namespace kova::detail {
namespace {

bool holdsLineEndIn(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Sets follows when the byte in front of position is a line end, or there is none
// (position 1).
Status followsLineEnd(int file, FilePos position, bool& follows) {
    follows = true;
    if (position <= 1) return status::ok;
    char byte = 0;
    std::size_t got = 0;
    if (auto failure = fileio::readAt(file, position - 1, &byte, 1, got)) return failure;
    follows = got == 1 && (byte == '\r' || byte == '\n');
    return status::ok;
}

// The file that a Windows writer works on, open and writable when status is 0 and absent is
// false; absent is set (with status 0) when creating is false and there is no file.
struct WindowsTarget {
    ProfileSession session;
    int file = 0;
    bool absent = false;
    FilePos length = 0;
    Status status = status::ok;

    WindowsTarget(const std::string& filename, bool create)
        : session(filename, create ? Opening::createNamed : Opening::existingNamed,
                  Access::write) {
        if (session.absent()) {
            absent = true;
            return;
        }
        if (session.file() == 0) {
            status = session.status();
            return;
        }
        if (!fileio::isWritable(session.file())) {
            status = err::permissionDenied;
            return;
        }
        if (auto failure = fileio::fileLength(session.file(), length)) {
            status = failure;
            return;
        }
        file = session.file();
    }
};

// Puts text in place of count bytes at at.
Status rewriteAt(WindowsTarget& target, FilePos at, FilePos count, const std::string& text) {
    return replaceBytes(target.file, at, count, text, target.session.journal());
}

// Appends the header of a new section and the lines of body behind it.
Status appendSection(WindowsTarget& target, std::string_view section, const std::string& body) {
    std::string text;
    bool lineEnded = true;
    if (auto failure = followsLineEnd(target.file, target.length + 1, lineEnded)) return failure;
    if (!lineEnded) text = crlf;
    text += "[";
    text += section;
    text += "]" + crlf + body;
    return rewriteAt(target, target.length + 1, 0, text);
}

// No entry name holds "=", so this one is never found: findEntryLine() then scans the whole
// section and tells where its content ends.
constexpr std::string_view noEntry = "=";

} // namespace

Status writeWindowsEntry(const std::string& filename, std::string_view section,
                         std::optional<std::string_view> entry,
                         std::optional<std::string_view> value) {
    section = trimmedBlanks(section);
    if (entry) entry = trimmedBlanks(*entry);
    if (holdsLineEndIn(section) || section.find(']') != std::string_view::npos)
        return err::illegalFunctionCall;
    if (entry && (holdsLineEndIn(*entry) || entry->find('=') != std::string_view::npos ||
                  (!entry->empty() && (entry->front() == '[' || entry->front() == ';'))))
        return err::illegalFunctionCall;
    const bool writing = entry && value;
    if (writing && holdsLineEndIn(*value)) return err::illegalFunctionCall;
    if (section.size() + 2 > maxStringLength ||
        (writing && entry->size() + 1 + value->size() > maxStringLength))
        return err::outOfStringSpace;

    WindowsTarget target(filename, writing);
    if (target.absent) return status::ok; // nothing to erase in a file that is not there
    if (target.file == 0) return target.status;
    FilePos header = 0;
    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
    if (auto failure =
            findSection(target.file, Dialect::windows, section, header, bodyStart, sectionEnd))
        return failure;
    if (header == 0) {
        if (!writing) return status::ok;
        return appendSection(target, section,
                             std::string(*entry) + "=" + std::string(*value) + crlf);
    }
    if (!entry) return rewriteAt(target, header, sectionEnd - header + 1, "");

    EntrySpan line;
    std::string text;
    {
        FileWindow window(target.file, bodyStart);
        if (auto failure = findEntryLine(window, *entry, bodyStart, sectionEnd, line))
            return failure;
        if (line.line > 0 && value)
            text.assign(window.at(line.nameStart),
                        static_cast<std::size_t>(line.nameEnd - line.nameStart));
    }
    if (line.line == 0) {
        if (!value) return status::ok;
        bool lineEnded = true;
        if (auto failure = followsLineEnd(target.file, line.contentEnd, lineEnded))
            return failure;
        if (!lineEnded) text = crlf;
        text += std::string(*entry) + "=" + std::string(*value) + crlf;
        return rewriteAt(target, line.contentEnd, 0, text);
    }
    if (!value) return rewriteAt(target, line.line, line.after - line.line, "");
    text += "=";
    text += *value;
    return rewriteAt(target, line.line, line.lineEnd - line.line, text);
}

Status writeWindowsSection(const std::string& filename, std::string_view section,
                           const std::vector<std::string_view>* lines) {
    section = trimmedBlanks(section);
    if (holdsLineEndIn(section) || section.find(']') != std::string_view::npos)
        return err::illegalFunctionCall;
    if (section.size() + 2 > maxStringLength) return err::outOfStringSpace;
    std::string body;
    if (lines) {
        for (std::string_view line : *lines) {
            const std::string_view text = trimmedBlanks(line);
            if (holdsLineEndIn(line) || (!text.empty() && text.front() == '['))
                return err::illegalFunctionCall;
            if (line.size() > maxStringLength) return err::outOfStringSpace;
        }
        for (std::string_view line : *lines) {
            body += line;
            body += crlf;
        }
    }

    WindowsTarget target(filename, lines != nullptr);
    if (target.absent) return status::ok;
    if (target.file == 0) return target.status;
    FilePos header = 0;
    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
    if (auto failure =
            findSection(target.file, Dialect::windows, section, header, bodyStart, sectionEnd))
        return failure;
    if (header == 0) return lines ? appendSection(target, section, body) : status::ok;
    if (!lines) return rewriteAt(target, header, sectionEnd - header + 1, "");
    EntrySpan scan;
    {
        FileWindow window(target.file, bodyStart);
        if (auto failure = findEntryLine(window, noEntry, bodyStart, sectionEnd, scan))
            return failure;
    }
    std::string text;
    if (bodyStart > target.length && !body.empty()) text = crlf; // a header line without its end
    text += body;
    return rewriteAt(target, bodyStart, scan.contentEnd - bodyStart, text);
}

} // namespace kova::detail
