// Whole files: reading one line by line, and emptying one.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <kova/kovad.h>

#include <vector>

namespace kova {
namespace {

using detail::FilePos;
using detail::Status;
namespace err = detail::err;
namespace status = detail::status;

// The length of one read of readTextLines.
constexpr std::size_t lineBlockLength = 64 * 1024;

// Splits the bytes of the file open as file into lines for show.
Status handLines(int file, const std::function<void(const std::string&)>& show) {
    std::vector<char> block(lineBlockLength); // on the heap: callers may run on small stacks
    std::string line;
    bool tooLong = false;
    bool afterCr = false; // the last byte seen was a CR, so an LF next belongs to it
    bool open = false;    // bytes of a line are pending (a last line without line end)
    FilePos position = 1;
    for (;;) {
        std::size_t got = 0;
        if (auto failure = fileio::readAt(file, position, block.data(), block.size(), got))
            return failure;
        if (got == 0) break;
        position += FilePos(got);
        std::size_t start = 0;
        if (afterCr && block[0] == '\n') start = 1;
        afterCr = false;
        while (start < got) {
            std::size_t stop = start;
            while (stop < got && block[stop] != '\r' && block[stop] != '\n')
                ++stop;
            const std::size_t taken = stop - start;
            if (line.size() + taken > detail::maxStringLength) tooLong = true;
            if (!tooLong) line.append(block.data() + start, taken);
            open = true;
            if (stop == got) break; // the line goes on in the next block
            if (tooLong) return err::outOfStringSpace;
            show(line);
            line.clear();
            open = false;
            if (block[stop] == '\r') {
                if (stop + 1 == got)
                    afterCr = true;
                else if (block[stop + 1] == '\n')
                    ++stop;
            }
            start = stop + 1;
        }
        if (got < block.size()) break;
    }
    if (tooLong) return err::outOfStringSpace;
    if (open) show(line);
    return status::ok;
}

} // namespace

std::int16_t readTextLines(const std::string& filename,
                           const std::function<void(const std::string&)>& line) {
    detail::clearError();
    Status failure = status::ok;
    {
        detail::ProfileSession session(filename, detail::Opening::existingNamed,
                                       detail::Access::read);
        if (session.absent())
            failure = err::fileNotFound;
        else if (session.file() == 0)
            failure = session.status();
        else
            failure = handLines(session.file(), line);
    }
    // A failed close at the end of the session has left its error already.
    detail::recordError(failure);
    return errorFlag() == 0 ? -1 : 0;
}

std::int16_t emptyFile(const std::string& filename) {
    detail::clearError();
    const auto empty = [&]() -> Status {
        detail::ProfileSession session(filename, detail::Opening::create, detail::Access::write);
        if (session.file() == 0) return session.status();
        if (!fileio::isWritable(session.file())) return err::permissionDenied;
        FilePos length = 0;
        if (auto failure = fileio::fileLength(session.file(), length)) return failure;
        // A file that was missing is created empty, linked into place by finish().
        if (length == 0) return session.finish();
        FilePos pos = 1;
        return detail::replaceBytes(session.file(), pos, length, "", session.journal());
    };
    detail::recordError(empty());
    return errorFlag() == 0 ? -1 : 0;
}

} // namespace kova
