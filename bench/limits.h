// What the machine can do at best, written here for the benchmark to hold the libraries
// against: a raw read of the whole file, a tuned case-folding block scan that does each job
// of the libraries with nothing to spare, and raw moves of a file's tail.
//
// All of them read and write with pread/pwrite into page-aligned buffers (the kernel copies
// into page-aligned memory faster).
#pragma once

#include "peers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace kova_bench {

// Opens file, reads it to its end with pread in blocks of block bytes into a buffer that is
// page-aligned (aligned) or 16 bytes past a page boundary, as memory from malloc is (not
// aligned), and closes it. Returns the number of bytes read, 0 on failure.
std::uint64_t rawRead(const std::string& file, std::size_t block = 1 << 20, bool aligned = true);

// Moves the bytes of the open file fd from `from` to its end by delta bytes (towards the end
// for delta > 0, towards the start for delta < 0, cutting the file then), in blocks of block
// bytes, through a buffer aligned as for rawRead. The bytes between from and from + delta
// are left as they were for delta > 0. True on success.
bool moveTail(int fd, off_t from, off_t delta, std::size_t block, bool aligned);

// The tuned scan as a library: it finds a section by its header at a line start, comparing
// case-blind by an ASCII table, and takes the section to end at the next line that starts
// with "[". Reads grow from 16 KiB to 256 KiB blocks; writes move the tail with moveTail in
// 64 KiB page-aligned blocks. Enough for the generated files, not a general INI library.
Peer scanPeer();
// The block length of the scan's moves, 64 KiB unless set; set to 1 MiB, its writes move the
// tail with 1 MiB page-aligned pread/pwrite.
std::size_t& scanMoveBlock();

// The same moves with other buffers, for the comparison of block sizes and alignment: an
// insert of `bytes` at from, undone by moving the tail back.
struct MoveVariant {
    std::string name;
    std::size_t block;
    bool aligned;
};
const std::vector<MoveVariant>& moveVariants();

} // namespace kova_bench
