#include "pages/textlines.h"

#include "library/common.h"
#include "platform/fileio.h"
#include "shell/ppsdemo.h"

namespace kovademo {

namespace fileio = kova::fileio;

void fileFailure(const char* action, const std::string& name, int errorNumber) {
    fatalError(std::string("cannot ") + action + " " + name + ": " +
               fileio::errorMessage(static_cast<fileio::Status>(errorNumber)));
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
