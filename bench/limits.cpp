#include "limits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kova_bench {
namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t mallocOffset = 16; // where malloc's large blocks start past a page
// The scan's reads grow from 16 KiB to 256 KiB: larger blocks no longer stay in the cache
// between the kernel's copy and the scan (see the SearchBlock and RawRead tables). Its moves
// use 64 KiB blocks unless told otherwise (scanMoveBlock).
constexpr std::size_t firstBlock = 16 * 1024;
constexpr std::size_t mostBlock = 256 * 1024;
std::size_t moveBlock = 64 * 1024;

struct Free {
    void operator()(char* bytes) const { std::free(bytes); }
};

// A page-aligned buffer of at least bytes + one page, kept between calls.
char* alignedBuffer(std::size_t bytes, bool aligned) {
    static std::unique_ptr<char, Free> storage;
    static std::size_t size = 0;
    const std::size_t wanted = (bytes + 2 * page - 1) / page * page;
    if (wanted > size) {
        storage.reset(static_cast<char*>(std::aligned_alloc(page, wanted)));
        if (!storage) throw std::bad_alloc();
        size = wanted;
    }
    return storage.get() + (aligned ? 0 : mallocOffset);
}

class Descriptor {
  public:
    Descriptor(const std::string& file, int flags) : fd_(open(file.c_str(), flags | O_CLOEXEC)) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

ssize_t readFully(int fd, char* buffer, std::size_t count, off_t at) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, buffer + got, count - got, at + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

bool writeFully(int fd, const char* bytes, std::size_t count, off_t at) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, bytes + done, count - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

const std::array<unsigned char, 256>& upperTable() {
    static const auto table = [] {
        std::array<unsigned char, 256> upper{};
        for (int c = 0; c < 256; ++c)
            upper[std::size_t(c)] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return upper;
    }();
    return table;
}

bool equalFolded(const char* bytes, const std::string& upper) {
    const auto& table = upperTable();
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (table[static_cast<unsigned char>(bytes[i])] != static_cast<unsigned char>(upper[i]))
            return false;
    return true;
}

std::string upperText(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(upperTable()[static_cast<unsigned char>(c)]);
    return upper;
}

#if defined(__x86_64__) || defined(__i386__)
// The first p in [from, end - distance) with p[0] == first and p[distance] == second: 32
// places at a time where the machine has AVX2.
__attribute__((target("avx2"))) const char*
findPairAvx2(const char* from, const char* end, char first, char second, std::size_t distance) {
    const __m256i a = _mm256_set1_epi8(first);
    const __m256i b = _mm256_set1_epi8(second);
    for (; end - from >= std::ptrdiff_t(distance + 32); from += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + distance));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(y, b))));
        if (mask) return from + __builtin_ctz(mask);
    }
    for (; end - from > std::ptrdiff_t(distance); ++from)
        if (from[0] == first && from[distance] == second) return from;
    return nullptr;
}

#endif

const char* findPair(const char* from, const char* end, char first, char second,
                     std::size_t distance) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return findPairAvx2(from, end, first, second, distance);
#endif
    for (; end - from > std::ptrdiff_t(distance); ++from) {
        from = static_cast<const char*>(std::memchr(from, first, std::size_t(end - from)));
        if (!from || end - from <= std::ptrdiff_t(distance)) return nullptr;
        if (from[distance] == second) return from;
    }
    return nullptr;
}

// A window of the file in the aligned buffer: bytes [at, at + held) of the file.
struct Window {
    int fd;
    char* bytes = alignedBuffer(mostBlock, true);
    off_t at = 0;
    std::size_t held = 0;
    bool atEnd = false;

    // Reads block bytes (at most 1 MiB) from offset on.
    bool load(off_t offset, std::size_t block) {
        const ssize_t n = readFully(fd, bytes, std::min(block, mostBlock), offset);
        if (n < 0) return false;
        at = offset;
        held = std::size_t(n);
        atEnd = held < std::min(block, mostBlock);
        return true;
    }
};

// Where a section lies: the offset of its header line, of its body and of the line that
// ends it (the next line starting with "[", or the end of the file).
struct Place {
    off_t header = -1;
    off_t body = 0;
};

