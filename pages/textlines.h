// Reading a whole text file line by line for the pages that list a file.
#pragma once

#include <functional>
#include <string>

namespace kovademo {

// Hands every line of the named text file, without its line end, to show, in file order.
// A file that cannot be opened or read ends the program with a message naming the file
// and the reason.
void forEachTextLine(const std::string& name, const std::function<void(const std::string&)>& show);

// Ends the program with "cannot <action> <name>: <reason for the error number>".
[[noreturn]] void fileFailure(const char* action, const std::string& name, int errorNumber);

} // namespace kovademo
