// The file layer of the profile library: the presence test, the block-wise search and the
// line reader, and the two locators built on them.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kova::detail {
namespace {

constexpr std::size_t pageBytes = 4096;

std::size_t roundUpToPage(std::size_t bytes) {
    return (bytes + pageBytes - 1) / pageBytes * pageBytes;
}

// Each thread searches and reads lines in buffers of its own, page-aligned (the kernel
// copies a read into page-aligned memory faster than into memory that is not). grow() makes
// one hold count bytes, keeping its contents; it never shrinks.
thread_local fileio::PageBytes searchBuffer;
thread_local fileio::PageBytes windowBuffer;

void grow(fileio::PageBytes& buffer, std::size_t count) {
    if (buffer.size() < count) buffer.resize(count);
}

// The first and the largest search block of the lengths given (read once for a search).
std::size_t firstBlock(const BlockLengths& lengths) {
    return std::max<std::size_t>(lengths.searchFirst, 1);
}
std::size_t mostBlock(const BlockLengths& lengths) {
    return std::max(lengths.searchMax, firstBlock(lengths));
}
std::size_t firstBlock() {
    return firstBlock(blockLengths());
}
std::size_t mostBlock() {
    return mostBlock(blockLengths());
}

// A block that takes at once what the file layer holds read ahead at position, up to a few
// pages: a small file is searched in one pass, with no growing blocks of 128, 256, 512 bytes
// each copied and searched in turn, while a search in a large file still copies little
// when what it looks for is near.
std::size_t aheadBlock(int file, FilePos position, std::size_t most) {
    constexpr std::size_t atOnce = 2 * pageBytes;
    return std::min({fileio::heldAhead(file, position), atOnce, most});
}

// Eight bytes with a-z folded, the others as they stand. For each byte below 128, adding
// 0x80 - 'a' sets its top bit when it is 'a' or above, and adding 0x80 - 'z' - 1 sets it
// when it is above 'z'; no byte carries into its neighbour.
constexpr std::uint64_t topBits = 0x8080808080808080ULL;
std::uint64_t upperAsciiWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t low = word & ~topBits;
    const std::uint64_t fromA = low + ones * (0x80 - 'a');
    const std::uint64_t beyondZ = low + ones * (0x80 - 'z' - 1);
    const std::uint64_t small = fromA & ~beyondZ & ~word & topBits;
    return word - (small >> 2); // 0x80 >> 2 is the 0x20 between a small letter and its capital
}
// Folds a-z in place, eight bytes at a time, and tells whether any byte of 128 or more
// was seen. Searching runs at the speed of this loop, so it works on whole words.
bool upperAsciiInPlace(char* bytes, std::size_t count) {
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        seen |= word;
        word = upperAsciiWord(word);
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        seen |= c;
        if (c >= 'a' && c <= 'z') bytes[i] = static_cast<char>(c - 32);
    }
    return (seen & topBits) != 0;
}

// Upper case in place; before is the byte in front of bytes[0]. The pass for bytes of 128
// or more runs only for blocks that hold some: under code page 437 the table, under UTF-8
// the byte after each C3 (a C3 at the end of the previous block arrives as before).
void upperInPlace(char* bytes, std::size_t count, unsigned char before) {
    if (!upperAsciiInPlace(bytes, count)) return;
    if (!foldsUtf8()) {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(upperByte(static_cast<unsigned char>(bytes[i]), false));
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

// How the bytes whose upper case is c can be told in the file's bytes as they stand: 0 when
// no byte but c itself folds to c ('[', CR, digits), 0x20 when c is a capital A-Z that only
// its small letter folds to as well (a byte b is then one of them when b | 0x20 is c | 0x20),
// -1 when some other byte folds to c. A search whose anchor can be told so needs no folded
// copy of the file.
using FoldMasks = std::array<signed char, 256>;
FoldMasks buildFoldMasks(bool utf8) {
    FoldMasks masks{};
    for (int before : {0, 0xC3})
        for (int b = 0; b < 256; ++b) {
            const auto up = upperByteAfter(static_cast<unsigned char>(before),
                                           static_cast<unsigned char>(b), utf8);
            if (up == b) continue;
            const bool caseOnly = up >= 'A' && up <= 'Z' && b == (up | 0x20);
            masks[up] = !caseOnly || masks[up] == -1 ? -1 : 0x20;
        }
    return masks;
}
const FoldMasks& foldMasks() {
    // One table for each code page, built once for the process before any thread reads it.
    static const std::array<FoldMasks, 2> masks{buildFoldMasks(false), buildFoldMasks(true)};
    return masks[foldsUtf8() ? 1 : 0];
}
int foldMask(unsigned char c) {
    return foldMasks()[c];
}

// True when no byte but c itself has c as its upper case: '[', CR, digits. A search whose
// anchor is such a byte can look for it in the file's bytes as they stand.
bool foldsOnlyFromItself(unsigned char c) {
    return foldMask(c) == 0;
}

// What a byte of the file is compared with for one byte of the key, in a scan that finds
// candidates: the byte with mask set equals value.
struct RawByte {
    char mask = 0;
    char value = 0;
};
RawByte rawByte(char keyByte, bool folded, const FoldMasks& masks) {
    const int mask = folded ? 0 : std::max<int>(masks[static_cast<unsigned char>(keyByte)], 0);
    return {static_cast<char>(mask), static_cast<char>(keyByte | mask)};
}
bool matchesRaw(char c, RawByte raw) {
    return static_cast<char>(c | raw.mask) == raw.value;
}

// The upper case of each byte below 128, which folds alike under both code pages and
// whatever stands before it (a-z alone); the bytes of 128 or more stand for themselves.
constexpr std::array<unsigned char, 256> asciiUpper = [] {
    std::array<unsigned char, 256> upper{};
    for (int c = 0; c < 256; ++c)
        upper[static_cast<std::size_t>(c)] =
            static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return upper;
}();

// The bytes of the key compared one by one; before is the byte in front of bytes[0].
bool equalFoldedBytes(const char* bytes, std::string_view key, unsigned char before) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const unsigned char upper = c < 0x80 ? asciiUpper[c] : upperByteAfter(before, c);
        if (upper != static_cast<unsigned char>(key[i])) return false;
        before = c;
    }
    return true;
}

// The four and the eight bytes at from, as a word.
std::uint64_t fourAt(const char* from) {
    std::uint32_t word;
    std::memcpy(&word, from, 4);
    return word;
}
std::uint64_t eightAt(const char* from) {
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    return word;
}

