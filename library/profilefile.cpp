// The file layer of the profile library: the presence test, the block-wise search and the
// line reader, and the two locators built on them.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kova::detail {
namespace {

BlockLengths lengths;

// Folds a-z in place, eight bytes at a time, and tells whether any byte of 128 or more
// was seen. Searching runs at the speed of this loop, so it works on whole words: for each
// byte below 128, adding 0x80 - 'a' sets its top bit when it is 'a' or above, and adding
// 0x80 - 'z' - 1 sets it when it is above 'z'; no byte carries into its neighbour.
bool upperAsciiInPlace(char* bytes, std::size_t count) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        seen |= word;
        const std::uint64_t low = word & ~tops;
        const std::uint64_t fromA = low + ones * (0x80 - 'a');
        const std::uint64_t beyondZ = low + ones * (0x80 - 'z' - 1);
        const std::uint64_t small = fromA & ~beyondZ & ~word & tops;
        word -= small >> 2; // 0x80 >> 2 is the 0x20 between a small letter and its capital
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        seen |= c;
        if (c >= 'a' && c <= 'z') bytes[i] = static_cast<char>(c - 32);
    }
    return (seen & tops) != 0;
}

// Upper case in place; before is the byte in front of bytes[0]. The pass for bytes of 128
// or more runs only for blocks that hold some: under code page 437 the table, under UTF-8
// the byte after each C3 (a C3 at the end of the previous block arrives as before).
void upperInPlace(char* bytes, std::size_t count, unsigned char before) {
    if (!upperAsciiInPlace(bytes, count)) return;
    if (!foldsUtf8()) {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(upperByte(static_cast<unsigned char>(bytes[i])));
        return;
    }
    if (count == 0) return;
    bytes[0] = static_cast<char>(upperByteAfter(before, static_cast<unsigned char>(bytes[0])));
    const char* end = bytes + count - 1; // a C3 here has its second byte in the next block
    for (char* lead = bytes; lead < end;) {
        lead = static_cast<char*>(std::memchr(lead, 0xC3, static_cast<std::size_t>(end - lead)));
        if (!lead) break;
        const auto second = static_cast<unsigned char>(lead[1]);
        if (second >= 0xA0 && second <= 0xBE && second != 0xB7)
            lead[1] = static_cast<char>(second - 0x20);
        ++lead;
    }
}

// True when no byte but c itself has c as its upper case: '[', CR, digits. A search whose
// anchor is such a byte can look for it in the file's bytes as they stand.
bool foldsOnlyFromItself(unsigned char c) {
    // One table for each code page, built on first use under that code page.
    static std::array<std::array<bool, 256>, 2> alone{};
    static std::array<bool, 2> built{};
    const int page = foldsUtf8() ? 1 : 0;
    if (!built[page]) {
        alone[page].fill(true);
        for (int before : {0, 0xC3})
            for (int b = 0; b < 256; ++b) {
                const auto up = upperByteAfter(static_cast<unsigned char>(before),
                                               static_cast<unsigned char>(b));
                if (up != b) alone[page][up] = false;
            }
        built[page] = true;
    }
    return alone[page][c];
}

// before is the byte in front of bytes[0].
bool equalFolded(const char* bytes, std::string_view key, unsigned char before) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (upperByteAfter(before, c) != static_cast<unsigned char>(key[i])) return false;
        before = c;
    }
    return true;
}

