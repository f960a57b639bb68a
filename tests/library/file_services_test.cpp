// The library over the file layer: no file number left to open a profile.
#include "tests/library/profile_fixture.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kova;
using namespace kovatest;

namespace {

// With all 255 numbers taken, reading and writing fail with "too many files", also a read
// of a file whose bytes the read cache keeps from an earlier read.
TEST_F(TempDirTest, AllNumbersTakenGivesTooManyFiles) {
    writeFile("test.ini", "[A]\r\nx=1\r\n");
    waitUntilChangeIsPast("test.ini");
    std::string buffer;
    ASSERT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 1); // kept
    for (int n = 1; n <= kova::fileio::maxFileNumber; ++n)
        ASSERT_EQ(kova::fileio::openForUpdate(n, "held.ini"), 0);
    EXPECT_EQ(kova::fileio::nextFreeFile(), 0);
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 67);
    EXPECT_EQ(GPPS("B", "x", "d", buffer, "other.ini"), 0);
    EXPECT_EQ(errorFlag(), 67);
    EXPECT_EQ(WPPS("A", "x", "2", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 67);
    std::string name = "test.ini";
    EXPECT_EQ(openProfile(name), 0);
    EXPECT_EQ(errorFlag(), 67);
}

} // namespace
