// The reader: GPPS and GPPI.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <kova/kovad.h>

namespace kova {
namespace {

using detail::FilePos;

bool beginsWithSemicolon(const std::string& name) {
    return !name.empty() && name[0] == ';';
}

// A listing that cannot be built whole (a failed read, a line or the listing itself past
// 32767 bytes) is reported as nothing read, with the error left in the flag.
std::int16_t listingFailed(std::string& returnbuffer) {
    returnbuffer.clear();
    return 0;
}

std::int16_t listSectionNames(int file, std::string& returnbuffer) {
    const std::string lineStartBracket = detail::crlf + "[";
    FilePos p = detail::findText(1, file, "[");
    if (p > 1) {
        const FilePos c = detail::findText(p - 2, file, lineStartBracket);
        p = c > 0 ? c + 2 : 0;
    }
    if (detail::currentError()) return listingFailed(returnbuffer);
    std::string list;
    std::int16_t count = 0;
    std::string line;
    while (p > 0) {
        detail::readLineAt(file, p, line);
        if (detail::currentError()) return listingFailed(returnbuffer);
        const auto close = line.find(']', 1);
        if (close != std::string::npos) {
            if (!detail::appendLimited(list, std::string_view(line).substr(1, close - 1)) ||
                !detail::appendLimited(list, "\r"))
                return listingFailed(returnbuffer);
            ++count;
        }
        // From the byte after this "[": the next line can begin right behind a line "[".
        const FilePos c = detail::findText(p + 1, file, lineStartBracket);
        if (detail::currentError()) return listingFailed(returnbuffer);
        p = c > 0 ? c + 2 : 0;
    }
    returnbuffer = std::move(list);
    return count;
}

std::int16_t listSection(int file, FilePos bodyStart, FilePos sectionEnd, bool namesOnly,
                         std::string& returnbuffer) {
    if (auto failure = fileio::seek(file, bodyStart)) {
        detail::recordError(failure);
        return listingFailed(returnbuffer);
    }
    std::string list;
    std::int16_t count = 0;
    std::string line;
    do {
        FilePos here = 0;
        detail::readLineAt(file, here, line);
        if (detail::currentError()) return listingFailed(returnbuffer);
        const auto equals = line.find('=');
        if (equals != std::string::npos && line[0] != ';') {
            const std::string_view item =
                namesOnly ? std::string_view(line).substr(0, equals) : std::string_view(line);
            if (!detail::appendLimited(list, item) || !detail::appendLimited(list, "\r"))
                return listingFailed(returnbuffer);
            ++count;
        }
    } while (fileio::currentPosition(file) < sectionEnd);
    returnbuffer = std::move(list);
    return count;
}

std::int16_t readEntry(int file, const std::string& key, FilePos bodyStart, FilePos sectionEnd,
                       const std::string& defaultText, std::string& returnbuffer) {
    FilePos at = detail::findEntry(file, key, bodyStart, sectionEnd);
    if (detail::currentError()) return 0;
    if (at == 0) {
        returnbuffer = defaultText;
        return 0;
    }
    std::string line;
    detail::readLineAt(file, at, line);
    const auto equals = line.find('=');
    if (equals == std::string::npos || line.size() <= equals + 1) return 0;
    returnbuffer = line.substr(equals + 1);
    return detail::currentError() ? 0 : static_cast<std::int16_t>(returnbuffer.size());
}

} // namespace

std::int16_t GPPS(const std::string& section, const std::string& entry,
                  const std::string& defaultText, std::string& returnbuffer,
                  const std::string& filename) {
    detail::clearError();
    returnbuffer.clear();
    if (beginsWithSemicolon(section) || beginsWithSemicolon(entry)) return 0;
    const std::string header = "[" + section + "]";
    const std::string key = entry + "=";
    if (header.size() > detail::maxStringLength || key.size() > detail::maxStringLength ||
        defaultText.size() > detail::maxStringLength) {
        detail::recordError(detail::err::outOfStringSpace);
        return 0;
    }
    // Reading never creates a file. One that is not present (missing, not a regular file,
    // read-only and not held) gives the default.
    detail::ProfileSession session(filename, detail::Opening::ifPresent, detail::Access::read);
    if (session.absent()) {
        returnbuffer = defaultText;
        return 0;
    }
    const int file = session.file();
    if (file == 0) return 0;

    if (section.empty()) return listSectionNames(file, returnbuffer);

    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
    const FilePos h = detail::findSection(file, header, bodyStart, sectionEnd);
    // A search that could not read the file has not shown that the section is missing.
    if (detail::currentError()) return 0;
    if (h == 0) {
        returnbuffer = defaultText;
        return 0;
    }
    if (!entry.empty())
        return readEntry(file, key, bodyStart, sectionEnd, defaultText, returnbuffer);
    return listSection(file, bodyStart, sectionEnd, !defaultText.empty(), returnbuffer);
}

std::int16_t GPPI(const std::string& section, const std::string& entry, std::int16_t defaultValue,
                  const std::string& filename) {
    detail::clearError();
    std::string text;
    if (GPPS(section, entry, detail::integerText(defaultValue), text, filename) <= 0)
        return defaultValue;
    return detail::convertInteger(text).value_or(defaultValue);
}

} // namespace kova
