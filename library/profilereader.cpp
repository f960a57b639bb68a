// The reader: GPPS and GPPI.
#include "library/common.h"
#include "library/kovad_internal.h"
#include "library/readcache.h"

#include <kova/kovad.h>

#include <algorithm>
#include <cstring>

namespace kova {
namespace {

using detail::FilePos;
using detail::Status;
namespace status = detail::status;

// A listing that cannot be built whole (a failed read, a line or the listing itself past
// 32767 bytes) is reported as nothing read, with the failure's error.
Status listingFailed(std::string& returnbuffer, Status failure) {
    returnbuffer.clear();
    return failure;
}

// Appends item and a CR to list and counts it; false when the listing would pass the limit.
bool appendItem(std::string& list, std::string_view item, std::int16_t& count) {
    if (!detail::appendLimited(list, item) || !detail::appendLimited(list, "\r")) return false;
    ++count;
    return true;
}

// The names of all sections: every "[" at position 1 or behind a CR LF starts a header
// line, and its name runs up to the line's first "]". The file is scanned once, in blocks,
// and each line looked at where it lies in the block.
Status listSectionNames(int file, std::string& returnbuffer, std::int16_t& count) {
    detail::FileWindow window(file, 1);
    std::string list;
    std::int16_t items = 0;
    // The first header: position 1, else the first "[" behind a CR LF.
    FilePos p = 0;
    FilePos from = 1;
    if (window.holds(1, 1) && *window.at(1) == '[') p = 1;
    for (;;) {
        if (p == 0) {
            // A "[" behind a CR LF that begins at or after from, so at from + 2 or later.
            for (FilePos q = from + 2;; ++q) {
                q = window.find('[', q, from);
                if (q == 0) break;
                if (*window.at(q - 1) == '\n' && *window.at(q - 2) == '\r') {
                    p = q;
                    break;
                }
                from = q - 1; // the CR LF of a later "[" begins at q - 1 or behind it
            }
            if (p == 0) break;
        }
        detail::LineSpan line;
        if (auto failure = detail::lineAt(window, p, line)) return listingFailed(returnbuffer, failure);
        const std::string_view text(window.at(p), static_cast<std::size_t>(line.end - p));
        const auto close = text.find(']', 1);
        if (close != std::string_view::npos && !appendItem(list, text.substr(1, close - 1), items))
            return listingFailed(returnbuffer, detail::err::outOfStringSpace);
        // The next line can begin right behind a line "[".
        from = p + 1;
        p = 0;
    }
    if (auto failure = window.status()) return listingFailed(returnbuffer, failure);
    returnbuffer = std::move(list);
    count = items;
    return status::ok;
}

// The lines of a section from bodyStart on, each looked at where it lies in the block read;
// the last one read is the first that ends at or behind sectionEnd. A line whose CR and the
// byte after it are held is taken in one pass that also finds its first "="; only a line cut
// by the end of the block goes through lineAt(), which reads on.
Status listSection(int file, FilePos bodyStart, FilePos sectionEnd, bool namesOnly,
                   std::string& returnbuffer, std::int16_t& count) {
    detail::FileWindow window(file, bodyStart);
    std::string list;
    list.reserve(static_cast<std::size_t>(
        std::clamp<FilePos>(sectionEnd - bodyStart + 1, 0, FilePos(detail::maxStringLength))));
    std::int16_t items = 0;
    FilePos here = bodyStart;
    do {
        const char* begin = window.at(here);
        const auto held = static_cast<std::size_t>(window.end() - here);
        const char* stop = begin + std::min(held, detail::maxStringLength + 1);
        const char* equals = nullptr;
        const char* cr = begin;
        for (; cr != stop && *cr != '\r'; ++cr)
            if (!equals && *cr == '=') equals = cr;
        FilePos after = here + (cr - begin) + 2;
        if (cr == stop || after > window.end()) {
            detail::LineSpan line;
            if (auto failure = detail::lineAt(window, here, line))
                return listingFailed(returnbuffer, failure);
            begin = window.at(here);
            cr = begin + (line.end - here);
            equals = static_cast<const char*>(std::memchr(begin, '=', std::size_t(cr - begin)));
            after = line.after;
        }
        if (equals && *begin != ';') {
            const std::size_t length = std::size_t((namesOnly ? equals : cr) - begin);
            if (list.size() + length + 1 > detail::maxStringLength)
                return listingFailed(returnbuffer, detail::err::outOfStringSpace);
            list.append(begin, length);
            list += '\r';
            ++items;
        }
        here = after;
    } while (here < sectionEnd);
    if (auto failure = fileio::seek(file, here)) return listingFailed(returnbuffer, failure);
    returnbuffer = std::move(list);
    count = items;
    return status::ok;
}

// The end of the entry line at view (its CR, or the end of the file) in the got bytes held
// from it on, rest of them up to the end of the file; null when they do not show it within
// the longest string.
const char* heldLineEnd(const char* view, std::size_t got, std::size_t rest) {
    const std::size_t most = std::min(got, detail::maxStringLength + 1);
    if (const auto* cr = static_cast<const char*>(std::memchr(view, '\r', most))) return cr;
    return got == rest && rest <= detail::maxStringLength ? view + rest : nullptr;
}

// Where the value of the entry line from begin to end starts: after its first "=" (end when
// it has none).
const char* valueOf(const char* begin, const char* end) {
    const auto* equals =
        static_cast<const char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
    return equals ? equals + 1 : end;
}

// The value from value to end, when there is one: count is left 0 and returnbuffer as it is
// for an empty one.
void takeValueFrom(const char* value, const char* end, std::string& returnbuffer,
                   std::int16_t& count) {
    if (value >= end) return;
    returnbuffer.assign(value, end);
    count = static_cast<std::int16_t>(returnbuffer.size());
}

// The value of the entry line from begin to end: what follows its first "=".
void takeValue(const char* begin, const char* end, std::string& returnbuffer, std::int16_t& count) {
    takeValueFrom(valueOf(begin, end), end, returnbuffer, count);
}

Status readEntry(int file, std::string_view key, FilePos bodyStart, FilePos sectionEnd,
                 const std::string& defaultText, std::string& returnbuffer, std::int16_t& count) {
    FilePos at = 0;
    if (auto failure = detail::findEntry(file, key, bodyStart, sectionEnd, at)) return failure;
    if (at == 0) {
        returnbuffer = defaultText;
        return status::ok;
    }
    // The line seen where the block read ahead holds it (a file kept in memory is held
    // there whole): its value copied straight out, the position left behind the line as
    // readLineAt() leaves it. Only a line that the view does not show up to its CR, or up to
    // the end of the file, goes through readLineAt().
    const char* view = nullptr;
    std::size_t heldLength = 0;
    const bool held = fileio::wholeHeld(file, view, heldLength);
    FilePos length = FilePos(heldLength);
    if (!held)
        if (auto failure = fileio::fileLength(file, length)) return failure;
    const auto rest = static_cast<std::size_t>(length - at + 1);
    std::size_t got = 0;
    if (held) {
        view += at - 1;
        got = rest;
    } else if (const std::size_t ahead = fileio::readAheadLength(); ahead > 1) {
        if (auto failure = fileio::viewAt(file, at, std::min(rest, ahead - 1), view, got))
            return failure;
    }
    if (view && got > 0)
        if (const char* end = heldLineEnd(view, got, rest)) {
            // A CR ends the line, or the end of the file does (nothing can follow it there).
            const FilePos after = end != view + rest
                                      ? at + (end - view) + (end + 1 - view < FilePos(rest) ? 2 : 1)
                                      : length + 1;
            if (auto failure = fileio::seek(file, after)) return failure;
            takeValue(view, end, returnbuffer, count);
            return status::ok;
        }
    // The line goes through a buffer of the thread's own that keeps its storage, so a read
    // allocates only the result.
    static thread_local std::string line;
    if (auto failure = detail::readLineAt(file, at, line)) return failure;
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.size() <= equals + 1) return status::ok;
    returnbuffer.assign(line, equals + 1);
    count = static_cast<std::int16_t>(returnbuffer.size());
    return status::ok;
}

// The header "[section]" and the key "entry=", built in storage of the thread's own that
// keeps its capacity, so that a read allocates nothing but its result.
std::string_view headerOf(const std::string& section) {
    static thread_local std::string header;
    header.resize(section.size() + 2);
    header.front() = '[';
    std::memcpy(header.data() + 1, section.data(), section.size());
    header.back() = ']';
    return header;
}
std::string_view keyOf(const std::string& entry) {
    static thread_local std::string key;
    key.resize(entry.size() + 1);
    std::memcpy(key.data(), entry.data(), entry.size());
    key.back() = '=';
    return key;
}

// Where section stands in the file's bytes: under a trusted stamp, the place remembered from
// an earlier read under the same stamp, else the one searched for and remembered; without
// one, the one searched for (false when the search must go through the file: see
// findSectionIn).
bool placeInBytes(std::string_view bytes, const fileio::Stamp* trusted, const std::string& section,
                  detail::readcache::SectionPlace& place) {
    namespace readcache = detail::readcache;
    if (trusted && readcache::knownSection(*trusted, section, place)) return true;
    if (!detail::findSectionIn(bytes, section, place.at, place.bodyStart, place.sectionEnd))
        return false;
    if (trusted) readcache::rememberSection(*trusted, section, place);
    return true;
}

// Where entry of section stands in the file's bytes, and its value, as placeInBytes() finds
// a section: remembered under a trusted stamp, else searched for (false when a search must
// go through the file, see findSectionIn and findEntryIn, or the line is longer than a
// string). found.at is 0 when the file has no such entry.
bool entryInBytes(std::string_view bytes, const fileio::Stamp* trusted, const std::string& section,
                  const std::string& entry, detail::readcache::EntryPlace& found) {
    namespace readcache = detail::readcache;
    if (trusted && readcache::knownEntry(*trusted, section, entry, found)) return true;
    readcache::SectionPlace place;
    if (!placeInBytes(bytes, trusted, section, place)) return false;
    FilePos at = 0;
    if (place.at != 0 && !detail::findEntryIn(bytes, entry, place.bodyStart, place.sectionEnd, at))
        return false;
    found = readcache::EntryPlace{at, 0, 0};
    if (at != 0) {
        const char* view = bytes.data() + (at - 1);
        const auto rest = bytes.size() - static_cast<std::size_t>(at - 1);
        const char* end = heldLineEnd(view, rest, rest);
        if (!end) return false;
        found.valueBegin = static_cast<std::size_t>(valueOf(view, end) - bytes.data());
        found.valueEnd = static_cast<std::size_t>(end - bytes.data());
    }
    if (trusted) readcache::rememberEntry(*trusted, section, entry, found);
    return true;
}

// What a read of one entry gets from the file's bytes whole in memory, searched where they
// stand, with no session and no file number (detail::bytesForRead): the bytes kept that one
// stat shows still the file's (no lock and no look for a journal), else the file read whole
// the plain way. The results are those of readEntry(). kept tells whether there were bytes
// kept; false when the read must go through a session (neither way gave the bytes, or they
// cannot be searched where they stand, or the line is longer than a string).
bool readInMemory(const std::string& section, const std::string& entry,
                  const std::string& defaultText, std::string& returnbuffer,
                  const std::string& filename, std::int16_t& count, bool& kept) {
    std::string_view bytes;
    fileio::Stamp stamp;
    bool trusted = true;
    if (!detail::bytesForRead(filename, bytes, stamp, trusted, kept)) return false;
    if (bytes.empty()) { // no section in it
        returnbuffer = defaultText;
        return true;
    }
    detail::readcache::EntryPlace found;
    if (!entryInBytes(bytes, trusted ? &stamp : nullptr, section, entry, found)) return false;
    if (found.at == 0) {
        returnbuffer = defaultText;
        return true;
    }
    takeValueFrom(bytes.data() + found.valueBegin, bytes.data() + found.valueEnd, returnbuffer,
                  count);
    return true;
}

} // namespace