// Whether the bytes from bytes on are the key (in upper case) once folded. before is the byte
// in front of bytes[0]. A byte below 128 folds alike under both code pages and whatever
// stands before it (a-z alone), so that a key of four bytes or more is compared in words
// (two words of four for fewer than eight, else words of eight, the last one taken back to
// end with the key) when the bytes are all below 128, and one by one otherwise.
bool equalFolded(const char* bytes, std::string_view key, unsigned char before) {
    const std::size_t k = key.size();
    if (k >= 4 && k < 8) {
        const std::uint64_t word = fourAt(bytes) | fourAt(bytes + k - 4) << 32;
        if ((word & topBits) == 0)
            return upperAsciiWord(word) == (fourAt(key.data()) | fourAt(key.data() + k - 4) << 32);
    } else if (k >= 8) {
        for (std::size_t i = 0;; i += 8) {
            const std::size_t at = std::min(i, k - 8);
            const std::uint64_t word = eightAt(bytes + at);
            if (word & topBits) break;
            if (upperAsciiWord(word) != eightAt(key.data() + at)) return false;
            if (at == k - 8) return true;
        }
    }
    return equalFoldedBytes(bytes, key, before);
}

// A second byte of the key that candidates must show before they are compared whole: the
// last one other than the anchor that can be told as it stands (any byte once the block is
// folded, else one that the masks tell), or npos when there is none. A line end or an "="
// stands on nearly every line, so one is taken only when nothing else can be: the "=" that
// ends an entry's key would let through every entry whose name is as long.
std::size_t filterByte(std::string_view key, std::size_t anchor, bool folded,
                       const FoldMasks& masks) {
    const auto tellable = [&](std::size_t j) {
        return j != anchor && (folded || masks[static_cast<unsigned char>(key[j])] >= 0);
    };
    std::size_t common = std::string_view::npos;
    for (std::size_t j = key.size(); j-- > 0;) {
        if (!tellable(j)) continue;
        if (key[j] != '=' && key[j] != '\r' && key[j] != '\n') return j;
        if (common == std::string_view::npos) common = j;
    }
    return common;
}

// Where a key's candidates are found: its first byte after any CR or LF (line ends occur on
// every line; "[" or a name's first letter is far rarer), its last byte if it has no other.
std::size_t anchorOf(std::string_view key) {
    std::size_t anchor = 0;
    while (anchor + 1 < key.size() && (key[anchor] == '\r' || key[anchor] == '\n')) ++anchor;
    return anchor;
}

// What one search looks for, worked out once for all its blocks: the key in upper case, the
// anchor byte its candidates are found by and the filter byte they must show as well (npos:
// the anchor is looked for alone, with memchr), each as the scan tells it in the bytes.
// With `folded` the blocks searched are in upper case already.
struct Needle {
    std::string_view key;
    std::size_t anchor = 0;
    std::size_t second = std::string_view::npos;
    bool folded = false;
    RawByte a, b;
};

Needle needleFor(std::string_view key, std::size_t anchor, bool folded, const FoldMasks& masks) {
    Needle needle{key, anchor, filterByte(key, anchor, folded, masks), folded, {}, {}};
    // A letter alone is found by its two cases at the anchor, the anchor taken twice.
    if (needle.second == std::string_view::npos && !folded &&
        masks[static_cast<unsigned char>(key[anchor])] > 0)
        needle.second = anchor;
    needle.a = rawByte(key[anchor], folded, masks);
    if (needle.second != std::string_view::npos)
        needle.b = rawByte(key[needle.second], folded, masks);
    return needle;
}

// Whether the needle's key stands at start; bytes is where the block begins and before the
// byte in front of it, which decides under UTF-8 how a first byte folds.
bool matchesAt(const char* start, const Needle& needle, const char* bytes, unsigned char before) {
    if (needle.folded) return std::memcmp(start, needle.key.data(), needle.key.size()) == 0;
    return equalFolded(start, needle.key,
                       start > bytes ? static_cast<unsigned char>(start[-1]) : before);
}

// The starts from `from` up to `last` whose anchor and filter bytes both match, compared one
// by one: the tail of the vector scans and the scan where no vectors are available.
const char* findPairScalar(const char* bytes, std::size_t from, std::size_t last,
                           const Needle& needle, unsigned char before) {
    for (std::size_t i = from; i <= last; ++i)
        if (matchesRaw(bytes[i + needle.anchor], needle.a) &&
            matchesRaw(bytes[i + needle.second], needle.b) &&
            matchesAt(bytes + i, needle, bytes, before))
            return bytes + i;
    return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
const char* findPairSse2(const char* bytes, std::size_t from, std::size_t last,
                         const Needle& needle, unsigned char before);

// Of the thirty-two starts from `from` on, those whose anchor and filter bytes match: each
// byte 0xff or 0. Without `cased` both case masks are 0 (the bytes are compared as they
// stand), and no OR is spent on them.
template <bool cased>
__attribute__((target("avx2"))) inline __m256i pairsAt(const char* from, std::size_t anchor,
                                                       std::size_t second, __m256i a, __m256i b,
                                                       __m256i caseA, __m256i caseB) {
    __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + anchor));
    __m256i ys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + second));
    if constexpr (cased) {
        xs = _mm256_or_si256(xs, caseA);
        ys = _mm256_or_si256(ys, caseB);
    }
    return _mm256_and_si256(_mm256_cmpeq_epi8(xs, a), _mm256_cmpeq_epi8(ys, b));
}

// The candidates of one mask (a bit for each start from `at` on whose anchor and filter
// bytes match), compared whole in turn: kept out of line, so that the scans keep their
// registers for the scanning.
__attribute__((noinline)) const char* firstMatch(const char* bytes, std::size_t at, unsigned mask,
                                                 const Needle& needle, unsigned char before) {
    for (; mask != 0; mask &= mask - 1) {
        const char* start = bytes + at + static_cast<std::size_t>(__builtin_ctz(mask));
        if (matchesAt(start, needle, bytes, before)) return start;
    }
    return nullptr;
}

// Whether the sixty-four starts from `from` on hold the anchor byte at all: two loads, where
// the pairs take four, half of them across cache lines.
template <bool cased>
__attribute__((target("avx2"))) inline bool anchorsAt(const char* from, __m256i a,
                                                      __m256i caseA) {
    __m256i xs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    __m256i ys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
    if constexpr (cased) {
        xs = _mm256_or_si256(xs, caseA);
        ys = _mm256_or_si256(ys, caseA);
    }
    const __m256i any = _mm256_or_si256(_mm256_cmpeq_epi8(xs, a), _mm256_cmpeq_epi8(ys, a));
    return !_mm256_testz_si256(any, any);
}

