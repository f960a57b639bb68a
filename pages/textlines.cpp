#include "pages/textlines.h"

#include <cerrno>

#include "platform/fileproblem.h"

namespace kovademo {

namespace fileio = kova::fileio;

// The line names the file's directory and the cause as the system words it, which a
// fresh look at the file tells better than the error number (a FIFO and a directory share
// one number, and a file that could not be created shows up later as missing).
void fileFailure(const ShellIo& io, const char* action, const std::string& name,
                 fileio::Status failure) {
    fatalError(io, kovaterm::fileProblem(action, name, fileio::errorMessage(failure)));
}

int freeFileNumber(const ShellIo& io, const char* action, const std::string& name) {
    const int file = fileio::nextFreeFile();
    // Every number taken is what the system reports as too many open files.
    if (file == 0) fileFailure(io, action, name, fileio::statusFromErrno(EMFILE));
    return file;
}

void forEachTextLine(const ShellIo& io, const std::string& name,
                     const std::function<void(const std::string&)>& show) {
    const int file = freeFileNumber(io, "read", name);
    if (const fileio::Status failure = fileio::openForTextRead(file, name))
        fileFailure(io, "read", name, failure);
    std::string line;
    while (!fileio::endOfText(file)) {
        if (const fileio::Status failure = fileio::readTextLine(file, line)) {
            fileio::closeFile(file);
            fileFailure(io, "read", name, failure);
        }
        show(line);
    }
    fileio::closeFile(file);
}

} // namespace kovademo
