// The error line for a file that the tutorial cannot use: the action, the directory and
// the cause as the system words it, from the reason the library kept for the failure (and
// a look at the name where that reason does not say what stands there).
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fileproblem.h"
#include "tests/support/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using kovaterm::fileProblem;

// Each case in a fresh directory that is also the current directory.
class FileProblem : public testing::Test {
  protected:
    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(dir.path());
        here = fs::current_path().string();
    }
    void TearDown() override {
        chmod(dir.path().c_str(), 0755);
        fs::current_path(previous);
    }
    kovatest::TempDirectory dir{"kovaproblem"};
    fs::path previous;
    std::string here;
};

// Catches a directory, FIFO or socket reported with the file layer's one number for all of
// them ("Path/File access error") instead of what the name is. Each comes with the reason
// the library keeps for it: EISDIR for a directory, ENXIO for a socket (its open fails so),
// none for a FIFO or a device (opened, then refused as not regular).
TEST_F(FileProblem, NamesWhatStandsInPlaceOfTheFile) {
    fs::create_directory("test.ini");
    ASSERT_EQ(mkfifo("fifo.ini", 0644), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", "socket.ini");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        const char* name;
        int reason;
        std::string line;
    } cases[] = {
        {"test.ini", EISDIR,
         "cannot create test.ini in " + here + ": it is a directory, not a regular file"},
        {"fifo.ini", 0, "cannot create fifo.ini in " + here + ": it is a FIFO, not a regular file"},
        {"socket.ini", ENXIO,
         "cannot create socket.ini in " + here + ": it is a socket, not a regular file"},
        {"/dev/null", 0, "cannot create null in /dev: it is a device, not a regular file"},
    };
    for (const auto& [name, reason, line] : cases)
        EXPECT_EQ(fileProblem("create", name, "Path/File access error", reason), line) << name;
    close(listener);
}

// Catches the directory left out or wrong for a name with a path, relative or absolute.
TEST_F(FileProblem, TheDirectoryIsTheOneThatHoldsTheName) {
    fs::create_directory("sub");
    EXPECT_EQ(fileProblem("read", "sub/kovademo.ini", "File not found", ENOENT),
              "cannot read kovademo.ini in " + here + "/sub: No such file or directory");
    EXPECT_EQ(fileProblem("read", here + "/sub/kovademo.ini", "File not found", ENOENT),
              "cannot read kovademo.ini in " + here + "/sub: No such file or directory");
    EXPECT_EQ(fileProblem("create", "missing/test.ini", "Path not found", ENOENT),
              "cannot create test.ini in " + here + "/missing: No such file or directory");
}

// Catches a look that finds nothing wrong replacing the library's own reason (a line too
// long, no free file number) with a made-up one, and a system reason not given in the
// system's words (a full disk, a failing one: the file is never looked at again for them).
TEST_F(FileProblem, AUsableFileKeepsTheLibraryReason) {
    kovatest::writeFile("test.ini", "[A]\r\n");
    EXPECT_EQ(fileProblem("read", "test.ini", "Line too long", 0),
              "cannot read test.ini in " + here + ": Line too long");
    EXPECT_EQ(fileProblem("create", "test.ini", "Disk full", ENOSPC),
              "cannot create test.ini in " + here + ": No space left on device");
    EXPECT_EQ(fileProblem("read", "test.ini", "Path/File access error", EIO),
              "cannot read test.ini in " + here + ": Input/output error");
}

// Catches "File not found" for a settings file that was never created because its
// directory cannot be written, and an unreadable file not named as such. Root may write
// and read anything, so these hold only for other users.
TEST_F(FileProblem, PermissionsAreNamed) {
    if (geteuid() == 0) GTEST_SKIP() << "root is never refused";
    kovatest::writeFile("locked.ini", "[A]\r\n");
    ASSERT_EQ(chmod("locked.ini", 0), 0);
    EXPECT_EQ(fileProblem("read", "locked.ini", "Permission denied", EACCES),
              "cannot read locked.ini in " + here + ": Permission denied");
    ASSERT_EQ(chmod(here.c_str(), 0555), 0);
    EXPECT_EQ(fileProblem("read", "kovademo.ini", "File not found", ENOENT),
              "cannot create kovademo.ini in " + here + ": Permission denied");
}

} // namespace