// Sixty-four (then thirty-two) starts at a time: one compare for the anchor byte and one for
// the filter byte, so that a run of headers ("[" after "[") costs no call and no restart per
// header; only starts where both bytes match are compared whole. Without `cased` no case
// masks are spent (a "[" found by its "]"). With `rare` the anchor stands in few blocks of
// sixty-four (a "[", on header lines alone), so the blocks are passed by the anchor alone
// and the pairs worked out only where it stands.
template <bool cased, bool rare>
__attribute__((target("avx2"))) const char* findPairAvx2(const char* bytes, std::size_t last,
                                                         const Needle& needle,
                                                         unsigned char before) {
    const std::size_t anchor = needle.anchor;
    const std::size_t second = needle.second;
    const __m256i a = _mm256_set1_epi8(needle.a.value);
    const __m256i b = _mm256_set1_epi8(needle.b.value);
    const __m256i caseA = _mm256_set1_epi8(needle.a.mask);
    const __m256i caseB = _mm256_set1_epi8(needle.b.mask);
    const std::size_t starts = last + 1;
    std::size_t i = 0;
    // Sixty-four starts at a time, which most of a long file passes with one test of both
    // halves and one branch; only where a candidate stands are the masks taken out.
    if (starts >= 64) {
        const char* const lastBlock = bytes + (starts - 64); // the last full block's start
        const char* at = bytes;
        while (at <= lastBlock) {
            __m256i low, high, both;
            do {
                if (rare && !anchorsAt<cased>(at + anchor, a, caseA)) {
                    at += 64;
                    continue;
                }
                low = pairsAt<cased>(at, anchor, second, a, b, caseA, caseB);
                high = pairsAt<cased>(at + 32, anchor, second, a, b, caseA, caseB);
                both = _mm256_or_si256(low, high);
                if (!_mm256_testz_si256(both, both)) break;
                at += 64;
            } while (at <= lastBlock);
            if (at > lastBlock) break;
            const auto offset = static_cast<std::size_t>(at - bytes);
            const auto lowMask = static_cast<unsigned>(_mm256_movemask_epi8(low));
            const auto highMask = static_cast<unsigned>(_mm256_movemask_epi8(high));
            if (const char* hit = firstMatch(bytes, offset, lowMask, needle, before)) return hit;
            if (const char* hit = firstMatch(bytes, offset + 32, highMask, needle, before))
                return hit;
            at += 64;
        }
        i = static_cast<std::size_t>(at - bytes);
    }
    if (i + 32 <= starts) {
        const __m256i half = pairsAt<cased>(bytes + i, anchor, second, a, b, caseA, caseB);
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(half));
        if (const char* hit = firstMatch(bytes, i, mask, needle, before)) return hit;
        i += 32;
    }
    if (i == starts) return nullptr;
    if (starts < 32) return findPairSse2(bytes, i, last, needle, before);
    // Fewer than thirty-two starts left: the last thirty-two starts at once, without those
    // already looked at.
    const std::size_t from = starts - 32;
    const __m256i tail = pairsAt<cased>(bytes + from, anchor, second, a, b, caseA, caseB);
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(tail)) >> (i - from) << (i - from);
    return firstMatch(bytes, from, mask, needle, before);
}

const char* findPairSse2(const char* bytes, std::size_t from, std::size_t last,
                         const Needle& needle, unsigned char before) {
    const __m128i a = _mm_set1_epi8(needle.a.value);
    const __m128i b = _mm_set1_epi8(needle.b.value);
    const __m128i caseA = _mm_set1_epi8(needle.a.mask);
    const __m128i caseB = _mm_set1_epi8(needle.b.mask);
    std::size_t i = from;
    for (; i + 16 <= last + 1; i += 16) {
        const auto* x = reinterpret_cast<const __m128i*>(bytes + i + needle.anchor);
        const auto* y = reinterpret_cast<const __m128i*>(bytes + i + needle.second);
        const __m128i xs = _mm_or_si128(_mm_loadu_si128(x), caseA);
        const __m128i ys = _mm_or_si128(_mm_loadu_si128(y), caseB);
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(xs, a), _mm_cmpeq_epi8(ys, b))));
        if (mask != 0)
            if (const char* hit = firstMatch(bytes, i, mask, needle, before)) return hit;
    }
    return findPairScalar(bytes, i, last, needle, before);
}
#endif

// The first occurrence of the needle's key in bytes, or nullptr. Candidates are found by the
// anchor alone with memchr when the needle has no filter byte, else by the anchor and the
// filter byte together. before is the byte in front of bytes[0].
const char* findIn(const char* bytes, std::size_t count, const Needle& needle,
                   unsigned char before) {
    const std::size_t k = needle.key.size();
    if (count < k) return nullptr;
    const std::size_t last = count - k; // the last possible start
    if (needle.second != std::string_view::npos) {
#if defined(__x86_64__) || defined(__i386__)
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (!avx2) return findPairSse2(bytes, 0, last, needle, before);
        if (needle.a.mask == 0 && needle.b.mask == 0)
            return needle.key[needle.anchor] == '['
                       ? findPairAvx2<false, true>(bytes, last, needle, before)
                       : findPairAvx2<false, false>(bytes, last, needle, before);
        return findPairAvx2<true, false>(bytes, last, needle, before);
#else
        return findPairScalar(bytes, 0, last, needle, before);
#endif
    }
    const std::size_t anchor = needle.anchor;
    const char* from = bytes + anchor;
    const char* stop = bytes + last + anchor + 1; // past the last possible anchor byte
    while (from < stop) {
        const auto* hit = static_cast<const char*>(
            std::memchr(from, needle.key[anchor], static_cast<std::size_t>(stop - from)));
        if (!hit) return nullptr;
        const char* start = hit - anchor;
        if (matchesAt(start, needle, bytes, before)) return start;
        from = hit + 1;
    }
    return nullptr;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The first CR or LF in [from, stop), or nullptr.
const char* firstLineEnd(const char* from, const char* stop) {
#if defined(__x86_64__) || defined(__i386__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; stop - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        if (mask != 0) return from + __builtin_ctz(mask);
    }
#endif
    for (; from != stop; ++from)
        if (isLineEnd(*from)) return from;
    return nullptr;
}

} // namespace

namespace {

// Keys in upper case, in storage of the thread's own that keeps its capacity, so that a
// search allocates nothing once the thread has searched for a key as long. One for the
// text of findText, one for the keys that findSection and findEntry build.
thread_local std::string foldedText;
thread_local std::string foldedKey;

// Sets into to prefix (CR LF, CR LF "[", or nothing), text in upper case, folded as
// upperCase(text) folds it, and suffix ("]", "=" or nothing), and returns it.
std::string_view foldInto(std::string& into, std::string_view prefix, std::string_view text,
                          std::string_view suffix = {}) {
    const std::size_t size = prefix.size() + text.size() + suffix.size();
    if (into.size() < size) into.resize(size); // the storage only grows: the view is the key
    char* const out = into.data();
    for (std::size_t i = 0; i < prefix.size(); ++i) // a few bytes or none: no call for them
        out[i] = prefix[i];
    // Copied and folded a-z in one pass; the bytes of 128 or more, if any, after it. The
    // byte in front of text decides nothing here: only a C3 in front changes how a byte
    // folds, and prefix holds none; nor does suffix, which no C3 is folded with.
    char* const folded = out + prefix.size();
    unsigned char seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        seen |= c;
        folded[i] = static_cast<char>(asciiUpper[c]);
    }
    if (seen & 0x80) upperInPlace(folded, text.size(), 0);
    for (std::size_t i = 0; i < suffix.size(); ++i)
        folded[text.size() + i] = suffix[i];
    return {out, size};
}

