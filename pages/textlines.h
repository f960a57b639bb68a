// Reading a whole text file line by line for the pages that list a file, through the
// library, and the end of the program when a file of the tutorial cannot be used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/shellio.h"

namespace kovademo {

// Hands every line of the named text file, without its line end, to show, in file order.
// A file that cannot be opened or read ends the program with a message naming the file
// and the reason.
void forEachTextLine(const ShellIo& io, const std::string& name,
                     const std::function<void(const std::string&)>& show);

// Ends the program with "cannot <action> <name>: <reason for the library's error number>".
[[noreturn]] void fileFailure(const ShellIo& io, const char* action, const std::string& name,
                              std::int16_t error);

} // namespace kovademo
