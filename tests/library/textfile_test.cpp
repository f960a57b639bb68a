// Whole files: readTextLines hands over every line as a viewer shows it, emptyFile empties a
// file as one journalled write.
#include "tests/library/profile_fixture.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kova;
using namespace kovatest;

namespace {

const std::string fileName = "test.ini";

using TextFile = TempDirTest;

std::vector<std::string> linesOf(const std::string& name, std::int16_t* result = nullptr) {
    std::vector<std::string> lines;
    const std::int16_t got =
        readTextLines(name, [&lines](const std::string& line) { lines.push_back(line); });
    if (result) *result = got;
    return lines;
}

// 655 lines of 99 bytes and LF, then 35 bytes: the next byte is the last of the first
// 64 KiB block that a read takes.
std::string upToTheBlockEnd() {
    std::string text;
    for (int i = 0; i < 655; ++i)
        text += std::string(99, 'x') + "\n";
    return text + std::string(35, 'y');
}

// Catches line ends taken wrongly (a CR LF as two lines, a bare CR or LF missed), a last
// line without a line end lost, an empty line dropped, or a CR LF split across two blocks
// read as two line ends.
TEST_F(TextFile, LinesEndAtCrLfLfOrCr) {
    const std::vector<std::string> xs(655, std::string(99, 'x'));
    const auto with = [&xs](std::vector<std::string> tail) {
        std::vector<std::string> lines = xs;
        lines.insert(lines.end(), tail.begin(), tail.end());
        return lines;
    };
    const std::string y(35, 'y');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"one empty line", "\r\n", {""}},
        {"mixed ends", "[A]\r\nx=1\ny=2\rz=3\r\n", {"[A]", "x=1", "y=2", "z=3"}},
        {"empty lines", "a\r\n\r\n\n\rb", {"a", "", "", "", "b"}},
        {"LF CR is two ends", "a\n\rb\r\n", {"a", "", "b"}},
        {"blanks kept", "  k = v  \r\n", {"  k = v  "}},
        {"CR LF across blocks", upToTheBlockEnd() + "\r\nz", with({y, "z"})},
        {"CR at a block's end", upToTheBlockEnd() + "\rz\r\n", with({y, "z"})},
        {"CR CR across blocks", upToTheBlockEnd() + "\r\rz", with({y, "", "z"})},
    };
    for (const auto& c : cases) {
        writeFile(fileName, c.bytes);
        std::int16_t result = 0;
        EXPECT_EQ(linesOf(fileName, &result), c.lines) << c.what;
        EXPECT_EQ(result, -1) << c.what;
        EXPECT_EQ(errorFlag(), 0) << c.what;
        EXPECT_EQ(readFile(fileName), c.bytes) << c.what;
    }
}

// Catches a line past the string limit handed over cut, or the lines before it held back.
TEST_F(TextFile, LineOfMoreThan32767BytesFailsWith14) {
    writeFile(fileName, "first\r\n" + std::string(32767, 'a') + "\r\n");
    EXPECT_EQ(linesOf(fileName), (std::vector<std::string>{"first", std::string(32767, 'a')}));
    writeFile(fileName, "first\r\n" + std::string(32768, 'a') + "\r\nlast\r\n");
    std::int16_t result = 0;
    EXPECT_EQ(linesOf(fileName, &result), std::vector<std::string>{"first"});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errorFlag(), 14);
}

// Catches a reader that creates a missing file, hangs on a FIFO, or reports success for a
// file it could not read.
TEST_F(TextFile, FilesThatCannotBeReadFailWithTheirNumber) {
    ASSERT_EQ(mkdir("directory", 0755), 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"missing.ini", 53}, {"directory", 75}, {"fifo", 75}, {"", 52}, {"no/such/dir.ini", 53},
    };
    for (const auto& c : cases) {
        std::int16_t result = 1;
        EXPECT_TRUE(linesOf(c.name, &result).empty()) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(errorFlag(), c.error) << c.name;
    }
    EXPECT_FALSE(fileExists("missing.ini"));

    writeFile(fileName, "secret\r\n");
    chmod(fileName.c_str(), 0);
    if (geteuid() != 0) {
        EXPECT_TRUE(linesOf(fileName).empty());
        EXPECT_EQ(errorFlag(), 70);
    }
}

// Catches a reader that lists the held file instead of the one named, or that drops the
// file that is held.
TEST_F(TextFile, ReadsTheNamedFileWhileAnotherIsHeld) {
    writeFile(fileName, "[S]\r\ne=held\r\n");
    writeFile("other.ini", "listed\r\n");
    std::string held = fileName;
    ASSERT_EQ(openProfile(held), -1);
    EXPECT_EQ(linesOf("other.ini"), std::vector<std::string>{"listed"});
    std::string value;
    GPPS("S", "e", "", value, "whatever.ini");
    EXPECT_EQ(value, "held");
}