// findText for a key already in upper case.
Status findFolded(FilePos start, int file, std::string_view key, FilePos& found, FilePos last);

} // namespace

Status findText(FilePos start, int file, std::string_view text, FilePos& found, FilePos last) {
    return findFolded(start, file, foldInto(foldedText, {}, text), found, last);
}

namespace {

Status findFolded(FilePos start, int file, std::string_view key, FilePos& found, FilePos last) {
    found = 0;
    const std::size_t k = key.size();
    if (k == 0 || start < 1 || last < start) return status::ok;
    const std::size_t anchor = anchorOf(key);
    // Folding every block costs more than the search itself, so it is done only when the
    // anchor cannot be told in the bytes as they stand (see buildFoldMasks()).
    const FoldMasks& masks = foldMasks();
    const bool foldBlocks = masks[static_cast<unsigned char>(key[anchor])] < 0;
    const Needle needle = needleFor(key, anchor, foldBlocks, masks);
    const BlockLengths lengths = blockLengths();
    const std::size_t most = mostBlock(lengths);

    // A file the file layer holds whole is searched where it stands, with no call at all.
    const char* whole = nullptr;
    std::size_t wholeLength = 0;
    const bool held = !foldBlocks && fileio::wholeHeld(file, whole, wholeLength);
    FilePos length = FilePos(wholeLength);
    if (!held)
        if (auto failure = fileio::fileLength(file, length)) return failure;
    // The last byte that a match beginning at or before `last` can touch.
    const FilePos end = last > length - FilePos(k) ? length : last + FilePos(k) - 1;
    if (start + FilePos(k) - 1 > end) return status::ok;
    // The byte in front of the first one searched: under UTF-8 it decides how that byte
    // folds. Only a key that begins with such a second byte needs it read from before start.
    const bool needsBefore =
        foldsUtf8() && start > 1 && static_cast<unsigned char>(key[0]) >= 0x80;
    unsigned char before = 0;
    if (held && FilePos(most) >= end - start + 1) {
        if (needsBefore) before = static_cast<unsigned char>(whole[start - 2]);
        const char* from = whole + (start - 1);
        const auto count = static_cast<std::size_t>(end - start + 1);
        if (const char* hit = findIn(from, count, needle, before)) {
            const FilePos at = start + (hit - from);
            found = at <= last ? at : 0;
        }
        return status::ok;
    }

    // The buffer holds the last k - 1 bytes of the previous block followed by the new block, so a
    // match that straddles two blocks is seen whole. Each block is read to the same page
    // boundary, with the bytes kept from the previous block just before it.
    const std::size_t blockAt = roundUpToPage(k - 1);
    grow(searchBuffer, blockAt + std::min<FilePos>(FilePos(most), end - start + 1));
    char* const target = searchBuffer.data() + blockAt;
    std::size_t block = std::min(firstBlock(lengths), most);
    std::size_t kept = 0;
    FilePos next = start; // the next byte to read
    if (needsBefore) {
        char byte = 0;
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, start - 1, &byte, 1, got)) return failure;
        before = static_cast<unsigned char>(byte);
    }
    while (next <= end) {
        // What is left, with the kept bytes, within the block read ahead and one search
        // block: searched where the file layer holds it, with no copy, to the end.
        const std::size_t left = kept + static_cast<std::size_t>(end - next + 1);
        if (!foldBlocks && left <= most) {
            const char* view = nullptr;
            std::size_t got = 0;
            if (auto failure = fileio::viewAt(file, next - FilePos(kept), left, view, got))
                return failure;
            if (view) {
                if (const char* hit = findIn(view, got, needle, before)) {
                    const FilePos at = next - FilePos(kept) + (hit - view);
                    found = at <= last ? at : 0;
                }
                return status::ok;
            }
        }
        block = std::max(block, aheadBlock(file, next, most));
        const auto n = static_cast<std::size_t>(std::min<FilePos>(FilePos(block), end - next + 1));
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, next, target, n, got)) return failure;
        if (got == 0) return status::ok; // the file became shorter while we read it
        if (foldBlocks)
            upperInPlace(target, got, kept ? static_cast<unsigned char>(target[-1]) : before);
        const char* bytes = target - kept;
        const std::size_t filled = kept + got;
        if (const char* hit = findIn(bytes, filled, needle, before)) {
            const FilePos at = next - FilePos(kept) + (hit - bytes);
            found = at <= last ? at : 0;
            return status::ok;
        }
        next += FilePos(got);
        const std::size_t keep = std::min(k - 1, filled);
        if (filled > keep) before = static_cast<unsigned char>(bytes[filled - keep - 1]);
        std::memmove(target - keep, bytes + filled - keep, keep);
        kept = keep;
        block = std::min(block * 2, most);
    }
    return status::ok;
}

} // namespace

FileWindow::FileWindow(int file, FilePos start)
    : file_(file), begin_(start), base_(windowBuffer.data()),
      block_(std::min(firstBlock(), mostBlock())) {}

char* FileWindow::bytes() const {
    return windowBuffer.data();
}

bool FileWindow::more(FilePos keepFrom) {
    if (atEnd_) return false;
    const auto drop = static_cast<std::size_t>(std::clamp(keepFrom, begin_, end()) - begin_);
    if (drop > 0) {
        std::memmove(bytes(), bytes() + drop, held_ - drop);
        held_ -= drop;
        begin_ += FilePos(drop);
    }
    block_ = std::max(block_, aheadBlock(file_, end(), mostBlock()));
    grow(windowBuffer, held_ + block_);
    base_ = bytes();
    std::size_t got = 0;
    if (auto failure = fileio::readAt(file_, end(), bytes() + held_, block_, got)) {
        status_ = failure;
        atEnd_ = true;
        return false;
    }
    held_ += got;
    atEnd_ = got < block_; // a read comes back short only at the end of the file
    block_ = std::min(block_ * 2, mostBlock());
    return got > 0;
}

bool FileWindow::holds(FilePos position, FilePos keepFrom) {
    while (position >= end())
        if (!more(keepFrom)) return false;
    return true;
}

