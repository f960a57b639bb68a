// Moving the rest of a file: long tails in many blocks, and system calls that come up
// short, are interrupted, or fail part way through a rewrite.
#include "tests/library/profile_fixture.h"

#include <cerrno>

using namespace kova;
using namespace kovatest;

namespace {

// A file whose first section is followed by a tail of several MiB.
std::string longTail() {
    std::string tail = "[B]\r\n";
    for (int i = 0; tail.size() < 6 * 1024 * 1024; ++i)
        tail += "entry" + std::to_string(i) + "=some value of moderate length\r\n";
    return tail + "\r\n";
}

struct MoveCase {
    const char* name;
    std::string entry;
    std::string pstring;
    std::string firstSection; // what [A] holds afterwards
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

const MoveCase moveCases[] = {
    {"Grow", "x", "a much longer value than before",
     "[A]\r\nx=a much longer value than before\r\n\r\n"},
    {"Shrink", "x", "", "[A]\r\nx=\r\n\r\n"},
    {"Insert", "y", "new", "[A]\r\nx=value\r\ny=new\r\n\r\n"},
    {"Erase", "x", std::string(1, '\0'), "[A]\r\n\r\n"},
    {"EraseSection", "", "", ""},
};

struct MoveBlocks {
    const char* name;
    std::size_t move;
};

void PrintTo(const MoveBlocks& b, std::ostream* os) {
    *os << b.name;
}

class LongTail : public TempDirTest,
                 public ::testing::WithParamInterface<std::tuple<MoveCase, MoveBlocks>> {};

// Catches a block move that drops, repeats or overwrites bytes at block boundaries: many
// blocks, an odd block length and one block all give the same file.
TEST_P(LongTail, MovedInBlocksLikeInOne) {
    const auto& [c, blocks] = GetParam();
    auto lengths = detail::blockLengths();
    lengths.move = blocks.move;
    detail::setBlockLengths(lengths);
    const std::string tail = longTail();
    writeFile("test.ini", "[A]\r\nx=value\r\n\r\n" + tail);
    ASSERT_EQ(WPPS("A", c.entry, c.pstring, "test.ini"), -1);
    const auto after = readFile("test.ini");
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), c.firstSection.size() + tail.size());
    EXPECT_TRUE(*after == c.firstSection + tail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongTail,
    ::testing::Combine(::testing::ValuesIn(moveCases),
                       ::testing::Values(MoveBlocks{"Usual", detail::BlockLengths{}.move},
                                         MoveBlocks{"Odd", 4093},
                                         MoveBlocks{"OneBlock", 16 * 1024 * 1024})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Settings of the faulty system calls below; each test sets what it needs.
struct Faults {
    int calls = 0;
    int interruptEvery = 0;  // every n-th call fails with EINTR
    std::size_t most = 0;    // at most this many bytes per call (0: no limit)
    off_t diskEnd = -1;      // writes cannot reach past this offset (ENOSPC)
    int failWriteAfter = -1; // this many writes succeed, then ENOSPC
    off_t failReadAt = -1;   // a read beginning at this offset fails with EIO
    int failReadsFrom = -1;  // reads fail with EIO from this call on
} faults;

bool interrupted() {
    ++faults.calls;
    if (faults.interruptEvery && faults.calls % faults.interruptEvery == 0) {
        errno = EINTR;
        return true;
    }
    return false;
}

ssize_t faultyWrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (interrupted()) return -1;
    if (faults.failWriteAfter == 0) {
        errno = ENOSPC;
        return -1;
    }
    if (faults.failWriteAfter > 0) --faults.failWriteAfter;
    if (faults.most) count = std::min(count, faults.most);
    if (faults.diskEnd >= 0 && offset + off_t(count) > faults.diskEnd) {
        if (offset >= faults.diskEnd) {
            errno = ENOSPC;
            return -1;
        }
        count = size_t(faults.diskEnd - offset); // what fits is written
    }
    return fileio::realSystemCalls().pwrite(fd, buffer, count, offset);
}

ssize_t faultyRead(int fd, void* buffer, size_t count, off_t offset) {
    if (interrupted()) return -1;
    if (offset == faults.failReadAt ||
        (faults.failReadsFrom >= 0 && faults.calls >= faults.failReadsFrom)) {
        errno = EIO;
        return -1;
    }
    if (faults.most) count = std::min(count, faults.most);
    return fileio::realSystemCalls().pread(fd, buffer, count, offset);
}

class Faulty : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        faults = Faults{};
        fileio::systemCalls().pwrite = faultyWrite;
        fileio::systemCalls().pread = faultyRead;
        // Every read a system call of its own, so that a fault can be aimed at one read.
        fileio::setReadAheadLength(0);
    }
};

