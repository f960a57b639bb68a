#include "pages/textlines.h"

#include "library/common.h"
#include "platform/fileio.h"
#include "platform/fileproblem.h"
#include "shell/ppsdemo.h"

namespace kovademo {

namespace fileio = kova::fileio;

// The line names the file's directory and the cause as the system words it, which a
// fresh look at the file tells better than the error number (a FIFO and a directory share
// one number, and a file that could not be created shows up later as missing).
void fileFailure(const char* action, const std::string& name, int errorNumber) {
    fatalError(kovaterm::fileProblem(
        action, name, fileio::errorMessage(static_cast<fileio::Status>(errorNumber))));
}

void forEachTextLine(const std::string& name, const std::function<void(const std::string&)>& show) {
    const int file = fileio::nextFreeFile();
    if (file == 0) fileFailure("read", name, kova::detail::err::tooManyFiles);
    if (const fileio::Status failure = fileio::openForTextRead(file, name))
        fileFailure("read", name, failure);
    std::string line;
    while (!fileio::endOfText(file)) {
        if (const fileio::Status failure = fileio::readTextLine(file, line)) {
            fileio::closeFile(file);
            fileFailure("read", name, failure);
        }
        show(line);
    }
    fileio::closeFile(file);
}

} // namespace kovademo
