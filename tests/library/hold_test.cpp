// openProfile and closeProfile: which file is held, and how the readers and writers use it.
#include "tests/library/profile_fixture.h"

using namespace kova;
using namespace kovatest;

namespace {

class Holding : public TempDirTest {};

// Holding a missing file creates it empty; the name is trimmed in the caller's string.
TEST_F(Holding, OpenCreatesAndTrims) {
    std::string name = "  test.ini  ";
    EXPECT_EQ(openProfile(name), -1);
    EXPECT_EQ(name, "test.ini");
    EXPECT_EQ(errorFlag(), 0);
    EXPECT_EQ(readFile("test.ini"), "");
    EXPECT_EQ(detail::heldName(), "test.ini");
    EXPECT_NE(detail::heldFile(), 0);
}

// The held name in other capitals is the held file: -1, no reopen, no second file.
TEST_F(Holding, SameNameInOtherCapitalsKeepsTheFile) {
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    const int held = detail::heldFile();
    std::string other = "TEST.INI";
    EXPECT_EQ(openProfile(other), -1);
    EXPECT_EQ(detail::heldFile(), held);
    EXPECT_EQ(detail::heldName(), "test.ini");
    EXPECT_FALSE(std::filesystem::exists("TEST.INI"));
}

// "" while nothing is held equals the held name: -1 and nothing opened.
TEST_F(Holding, EmptyNameWhileNothingHeld) {
    std::string name = "   ";
    EXPECT_EQ(openProfile(name), -1);
    EXPECT_EQ(name, "");
    EXPECT_EQ(detail::heldFile(), 0);
    EXPECT_EQ(fileio::nextFreeFile(), 1);
}

// "" while a file is held closes it, and the open of "" fails: nothing is held.
TEST_F(Holding, EmptyNameWhileHeldReleasesTheFile) {
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    std::string empty;
    EXPECT_EQ(openProfile(empty), 0);
    EXPECT_EQ(errorFlag(), 52);
    EXPECT_EQ(detail::heldFile(), 0);
    EXPECT_EQ(detail::heldName(), "");
    EXPECT_EQ(fileio::nextFreeFile(), 1);
}

// Another name closes the held file first, so only one file is ever held.
TEST_F(Holding, AnotherNameReplacesTheHeldFile) {
    std::string first = "a.ini";
    std::string second = "b.ini";
    ASSERT_EQ(openProfile(first), -1);
    ASSERT_EQ(openProfile(second), -1);
    EXPECT_EQ(detail::heldName(), "b.ini");
    EXPECT_EQ(detail::heldFile(), 1);
    EXPECT_EQ(fileio::nextFreeFile(), 2);
}

// A failed open holds nothing and leaves its error number.
TEST_F(Holding, FailedOpenHoldsNothing) {
    std::string name = "nodir/test.ini";
    EXPECT_EQ(openProfile(name), 0);
    EXPECT_EQ(errorFlag(), 76);
    EXPECT_EQ(detail::heldFile(), 0);
    EXPECT_EQ(detail::heldName(), "");
    std::filesystem::create_directory("dir.ini");
    std::string dir = "dir.ini";
    EXPECT_EQ(openProfile(dir), 0);
    EXPECT_EQ(errorFlag(), 75);
    ASSERT_EQ(mkfifo("fifo.ini", 0666), 0);
    std::string fifo = "fifo.ini";
    EXPECT_EQ(openProfile(fifo), 0);
    EXPECT_EQ(errorFlag(), 75);
}

// closeProfile twice: -1, then 0.
TEST_F(Holding, CloseTwice) {
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(closeProfile(), -1);
    EXPECT_EQ(closeProfile(), 0);
    EXPECT_EQ(detail::heldName(), "");
}

// While a file is held every call works on it, whatever name it is given, and leaves it open.
TEST_F(Holding, CallsUseTheHeldFile) {
    writeFile("test.ini", "[A]\r\nx=held\r\n\r\n");
    writeFile("other.ini", "[A]\r\nx=other\r\n\r\n");
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    const int held = detail::heldFile();
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "other.ini"), 4);
    EXPECT_EQ(buffer, "held");
    EXPECT_EQ(WPPS("A", "y", "1", "missing.ini"), -1);
    EXPECT_EQ(GPPI("A", "y", 5, "none"), 1);
    EXPECT_EQ(WPPI("A", "z", 2, "other.ini"), -1);
    EXPECT_EQ(detail::heldFile(), held);
    fileio::FilePos length = 0;
    EXPECT_EQ(fileio::fileLength(held, length), 0); // still open
    EXPECT_FALSE(std::filesystem::exists("missing.ini"));
    EXPECT_EQ(readFile("other.ini"), "[A]\r\nx=other\r\n\r\n");
    EXPECT_EQ(readFile("test.ini"), "[A]\r\nx=held\r\ny=1\r\nz= 2\r\n\r\n");
    // Released, the calls go by their names again.
    closeProfile();
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "other.ini"), 5);
    EXPECT_EQ(buffer, "other");
}

// A read-only file is held for reading: GPPS reads it, every write fails, nothing changes.
TEST_F(Holding, ReadOnlyFileIsReadButNotWritten) {
    const std::string file = "[A]\r\nx=1\r\n\r\n";
    writeFile("ro.ini", file);
    chmod("ro.ini", 0444);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "ro.ini"), 0); // not present while not held
    EXPECT_EQ(buffer, "d");
    std::string name = "ro.ini";
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "ro.ini"), 1);
    EXPECT_EQ(buffer, "1");
    EXPECT_EQ(WPPS("A", "x", "2", "ro.ini"), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(WPPS("B", "y", "2", "ro.ini"), 0);
    EXPECT_EQ(WPPS("A", "", "", "ro.ini"), 0);
    EXPECT_EQ(readFile("ro.ini"), file);
}

// Each call clears the flag: a failure is not seen by the next, successful call.
TEST_F(Holding, EveryCallClearsTheFlag) {
    std::string name = "nodir/x.ini";
    ASSERT_EQ(openProfile(name), 0);
    ASSERT_EQ(errorFlag(), 76);
    EXPECT_EQ(closeProfile(), 0);
    EXPECT_EQ(errorFlag(), 0);
}

} // namespace
