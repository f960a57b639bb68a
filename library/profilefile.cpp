// The file layer of the profile library: the presence test, the block-wise search and the
// line reader, and the two locators built on them.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kova::detail {
namespace {

BlockLengths lengths;

// Upper case in place. The first pass folds a-z and is simple enough for the compiler to
// vectorize; the table pass runs only for blocks that hold bytes of 128 or more.
void upperInPlace(char* bytes, std::size_t count) {
    unsigned char seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        seen |= c;
        const bool small = static_cast<unsigned char>(c - 'a') < 26;
        bytes[i] = static_cast<char>(c - (small ? 32 : 0));
    }
    if (seen & 0x80) {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(upperByte(static_cast<unsigned char>(bytes[i])));
    }
}

} // namespace

BlockLengths& blockLengths() {
    return lengths;
}

bool profileExists(const std::string& filename) {
    const fileio::FileFacts facts = fileio::factsAbout(filename);
    return facts.regular && facts.writable;
}

FilePos findText(FilePos start, int file, std::string_view text, FilePos last) {
    clearError();
    const std::string key = upperCase(text);
    const std::size_t k = key.size();
    if (k == 0 || start < 1 || last < start) return 0;
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) {
        recordError(failure);
        return 0;
    }
    // The last byte that a match beginning at or before `last` can touch.
    const FilePos end = last > length - FilePos(k) ? length : last + FilePos(k) - 1;
    if (start + FilePos(k) - 1 > end) return 0;

    // The buffer holds the last k - 1 bytes of the previous block, already in upper case,
    // followed by the new block, so a match that straddles two blocks is seen whole.
    static std::vector<char> buffer;
    const std::size_t first = std::max<std::size_t>(lengths.searchFirst, 1);
    const std::size_t most = std::max(lengths.searchMax, first);
    std::size_t block = first;
    std::size_t kept = 0;
    FilePos next = start;        // the next byte to read
    FilePos bufferStart = start; // file position of buffer[0]
    while (next <= end) {
        const auto n = static_cast<std::size_t>(std::min<FilePos>(FilePos(block), end - next + 1));
        if (buffer.size() < kept + n) buffer.resize(kept + n);
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, next, buffer.data() + kept, n, got)) {
            recordError(failure);
            return 0;
        }
        if (got == 0) return 0; // the file became shorter while we read it
        upperInPlace(buffer.data() + kept, got);
        const std::size_t filled = kept + got;
        if (filled >= k) {
            const void* hit = memmem(buffer.data(), filled, key.data(), k);
            if (hit) {
                const FilePos at = bufferStart + (static_cast<const char*>(hit) - buffer.data());
                return at <= last ? at : 0;
            }
        }
        next += FilePos(got);
        const std::size_t keep = std::min(k - 1, filled);
        std::memmove(buffer.data(), buffer.data() + filled - keep, keep);
        bufferStart = next - FilePos(keep);
        kept = keep;
        block = std::min(block * 2, most);
    }
    return 0;
}

void readLineAt(int file, FilePos& pos, std::string& line) {
    clearError();
    line.clear();
    if (pos < 1) pos = fileio::currentPosition(file);
    if (auto failure = fileio::seek(file, pos)) {
        recordError(failure);
        return;
    }
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) {
        recordError(failure);
        return;
    }
    const FilePos cr = findText(pos, file, "\r");
    if (currentError()) return;
    // The line, and behind it the CR and the byte taken as its LF.
    const FilePos lineLength = cr > 0 ? cr - pos : std::max<FilePos>(length - pos + 1, 0);
    const FilePos after = cr > 0 ? std::min(cr + 2, length + 1) : std::max(pos, length + 1);
    if (lineLength > FilePos(maxStringLength)) {
        recordError(err::outOfStringSpace);
        fileio::seek(file, after);
        return;
    }
    std::string bytes;
    if (auto failure = fileio::readBytes(file, static_cast<std::size_t>(lineLength), bytes)) {
        recordError(failure);
        return;
    }
    fileio::seek(file, after);
    line = std::move(bytes);
}

FilePos findSection(int file, std::string_view header, FilePos& bodyStart, FilePos& sectionEnd) {
    clearError();
    FilePos h = findText(1, file, header);
    if (h > 1) {
        // The first occurrence stands inside a line; look for one at a line start. None
        // can begin before h, so the search starts at the CR LF that could precede h.
        const FilePos c = findText(h - 2, file, crlf + std::string(header));
        h = c > 0 ? c + 2 : 0;
    }
    if (currentError()) return 0;
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) {
        recordError(failure);
        return 0;
    }
    if (h == 0) {
        bodyStart = length;
        sectionEnd = length;
        return 0;
    }
    bodyStart = h + FilePos(header.size()) + 2;
    const FilePos n = findText(bodyStart, file, "[");
    if (currentError()) return 0;
    sectionEnd = n - 1 >= 1 ? n - 1 : length;
    return h;
}

FilePos findEntry(int file, std::string_view key, FilePos bodyStart, FilePos sectionEnd) {
    clearError();
    if (key == "=") return 0;
    // From the CR LF that ends the header line, so that the first body line can match;
    // a CR LF after the section end belongs to another section and is not looked for.
    const FilePos c = findText(bodyStart - 2, file, crlf + std::string(key), sectionEnd);
    if (c == 0) return 0;
    if (auto failure = fileio::seek(file, c + 2)) {
        recordError(failure);
        return 0;
    }
    return c + 2;
}

} // namespace kova::detail