namespace detail {

Status readString(const std::string& section, const std::string& entry,
                  const std::string& defaultText, std::string& returnbuffer,
                  const std::string& filename, std::int16_t& count) {
    count = 0;
    returnbuffer.clear();
    if (beginsWithSemicolon(section) || beginsWithSemicolon(entry)) return status::ok;
    if (section.size() + 2 > maxStringLength || entry.size() + 1 > maxStringLength ||
        defaultText.size() > maxStringLength)
        return err::outOfStringSpace;
    bool kept = true;
    if (!section.empty() && !entry.empty() &&
        readInMemory(section, entry, defaultText, returnbuffer, filename, count, kept))
        return status::ok;
    // Reading never creates a file. One that is not present (missing, not a regular file,
    // read-only and not held) gives the default.
    ProfileSession session(filename, Opening::ifPresent, Access::read,
                           kept ? ProfileSession::Kept::ask : ProfileSession::Kept::notCurrent);
    if (session.absent()) {
        returnbuffer = defaultText;
        return status::ok;
    }
    const int file = session.file();
    if (file == 0) return session.status();

    // The classic listings of this file, not the dialect's of kovad_internal.h.
    if (section.empty()) return kova::listSectionNames(file, returnbuffer, count);

    // Bytes kept in memory under a trusted stamp are the same bytes for as long as the stamp
    // holds: where a section stands in them is looked for once.
    readcache::SectionPlace place;
    const fileio::Stamp* trusted = session.trustedStamp();
    if (!trusted || !readcache::knownSection(*trusted, section, place)) {
        // A search that could not read the file has not shown that the section is missing.
        if (auto failure =
                findSection(file, headerOf(section), place.at, place.bodyStart, place.sectionEnd))
            return failure;
        if (trusted) readcache::rememberSection(*trusted, section, place);
    }
    const std::string_view key = keyOf(entry);
    const FilePos h = place.at;
    const FilePos bodyStart = place.bodyStart;
    const FilePos sectionEnd = place.sectionEnd;
    if (h == 0) {
        returnbuffer = defaultText;
        return status::ok;
    }
    if (!entry.empty())
        return readEntry(file, key, bodyStart, sectionEnd, defaultText, returnbuffer, count);
    return kova::listSection(file, bodyStart, sectionEnd, !defaultText.empty(), returnbuffer,
                             count);
}

} // namespace detail

std::int16_t GPPS(const std::string& section, const std::string& entry,
                  const std::string& defaultText, std::string& returnbuffer,
                  const std::string& filename) {
    detail::clearError();
    std::int16_t count = 0;
    detail::recordError(
        detail::readString(section, entry, defaultText, returnbuffer, filename, count));
    return count;
}

std::int16_t GPPI(const std::string& section, const std::string& entry, std::int16_t defaultValue,
                  const std::string& filename) {
    detail::clearError();
    std::string text;
    std::int16_t count = 0;
    const auto failure =
        detail::readString(section, entry, detail::integerText(defaultValue), text, filename, count);
    if (count <= 0) {
        detail::recordError(failure);
        return defaultValue;
    }
    const auto value = detail::convertInteger(text);
    if (!value) detail::recordError(detail::err::overflow);
    return value.value_or(defaultValue);
}

} // namespace kova
