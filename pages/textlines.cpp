#include "pages/textlines.h"

#include <kova/kovad.h>
#include <kova/profile.h>

#include "platform/fileproblem.h"

namespace kovademo {

// The line names the file's directory and the cause as the system words it, from the
// reason the library kept beside the error number (a FIFO and a directory share one
// number; a file that could not be created shows up later as missing).
void fileFailure(const ShellIo& io, const char* action, const std::string& name,
                 std::int16_t error) {
    fatalError(io, kovaterm::fileProblem(action, name, kova::errorCategory().message(error),
                                         kova::errorReason()));
}

void forEachTextLine(const ShellIo& io, const std::string& name,
                     const std::function<void(const std::string&)>& show) {
    if (kova::readTextLines(name, show) != -1) fileFailure(io, "read", name, kova::errorFlag());
}

} // namespace kovademo