FilePos FileWindow::find(char c, FilePos from, FilePos keepFrom, FilePos limit) {
    for (;;) {
        from = std::max(from, begin_);
        const FilePos stop = std::min(end(), limit);
        if (from < stop) {
            if (const auto* hit = static_cast<const char*>(
                    std::memchr(at(from), c, static_cast<std::size_t>(stop - from))))
                return begin_ + (hit - bytes());
            from = stop;
        }
        if (from >= limit || !more(keepFrom)) return 0;
    }
}

FilePos FileWindow::findLineEnd(FilePos from, FilePos keepFrom, FilePos limit) {
    for (;;) {
        from = std::max(from, begin_);
        const FilePos stop = std::min(end(), limit);
        if (from < stop) {
            const char* first = at(from);
            const char* hit = firstLineEnd(first, first + (stop - from));
            if (hit) return from + (hit - first);
            from = stop;
        }
        if (from >= limit || !more(keepFrom)) return 0;
    }
}

namespace {

// The Windows dialect's line: its end is the first CR or LF, and a CR LF counts as one.
Status windowsLineAt(FileWindow& window, FilePos start, LineSpan& line) {
    const FilePos limit = start + FilePos(maxStringLength) + 1;
    const FilePos end = window.findLineEnd(start, start, limit);
    if (auto failure = window.status()) return failure;
    line.end = end > 0 ? end : std::min(window.end(), limit);
    if (line.end - start > FilePos(maxStringLength)) return err::outOfStringSpace;
    if (end == 0) {
        line.after = line.end;
        return status::ok;
    }
    line.after = end + 1;
    if (*window.at(end) == '\r') {
        const bool next = window.holds(end + 1, start);
        if (auto failure = window.status()) return failure;
        if (next && *window.at(end + 1) == '\n') line.after = end + 2;
    }
    return status::ok;
}

} // namespace

Status lineAt(FileWindow& window, FilePos start, LineSpan& line, Dialect dialect) {
    if (dialect != Dialect::classic) return windowsLineAt(window, start, line);
    const FilePos cr = window.find('\r', start, start, start + FilePos(maxStringLength) + 1);
    if (auto failure = window.status()) return failure;
    line.end = cr > 0 ? cr : window.end();
    if (line.end - start > FilePos(maxStringLength)) return err::outOfStringSpace;
    if (cr == 0) {
        line.after = line.end;
        return status::ok;
    }
    // The byte after the CR is taken as its LF, if the file has one.
    const bool lf = window.holds(cr + 1, start);
    if (auto failure = window.status()) return failure;
    line.after = cr + (lf ? 2 : 1);
    return status::ok;
}

Status readLineAt(int file, FilePos& pos, std::string& line) {
    line.clear();
    if (pos < 1) pos = fileio::currentPosition(file);
    if (auto failure = fileio::seek(file, pos)) return failure;
    FileWindow window(file, pos);
    LineSpan span;
    if (const Status failure = lineAt(window, pos, span)) {
        if (failure != err::outOfStringSpace) return failure;
        // A line past the limit is skipped all the same: the position moves behind it.
        const FilePos cr = window.find('\r', pos + FilePos(maxStringLength), window.end());
        const bool lf = cr > 0 && window.holds(cr + 1, cr);
        if (auto readFailure = window.status()) return readFailure;
        if (auto seekFailure = fileio::seek(file, cr > 0 ? cr + (lf ? 2 : 1) : window.end()))
            return seekFailure;
        return failure;
    }
    if (auto failure = fileio::seek(file, span.after)) return failure;
    line.assign(window.at(pos), static_cast<std::size_t>(span.end - pos));
    return status::ok;
}

namespace {

// Where a file the file layer holds whole is searched in place by the two locators below:
// the whole file, if one search block may take it (a smaller block setting sends every
// search through the block-wise path). bytes and length are set to it.
bool heldForSearch(int file, const char*& bytes, std::size_t& length) {
    return fileio::wholeHeld(file, bytes, length) && length <= mostBlock();
}

// heldForSearch() for the first search of a call: a file that the block read ahead can hold
// whole is read into it first (the read its search would make anyway).
Status holdForSearch(int file, const char*& bytes, std::size_t& length, bool& held) {
    if (auto failure = fileio::holdWhole(file, held)) return failure;
    held = held && heldForSearch(file, bytes, length);
    return status::ok;
}

// The needle of a key whose anchor is its first byte after any CR LF, as findFolded() takes
// it, or false when that anchor needs the blocks folded (then findFolded() searches).
bool heldNeedle(std::string_view key, const FoldMasks& masks, Needle& needle) {
    const std::size_t anchor = anchorOf(key);
    if (masks[static_cast<unsigned char>(key[anchor])] < 0) return false;
    needle = needleFor(key, anchor, false, masks);
    return true;
}

// A key of the searches over a file held whole, made ready once and kept for the searches
// after it: a read of the same entry again (a setting that a program polls while another
// changes the file) folds no name and builds no needle. Made from a section's name, the key
// is its header, "[name]"; from an entry's, its "name=". Each thread keeps the last one of
// each kind, by the name as given and the code page it was folded under; it is never
// copied, since its needle looks into its storage.
struct ReadyKey {
    bool valid = false;
    bool utf8 = false;
    std::string name;
    std::string storage; // CR LF and the key in upper case at its start; it only grows
    std::size_t length = 0;
    // False when the key's first byte cannot be told in the file's bytes as they stand: the
    // search must go through the file (findFolded() folds its blocks).
    bool usable = false;
    Needle needle; // a header alone, an entry's key behind its CR LF
    std::string_view lineAndKey() const { return {storage.data(), length}; }
};
thread_local ReadyKey readyHeader;
thread_local ReadyKey readyEntry;

const ReadyKey& readyKey(ReadyKey& key, std::string_view name, bool header) {
    const bool utf8 = foldsUtf8();
    if (key.valid && key.utf8 == utf8 && key.name == name) return key;
    key.valid = false; // until it is whole, should a copy fail
    key.name.assign(name);
    const std::string_view lineAndKey =
        header ? foldInto(key.storage, "\r\n[", name, "]") : foldInto(key.storage, crlf, name, "=");
    key.length = lineAndKey.size();
    key.usable =
        heldNeedle(header ? lineAndKey.substr(crlf.size()) : lineAndKey, foldMasks(), key.needle);
    key.utf8 = utf8;
    key.valid = true;
    return key;
}

// findSection over a file held whole, by the same rules, on its bytes where they stand. The
// keys begin with "[" or CR, so no byte in front of them decides how they fold.
void findSectionHeld(const char* bytes, std::size_t length, const ReadyKey& header, FilePos& at,
                     FilePos& bodyStart, FilePos& sectionEnd) {
    const char* hit = findIn(bytes, length, header.needle, 0);
    if (hit && hit != bytes && !(hit - bytes >= 2 && hit[-2] == '\r' && hit[-1] == '\n')) {
        // Inside a line: the first one behind a CR LF, which cannot begin before it. Its
        // anchor is the "[", which no other byte folds to: its needle is always made.
        const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(hit - bytes - 2, 0));
        Needle behindLineEnd;
        hit = heldNeedle(header.lineAndKey(), foldMasks(), behindLineEnd)
                  ? findIn(bytes + from, length - from, behindLineEnd, 0)
                  : nullptr;
        if (hit) hit += 2;
    }
    if (!hit) {
        at = 0;
        bodyStart = sectionEnd = FilePos(length);
        return;
    }
    at = hit - bytes + 1;
    bodyStart = at + FilePos(header.needle.key.size()) + 2;
    const char* next = nullptr;
    if (bodyStart <= FilePos(length))
        next = static_cast<const char*>(
            std::memchr(bytes + (bodyStart - 1), '[', length - std::size_t(bodyStart - 1)));
    sectionEnd = next && next - bytes >= 1 ? FilePos(next - bytes) : FilePos(length);
}

