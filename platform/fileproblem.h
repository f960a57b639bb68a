// Why the tutorial could not read or create one of its files, in the system's words.
#pragma once

#include <string>
#include <string_view>

namespace kovaterm {

// The line that reports the failure, from the system's reason that the library kept for it
// (kova::errorReason(), an errno value) and the library's text for its error number:
//   "cannot read kovademo.ini in /some/dir: Permission denied"
//   "cannot create test.ini in /some/dir: it is a directory, not a regular file"
// The file is not opened again. Two reasons do not tell all, and a look at the name (a
// stat, never an open) tells the rest:
// - ENXIO, or none: the library refused a name that is not a regular file without the
//   system naming what it is (a FIFO, a socket, a device), or failed for a reason of its
//   own. The line names what stands under the name, or gives libraryReason for a file.
// - ENOENT: a name missing when it was to be read was never created, by an earlier call
//   whose failure the tutorial does not keep; the line then names creating it and why the
//   directory refuses it (as strerror(3) words it).
std::string fileProblem(std::string_view action, const std::string& name,
                        std::string_view libraryReason, int systemReason);

} // namespace kovaterm
