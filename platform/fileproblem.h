// Why the tutorial could not read or create one of its files, in the system's words.
#pragma once

#include <string>
#include <string_view>

namespace kovaterm {

// The line that reports the failure, looking at the file afresh:
//   "cannot create kovademo.ini in /some/dir: Permission denied"
//   "cannot create test.ini in /some/dir: it is a FIFO, not a regular file"
// A name that is missing when it was to be read was never created: the line then names
// creating it and why the directory refused (as strerror(3) words it). When a fresh look
// finds nothing wrong, libraryReason (the file layer's own text) is given instead.
std::string fileProblem(std::string_view action, const std::string& name,
                        std::string_view libraryReason);

} // namespace kovaterm
