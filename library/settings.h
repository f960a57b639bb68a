// The library's settings of the whole process that its routines read on the way, byte by
// byte or block by block: the code page of names and the block lengths. Each is an atomic
// read and written with relaxed order, so a setter called while other threads are inside
// the library is no data race; a call that reads a setting in a loop reads it once. What
// a call does never depends on the block lengths, only its speed. (The durability level
// and the lock timeout live beside the journal, the read-ahead length in the file layer.)
// The C interface's calls of the block lengths (kova/kova.h) are defined beside them, in
// settings.cpp. Internal to the library; not installed.
#pragma once

#include <atomic>
#include <cstddef>

namespace kova::detail {

// True while kova::setCodePage() has chosen CodePage::utf8.
extern std::atomic<bool> utf8Folding;
inline bool foldsUtf8() {
    return utf8Folding.load(std::memory_order_relaxed);
}

// Block lengths of the searches and the moves. Results never depend on them; the tests set
// tiny ones to put block boundaries everywhere. A search reads its first block with
// searchFirst bytes and doubles it for each further block up to searchMax, so a search for
// a CR a few bytes away reads only a few bytes. Searches of large files were fastest with
// 256 KiB blocks, which still stay in the cache between the kernel's copy and the scan
// (kova_bench's SearchBlock table). Moves copy through a page-aligned buffer of move bytes;
// 1 MiB moves were faster than 64 KiB ones for inserts and erases near the start of a large
// file (kova_bench's Insert and EraseSection groups, Korvane-none-1MiB).
struct BlockLengths {
    std::size_t searchFirst = 128;
    std::size_t searchMax = 256 * 1024;
    std::size_t move = 1024 * 1024;
};
// The lengths as they are now: read them once for a search or a move.
const BlockLengths blockLengths();
// Sets all three (kova_set_block_lengths, the tests and the benchmarks). 0 counts as 1
// where a length is used.
void setBlockLengths(const BlockLengths& lengths);
// The bytes a move (of the writer, or of the journal's copies) takes at a time: the move
// length as it is now, at least 1.
std::size_t moveBlockLength();

} // namespace kova::detail