// The first occurrence of key (in upper case) in bytes, or nullptr. Candidates are found
// with memchr on one byte of the key, the anchor. With `folded` the bytes are already in
// upper case; otherwise the anchor folds only from itself and the candidates are compared
// folding as they go. before is the byte in front of bytes[0].
const char* findIn(const char* bytes, std::size_t count, std::string_view key, std::size_t anchor,
                   bool folded, unsigned char before) {
    const std::size_t k = key.size();
    if (count < k) return nullptr;
    const char* from = bytes + anchor;
    const char* stop = bytes + (count - k) + anchor + 1; // past the last possible anchor byte
    while (from < stop) {
        const auto* hit = static_cast<const char*>(
            std::memchr(from, key[anchor], static_cast<std::size_t>(stop - from)));
        if (!hit) return nullptr;
        const char* start = hit - anchor;
        if (folded ? std::memcmp(start, key.data(), k) == 0
                   : equalFolded(start, key,
                                 start > bytes ? static_cast<unsigned char>(start[-1]) : before))
            return start;
        from = hit + 1;
    }
    return nullptr;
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
    // Line ends occur on every line; "[" or a name's first letter is far rarer.
    const std::size_t anchor = std::min(key.find_first_not_of(crlf), k - 1);
    // Folding every block costs more than the search itself, so it is done only when a
    // small letter could stand for the anchor.
    const bool foldBlocks = !foldsOnlyFromItself(static_cast<unsigned char>(key[anchor]));
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) {
        recordError(failure);
        return 0;
    }
    // The last byte that a match beginning at or before `last` can touch.
    const FilePos end = last > length - FilePos(k) ? length : last + FilePos(k) - 1;
    if (start + FilePos(k) - 1 > end) return 0;

    // The buffer holds the last k - 1 bytes of the previous block followed by the new block, so a
    // match that straddles two blocks is seen whole.
    static thread_local std::vector<char> buffer;
    const std::size_t first = std::max<std::size_t>(lengths.searchFirst, 1);
    const std::size_t most = std::max(lengths.searchMax, first);
    std::size_t block = first;
    std::size_t kept = 0;
    FilePos next = start;        // the next byte to read
    FilePos bufferStart = start; // file position of buffer[0]
    // The byte in front of buffer[0]: under UTF-8 it decides how buffer[0] folds. Only a
    // key that begins with such a second byte needs it read from before start.
    unsigned char before = 0;
    if (foldsUtf8() && start > 1 && static_cast<unsigned char>(key[0]) >= 0x80) {
        char byte = 0;
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, start - 1, &byte, 1, got)) {
            recordError(failure);
            return 0;
        }
        before = static_cast<unsigned char>(byte);
    }
    while (next <= end) {
        const auto n = static_cast<std::size_t>(std::min<FilePos>(FilePos(block), end - next + 1));
        if (buffer.size() < kept + n) buffer.resize(kept + n);
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, next, buffer.data() + kept, n, got)) {
            recordError(failure);
            return 0;
        }
        if (got == 0) return 0; // the file became shorter while we read it
        if (foldBlocks)
            upperInPlace(buffer.data() + kept, got,
                         kept ? static_cast<unsigned char>(buffer[kept - 1]) : before);
        const std::size_t filled = kept + got;
        if (const char* hit = findIn(buffer.data(), filled, key, anchor, foldBlocks, before)) {
            const FilePos at = bufferStart + (hit - buffer.data());
            return at <= last ? at : 0;
        }
        next += FilePos(got);
        const std::size_t keep = std::min(k - 1, filled);
        if (filled > keep) before = static_cast<unsigned char>(buffer[filled - keep - 1]);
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
    // The listings call this once per line, so it reads each line once, in blocks that
    // start small and grow, and takes the line from the bytes read: one read for a line
    // of ordinary length.
    static thread_local std::vector<char> buffer;
    const std::size_t most = std::max<std::size_t>(lengths.searchMax, 1);
    std::size_t block = std::min(std::max<std::size_t>(lengths.searchFirst, 1), most);
    std::string bytes;
    bool tooLong = false;
    FilePos next = pos;
    FilePos after = pos; // behind the line's CR and the byte taken as its LF
    for (;;) {
        if (buffer.size() < block) buffer.resize(block);
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, next, buffer.data(), block, got)) {
            recordError(failure);
            return;
        }
        const auto* cr = static_cast<const char*>(std::memchr(buffer.data(), '\r', got));
        const auto taken = cr ? static_cast<std::size_t>(cr - buffer.data()) : got;
        tooLong = tooLong || bytes.size() + taken > maxStringLength;
        if (!tooLong) bytes.append(buffer.data(), taken);
        if (cr) {
            // The byte after the CR is taken as its LF, if the file has one.
            std::size_t lf = taken + 1 < got ? 1 : 0;
            if (lf == 0 && got == block) {
                char byte = 0;
                if (auto failure = fileio::readAt(file, next + FilePos(got), &byte, 1, lf)) {
                    recordError(failure);
                    return;
                }
            }
            after = next + FilePos(taken) + 1 + FilePos(lf);
            break;
        }
        next += FilePos(got);
        if (got < block) { // the end of the file: a last line without CR
            after = next;
            break;
        }
        block = std::min(block * 2, most);
    }
    fileio::seek(file, after);
    if (tooLong) {
        recordError(err::outOfStringSpace);
        return;
    }
    line = std::move(bytes);
}

FilePos findSection(int file, std::string_view header, FilePos& bodyStart, FilePos& sectionEnd) {
    clearError();
    FilePos h = findText(1, file, header);
    if (h > 1) {
        // The first occurrence stands inside a line; look for one at a line start. None
        // can begin before h, so the search starts at the CR LF that could precede h.
        // A header met at position 2 has no room for a CR LF in front; the search still
        // starts at position 1 to look past it.
        const FilePos c = findText(std::max<FilePos>(h - 2, 1), file, crlf + std::string(header));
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