// Interrupted and short reads and writes in the middle of block moves change nothing in
// the result, growing and shrinking.
TEST_F(Faulty, InterruptedAndShortCallsGiveTheSameFile) {
    faults.interruptEvery = 3;
    faults.most = 5;
    detail::setBlockLengths({7, 64, 11});
    std::string tail;
    for (int i = 0; i < 200; ++i)
        tail += "e" + std::to_string(i) + "=v\r\n";
    writeFile("test.ini", "[A]\r\nx=1\r\n\r\n[B]\r\n" + tail);
    EXPECT_EQ(WPPS("A", "x", "grown longer", "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), "[A]\r\nx=grown longer\r\n\r\n[B]\r\n" + tail);
    EXPECT_EQ(WPPS("A", "x", "", "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), "[A]\r\nx=\r\n\r\n[B]\r\n" + tail);
    std::string buffer;
    EXPECT_EQ(GPPS("B", "e199", "d", buffer, "test.ini"), 1);
    EXPECT_EQ(buffer, "v");
}

struct FullCase {
    const char* name;
    std::string before;
    std::string section;
    std::string entry;
    std::string pstring;
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskFull : public Faulty,
                 public ::testing::WithParamInterface<std::tuple<FullCase, Blocks>> {};

// Catches a rewrite that a full disk leaves half done: a file that was to grow is unchanged,
// with the journal (which the full disk may stop first) and without it.
TEST_P(DiskFull, GrowingFileLeftUnchanged) {
    const auto& [c, blocks] = GetParam();
    detail::setBlockLengths(blocks.lengths);
    for (const auto level : {Durability::durable, Durability::consistent, Durability::none}) {
        setDurability(level);
        writeFile("test.ini", c.before);
        faults.diskEnd = off_t(c.before.size()) + 3; // a few bytes still fit
        EXPECT_EQ(WPPS(c.section, c.entry, c.pstring, "test.ini"), 0);
        EXPECT_EQ(errorFlag(), 61);
        EXPECT_EQ(visible(readFile("test.ini").value_or("")), visible(c.before));
        EXPECT_FALSE(liveJournalAt("test.ini-journal"));
    }
}

const std::string twoSections = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskFull,
    ::testing::Combine(
        ::testing::Values(FullCase{"InsertEntry", twoSections, "A", "z", "inserted"},
                          FullCase{"LongerEntry", twoSections, "A", "x", "much longer"},
                          FullCase{"LongerLastLine", "[A]\r\nx=1", "A", "x", "much longer"},
                          FullCase{"NewSection", twoSections, "C", "z", "3"},
                          FullCase{"NewSectionAfterOpenLine", "[A]\r\nx=1", "C", "z", "3"},
                          FullCase{"NewFileSection", "", "C", "z", "3"}),
        ::testing::ValuesIn(allBlocks())),
    CaseAndBlocksName());

// A full disk in the middle of a shrinking move is reported, not taken for success.
TEST_F(Faulty, FailureInTheMiddleOfAShrinkIsReported) {
    auto lengths = detail::blockLengths();
    lengths.move = 4;
    detail::setBlockLengths(lengths);
    writeFile("test.ini", "[A]\r\nx=long value\r\n\r\n[B]\r\ny=2\r\nz=3\r\n\r\n");
    faults.failWriteAfter = 2;
    EXPECT_EQ(WPPS("A", "x", "s", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 61);
}

// A search that cannot read the file never leads to a write: no second [A] is appended,
// and no line is replaced up to the end of the file.
TEST_F(Faulty, FailedSearchWritesNothing) {
    writeFile("test.ini", twoSections);
    faults.failReadsFrom = 1;
    EXPECT_EQ(WPPS("A", "x", "2", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 75);
    EXPECT_EQ(readFile("test.ini"), twoSections);

    faults = Faults{};
    faults.failReadAt = 5; // the search for the CR LF behind the entry line x=1 at 6
    EXPECT_EQ(WPPS("A", "x", "2", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 75);
    EXPECT_EQ(readFile("test.ini"), twoSections);
}

// A read that fails in any search gives "" and 0, not the default that would claim the
// section or entry is missing.
TEST_F(Faulty, FailedReadWhileReadingGivesNothing) {
    writeFile("test.ini", twoSections);
    faults.failReadAt = 5; // the section end search and the entry line, both from 6
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(GPPS("A", "", "", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(errorFlag(), 75);
    EXPECT_EQ(GPPI("A", "x", 9, "test.ini"), 9);
    faults = Faults{};
    faults.failReadsFrom = 1;
    EXPECT_EQ(GPPS("", "", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
}

} // namespace

namespace {

// Every write and length change the library makes to test.ini, as {offset, bytes}; -1 for
// a truncation. journalBytes counts what it writes into the journal beside it.
std::vector<std::pair<off_t, std::string>> writes;
std::size_t journalBytes = 0;

// The name of the file open as fd.
std::string nameOf(int fd) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored)
        .filename()
        .string();
}

ssize_t recordingWrite(int fd, const void* buffer, size_t count, off_t offset) {
    const std::string name = nameOf(fd);
    if (name == "test.ini")
        writes.emplace_back(offset, std::string(static_cast<const char*>(buffer), count));
    else if (name == "test.ini-journal")
        journalBytes += count;
    else
        writes.emplace_back(offset, "to " + name);
    return fileio::realSystemCalls().pwrite(fd, buffer, count, offset);
}

std::vector<off_t> journalCuts;
int recordingTruncate(int fd, off_t length) {
    if (nameOf(fd) == "test.ini-journal")
        journalCuts.push_back(length);
    else
        writes.emplace_back(-1, std::to_string(length));
    return fileio::realSystemCalls().ftruncate(fd, length);
}

class Recorded : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        writes.clear();
        journalBytes = 0;
        journalCuts.clear();
        fileio::systemCalls().pwrite = recordingWrite;
        fileio::systemCalls().ftruncate = recordingTruncate;
    }
};

using Writes = std::vector<std::pair<off_t, std::string>>;

// The journal's header, which comes before the bytes it saves.
constexpr std::size_t journalHeader = 72;
// What a durable write writes to its kept journal at the end to make it idle: its magic
// zeroed, then the journal cut to its first 8 bytes.
constexpr std::size_t journalIdling = 8;
const std::vector<off_t> idleCut = {off_t(journalIdling)};

// An equal-length replacement writes the new line and nothing else, however long the tail;
// its journal saves only the old line (none under consistent, where one write cannot tear).
TEST_F(Recorded, EqualLengthReplaceWritesOnlyTheLine) {
    writeFile("test.ini", "[A]\r\nx=armadillo\r\n\r\n" + longTail());
    ASSERT_EQ(WPPS("A", "x", "aardvarks", "test.ini"), -1);
    EXPECT_EQ(writes, (Writes{{5, "x=aardvarks"}}));
    EXPECT_EQ(journalBytes, journalHeader + std::string("x=armadillo").size() + journalIdling);
    EXPECT_EQ(journalCuts, idleCut);
    writes.clear();
    journalBytes = 0;
    journalCuts.clear();
    setDurability(Durability::consistent);
    ASSERT_EQ(WPPS("A", "x", "armadillo", "test.ini"), -1);
    EXPECT_EQ(writes, (Writes{{5, "x=armadillo"}}));
    EXPECT_EQ(journalBytes, 0u);
    EXPECT_TRUE(journalCuts.empty());
}

// A new section is one append at the end of the file: no move, no change of length, and a
// journal of the old length alone.
TEST_F(Recorded, NewSectionIsOneAppend) {
    const std::string file = "[A]\r\nx=1\r\n\r\n" + longTail();
    writeFile("test.ini", file);
    ASSERT_EQ(WPPS("New", "k", "v", "test.ini"), -1);
    EXPECT_EQ(writes, (Writes{{off_t(file.size()), "[New]\r\nk=v\r\n\r\n"}}));
    EXPECT_EQ(journalBytes, journalHeader + journalIdling);
    EXPECT_EQ(journalCuts, idleCut);
}

// Reading writes nothing at all.
TEST_F(Recorded, ReadingWritesNothing) {
    writeFile("test.ini", "[A]\r\nx=1\r\n\r\n");
    std::string buffer;
    GPPS("A", "x", "d", buffer, "test.ini");
    GPPS("A", "", "", buffer, "test.ini");
    GPPS("", "", "", buffer, "test.ini");
    std::string name = "test.ini";
    openProfile(name);
    GPPI("A", "x", 0, "test.ini");
    EXPECT_TRUE(writes.empty());
}

} // namespace
