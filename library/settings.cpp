/*
 * Keeps the process-wide code page and block lengths in atomics, which the C++ setters and the C
 * calls at the end both write, so a change made through either interface is seen by the other.
 */
#include "library/settings.h"

#include <algorithm>
#include <kova/kova.h>
#include <kova/kovad.h>

namespace kova {
namespace detail {

std::atomic<bool> utf8Folding = false;

namespace {
std::atomic<std::size_t> searchFirst = BlockLengths{}.searchFirst;
std::atomic<std::size_t> searchMax = BlockLengths{}.searchMax;
std::atomic<std::size_t> move = BlockLengths{}.move;
} // namespace

// Three separate loads: a call racing with setBlockLengths() may return a mix of old and new
// lengths, which changes speed but no result.
const BlockLengths blockLengths() {
    return {searchFirst.load(std::memory_order_relaxed), searchMax.load(std::memory_order_relaxed),
            move.load(std::memory_order_relaxed)};
}

void setBlockLengths(const BlockLengths& lengths) {
    searchFirst.store(lengths.searchFirst, std::memory_order_relaxed);
    searchMax.store(lengths.searchMax, std::memory_order_relaxed);
    move.store(lengths.move, std::memory_order_relaxed);
}

std::size_t moveBlockLength() {
    // A stored 0 is raised here, not in the setter: after setting 0, blockLengths() still reports
    // 0 while this returns 1.
    return std::max<std::size_t>(move.load(std::memory_order_relaxed), 1);
}

} // namespace detail

void setCodePage(CodePage page) {
    // Any page other than utf8 stores false, so codePage() then reports cp437.
    detail::utf8Folding.store(page == CodePage::utf8, std::memory_order_relaxed);
}
CodePage codePage() {
    return detail::foldsUtf8() ? CodePage::utf8 : CodePage::cp437;
}

} // namespace kova

extern "C" {

void kova_set_block_lengths(size_t search_first, size_t search_max, size_t move) {
    kova::detail::setBlockLengths({search_first, search_max, move});
}

void kova_get_block_lengths(size_t* search_first, size_t* search_max, size_t* move) {
    const auto lengths = kova::detail::blockLengths();
    // A null pointer skips that length, so a caller can ask for just one.
    if (search_first) *search_first = lengths.searchFirst;
    if (search_max) *search_max = lengths.searchMax;
    if (move) *move = lengths.move;
}

} // extern "C"