// Catches the file left open or locked when the caller's function throws.
TEST_F(TextFile, AnExceptionOfTheCallerLeavesTheFileClosed) {
    writeFile(fileName, "a\r\nb\r\n");
    EXPECT_THROW(readTextLines(fileName, [](const std::string&) { throw 1; }), int);
    const int fd = open(fileName.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "still locked";
    close(fd);
    EXPECT_EQ(fileio::nextFreeFile(), 1) << "a file number still taken";
}

// Catches an emptied file that is a new file (another inode, mode or owner), a missing file
// not created, or a bad name or a read-only file changed.
TEST_F(TextFile, EmptyFileCutsOrCreatesAndRefusesWhatItCannotWrite) {
    writeFile(fileName, "[A]\r\nx=1\r\n");
    chmod(fileName.c_str(), 0640);
    struct stat before {};
    stat(fileName.c_str(), &before);
    EXPECT_EQ(emptyFile(fileName), -1);
    EXPECT_EQ(readFile(fileName), "");
    struct stat after {};
    stat(fileName.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(liveJournalAt(fileName + "-journal"));

    EXPECT_EQ(emptyFile("new.ini"), -1);
    EXPECT_EQ(readFile("new.ini"), "");
    EXPECT_EQ(emptyFile(fileName), -1) << "an empty file stays empty";

    writeFile("readonly.ini", "kept\r\n");
    chmod("readonly.ini", 0444);
    ASSERT_EQ(mkdir("directory", 0755), 0);
    const struct {
        const char* name;
        int error;
    } refused[] = {{"readonly.ini", 70}, {"directory", 75}, {"no/dir.ini", 76}, {"", 52}};
    for (const auto& c : refused) {
        EXPECT_EQ(emptyFile(c.name), 0) << c.name;
        EXPECT_EQ(errorFlag(), c.error) << c.name;
    }
    EXPECT_EQ(readFile("readonly.ini"), "kept\r\n");
}

int refuseJournal(const char* path, int flags, mode_t mode) {
    const std::string name = path;
    if (name.size() > 8 && name.compare(name.size() - 8, 8, "-journal") == 0) {
        errno = EACCES;
        return -1;
    }
    return fileio::realSystemCalls().open(path, flags, mode);
}

// Catches an emptying that goes ahead without its journal, or reports success when it
// could not save the file's bytes first: the file is left as it was.
TEST_F(TextFile, EmptyFileWithoutItsJournalLeavesTheFile) {
    writeFile(fileName, "[A]\r\nx=1\r\n");
    fileio::systemCalls().open = refuseJournal;
    EXPECT_EQ(emptyFile(fileName), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=1\r\n");
    setDurability(Durability::none);
    EXPECT_EQ(emptyFile(fileName), -1) << "no journal is needed without durability";
    EXPECT_EQ(readFile(fileName), "");
}

// Catches emptying beside the held file or outside its batch: while a file is held the
// held one is emptied, and abandoning the batch brings its bytes back.
TEST_F(TextFile, EmptyFileWorksOnTheHeldFileAndJoinsItsBatch) {
    writeFile(fileName, "[A]\r\nx=1\r\n");
    writeFile("other.ini", "[B]\r\ny=2\r\n");
    std::string held = fileName;
    ASSERT_EQ(openProfile(held), -1);
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(emptyFile("other.ini"), -1);
    std::string value;
    EXPECT_EQ(GPPS("A", "x", "gone", value, ""), 0);
    EXPECT_EQ(value, "gone");
    EXPECT_EQ(abandonWrites(), -1);
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=1\r\n");
    EXPECT_EQ(readFile("other.ini"), "[B]\r\ny=2\r\n");
    EXPECT_EQ(emptyFile("other.ini"), -1);
    closeProfile();
    EXPECT_EQ(readFile(fileName), "");
}

bool isTheFile(int fd) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && stat(fileName.c_str(), &named) == 0 &&
           open.st_ino == named.st_ino;
}

// Leaves the file torn and its whole journal beside it: from the third write into the file
// on, every write to it fails as on a failing disk, the failed write's own rollback too.
void tearWithTheJournalLeft(const std::string& before) {
    writeFile(fileName, before);
    auto lengths = detail::blockLengths();
    lengths.move = 16;
    detail::setBlockLengths(lengths);
    static int fileWrites = 0;
    fileWrites = 0;
    fileio::systemCalls().pwrite = [](int fd, const void* buffer, size_t n,
                                      off_t offset) -> ssize_t {
        if (isTheFile(fd) && ++fileWrites >= 3) {
            errno = EIO;
            return -1;
        }
        return fileio::realSystemCalls().pwrite(fd, buffer, n, offset);
    };
    setDurability(Durability::consistent);
    EXPECT_EQ(WPPS("A", "y", "a new entry", fileName), 0);
    fileio::resetSystemCalls();
    detail::setBlockLengths(detail::BlockLengths{});
    ASSERT_NE(readFile(fileName), before);
    ASSERT_TRUE(liveJournalAt(fileName + "-journal"));
}

std::string longTail() {
    std::string text = "[A]\r\nx=1\r\n\r\n[B]\r\n";
    for (int i = 0; i < 40; ++i)
        text += "k" + std::to_string(i) + "=some value\r\n";
    return text + "\r\n";
}

// Catches a listing of a torn file, or an emptied file that a journal left by a failed
// write brings back afterwards.
TEST_F(TextFile, AJournalLeftBesideTheFileIsRolledBackFirst) {
    const std::string before = longTail();
    tearWithTheJournalLeft(before);
    std::string listed;
    readTextLines(fileName, [&listed](const std::string& line) { listed += line + "\r\n"; });
    EXPECT_EQ(listed, before);
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_FALSE(liveJournalAt(fileName + "-journal"));

    tearWithTheJournalLeft(before);
    EXPECT_EQ(emptyFile(fileName), -1);
    std::string value;
    GPPS("A", "x", "", value, fileName);
    EXPECT_EQ(readFile(fileName), "");
    EXPECT_FALSE(liveJournalAt(fileName + "-journal"));
}

} // namespace