// findEntry over a file held whole: the key behind a CR LF that starts from the header's
// CR LF (bodyStart - 2) up to sectionEnd. found is the position of that CR LF, 0 for none.
void findEntryHeld(const char* bytes, std::size_t length, const ReadyKey& key, FilePos bodyStart,
                   FilePos sectionEnd, FilePos& found) {
    found = 0;
    const FilePos start = bodyStart - 2;
    const auto k = FilePos(key.length);
    const auto size = FilePos(length);
    if (start < 1 || sectionEnd < start) return;
    const FilePos end = sectionEnd > size - k ? size : sectionEnd + k - 1;
    if (start + k - 1 > end) return;
    const char* from = bytes + (start - 1);
    if (const char* hit = findIn(from, std::size_t(end - start + 1), key.needle, 0)) {
        const FilePos at = start + (hit - from);
        found = at <= sectionEnd ? at : 0;
    }
}

} // namespace

bool findSectionIn(std::string_view bytes, std::string_view section, FilePos& at,
                   FilePos& bodyStart, FilePos& sectionEnd) {
    if (bytes.empty() || bytes.size() > mostBlock()) return false;
    const ReadyKey& header = readyKey(readyHeader, section, true);
    if (!header.usable) return false;
    findSectionHeld(bytes.data(), bytes.size(), header, at, bodyStart, sectionEnd);
    return true;
}

bool findEntryIn(std::string_view bytes, std::string_view entry, FilePos bodyStart,
                 FilePos sectionEnd, FilePos& at) {
    at = 0;
    if (entry.empty()) return true;
    if (bytes.empty() || bytes.size() > mostBlock()) return false;
    const ReadyKey& key = readyKey(readyEntry, entry, false);
    if (!key.usable) return false;
    FilePos c = 0;
    findEntryHeld(bytes.data(), bytes.size(), key, bodyStart, sectionEnd, c);
    at = c == 0 ? 0 : c + 2;
    return true;
}

Status findSection(int file, std::string_view header, FilePos& at, FilePos& bodyStart,
                   FilePos& sectionEnd) {
    const char* held = nullptr;
    std::size_t heldLength = 0;
    bool whole = false;
    if (auto failure = holdForSearch(file, held, heldLength, whole)) return failure;
    if (whole && header.size() >= 2 &&
        findSectionIn({held, heldLength}, header.substr(1, header.size() - 2), at, bodyStart,
                      sectionEnd))
        return status::ok;
    // Folded once for both searches: CR LF and the header, the header alone behind them.
    const std::string_view lineAndHeader = foldInto(foldedKey, crlf, header);
    FilePos h = 0;
    if (auto failure = findFolded(1, file, lineAndHeader.substr(2), h, noLimit)) return failure;
    // The first occurrence behind a CR LF is the one: it stands at a line start.
    bool lineStart = h == 1;
    if (h > 2) {
        char before[2] = {};
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, h - 2, before, 2, got)) return failure;
        lineStart = got == 2 && before[0] == '\r' && before[1] == '\n';
    }
    if (h > 1 && !lineStart) {
        // The first occurrence stands inside a line; look for one at a line start. None
        // can begin before h, so the search starts at the CR LF that could precede h.
        // A header met at position 2 has no room for a CR LF in front; the search still
        // starts at position 1 to look past it.
        FilePos c = 0;
        if (auto failure = findFolded(std::max<FilePos>(h - 2, 1), file, lineAndHeader, c, noLimit))
            return failure;
        h = c > 0 ? c + 2 : 0;
    }
    at = h;
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) return failure;
    if (h == 0) {
        bodyStart = length;
        sectionEnd = length;
        return status::ok;
    }
    bodyStart = h + FilePos(header.size()) + 2;
    FilePos n = 0;
    if (auto failure = findFolded(bodyStart, file, "[", n, noLimit)) return failure;
    sectionEnd = n - 1 >= 1 ? n - 1 : length;
    return status::ok;
}

Status findEntry(int file, std::string_view key, FilePos bodyStart, FilePos sectionEnd,
                 FilePos& at) {
    at = 0;
    if (key == "=") return status::ok;
    const char* held = nullptr;
    std::size_t heldLength = 0;
    FilePos found = 0;
    if (!heldForSearch(file, held, heldLength) ||
        !findEntryIn({held, heldLength}, key.substr(0, key.size() - 1), bodyStart, sectionEnd,
                     found)) {
        // From the CR LF that ends the header line, so that the first body line can match;
        // a CR LF after the section end belongs to another section and is not looked for.
        FilePos c = 0;
        if (auto failure =
                findFolded(bodyStart - 2, file, foldInto(foldedKey, crlf, key), c, sectionEnd))
            return failure;
        found = c == 0 ? 0 : c + 2;
    }
    if (found == 0) return status::ok;
    if (auto failure = fileio::seek(file, found)) return failure;
    at = found;
    return status::ok;
}

// ---------------------------------------------------------------------------------------
// The Windows dialect: headers and entries found line by line.

