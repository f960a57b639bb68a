// Reading a whole text file line by line for the pages that list a file.
#pragma once

#include <functional>
#include <string>

#include "platform/fileio.h"
#include "shell/shellio.h"

namespace kovademo {

// Hands every line of the named text file, without its line end, to show, in file order.
// A file that cannot be opened or read ends the program with a message naming the file
// and the reason.
void forEachTextLine(const ShellIo& io, const std::string& name,
                     const std::function<void(const std::string&)>& show);

// Ends the program with "cannot <action> <name>: <reason for the status>".
[[noreturn]] void fileFailure(const ShellIo& io, const char* action, const std::string& name,
                              kova::fileio::Status failure);

// A file number to open a file under, or the end of the program when none is free.
int freeFileNumber(const ShellIo& io, const char* action, const std::string& name);

} // namespace kovademo
