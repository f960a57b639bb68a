// The numbered-file layer over POSIX: opening rules, positions, text lines, error numbers,
// the descriptor calls of the journal, and the seam that lets a test make system calls come
// up short or fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/fileio.h"
#include "platform/syscalls.h"
#include "tests/support/change_time.h"
#include "tests/support/temp_directory.h"

using namespace kovatest;
namespace fio = kova::fileio;

namespace {

class FileLayer : public ::testing::Test {
  protected:
    void TearDown() override {
        for (int n = 1; n <= fio::maxFileNumber; ++n)
            fio::closeFile(n); // 52 for a number that is not open
        fio::resetSystemCalls();
    }
    TempDirectory dir_{"kova-fileio", TempDirectory::Enter::yes};
    std::string readAll(int f) {
        fio::FilePos length = 0;
        EXPECT_EQ(fio::fileLength(f, length), 0);
        std::string bytes(static_cast<std::size_t>(length), '\0');
        std::size_t got = 0;
        EXPECT_EQ(fio::readAt(f, 1, bytes.data(), bytes.size(), got), 0);
        bytes.resize(got);
        return bytes;
    }
};

struct FactsCase {
    const char* name;
    std::string path;
    bool regular;
    bool writable;
};
void PrintTo(const FactsCase& c, std::ostream* os) {
    *os << c.name;
}

class FactsAbout : public FileLayer, public ::testing::WithParamInterface<FactsCase> {
  protected:
    void SetUp() override {
        writeFile("a.ini", "");
        writeFile(".hidden.ini", "");
        writeFile("*.ini", "");
        writeFile("ro.ini", "");
        chmod("ro.ini", 0444);
        writeFile("wo.ini", "");
        chmod("wo.ini", 0200);
        std::filesystem::create_directory("dir.ini");
        std::filesystem::create_symlink("a.ini", "link.ini");
        ASSERT_EQ(mkfifo("fifo.ini", 0666), 0);
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "sock.ini");
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(s);
    }
};