namespace {

// The byte at position, from the window when it holds it, else read on its own (the blanks
// in front of a "[" can reach back past the window's first byte). byte is 0 when the file
// ends before position.
Status byteAt(int file, const FileWindow& window, FilePos position, char& byte) {
    if (position >= window.begin() && position < window.end()) {
        byte = *window.at(position);
        return status::ok;
    }
    byte = 0;
    std::size_t got = 0;
    return fileio::readAt(file, position, &byte, 1, got);
}

// Sets begins when the "[" at bracket is the first byte other than blanks of its line;
// floor is a position known to begin a line, at or before bracket. lineStart is then set to
// the line's first byte.
Status beginsLine(int file, const FileWindow& window, FilePos bracket, FilePos floor,
                  bool& begins, FilePos& lineStart) {
    begins = false;
    for (FilePos p = bracket - 1;; --p) {
        if (p < floor) {
            begins = true;
            lineStart = p + 1;
            return status::ok;
        }
        char byte = 0;
        if (auto failure = byteAt(file, window, p, byte)) return failure;
        if (isLineEnd(byte)) {
            begins = true;
            lineStart = p + 1;
            return status::ok;
        }
        if (!isBlank(byte)) return status::ok;
    }
}

// Finds the next header line that begins at or after from (floor as for beginsLine()): sets
// lineStart to its first byte, or to 0 when there is none, and bracket to its "[".
Status nextHeaderLine(int file, FileWindow& window, FilePos from, FilePos floor,
                      FilePos& bracket, FilePos& lineStart) {
    lineStart = 0;
    for (FilePos q = from;; ++q) {
        q = window.find('[', q, std::max<FilePos>(q - 1, 1));
        if (auto failure = window.status()) return failure;
        if (q == 0) return status::ok;
        bool begins = false;
        if (auto failure = beginsLine(file, window, q, std::min(floor, q), begins, lineStart))
            return failure;
        if (begins) {
            bracket = q;
            return status::ok;
        }
    }
}

// The bytes that may follow the "[" of a header line named name (in upper case): blanks,
// and the name's first byte in either case, or for the name "" "]" and the line ends. A
// count of 0 lets any byte follow (a first byte that more than two bytes fold to).
struct BytesAfterBracket {
    std::array<char, 8> bytes{};
    int count = 0;
};

BytesAfterBracket bytesAfterBracket(std::string_view upperName) {
    BytesAfterBracket next;
    const auto add = [&next](char c) { next.bytes[static_cast<std::size_t>(next.count++)] = c; };
    add(' ');
    add('\t');
    if (upperName.empty()) {
        add(']');
        add('\r');
        add('\n');
        return next;
    }
    const auto first = static_cast<unsigned char>(upperName[0]);
    if (first >= 'A' && first <= 'Z') {
        add(static_cast<char>(first));
        add(static_cast<char>(first + 32));
    } else if (first < 0x80 && foldsOnlyFromItself(first)) {
        add(static_cast<char>(first));
    } else {
        next.count = 0;
    }
    return next;
}

bool oneOf(char c, const BytesAfterBracket& next) {
    for (int k = 0; k < next.count; ++k)
        if (c == next.bytes[static_cast<std::size_t>(k)]) return true;
    return false;
}

#if defined(__x86_64__) || defined(__i386__)
// Thirty-two bytes at a time: most blocks hold no "[" at all and cost one compare.
__attribute__((target("avx2"))) std::size_t findBracketAvx2(const char* bytes, std::size_t n,
                                                            const BytesAfterBracket& next,
                                                            const char*& hit) {
    hit = nullptr;
    const __m256i open = _mm256_set1_epi8('[');
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)), open)));
        if (mask == 0) continue;
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 1));
        __m256i allowed = _mm256_setzero_si256();
        for (int k = 0; k < next.count; ++k)
            allowed = _mm256_or_si256(
                allowed,
                _mm256_cmpeq_epi8(after, _mm256_set1_epi8(next.bytes[static_cast<std::size_t>(k)])));
        mask &= static_cast<unsigned>(_mm256_movemask_epi8(allowed));
        if (mask != 0) {
            hit = bytes + i + __builtin_ctz(mask);
            return i;
        }
    }
    return i;
}
#endif

// The first "[" in bytes[0, n) whose next byte (bytes[n] is readable) is one of next.
const char* findBracketBefore(const char* bytes, std::size_t n, const BytesAfterBracket& next) {
    std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        const char* hit = nullptr;
        i = findBracketAvx2(bytes, n, next, hit);
        if (hit) return hit;
    }
    const __m128i open = _mm_set1_epi8('[');
    for (; i + 16 <= n; i += 16) {
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), open)));
        if (mask == 0) continue;
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        __m128i allowed = _mm_setzero_si128();
        for (int k = 0; k < next.count; ++k)
            allowed = _mm_or_si128(
                allowed, _mm_cmpeq_epi8(after, _mm_set1_epi8(next.bytes[static_cast<std::size_t>(k)])));
        mask &= static_cast<unsigned>(_mm_movemask_epi8(allowed));
        if (mask != 0) return bytes + i + __builtin_ctz(mask);
    }
#endif
    for (; i < n; ++i)
        if (bytes[i] == '[' && oneOf(bytes[i + 1], next)) return bytes + i;
    return nullptr;
}

// The next "[" at or after from that the byte behind it lets begin a header line named as
// next tells (a "[" as the file's last byte included), or 0 (also after a failed read: see
// window.status()).
FilePos nextBracket(FileWindow& window, FilePos from, const BytesAfterBracket& next) {
    if (next.count == 0) return window.find('[', from, std::max<FilePos>(from - 1, 1));
    for (;;) {
        from = std::max(from, window.begin());
        const FilePos stop = window.end() - 1; // the last byte whose follower is held
        if (from < stop) {
            const char* first = window.at(from);
            if (const char* hit = findBracketBefore(first, static_cast<std::size_t>(stop - from), next))
                return from + (hit - first);
            from = stop;
        }
        // Only a "[" as the last byte held has to stay for the next block; dropping all
        // else lets the next block be read to the buffer's page-aligned start.
        const bool lastIsBracket = from < window.end() && *window.at(from) == '[';
        if (!window.more(lastIsBracket ? from : window.end())) {
            if (window.status()) return 0;
            return lastIsBracket ? from : 0;
        }
    }
}

// Whether the header line whose "[" stands at bracket is named upperName: blanks, the name
// without regard to case, blanks, then "]", a line end or the end of the file. False also
// after a failed read (see window.status()).
bool headerNamed(FileWindow& window, FilePos bracket, std::string_view upperName) {
    FilePos p = bracket + 1;
    const auto held = [&](FilePos at) { return window.holds(at, bracket); };
    while (held(p) && isBlank(*window.at(p))) ++p;
    unsigned char previous = 0;
    for (const char wanted : upperName) {
        if (!held(p)) return false;
        const auto c = static_cast<unsigned char>(*window.at(p));
        if (upperByteAfter(previous, c) != static_cast<unsigned char>(wanted)) return false;
        previous = c;
        ++p;
    }
    while (held(p) && isBlank(*window.at(p))) ++p;
    if (!held(p)) return window.status() == 0;
    const char c = *window.at(p);
    return c == ']' || isLineEnd(c);
}

// The trimmed name of the header line held in window from bracket up to end.
std::string_view headerName(const FileWindow& window, FilePos bracket, FilePos end) {
    std::string_view text(window.at(bracket + 1), static_cast<std::size_t>(end - bracket - 1));
    return trimmedBlanks(text.substr(0, text.find(']')));
}

