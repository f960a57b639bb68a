// The library over the file layer: the presence test of a profile file (a regular file
// this process may write, found by its exact name), and no file number left to open one.
#include "tests/library/profile_fixture.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kova;
using namespace kovatest;

namespace {

struct ExistsCase {
    const char* name;
    std::string path;
    bool present;
};
void PrintTo(const ExistsCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileExists : public TempDirTest, public ::testing::WithParamInterface<ExistsCase> {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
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

// Catches a presence test that opens the file, follows wildcards or lets root through
// to a read-only file.
TEST_P(ProfileExists, PresentMeansRegularAndWritable) {
    EXPECT_EQ(detail::profileExists(GetParam().path), GetParam().present);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileExists,
                         ::testing::Values(ExistsCase{"Regular", "a.ini", true},
                                           ExistsCase{"DotFile", ".hidden.ini", true},
                                           ExistsCase{"StarIsLiteral", "*.ini", true},
                                           ExistsCase{"QuestionMarkIsLiteral", "?.ini", false},
                                           ExistsCase{"Missing", "none.ini", false},
                                           ExistsCase{"ReadOnly", "ro.ini", false},
                                           ExistsCase{"WriteOnly", "wo.ini", true},
                                           ExistsCase{"Directory", "dir.ini", false},
                                           ExistsCase{"SymlinkToRegular", "link.ini", true},
                                           ExistsCase{"Fifo", "fifo.ini", false},
                                           ExistsCase{"Socket", "sock.ini", false},
                                           ExistsCase{"Device", "/dev/null", false},
                                           ExistsCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file this process may not write counts as absent even when its mode has write bits.
TEST_F(TempDirTest, WriteAccessRefusedMeansAbsent) {
    writeFile("a.ini", "");
    kova::fileio::systemCalls().access = [](const char*, int) {
        errno = EACCES;
        return -1;
    };
    EXPECT_FALSE(detail::profileExists("a.ini"));
}

// With all 255 numbers taken, reading and writing fail with "too many files".
TEST_F(TempDirTest, AllNumbersTakenGivesTooManyFiles) {
    writeFile("test.ini", "[A]\r\nx=1\r\n");
    for (int n = 1; n <= kova::fileio::maxFileNumber; ++n)
        ASSERT_EQ(kova::fileio::openForUpdate(n, "held.ini"), 0);
    EXPECT_EQ(kova::fileio::nextFreeFile(), 0);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 67);
    EXPECT_EQ(WPPS("A", "x", "2", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 67);
    std::string name = "test.ini";
    EXPECT_EQ(openProfile(name), 0);
    EXPECT_EQ(errorFlag(), 67);
}

} // namespace