// Catches a look-up by name that opens the file, follows wildcards or lets root through to
// a read-only file: a profile is present when it is regular and writable.
TEST_P(FactsAbout, RegularAndWritable) {
    const fio::FileFacts facts = fio::factsAbout(GetParam().path);
    EXPECT_EQ(facts.regular, GetParam().regular);
    EXPECT_EQ(facts.writable, GetParam().writable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FactsAbout,
    ::testing::Values(
        FactsCase{"Regular", "a.ini", true, true}, FactsCase{"DotFile", ".hidden.ini", true, true},
        FactsCase{"StarIsLiteral", "*.ini", true, true},
        FactsCase{"QuestionMarkIsLiteral", "?.ini", false, false},
        FactsCase{"Missing", "none.ini", false, false},
        FactsCase{"ReadOnly", "ro.ini", true, false}, FactsCase{"WriteOnly", "wo.ini", true, true},
        FactsCase{"Directory", "dir.ini", false, true},
        FactsCase{"SymlinkToRegular", "link.ini", true, true},
        FactsCase{"Fifo", "fifo.ini", false, true}, FactsCase{"Socket", "sock.ini", false, true},
        FactsCase{"Device", "/dev/null", false, true}, FactsCase{"Empty", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file this process may not write is not writable even when its mode has write bits.
TEST_F(FileLayer, WriteAccessRefusedIsNotWritable) {
    writeFile("a.ini", "");
    fio::systemCalls().access = [](const char*, int) {
        errno = EACCES;
        return -1;
    };
    EXPECT_TRUE(fio::factsAbout("a.ini").regular);
    EXPECT_FALSE(fio::factsAbout("a.ini").writable);
}

// File numbers are handed out lowest first and come back when a file is closed.
TEST_F(FileLayer, NextFreeNumberIsTheLowestUnused) {
    EXPECT_EQ(fio::nextFreeFile(), 1);
    ASSERT_EQ(fio::openForUpdate(1, "a.ini"), 0);
    ASSERT_EQ(fio::openForUpdate(2, "b.ini"), 0);
    EXPECT_EQ(fio::nextFreeFile(), 3);
    EXPECT_EQ(fio::closeFile(1), 0);
    EXPECT_EQ(fio::nextFreeFile(), 1);
    EXPECT_EQ(fio::openForUpdate(2, "c.ini"), 52); // number in use
    EXPECT_EQ(fio::openForUpdate(0, "c.ini"), 52);
    EXPECT_EQ(fio::openForUpdate(256, "c.ini"), 52);
    EXPECT_EQ(fio::closeFile(1), 52); // not open
}

struct OpenCase {
    const char* name;
    std::string path;
    bool createMissing;
    fio::Status status;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenForUpdate : public FileLayer, public ::testing::WithParamInterface<OpenCase> {
  protected:
    void SetUp() override {
        FileLayer::SetUp();
        std::filesystem::create_directory("dir.ini");
        ASSERT_EQ(mkfifo("fifo.ini", 0666), 0);
    }
};

// Catches opens that create where they must not, hang on a FIFO or take a directory.
TEST_P(OpenForUpdate, FailsWithTheRightNumber) {
    const OpenCase& c = GetParam();
    EXPECT_EQ(fio::openForUpdate(1, c.path, c.createMissing), c.status);
    EXPECT_EQ(fio::closeFile(1), c.status == 0 ? 0 : 52); // open only on success
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenForUpdate,
    ::testing::Values(OpenCase{"CreatesMissing", "new.ini", true, 0},
                      OpenCase{"MissingNotCreated", "new.ini", false, 53},
                      OpenCase{"MissingDirectory", "nodir/new.ini", true, 76},
                      OpenCase{"MissingDirectoryNotCreating", "nodir/new.ini", false, 76},
                      OpenCase{"Directory", "dir.ini", true, 75},
                      OpenCase{"Fifo", "fifo.ini", true, 75},
                      OpenCase{"Device", "/dev/null", true, 75},
                      OpenCase{"EmptyName", "", true, 52},
                      OpenCase{"NulInName", std::string("a\0b", 3), true, 52},
                      OpenCase{"NameTooLong", std::string(5000, 'n'), true, 52}),
    [](const auto& info) { return std::string(info.param.name); });

// Asking not to create never leaves a file behind.
TEST_F(FileLayer, OpenWithoutCreatingLeavesNoFile) {
    EXPECT_EQ(fio::openForUpdate(1, "new.ini", false), 53);
    EXPECT_FALSE(std::filesystem::exists("new.ini"));
    EXPECT_EQ(fio::openForUpdate(1, "new.ini", true), 0);
    EXPECT_TRUE(std::filesystem::exists("new.ini"));
}

// A file without any write bit is opened for reading only, also for root: reads work,
// writes and length changes fail with 70 and the file stays as it was.
TEST_F(FileLayer, FileWithoutWriteBitIsReadOnly) {
    writeFile("ro.ini", "abc");
    chmod("ro.ini", 0444);
    ASSERT_EQ(fio::openForUpdate(1, "ro.ini"), 0);
    EXPECT_EQ(readAll(1), "abc");
    EXPECT_EQ(fio::writeAt(1, 1, "x"), 70);
    EXPECT_EQ(fio::writeAt(1, 1, ""), 70);
    EXPECT_EQ(fio::setLength(1, 0), 70);
    EXPECT_EQ(readFile("ro.ini"), "abc");
}

// Refused read-and-write access falls back to write-only, then to read-only.
TEST_F(FileLayer, AccessFallBacks) {
    static int refuse = 0; // access modes the fake open refuses, as bits 1 << O_ACCMODE value
    refuse = 1 << O_RDWR;
    fio::systemCalls().open = [](const char* path, int flags, mode_t mode) {
        if (refuse & (1 << (flags & O_ACCMODE))) {
            errno = EACCES;
            return -1;
        }
        return fio::realSystemCalls().open(path, flags, mode);
    };
    writeFile("f.ini", "abc");
    ASSERT_EQ(fio::openForUpdate(1, "f.ini"), 0);
    std::size_t got = 0;
    char byte = 0;
    EXPECT_EQ(fio::readAt(1, 1, &byte, 1, got), 70);
    EXPECT_EQ(fio::writeAt(1, 4, "d"), 0);
    fio::closeFile(1);
    EXPECT_EQ(readFile("f.ini"), "abcd");

    refuse = (1 << O_RDWR) | (1 << O_WRONLY);
    ASSERT_EQ(fio::openForUpdate(1, "f.ini"), 0);
    EXPECT_EQ(readAll(1), "abcd");
    EXPECT_EQ(fio::writeAt(1, 1, "x"), 70);
    fio::closeFile(1);

    refuse = 7;
    EXPECT_EQ(fio::openForUpdate(1, "f.ini"), 70);
    EXPECT_EQ(fio::closeFile(1), 52); // nothing left open
}

// Catches a file that only lets itself be written taken for a missing one: openIfPresent
// retries write-only, and the file is present though every read of it fails. Root is
// refused nothing by the mode bits, so for root a fake open refuses the reading access.
TEST_F(FileLayer, WriteOnlyFileIsPresent) {
    writeFile("w.ini", "abc");
    if (geteuid() == 0) {
        fio::systemCalls().open = [](const char* path, int flags, mode_t mode) {
            if ((flags & O_ACCMODE) == O_RDONLY) {
                errno = EACCES;
                return -1;
            }
            return fio::realSystemCalls().open(path, flags, mode);
        };
    } else {
        ASSERT_EQ(chmod("w.ini", 0200), 0);
    }
    bool present = false;
    ASSERT_EQ(fio::openIfPresent(1, "w.ini", nullptr, present), 0);
    EXPECT_TRUE(present);
    std::size_t got = 0;
    char byte = 0;
    EXPECT_EQ(fio::readAt(1, 1, &byte, 1, got), 70);
    EXPECT_EQ(fio::writeAt(1, 4, "d"), 0);
    EXPECT_EQ(fio::closeFile(1), 0);
    fio::resetSystemCalls();
    chmod("w.ini", 0600);
    EXPECT_EQ(readFile("w.ini"), "abcd");
}

// Catches a call on a number that is not open that reaches for a file: each is refused
// with 52.
TEST_F(FileLayer, NumbersNotOpenAreRefused) {
    writeFile("f.ini", "abc");
    ASSERT_EQ(fio::openForUpdate(3, "f.ini"), 0);
    ASSERT_EQ(fio::closeFile(3), 0);
    for (const int number : {3, 0, -1, fio::maxFileNumber + 1}) {
        fio::FilePos length = 99;
        std::size_t got = 0;
        char byte = 0;
        fio::FileIdentity identity;
        EXPECT_EQ(fio::fileLength(number, length), 52) << number;
        EXPECT_EQ(fio::readAt(number, 1, &byte, 1, got), 52) << number;
        EXPECT_EQ(fio::writeAt(number, 1, "x"), 52) << number;
        EXPECT_EQ(fio::setLength(number, 0), 52) << number;
        EXPECT_EQ(fio::fileIdentity(number, identity), 52) << number;
        EXPECT_EQ(fio::closeFile(number), 52) << number;
    }
    EXPECT_EQ(readFile("f.ini"), "abc");
}

// Positions count from 1; reads stop at the end; writes past the end extend the file; reads
// and writes leave the current position alone.
TEST_F(FileLayer, PositionsReadsAndWrites) {
    writeFile("f.ini", "hello");
    ASSERT_EQ(fio::openForUpdate(1, "f.ini"), 0);
    EXPECT_EQ(fio::currentPosition(1), 1);
    std::string bytes(10, '?');
    std::size_t got = 9;
    EXPECT_EQ(fio::readAt(1, 1, bytes.data(), 0, got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(fio::readAt(1, 2, bytes.data(), 3, got), 0);
    EXPECT_EQ(bytes.substr(0, got), "ell");
    EXPECT_EQ(fio::readAt(1, 5, bytes.data(), 10, got), 0);
    EXPECT_EQ(bytes.substr(0, got), "o");
    EXPECT_EQ(fio::readAt(1, 0, bytes.data(), 1, got), 52);
    ASSERT_EQ(fio::seek(1, 2), 0);
    EXPECT_EQ(fio::currentPosition(1), 2);
    EXPECT_EQ(fio::seek(1, 0), 52);
    EXPECT_EQ(fio::writeAt(1, 7, "!"), 0);
    EXPECT_EQ(fio::writeAt(1, 6, " "), 0);
    EXPECT_EQ(fio::writeAt(1, 1, "J"), 0);
    EXPECT_EQ(fio::writeAt(1, 0, "J"), 52);
    EXPECT_EQ(fio::currentPosition(1), 2);
    EXPECT_EQ(readAll(1), "Jello !");
    EXPECT_EQ(fio::setLength(1, 4), 0);
    EXPECT_EQ(readAll(1), "Jell");
}

// Puts reads and writes in the seam that the system takes a few bytes at a time and
// interrupts now and then: writes of at most 3 bytes, every other call EINTR; reads of at
// most 2 bytes, every third call EINTR.
void shortAndInterrupted() {
    static int calls = 0;
    calls = 0;
    fio::systemCalls().pwrite = [](int fd, const void* buffer, size_t count, off_t offset) {
        if (++calls % 2 == 0) {
            errno = EINTR;
            return ssize_t(-1);
        }
        return fio::realSystemCalls().pwrite(fd, buffer, std::min<size_t>(count, 3), offset);
    };
    fio::systemCalls().pread = [](int fd, void* buffer, size_t count, off_t offset) {
        if (++calls % 3 == 0) {
            errno = EINTR;
            return ssize_t(-1);
        }
        return fio::realSystemCalls().pread(fd, buffer, std::min<size_t>(count, 2), offset);
    };
}

// Writes that the system takes a few bytes at a time, or interrupts, still write it all;
// a full disk is reported as 61.
TEST_F(FileLayer, ShortInterruptedAndFullWrites) {
    shortAndInterrupted();
    ASSERT_EQ(fio::openForUpdate(1, "f.ini"), 0);
    EXPECT_EQ(fio::writeAt(1, 1, "a longer text"), 0);
    EXPECT_EQ(readAll(1), "a longer text");

    fio::systemCalls().pwrite = [](int, const void*, size_t, off_t) {
        errno = ENOSPC;
        return ssize_t(-1);
    };
    EXPECT_EQ(fio::writeAt(1, 14, "more"), 61);
}

struct ErrnoCase {
    int error;
    bool creating;
    fio::Status status;
};

// The errno of a failed call becomes the BASIC error number the callers expect.
TEST(ErrorNumbers, MappedFromErrno) {
    const ErrnoCase cases[] = {
        {ENOENT, false, 53}, {ENOENT, true, 76},  {ENOTDIR, false, 76},     {EACCES, false, 70},
        {EPERM, false, 70},  {EROFS, true, 70},   {ENOSPC, false, 61},      {EDQUOT, false, 61},
        {EMFILE, false, 67}, {ENFILE, false, 67}, {ENAMETOOLONG, true, 52}, {EISDIR, false, 75},
        {EIO, false, 75},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fio::statusFromErrno(c.error, c.creating), c.status) << c.error;
    EXPECT_STREQ(fio::errorMessage(53), "File not found");
    EXPECT_STREQ(fio::errorMessage(75), "Path/File access error");
    EXPECT_STREQ(fio::errorMessage(14), "Out of string space");
}

// Text lines end at CR LF, a bare LF or a bare CR; the last line needs no line end.
TEST_F(FileLayer, TextLinesWithEveryLineEnd) {
    writeFile("t.txt", "one\r\ntwo\nthree\rfour\r\n\r\nlast");
    ASSERT_EQ(fio::openForTextRead(1, "t.txt"), 0);
    std::vector<std::string> lines;
    std::string line;
    while (!fio::endOfText(1)) {
        ASSERT_EQ(fio::readTextLine(1, line), 0);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
    EXPECT_EQ(fio::readTextLine(1, line), 0);
    EXPECT_EQ(line, "");
}

// A CR LF split by the read-ahead is one line end; a file ending in CR LF has no extra line.
TEST_F(FileLayer, TextLineEndAcrossTheReadAhead) {
    const std::string first(4095, 'a');
    writeFile("t.txt", first + "\r\nb\r\n");
    ASSERT_EQ(fio::openForTextRead(1, "t.txt"), 0);
    std::string line;
    ASSERT_EQ(fio::readTextLine(1, line), 0);
    EXPECT_EQ(line, first);
    ASSERT_FALSE(fio::endOfText(1));
    ASSERT_EQ(fio::readTextLine(1, line), 0);
    EXPECT_EQ(line, "b");
    EXPECT_TRUE(fio::endOfText(1));
}

// A text line past the string limit is skipped with 14; the next line is read normally.
TEST_F(FileLayer, OverlongTextLineSkipped) {
    writeFile("t.txt", std::string(40000, 'x') + "\r\nnext\r\n");
    ASSERT_EQ(fio::openForTextRead(1, "t.txt"), 0);
    std::string line = "old";
    EXPECT_EQ(fio::readTextLine(1, line), 14);
    EXPECT_EQ(line, "");
    EXPECT_EQ(fio::readTextLine(1, line), 0);
    EXPECT_EQ(line, "next");
}

// Text opens: reading needs the file; writing creates it or empties it; neither opens a FIFO.
TEST_F(FileLayer, TextOpens) {
    EXPECT_EQ(fio::openForTextRead(1, "none.txt"), 53);
    EXPECT_EQ(fio::openForTextRead(1, "nodir/none.txt"), 76);
    EXPECT_FALSE(std::filesystem::exists("none.txt"));
    writeFile("t.txt", "content");
    ASSERT_EQ(fio::openForTextWrite(1, "t.txt"), 0);
    EXPECT_EQ(fio::closeFile(1), 0);
    EXPECT_EQ(readFile("t.txt"), "");
    ASSERT_EQ(fio::openForTextWrite(1, "new.txt"), 0);
    EXPECT_EQ(fio::writeAt(1, 1, "x\r\n"), 0);
    EXPECT_EQ(fio::closeFile(1), 0);
    EXPECT_EQ(readFile("new.txt"), "x\r\n");
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    EXPECT_EQ(fio::openForTextRead(1, "fifo"), 75);
    EXPECT_EQ(fio::openForTextWrite(1, "fifo"), 75);
    std::filesystem::create_directory("dir");
    EXPECT_EQ(fio::openForTextRead(1, "dir"), 75);
}

// ---------------------------------------------------------------------------------------
// Descriptor calls (the journal's)

// A file "d.bin" holding "0123456789", open read and write by descriptor for each case.
class Descriptors : public FileLayer {
  protected:
    void SetUp() override {
        writeFile("d.bin", "0123456789");
        fd_ = fio::openDescriptor("d.bin", O_RDWR, 0644);
        ASSERT_GE(fd_, 0);
        fio::clearReason();
    }
    void TearDown() override {
        fio::resetSystemCalls();
        if (fd_ >= 0) ::close(fd_);
        FileLayer::TearDown();
    }
    int fd_ = -1;
};

// One descriptor call, run on the open file: its status.
using DescriptorCall = fio::Status (*)(int fd);

fio::Status readTen(int fd) {
    std::string bytes(10, '\0');
    std::size_t got = 0;
    const fio::Status status = fio::readAllAt(fd, 0, bytes.data(), bytes.size(), got);
    return status == 0 && (got != 10 || bytes != "0123456789") ? -2 : status;
}
fio::Status writeAbc(int fd) {
    return fio::writeAllAt(fd, 3, "abcdef", 6);
}
fio::Status sync(int fd) {
    return fio::syncDescriptor(fd);
}
fio::Status cutToFour(int fd) {
    return fio::setDescriptorLength(fd, 4);
}
fio::Status facts(int fd) {
    fio::DescriptorFacts facts;
    const fio::Status status = fio::descriptorFacts(fd, facts);
    return status == 0 && (!facts.regular || facts.owner != ::geteuid()) ? -2 : status;
}
fio::Status syncDirectory(int) {
    return fio::syncDirectoryOf("d.bin");
}
fio::Status removeIt(int) {
    return fio::removeName("d.bin");
}
fio::Status renameIt(int) {
    return fio::renameName("d.bin", "e.bin");
}
fio::Status linkIt(int) {
    return fio::linkName("d.bin", "e.bin");
}

struct InterruptCase {
    const char* name;
    fio::Call call;
    DescriptorCall run;
    const char* after; // what d.bin holds afterwards, nullptr when it is gone
};

// Catches a call given up at an interruption (EINTR) that the file layer should have tried
// again: the call succeeds, as it would without the signal, and makes its system call twice.
TEST_F(Descriptors, InterruptedCallsAreTriedAgain) {
    const InterruptCase cases[] = {
        {"readAllAt", fio::Call::pread, readTen, "0123456789"},
        {"writeAllAt", fio::Call::pwrite, writeAbc, "012abcdef9"},
        {"syncDescriptor", fio::Call::fsync, sync, "0123456789"},
        {"setDescriptorLength", fio::Call::ftruncate, cutToFour, "0123"},
        {"syncDirectoryOf (its open)", fio::Call::open, syncDirectory, "0123456789"},
        {"syncDirectoryOf (its fsync)", fio::Call::fsync, syncDirectory, "0123456789"},
    };
    for (const auto& c : cases) {
        writeFile("d.bin", "0123456789");
        fio::failCall(c.call, 1, EINTR, false);
        EXPECT_EQ(c.run(fd_), 0) << c.name;
        EXPECT_EQ(fio::callsMade(c.call), 2) << c.name;
        fio::resetSystemCalls();
        EXPECT_EQ(readFile("d.bin"), c.after) << c.name;
    }
    // The open itself: the descriptor of the second try.
    fio::failCall(fio::Call::open, 1, EINTR, false);
    const int fd = fio::openDescriptor("d.bin", O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(fio::callsMade(fio::Call::open), 2);
    ::close(fd);
}

// Catches a close tried again after EINTR, which on Linux has released the descriptor
// already (a second close could close a descriptor another thread has just opened).
TEST_F(Descriptors, InterruptedCloseCountsAsDone) {
    fio::failCall(fio::Call::close, 1, EINTR, false);
    EXPECT_EQ(fio::closeDescriptor(fd_), 0);
    EXPECT_EQ(fio::callsMade(fio::Call::close), 1);
    fd_ = -1;
}

// Catches bytes lost or written twice when the system takes or gives fewer than asked, and
// interrupts: the reads and writes still move them all, at the right offsets; a read past
// the end gives what there is.
TEST_F(Descriptors, ShortCountsAreContinued) {
    shortAndInterrupted();
    EXPECT_EQ(fio::writeAllAt(fd_, 8, "a longer tail", 13), 0);
    EXPECT_EQ(readFile("d.bin"), "01234567a longer tail");
    const struct {
        fio::FilePos offset;
        std::size_t count;
        std::string expected;
    } reads[] = {{0, 21, "01234567a longer tail"},
                 {5, 7, "567a lo"},
                 {15, 50, "r tail"},
                 {21, 4, ""},
                 {40, 4, ""}};
    for (const auto& r : reads) {
        std::string bytes(r.count, '\0');
        std::size_t got = 99;
        EXPECT_EQ(fio::readAllAt(fd_, r.offset, bytes.data(), bytes.size(), got), 0) << r.offset;
        EXPECT_EQ(bytes.substr(0, got), r.expected) << r.offset;
    }
}

// Catches a write that loops for ever when the system takes no byte (a full file system
// may answer so): it fails with 61 and leaves what was written before.
TEST_F(Descriptors, AWriteThatMakesNoProgressIsADiskFull) {
    fio::systemCalls().pwrite = [](int, const void*, size_t, off_t) { return ssize_t(0); };
    EXPECT_EQ(fio::writeAllAt(fd_, 0, "xyz", 3), 61);
    fio::resetSystemCalls();
    EXPECT_EQ(readFile("d.bin"), "0123456789");
}

struct FailureCase {
    const char* name;
    fio::Call call;
    int error;
    DescriptorCall run;
    fio::Status status;
};

// Catches a failure reported as success, with the wrong number, or without the system's
// reason kept beside it (lastReason()), for each descriptor call and the name calls of the
// journal; and the failures that are none (a name already missing, a directory that
// cannot be synced).
TEST_F(Descriptors, FailuresKeepTheirErrno) {
    const FailureCase cases[] = {
        {"readAllAt EIO", fio::Call::pread, EIO, readTen, 75},
        {"writeAllAt ENOSPC", fio::Call::pwrite, ENOSPC, writeAbc, 61},
        {"writeAllAt EDQUOT", fio::Call::pwrite, EDQUOT, writeAbc, 61},
        {"writeAllAt EFBIG", fio::Call::pwrite, EFBIG, writeAbc, 61},
        {"syncDescriptor EIO", fio::Call::fsync, EIO, sync, 75},
        {"syncDescriptor ENOSPC", fio::Call::fsync, ENOSPC, sync, 61},
        {"setDescriptorLength EFBIG", fio::Call::ftruncate, EFBIG, cutToFour, 61},
        {"setDescriptorLength EPERM", fio::Call::ftruncate, EPERM, cutToFour, 70},
        {"descriptorFacts EIO", fio::Call::fstat, EIO, facts, 75},
        {"syncDirectoryOf EACCES", fio::Call::open, EACCES, syncDirectory, 70},
        {"syncDirectoryOf EIO", fio::Call::fsync, EIO, syncDirectory, 75},
        {"removeName EACCES", fio::Call::unlink, EACCES, removeIt, 70},
        {"removeName EROFS", fio::Call::unlink, EROFS, removeIt, 70},
        {"renameName EXDEV", fio::Call::rename, EXDEV, renameIt, 75},
        {"renameName EACCES", fio::Call::rename, EACCES, renameIt, 70},
        {"linkName EEXIST", fio::Call::link, EEXIST, linkIt, 75},
        {"linkName ENOENT", fio::Call::link, ENOENT, linkIt, 76},
        // No failures: the name is gone already, or the directory's file system cannot
        // sync a directory.
        {"removeName ENOENT", fio::Call::unlink, ENOENT, removeIt, 0},
        {"renameName ENOENT", fio::Call::rename, ENOENT, renameIt, 0},
        {"syncDirectoryOf EINVAL", fio::Call::fsync, EINVAL, syncDirectory, 0},
    };
    for (const auto& c : cases) {
        writeFile("d.bin", "0123456789");
        fio::clearReason();
        fio::failCall(c.call, 1, c.error, true);
        EXPECT_EQ(c.run(fd_), c.status) << c.name;
        EXPECT_GE(fio::callsFailed(), 1) << c.name;
        fio::resetSystemCalls();
        EXPECT_EQ(fio::lastReason(), c.status ? c.error : 0) << c.name;
        // The file is as it was: a failed call changed nothing of it.
        EXPECT_EQ(readFile("d.bin"), "0123456789") << c.name;
        std::filesystem::remove("e.bin");
    }
    // A failed close has released the descriptor all the same, and says why.
    fio::clearReason();
    fio::failCall(fio::Call::close, 1, EIO, false);
    EXPECT_EQ(fio::closeDescriptor(fd_), 75);
    EXPECT_EQ(fio::lastReason(), EIO);
    fio::resetSystemCalls();
    EXPECT_EQ(::fcntl(fd_, F_GETFD), -1);
    fd_ = -1;
    // An open that fails gives -1 and errno as open(2) set it.
    fio::failCall(fio::Call::open, 1, EMFILE, false);
    errno = 0;
    EXPECT_EQ(fio::openDescriptor("d.bin", O_RDONLY, 0), -1);
    EXPECT_EQ(errno, EMFILE);
}

// Catches a descriptor that is not open (never opened, closed, negative) crashing a call or
// taken for a file: every call refuses it with 52 and the reason EBADF, through the real
// system calls.
TEST_F(Descriptors, ABadDescriptorIsRefused) {
    const int closed = fio::openDescriptor("d.bin", O_RDONLY, 0);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(fio::closeDescriptor(closed), 0);
    const std::pair<const char*, DescriptorCall> calls[] = {
        {"readAllAt", readTen},     {"writeAllAt", writeAbc},
        {"syncDescriptor", sync},   {"setDescriptorLength", cutToFour},
        {"descriptorFacts", facts}, {"closeDescriptor", fio::closeDescriptor},
    };
    for (const int bad : {-1, closed}) {
        for (const auto& [name, run] : calls) {
            fio::clearReason();
            EXPECT_EQ(run(bad), 52) << name << " on " << bad;
            EXPECT_EQ(fio::lastReason(), EBADF) << name << " on " << bad;
        }
    }
    EXPECT_EQ(readFile("d.bin"), "0123456789");
}

// Catches a descriptor opened without close-on-exec (a program started meanwhile would
// keep the journal open) and a file created with another mode than asked.
TEST_F(Descriptors, OpensCloseOnExecWithTheGivenMode) {
    const mode_t mask = ::umask(0);
    const int fd = fio::openDescriptor("new.bin", O_RDWR | O_CREAT | O_EXCL, 0640);
    ::umask(mask);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    struct stat status {};
    ASSERT_EQ(::fstat(fd, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(fio::closeDescriptor(fd), 0);
    // O_EXCL on a name already there: errno tells it.
    EXPECT_EQ(fio::openDescriptor("new.bin", O_RDWR | O_CREAT | O_EXCL, 0640), -1);
    EXPECT_EQ(errno, EEXIST);
}

// Catches the name calls doing what their names say on real files: a link never replaces a
// file (75, EEXIST), a rename does, and mayBePresent is false only for what cannot be there.
TEST_F(Descriptors, NamesAreLinkedRenamedAndRemoved) {
    writeFile("other.bin", "other");
    fio::clearReason();
    EXPECT_EQ(fio::linkName("d.bin", "other.bin"), 75);
    EXPECT_EQ(fio::lastReason(), EEXIST);
    EXPECT_EQ(readFile("other.bin"), "other");
    EXPECT_EQ(fio::linkName("d.bin", "e.bin"), 0);
    EXPECT_EQ(readFile("e.bin"), "0123456789");
    EXPECT_EQ(fio::renameName("other.bin", "e.bin"), 0);
    EXPECT_EQ(readFile("e.bin"), "other");
    EXPECT_FALSE(std::filesystem::exists("other.bin"));
    EXPECT_EQ(fio::removeName("e.bin"), 0);
    EXPECT_FALSE(std::filesystem::exists("e.bin"));
    EXPECT_EQ(fio::removeName("e.bin"), 0);

    const std::pair<const char*, bool> names[] = {
        {"d.bin", true}, {"missing.bin", false}, {"d.bin/under", false}, {"nodir/x", false}};
    for (const auto& [name, present] : names)
        EXPECT_EQ(fio::mayBePresent(name), present) << name;
    // A look refused for another reason counts as present, for the open to tell.
    fio::failCall(fio::Call::stat, 1, EACCES, true);
    EXPECT_TRUE(fio::mayBePresent("missing.bin"));
}

// A view shows the bytes that readAt() reads, in the block read ahead: from any position,
// short at the end of the file, none for a count that reading ahead does not serve, and
// after a write the bytes written.
TEST_F(FileLayer, ViewOfTheBlockReadAhead) {
    writeFile("v.ini", "0123456789");
    ASSERT_EQ(fio::openForUpdate(1, "v.ini"), 0);
    const char* bytes = nullptr;
    std::size_t got = 0;
    ASSERT_EQ(fio::viewAt(1, 3, 4, bytes, got), 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, got), "2345");
    ASSERT_EQ(fio::viewAt(1, 8, 5, bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "789");
    ASSERT_EQ(fio::viewAt(1, 11, 5, bytes, got), 0);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(fio::viewAt(1, 1, fio::readAheadLength(), bytes, got), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(fio::viewAt(1, 1, 0, bytes, got), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(fio::viewAt(1, 0, 1, bytes, got), 52);
    EXPECT_EQ(fio::viewAt(2, 1, 1, bytes, got), 52);
    ASSERT_EQ(fio::writeAt(1, 3, "ab"), 0);
    ASSERT_EQ(fio::viewAt(1, 1, 10, bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "01ab456789");
    // The block starts on a page boundary wherever a block read begins.
    ASSERT_EQ(fio::viewAt(1, 1, 1, bytes, got), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 4096, 0u);
    fio::setReadAheadLength(0);
    EXPECT_EQ(fio::viewAt(1, 1, 1, bytes, got), 0);
    EXPECT_EQ(bytes, nullptr);
    fio::setReadAheadLength(fio::defaultReadAheadLength);
}

// The whole file is shown only when one block holds it from its first byte to its end: not
// before anything is read, not while the block starts later or stops short of the end, not
// after a write (which forgets the block), and always for a file in memory.
TEST_F(FileLayer, WholeFileOnlyWhenOneBlockHoldsItAll) {
    writeFile("w.ini", "0123456789");
    ASSERT_EQ(fio::openForUpdate(1, "w.ini"), 0);
    const char* bytes = nullptr;
    std::size_t length = 0;
    EXPECT_FALSE(fio::wholeHeld(1, bytes, length));
    const char* view = nullptr;
    std::size_t got = 0;
    ASSERT_EQ(fio::viewAt(1, 4, 2, view, got), 0);
    EXPECT_FALSE(fio::wholeHeld(1, bytes, length)) << "the block starts at byte 4";
    ASSERT_EQ(fio::viewAt(1, 1, 2, view, got), 0);
    ASSERT_TRUE(fio::wholeHeld(1, bytes, length));
    EXPECT_EQ(std::string(bytes, length), "0123456789");
    ASSERT_EQ(fio::writeAt(1, 3, "ab"), 0);
    EXPECT_FALSE(fio::wholeHeld(1, bytes, length));
    EXPECT_FALSE(fio::wholeHeld(2, bytes, length)) << "no file 2";
    fio::closeFile(1);

    // A file longer than a block read ahead is never held whole.
    fio::setReadAheadLength(4);
    ASSERT_EQ(fio::openForUpdate(1, "w.ini"), 0);
    ASSERT_EQ(fio::viewAt(1, 1, 2, view, got), 0);
    EXPECT_FALSE(fio::wholeHeld(1, bytes, length));
    fio::closeFile(1);
    fio::setReadAheadLength(fio::defaultReadAheadLength);

    fio::PageBytes memory{'[', 'A', ']'};
    ASSERT_EQ(fio::openInMemory(1, memory, 3), 0);
    ASSERT_TRUE(fio::wholeHeld(1, bytes, length));
    EXPECT_EQ(std::string(bytes, length), "[A]");
    fio::returnMemory(1, memory);
    fio::closeFile(1);
}

// holdWhole() reads a file that fits the block read ahead into it whole, with one read, and
// leaves alone a file too long for the block, an empty one and one read as text; a number
// that is not open is refused, and a failed read is reported with nothing held.
TEST_F(FileLayer, HoldWholeReadsWhatFitsTheBlock) {
    writeFile("h.ini", "0123456789");
    writeFile("empty.ini", "");
    bool held = true;
    EXPECT_EQ(fio::holdWhole(1, held), 52);
    EXPECT_FALSE(held);

    ASSERT_EQ(fio::openForUpdate(1, "h.ini"), 0);
    fio::failCall(fio::Call::pread, 0, 0, false); // counts only
    ASSERT_EQ(fio::holdWhole(1, held), 0);
    EXPECT_TRUE(held);
    EXPECT_EQ(fio::callsMade(fio::Call::pread), 1);
    ASSERT_EQ(fio::holdWhole(1, held), 0); // held already: no read
    EXPECT_TRUE(held);
    EXPECT_EQ(fio::callsMade(fio::Call::pread), 1);
    fio::resetSystemCalls();
    const char* bytes = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(fio::wholeHeld(1, bytes, length));
    EXPECT_EQ(std::string(bytes, length), "0123456789");
    fio::closeFile(1);

    fio::setReadAheadLength(10); // the file is not shorter than the block
    ASSERT_EQ(fio::openForUpdate(1, "h.ini"), 0);
    ASSERT_EQ(fio::holdWhole(1, held), 0);
    EXPECT_FALSE(held);
    fio::closeFile(1);
    fio::setReadAheadLength(fio::defaultReadAheadLength);

    ASSERT_EQ(fio::openForUpdate(1, "empty.ini"), 0);
    ASSERT_EQ(fio::holdWhole(1, held), 0);
    EXPECT_FALSE(held);
    fio::closeFile(1);

    ASSERT_EQ(fio::openForTextRead(1, "h.ini"), 0);
    ASSERT_EQ(fio::holdWhole(1, held), 0);
    EXPECT_FALSE(held);
    fio::closeFile(1);

    ASSERT_EQ(fio::openForUpdate(1, "h.ini"), 0);
    fio::failCall(fio::Call::pread, 1, EIO, false);
    EXPECT_NE(fio::holdWhole(1, held), 0);
    EXPECT_FALSE(held);
    EXPECT_FALSE(fio::wholeHeld(1, bytes, length));
    fio::resetSystemCalls();
    fio::closeFile(1);
}

// tradeWholeBlock() takes the storage of a block that holds the whole file under a stamp to
// trust, when the file fills half of it or more and it is within the bound; the block then
// holds nothing and reads the file again into what it got in trade. Anything else leaves
// both as they were.
TEST_F(FileLayer, TradeTakesTheStorageOfAWholeBlock) {
    // The block's storage outlives its files, and no test reads ahead more than the 64 KiB
    // of the default: 40 KiB fill it more than half, 100 bytes do not.
    const std::string big(40 * 1024, 'b');
    const std::string small(100, 's');
    writeFile("big.ini", big);
    writeFile("small.ini", small);
    for (const char* name : {"big.ini", "small.ini"})
        kovatest::waitUntilChangeIsPast(name);
    const fio::OpenLock shared{fio::LockKind::shared, std::chrono::milliseconds(0)};
    const char* view = nullptr;
    std::size_t got = 0;
    auto openAndRead = [&](const char* name) {
        ASSERT_EQ(fio::openForUpdate(1, name, false, &shared), 0);
        ASSERT_EQ(fio::viewAt(1, 1, 2, view, got), 0);
    };

    fio::PageBytes traded{'o', 'l', 'd'};
    openAndRead("big.ini");
    EXPECT_FALSE(fio::tradeWholeBlock(1, traded, 4096)) << "storage over the bound";
    EXPECT_EQ(fio::heldAhead(1, 1), big.size());
    ASSERT_TRUE(fio::tradeWholeBlock(1, traded, 64 * 1024));
    ASSERT_GE(traded.size(), big.size());
    EXPECT_EQ(std::string(traded.data(), big.size()), big);
    EXPECT_EQ(fio::heldAhead(1, 1), 0u) << "the block holds nothing after the trade";
    EXPECT_EQ(readAll(1), big) << "and reads the file again";
    fio::closeFile(1);

    // The next file opened under the number reads into the storage it got in trade.
    openAndRead("small.ini");
    EXPECT_EQ(readAll(1), small);
    fio::PageBytes other;
    EXPECT_FALSE(fio::tradeWholeBlock(1, other, 64 * 1024)) << "a file under half its block";
    EXPECT_TRUE(other.empty());
    fio::closeFile(1);

    // No stamp to trust: a file opened without a lock, and a file in memory.
    ASSERT_EQ(fio::openForUpdate(1, "big.ini", false), 0);
    ASSERT_EQ(fio::viewAt(1, 1, 2, view, got), 0);
    EXPECT_FALSE(fio::tradeWholeBlock(1, other, 64 * 1024));
    fio::closeFile(1);
    ASSERT_EQ(fio::openInMemory(1, traded, fio::FilePos(big.size())), 0);
    EXPECT_FALSE(fio::tradeWholeBlock(1, other, 64 * 1024));
    fio::returnMemory(1, traded);
    fio::closeFile(1);
    EXPECT_FALSE(fio::tradeWholeBlock(2, other, 64 * 1024)) << "no file 2";
    EXPECT_TRUE(other.empty());
}

// The resolved name of an open file is the one resolvedName() gives, whether the open
// could show the name free of symbolic links (then no link is looked up) or not: through
// a link to the file, a link to its directory, "." and ".." and doubled slashes, absolute
// and relative, and where the system cannot refuse links (ENOSYS) or refuses one (ELOOP).
TEST_F(FileLayer, ResolvedNameOfAnOpenFile) {
    std::filesystem::create_directory("real");
    writeFile("real/f.ini", "[A]\r\n");
    std::filesystem::create_directory_symlink("real", "linkdir");
    std::filesystem::create_symlink("real/f.ini", "link.ini");
    const std::string here = std::filesystem::canonical(".").string();
    const std::string expected = here + "/real/f.ini";
    const char* const names[] = {"real/f.ini",         "./real//f.ini",     "real/../real/f.ini",
                                 "real/./f.ini",       "linkdir/f.ini",     "link.ini",
                                 "linkdir/../real/f.ini", "../" /* + the directory */};
    static int refusal = 0; // what the fake refusing open fails with
    for (int table = 0; table < 3; ++table) {
        fio::resetSystemCalls();
        if (table > 0) {
            refusal = table == 1 ? ENOSYS : ELOOP;
            fio::systemCalls().openWithoutLinks = [](const char*, int, mode_t) {
                errno = refusal;
                return -1;
            };
        }
        for (std::string name : names) {
            if (name == "../")
                name += std::filesystem::path(here).filename().string() + "/real/f.ini";
            for (const std::string& given : {name, here + "/" + name}) {
                SCOPED_TRACE(given + " table " + std::to_string(table));
                bool present = false;
                ASSERT_EQ(fio::openIfPresent(1, given, nullptr, present), 0);
                ASSERT_TRUE(present);
                std::string resolved = "left over";
                fio::resolvedNameOf(1, given, resolved);
                EXPECT_EQ(resolved, expected);
                EXPECT_EQ(fio::resolvedName(given), expected);
                EXPECT_EQ(fio::closeFile(1), 0);
                ASSERT_EQ(fio::openForUpdate(1, given, false), 0);
                fio::resolvedNameOf(1, given, resolved);
                EXPECT_EQ(resolved, expected);
                EXPECT_EQ(fio::closeFile(1), 0);
            }
        }
    }
    // A number that is not open takes resolvedName() of the name as it is.
    std::string resolved;
    fio::resolvedNameOf(1, "link.ini", resolved);
    EXPECT_EQ(resolved, expected);
}

} // namespace
