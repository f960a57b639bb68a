// The file layer's read-ahead: small reads served from one block must give exactly what
// the file holds, at block boundaries, at the end of the file and after every change.
#include "tests/library/profile_fixture.h"

#include <cerrno>

using namespace kova;
using namespace kovatest;
namespace fio = kova::fileio;

namespace {

class ReadAhead : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fio::setReadAheadLength(4);
        writeFile("f.ini", "abcdefghij");
        ASSERT_EQ(fio::openForUpdate(1, "f.ini"), 0);
    }
    void TearDown() override {
        fio::closeFile(1); // 52 when it is not open
        TempDirTest::TearDown();
    }
    // count bytes at position, or "failed <status>".
    static std::string read(fio::FilePos position, std::size_t count) {
        std::string bytes(count, '?');
        std::size_t got = 0;
        if (auto failure = fio::readAt(1, position, bytes.data(), count, got))
            return "failed " + std::to_string(failure);
        bytes.resize(got);
        return bytes;
    }
    static fio::FilePos length() {
        fio::FilePos bytes = -1;
        EXPECT_EQ(fio::fileLength(1, bytes), 0);
        return bytes;
    }
};

struct ReadCase {
    fio::FilePos position;
    std::size_t count;
    const char* expected;
};

// Catches bytes lost, repeated or taken from the wrong place when a read runs past the block
// held, starts behind it or before it, or reaches the end of the file. The reads run in this
// order on one open file, so each one meets the block the one before it left.
TEST_F(ReadAhead, ReadsGiveTheFileBytesWhereverTheBlockStands) {
    const ReadCase reads[] = {
        {1, 2, "ab"},          // fills the block abcd
        {3, 2, "cd"},          // its end
        {3, 3, "cde"},         // past its end: a new block from 3
        {2, 1, "b"},           // before it
        {9, 3, "ij"},          // the last bytes: the block ends with the file
        {10, 1, "j"},          // the last byte
        {11, 1, ""},           // just behind the end
        {12, 2, ""},           // further behind
        {1, 10, "abcdefghij"}, // longer than a block: read directly
    };
    for (const auto& r : reads)
        EXPECT_EQ(read(r.position, r.count), r.expected) << "at " << r.position;
}

// Catches a block or a length that outlives a change made through the same file number.
TEST_F(ReadAhead, WritesAndNewLengthsAreSeenAtOnce) {
    EXPECT_EQ(read(1, 3), "abc");
    EXPECT_EQ(length(), 10);
    ASSERT_EQ(fio::writeAt(1, 2, "XY"), 0);
    EXPECT_EQ(read(1, 3), "aXY");
    ASSERT_EQ(fio::setLength(1, 2), 0);
    EXPECT_EQ(length(), 2);
    EXPECT_EQ(read(1, 3), "aX");
    ASSERT_EQ(fio::writeAt(1, 3, "Z"), 0); // growing again behind a block that held the end
    EXPECT_EQ(length(), 3);
    EXPECT_EQ(read(1, 3), "aXZ");
}

// Catches a held block or length that hides a change another program made, once dropped.
TEST_F(ReadAhead, DroppingTheBlockShowsOtherWriters) {
    EXPECT_EQ(read(1, 3), "abc");
    EXPECT_EQ(length(), 10);
    writeFile("f.ini", "0123456789012");
    fio::dropReadAhead(1);
    EXPECT_EQ(read(1, 3), "012");
    EXPECT_EQ(length(), 13);
    EXPECT_EQ(read(11, 5), "012");
}

// Catches a failed read that leaves a half-filled block behind for the next read.
TEST_F(ReadAhead, AFailedReadIsReportedAndHoldsNothing) {
    fio::systemCalls().pread = [](int, void*, size_t, off_t) {
        errno = EIO;
        return ssize_t(-1);
    };
    EXPECT_EQ(read(1, 3), "failed 75");
    fio::resetSystemCalls();
    EXPECT_EQ(read(1, 3), "abc");
}

// Catches a held file whose read-ahead or length survives from one call to the next: an
// editor that rewrites the file between two calls must be seen by the second.
TEST_F(ReadAhead, EveryCallOnAHeldFileReadsItAfresh) {
    fio::setReadAheadLength(fio::defaultReadAheadLength);
    writeFile("test.ini", "[A]\r\nx=1\r\n\r\n");
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, "test.ini"), 1);
    EXPECT_EQ(buffer, "1");
    writeFile("test.ini", "[A]\r\nx=22\r\n\r\n");
    EXPECT_EQ(GPPS("A", "x", "", buffer, "test.ini"), 2);
    EXPECT_EQ(buffer, "22");
    writeFile("test.ini", "[A]\r\nx=1\r\n\r\n"); // shorter: a new section goes at its end
    EXPECT_EQ(WPPS("B", "y", "2", "test.ini"), -1);
    EXPECT_EQ(closeProfile(), -1);
    EXPECT_EQ(readFile("test.ini"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n");
}

} // namespace