bool sameName(std::string_view text, std::string_view upperName) {
    return text.size() == upperName.size() && equalFolded(text.data(), upperName, 0);
}

// A line held in window, split as the Windows dialect reads it.
struct WindowsLine {
    std::string_view name;  // trimmed; the whole trimmed line when there is no "="
    std::string_view value; // trimmed
    bool equals = false;
    bool content = false; // holds more than blanks
    bool comment = false;
};

std::string_view trimmed(std::string_view text) {
    return trimmedBlanks(text);
}

WindowsLine splitLine(const char* begin, FilePos length) {
    WindowsLine line;
    const std::string_view text = trimmed(std::string_view(begin, static_cast<std::size_t>(length)));
    if (text.empty()) return line;
    line.content = true;
    if (text.front() == ';') {
        line.comment = true;
        return line;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        line.name = text;
        return line;
    }
    line.equals = true;
    line.name = trimmed(text.substr(0, equals));
    line.value = trimmed(text.substr(equals + 1));
    return line;
}

} // namespace

const char* findLineEndIn(const char* from, const char* stop) {
    return firstLineEnd(from, stop);
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

Status findSection(int file, Dialect dialect, std::string_view name, FilePos& at,
                   FilePos& bodyStart, FilePos& sectionEnd) {
    at = 0;
    if (dialect == Dialect::classic) {
        std::string header(1, '[');
        header.append(name);
        header += ']';
        return findSection(file, header, at, bodyStart, sectionEnd);
    }
    FilePos length = 0;
    if (auto failure = fileio::fileLength(file, length)) return failure;
    bodyStart = sectionEnd = length;
    const std::string upperName = upperCase(trimmedBlanks(name));
    // Only a "[" followed by a blank or the name's first byte is looked at closer.
    const BytesAfterBracket after = bytesAfterBracket(upperName);
    FileWindow window(file, 1);
    for (FilePos from = 1;;) {
        const FilePos bracket = nextBracket(window, from, after);
        if (auto failure = window.status()) return failure;
        if (bracket == 0) return status::ok;
        from = bracket + 1;
        bool begins = false;
        FilePos header = 0;
        if (auto failure = beginsLine(file, window, bracket, 1, begins, header)) return failure;
        if (!begins) continue;
        const bool named = headerNamed(window, bracket, upperName);
        if (auto failure = window.status()) return failure;
        if (!named) continue;
        LineSpan line;
        if (auto failure = windowsLineAt(window, bracket, line)) return failure;
        bodyStart = line.after == line.end ? length + 1 : line.after;
        FilePos next = 0;
        FilePos following = 0;
        if (bodyStart <= length)
            if (auto failure = nextHeaderLine(file, window, bodyStart, bodyStart, next, following))
                return failure;
        sectionEnd = following > 0 ? following - 1 : length;
        at = header;
        return status::ok;
    }
}

Status findEntryLine(FileWindow& window, std::string_view name, FilePos bodyStart,
                     FilePos sectionEnd, EntrySpan& entry) {
    entry = EntrySpan{};
    entry.contentEnd = bodyStart;
    const std::string upperName = upperCase(name);
    for (FilePos here = bodyStart; here <= sectionEnd;) {
        LineSpan line;
        if (auto failure = windowsLineAt(window, here, line)) return failure;
        const char* begin = window.at(here);
        const WindowsLine parts = splitLine(begin, line.end - here);
        if (parts.equals && sameName(parts.name, upperName)) {
            entry.line = here;
            entry.nameStart = here + (parts.name.data() - begin);
            entry.nameEnd = entry.nameStart + FilePos(parts.name.size());
            entry.valueStart = here + (parts.value.data() - begin);
            entry.valueEnd = entry.valueStart + FilePos(parts.value.size());
            entry.lineEnd = line.end;
            entry.after = line.after;
            return status::ok;
        }
        if (parts.content) entry.contentEnd = line.after;
        if (line.after == here) break; // an empty last line without a line end
        here = line.after;
    }
    return status::ok;
}

Status nextConfigHeader(int file, FileWindow& window, FilePos from,
                        const std::string* upperName, ConfigHeader& header) {
    header = ConfigHeader{};
    // Only a "[" that a blank or the name's first byte follows can open a header line named
    // upperName; with no name, every "[" is looked at.
    const BytesAfterBracket after = upperName ? bytesAfterBracket(*upperName) : BytesAfterBracket{};
    for (;;) {
        const FilePos bracket = nextBracket(window, from, after);
        if (auto failure = window.status()) return failure;
        if (bracket == 0) return status::ok;
        from = bracket + 1;
        bool begins = false;
        FilePos lineStart = 0;
        if (auto failure = beginsLine(file, window, bracket, 1, begins, lineStart)) return failure;
        if (!begins) continue;
        LineSpan line;
        if (auto failure = windowsLineAt(window, bracket, line)) return failure;
        const std::string_view text = trimmedBlanks(
            std::string_view(window.at(bracket), static_cast<std::size_t>(line.end - bracket)));
        if (text.size() < 2 || text.back() != ']') continue;
        const std::string_view name = trimmedBlanks(text.substr(1, text.size() - 2));
        if (upperName && !sameName(name, *upperName)) continue;
        header.line = lineStart;
        header.name = name;
        header.bodyStart = line.after;
        header.lineEnded = line.after > line.end;
        return status::ok;
    }
}

Status listSectionNames(int file, Dialect dialect, ListSink& sink) {
    if (dialect != Dialect::windows) return err::illegalFunctionCall;
    FileWindow window(file, 1);
    for (FilePos from = 1;;) {
        FilePos bracket = 0;
        FilePos lineStart = 0;
        if (auto failure = nextHeaderLine(file, window, from, 1, bracket, lineStart))
            return failure;
        if (lineStart == 0) return status::ok;
        LineSpan line;
        if (auto failure = windowsLineAt(window, bracket, line)) return failure;
        if (!sink.item(headerName(window, bracket, line.end), {}, false)) return status::ok;
        from = line.after > bracket ? line.after : bracket + 1;
    }
}

Status listSection(int file, Dialect dialect, FilePos bodyStart, FilePos sectionEnd,
                   ListSink& sink) {
    if (dialect != Dialect::windows) return err::illegalFunctionCall;
    FileWindow window(file, bodyStart);
    for (FilePos here = bodyStart; here <= sectionEnd;) {
        LineSpan line;
        if (auto failure = windowsLineAt(window, here, line)) return failure;
        const WindowsLine parts = splitLine(window.at(here), line.end - here);
        if (parts.content && !parts.comment && !sink.item(parts.name, parts.value, parts.equals))
            return status::ok;
        if (line.after == here) break;
        here = line.after;
    }
    return status::ok;
}

} // namespace kova::detail