// Finds "[" + section + "]" at offset 0 or behind CR LF. The window then holds the header.
bool findHeader(Window& window, const std::string& section, Place& place) {
    const std::string name = upperText(section) + "]";
    const std::size_t need = name.size() + 1; // the "[" and what follows it
    std::size_t block = firstBlock;
    if (!window.load(0, block)) return false;
    for (;;) {
        const char* begin = window.bytes;
        const char* end = begin + window.held;
        for (const char* from = begin;;) {
            const char* hit = findPair(from, end, '[', ']', need - 1);
            if (!hit) break;
            const off_t offset = window.at + (hit - begin);
            const bool lineStart =
                offset == 0 || (hit - begin >= 2 && hit[-2] == '\r' && hit[-1] == '\n');
            if (lineStart && equalFolded(hit + 1, name)) {
                place.header = offset;
                place.body = offset + off_t(need) + 2;
                return true;
            }
            from = hit + 1;
        }
        if (window.atEnd) return false;
        // Read on, again from a little before the end: a header cut by the block is seen whole.
        const off_t next = window.at + off_t(window.held) - off_t(need + 2);
        block = std::min(block * 2, mostBlock);
        if (!window.load(std::max<off_t>(next, window.at + 1), block)) return false;
    }
}

// Calls take(lineStart, lineEnd, firstEquals or nullptr) for every line of the body, with
// the bytes in the window, until take returns false or the section ends. Each line is
// looked at once, for its CR and its first "=" together. The offset behind the last line
// taken is in `after`. False on a failed read.
template <typename Take>
bool walkBody(Window& window, const Place& place, Take take, off_t& after) {
    off_t line = place.body;
    std::size_t block = 64 * 1024;
    for (;;) {
        const off_t heldEnd = window.at + off_t(window.held);
        if (line < window.at || line >= heldEnd) {
            if (window.atEnd && line >= heldEnd) break;
            if (!window.load(line, block)) return false;
            block = std::min(block * 2, mostBlock);
            if (window.held == 0) break;
        }
        const char* begin = window.bytes + (line - window.at);
        const char* end = window.bytes + window.held;
        const char* equals = nullptr;
        const char* cr = begin;
        for (; cr != end && *cr != '\r'; ++cr)
            if (!equals && *cr == '=') equals = cr;
        if (cr == end && !window.atEnd) {
            if (window.at == line && window.held >= mostBlock) return false; // a line that long
            if (!window.load(line, block)) return false;
            block = std::min(block * 2, mostBlock);
            continue;
        }
        if (begin < cr && *begin == '[') break;
        if (!take(begin, cr, equals)) {
            after = line;
            return true;
        }
        if (cr == end) {
            line += cr - begin;
            break;
        }
        line += (cr - begin) + 2;
    }
    after = line;
    return true;
}

bool scanEntry(const std::string& file, const std::string& section, const std::string& entry,
               std::string& value) {
    Descriptor fd(file, O_RDONLY);
    if (fd.get() < 0) return false;
    Window window{fd.get()};
    Place place;
    if (!findHeader(window, section, place)) return false;
    const std::string key = upperText(entry) + "=";
    bool found = false;
    off_t after = 0;
    const bool ok = walkBody(
        window, place,
        [&](const char* begin, const char* end, const char*) {
            if (std::size_t(end - begin) >= key.size() && equalFolded(begin, key)) {
                value.assign(begin + key.size(), end);
                found = true;
                return false;
            }
            return true;
        },
        after);
    return ok && found;
}

std::string scanNames(const std::string& file, const std::string& section) {
    Descriptor fd(file, O_RDONLY);
    if (fd.get() < 0) return "";
    Window window{fd.get()};
    Place place;
    if (!findHeader(window, section, place)) return "";
    std::string names;
    names.reserve(32768);
    off_t after = 0;
    walkBody(
        window, place,
        [&](const char* begin, const char*, const char* equals) {
            if (!equals || *begin == ';') return true;
            if (equals) {
                names.append(begin, equals);
                names += '\r';
            }
            return true;
        },
        after);
    return names;
}

