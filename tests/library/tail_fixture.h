// What the tests that stop a write at each of its system calls share (the crash tests end
// the process there, the failing-calls tests make the call fail): the file they work on and
// its journal, a file whose tail behind [A] spans many move blocks, and the tiny blocks that
// make each call run many system calls.
#pragma once

#include "library/settings.h"
#include "platform/fileio.h"

#include <string>

namespace kovatest {

inline const std::string fileName = "test.ini";
inline const std::string journalName = "test.ini-journal";
// The one-byte string that makes WPPS erase.
inline const std::string nul(1, '\0');

// Three sections, [B] with tailLines entry lines: "[A]" x and y, "[B]" b0..., "[C]" z.
inline std::string fileWithTail(int tailLines) {
    std::string bytes = "[A]\r\nx=value\r\ny=2\r\n\r\n[B]\r\n";
    for (int i = 0; i < tailLines; ++i)
        bytes += "b" + std::to_string(i) + "=tail line\r\n";
    return bytes + "\r\n[C]\r\nz=3\r\n\r\n";
}

// Moves of 11 bytes, searches of 7 to 64 and a read-ahead of 16: a write of a small file
// makes hundreds of system calls.
inline void useTinyBlocks() {
    kova::detail::setBlockLengths({7, 64, 11});
    kova::fileio::setReadAheadLength(16);
}

} // namespace kovatest