std::optional<long> scanInt(const std::string& file, const std::string& section,
                            const std::string& entry) {
    std::string text;
    if (!scanEntry(file, section, entry, text)) return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

// Puts text in place of the bytes [from, from + count) of the open file of size size.
bool splice(int fd, off_t size, off_t from, off_t count, const std::string& text) {
    const off_t delta = off_t(text.size()) - count;
    if (delta != 0 && !moveTail(fd, from + count, delta, moveBlock, true)) return false;
    (void)size;
    return writeFully(fd, text.data(), text.size(), from);
}

bool scanWrite(const std::string& file, const std::string& section, const std::string& entry,
               const std::string& value) {
    Descriptor fd(file, O_RDWR);
    if (fd.get() < 0) return false;
    struct stat facts {};
    if (fstat(fd.get(), &facts) != 0) return false;
    Window window{fd.get()};
    Place place;
    if (!findHeader(window, section, place)) return false;
    const std::string key = upperText(entry) + "=";
    off_t valueAt = -1, valueEnd = -1, lastEntryEnd = place.body;
    off_t after = 0;
    if (!walkBody(
            window, place,
            [&](const char* begin, const char* end, const char*) {
                const off_t at = window.at + (begin - window.bytes);
                if (std::size_t(end - begin) >= key.size() && equalFolded(begin, key)) {
                    valueAt = at + off_t(key.size());
                    valueEnd = at + (end - begin);
                    return false;
                }
                if (begin != end) lastEntryEnd = at + (end - begin) + 2;
                return true;
            },
            after))
        return false;
    if (valueAt >= 0) return splice(fd.get(), facts.st_size, valueAt, valueEnd - valueAt, value);
    return splice(fd.get(), facts.st_size, lastEntryEnd, 0, entry + "=" + value + "\r\n");
}

bool scanErase(const std::string& file, const std::string& section) {
    Descriptor fd(file, O_RDWR);
    if (fd.get() < 0) return false;
    Window window{fd.get()};
    Place place;
    if (!findHeader(window, section, place)) return false;
    off_t after = 0;
    if (!walkBody(
            window, place, [](const char*, const char*, const char*) { return true; }, after))
        return false;
    return moveTail(fd.get(), after, place.header - after, moveBlock, true);
}

} // namespace

std::uint64_t rawRead(const std::string& file, std::size_t block, bool aligned) {
    Descriptor fd(file, O_RDONLY);
    if (fd.get() < 0) return 0;
    char* buffer = alignedBuffer(block, aligned);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = pread(fd.get(), buffer, block, off_t(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += std::uint64_t(n);
    }
    return total;
}

bool moveTail(int fd, off_t from, off_t delta, std::size_t block, bool aligned) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return false;
    const off_t size = facts.st_size;
    char* buffer = alignedBuffer(block, aligned);
    if (delta > 0) {
        // From the end backwards, so that nothing is overwritten before it is moved.
        for (off_t end = size; end > from;) {
            const off_t start = std::max<off_t>(from, end - off_t(block));
            const std::size_t n = std::size_t(end - start);
            if (readFully(fd, buffer, n, start) != ssize_t(n)) return false;
            if (!writeFully(fd, buffer, n, start + delta)) return false;
            end = start;
        }
        return true;
    }
    for (off_t start = from; start < size;) {
        const std::size_t n = std::size_t(std::min<off_t>(off_t(block), size - start));
        if (readFully(fd, buffer, n, start) != ssize_t(n)) return false;
        if (!writeFully(fd, buffer, n, start + delta)) return false;
        start += off_t(n);
    }
    return ftruncate(fd, size + delta) == 0;
}

std::size_t& scanMoveBlock() {
    return moveBlock;
}

Peer scanPeer() {
    return {"scan", false, scanEntry, scanNames, scanInt, scanWrite, scanErase};
}

const std::vector<MoveVariant>& moveVariants() {
    static const std::vector<MoveVariant> variants{
        {"aligned-1MiB", 1 << 20, true},      {"unaligned-1MiB", 1 << 20, false},
        {"aligned-256KiB", 256 << 10, true},  {"aligned-64KiB", 64 << 10, true},
        {"unaligned-64KiB", 64 << 10, false},
    };
    return variants;
}

} // namespace kova_bench
