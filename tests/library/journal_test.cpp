// The rollback journal's rules: where it cannot be created, a file held for reading, torn
// and foreign journals, a journal whose writer still runs, and a full disk in a sparse file.
#include "tests/library/profile_fixture.h"

#include "library/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <kova/kova.h>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kova;
using namespace kovatest;

namespace {

const std::string fileName = "test.ini";
const std::string journalName = "test.ini-journal";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int journalOpens = 0;

int refuseJournal(const char* path, int flags, mode_t mode) {
    if (endsWith(path, "-journal")) {
        ++journalOpens;
        errno = EACCES;
        return -1;
    }
    return fileio::realSystemCalls().open(path, flags, mode);
}

int countJournalOpens(const char* path, int flags, mode_t mode) {
    if (endsWith(path, "-journal")) ++journalOpens;
    return fileio::realSystemCalls().open(path, flags, mode);
}

class Journal : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        journalOpens = 0;
    }
};

const std::string twoSections = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n";

struct RefusedCase {
    Durability level;
    int result;
    int flag;
    std::string after;
};

// Catches a write that goes ahead without the journal it needs, when the directory does not
// let it be created: durable and consistent fail with 70 and leave the file; none writes.
TEST_F(Journal, CannotBeCreatedFailsTheWrite) {
    const RefusedCase cases[] = {
        {Durability::durable, 0, 70, twoSections},
        {Durability::consistent, 0, 70, twoSections},
        {Durability::none, -1, 0, "[A]\r\nx=1\r\nz=new\r\n\r\n[B]\r\ny=2\r\n\r\n"},
    };
    for (const auto& c : cases) {
        writeFile(fileName, twoSections);
        setDurability(c.level);
        fileio::systemCalls().open = refuseJournal;
        EXPECT_EQ(WPPS("A", "z", "new", fileName), c.result);
        EXPECT_EQ(errorFlag(), c.flag);
        EXPECT_EQ(readFile(fileName), c.after);
        EXPECT_FALSE(liveJournalAt(journalName));
        fileio::resetSystemCalls();
    }
}

// Catches a journal written for a file held for reading only (its mode has no write bit):
// reads work, writes fail with 70, and no journal is ever opened.
TEST_F(Journal, ReadOnlyHeldFileNeverGetsOne) {
    writeFile(fileName, twoSections);
    chmod(fileName.c_str(), 0444);
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    fileio::systemCalls().open = countJournalOpens;
    std::string buffer;
    EXPECT_EQ(GPPS("B", "y", "", buffer, fileName), 1);
    EXPECT_EQ(WPPS("A", "z", "new", fileName), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(WPPS("A", "x", "2", fileName), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(journalOpens, 0);
    EXPECT_EQ(readFile(fileName), twoSections);
}

// A file with a long tail, a write that moves it, and what a kill in the middle of the
// move leaves: the torn file and its whole journal.
struct KilledMove {
    std::string before;
    std::string torn;
    std::string journal;
};

KilledMove killMiddleOfMove() {
    KilledMove killed;
    killed.before = "[A]\r\nx=1\r\n\r\n[B]\r\n";
    for (int i = 0; i < 40; ++i)
        killed.before += "k" + std::to_string(i) + "=some value\r\n";
    killed.before += "\r\n";
    writeFile(fileName, killed.before);
    auto lengths = detail::blockLengths();
    lengths.move = 16;
    detail::setBlockLengths(lengths);
    const pid_t child = fork();
    if (child == 0) {
        closeProfile(); // the child writes by name, whatever its parent holds
        // Ends the process at the third write into the file itself: the journal is whole.
        static int fileWrites = 0;
        fileio::systemCalls().pwrite = [](int fd, const void* buffer, size_t n, off_t offset) {
            struct stat status {};
            fstat(fd, &status);
            struct stat file {};
            stat(fileName.c_str(), &file);
            if (status.st_ino == file.st_ino && ++fileWrites == 3) _exit(0);
            return fileio::realSystemCalls().pwrite(fd, buffer, n, offset);
        };
        setDurability(Durability::consistent);
        WPPS("A", "y", "a new entry", fileName);
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    killed.torn = readFile(fileName).value_or("");
    killed.journal = readFile(journalName).value_or("");
    EXPECT_NE(killed.torn, killed.before);
    EXPECT_GT(killed.journal.size(), 56u);
    return killed;
}

// Catches a rollback that trusts a journal a crash left half written, or that takes bytes
// of another file for this one's. Beside the old file, a journal cut short or with a byte
// changed is removed and the file left as it is; a whole journal beside the torn file puts
// it back; a whole journal beside a file that replaced the old one under its name is only
// removed.
TEST_F(Journal, TornOrForeignJournalsAreRemoved) {
    const KilledMove killed = killMiddleOfMove();
    std::string flipped = killed.journal;
    flipped[flipped.size() / 2] ^= 1;
    struct Case {
        const char* name;
        std::string file;
        std::string journal;
        bool replaceFile;
        std::string after;
    } cases[] = {
        {"Empty", killed.before, "", false, killed.before},
        {"HeaderOnly", killed.before, killed.journal.substr(0, 56), false, killed.before},
        {"CutShort", killed.before, killed.journal.substr(0, killed.journal.size() - 1), false,
         killed.before},
        {"ByteChanged", killed.before, flipped, false, killed.before},
        {"Whole", killed.torn, killed.journal, false, killed.before},
        {"FileReplaced", killed.torn, killed.journal, true, killed.torn},
    };
    for (const auto& c : cases) {
        if (c.replaceFile) {
            writeFile("replacement", c.file);
            std::filesystem::rename("replacement", fileName);
        } else {
            writeFile(fileName, c.file);
        }
        writeFile(journalName, c.journal);
        std::string buffer;
        GPPS("A", "x", "", buffer, fileName);
        EXPECT_EQ(errorFlag(), 0) << c.name;
        EXPECT_EQ(readFile(fileName), c.after) << c.name;
        EXPECT_FALSE(liveJournalAt(journalName)) << c.name;
        // One too short for a header is left as an idle one: the next write uses or
        // replaces it.
        EXPECT_EQ(fileExists(journalName), c.journal.size() < 56) << c.name;
    }
}

// A file stat of the profile file, seen through the seam as on another device number, as
// after a remount.
int remountedFstat(int fd, struct stat* status) {
    const int result = fileio::realSystemCalls().fstat(fd, status);
    struct stat named {};
    if (result == 0 && stat(fileName.c_str(), &named) == 0 && named.st_ino == status->st_ino)
        status->st_dev += 1;
    return result;
}

// Catches an identity check that takes the device number: a remount gives the file system
// another one, and the journal of the torn file must still put it back.
TEST_F(Journal, RemountedFileIsRolledBack) {
    const KilledMove killed = killMiddleOfMove();
    fileio::systemCalls().fstat = remountedFstat;
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    EXPECT_EQ(errorFlag(), 0);
    fileio::resetSystemCalls();
    EXPECT_EQ(readFile(fileName), killed.before);
    EXPECT_FALSE(liveJournalAt(journalName));
}

// The output of a shell command, without its last line end; "" when it fails.
std::string commandOutput(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe))
        out += chunk;
    if (pclose(pipe) != 0) return "";
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Catches the same on a real file system: an ext4 image with a write killed mid-move,
// unmounted and mounted again from another loop device (another device number). Only as
// root where loop devices can be set up and mounted.
TEST_F(Journal, RealRemountIsRolledBack) {
    const std::string image = std::filesystem::current_path() / "disk.img";
    const std::string mount = std::filesystem::current_path() / "mnt";
    std::filesystem::create_directory(mount);
    const std::string first =
        geteuid() == 0 ? commandOutput("truncate -s 16M " + image + " && mkfs.ext4 -q " + image +
                                       " 2>/dev/null && losetup -f --show " + image)
                       : "";
    if (first.empty() || system(("mount " + first + " " + mount).c_str()) != 0) {
        if (!first.empty()) system(("losetup -d " + first).c_str());
        GTEST_SKIP() << "needs root, loop devices and mount";
    }
    // Whatever fails below, the mount and the loop devices go.
    struct Detach {
        std::string mount, first, second;
        ~Detach() {
            std::string command = "umount " + mount + " 2>/dev/null; losetup -d " + first;
            if (!second.empty()) command += "; losetup -d " + second;
            if (system(command.c_str()) != 0) std::fprintf(stderr, "cleanup: %s\n", command.c_str());
        }
    } detach{mount, first, ""};
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(mount);
    const KilledMove killed = killMiddleOfMove();
    struct stat before {};
    stat(fileName.c_str(), &before);
    std::filesystem::current_path(here);
    // The first loop device stays attached, so the image comes back on another one.
    ASSERT_EQ(system(("umount " + mount).c_str()), 0);
    const std::string second = commandOutput("losetup -f --show " + image);
    ASSERT_FALSE(second.empty());
    detach.second = second;
    ASSERT_EQ(system(("mount " + second + " " + mount).c_str()), 0);
    struct stat after {};
    stat((mount + "/" + fileName).c_str(), &after);
    EXPECT_NE(after.st_dev, before.st_dev);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, mount + "/" + fileName), 1);
    EXPECT_EQ(readFile(mount + "/" + fileName), killed.before);
    EXPECT_FALSE(liveJournalAt(mount + "/" + journalName));
}

// Bytes of the file that a stale journal may meet: an editor rewrote it in place, or
// removed it and made a new one that got the old inode.
int reusedInode = 0;
ino_t oldInode = 0;
int reusedInodeFstat(int fd, struct stat* status) {
    const int result = fileio::realSystemCalls().fstat(fd, status);
    struct stat named {};
    if (result == 0 && reusedInode && stat(fileName.c_str(), &named) == 0 &&
        named.st_ino == status->st_ino)
        status->st_ino = oldInode;
    return result;
}

// Catches a "rollback" of a journal into a file that its write cannot have left: the
// journal is set aside as NAME-journal-stale and the file read as the editor left it.
TEST_F(Journal, StaleJournalBesideEditedFileIsSetAside) {
    const KilledMove killed = killMiddleOfMove();
    struct stat status {};
    stat(fileName.c_str(), &status);
    oldInode = status.st_ino;
    const std::string editorShort = "[A]\r\nx=edited\r\n\r\n";
    std::string editorLong = killed.torn;
    editorLong[1] = 'Z'; // [Z]: the bytes before the first changed one differ
    struct Case {
        const char* name;
        std::string file;
        bool recreate;
    } cases[] = {
        {"RewrittenShorter", editorShort, false},
        {"RewrittenWithOtherStart", editorLong, false},
        {"RecreatedOnTheOldInode", editorShort, true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(journalName + "-stale");
        if (c.recreate) {
            std::filesystem::remove(fileName);
            // The new file is younger than the journal's: birth times tell them apart where
            // the file system keeps them, the window of bytes where it does not.
            usleep(10000);
            writeFile(fileName, c.file);
            reusedInode = 1;
            fileio::systemCalls().fstat = reusedInodeFstat;
        } else {
            const int fd = open(fileName.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_EQ(write(fd, c.file.data(), c.file.size()), ssize_t(c.file.size()));
            close(fd);
        }
        writeFile(journalName, killed.journal);
        std::string buffer;
        GPPS("A", "x", "", buffer, fileName);
        EXPECT_EQ(errorFlag(), 0) << c.name;
        fileio::resetSystemCalls();
        reusedInode = 0;
        EXPECT_EQ(readFile(fileName), c.file) << c.name;
        EXPECT_FALSE(liveJournalAt(journalName)) << c.name;
        EXPECT_EQ(readFile(journalName + "-stale"), killed.journal) << c.name;
    }
}

// Catches a journal named after the name as given: a write killed through the real name
// is rolled back by a read through any name that reaches the file by symbolic links (a
// link to it, a chain of links, a link to its directory), and a write through a link
// leaves its journal beside the real file, where a read by the real name finds it.
TEST_F(Journal, EveryNameThroughLinksFindsTheJournal) {
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory_symlink(".", "dirlink");
    std::filesystem::create_symlink("../" + fileName, "sub/alias.ini");
    std::filesystem::create_symlink("alias.ini", "sub/chain.ini");
    for (const std::string name : {"sub/alias.ini", "sub/chain.ini", "dirlink/test.ini"}) {
        const KilledMove killed = killMiddleOfMove();
        std::string buffer;
        EXPECT_EQ(GPPS("A", "x", "", buffer, name), 1) << name;
        EXPECT_EQ(readFile(fileName), killed.before) << name;
        EXPECT_FALSE(liveJournalAt(journalName)) << name;
        EXPECT_FALSE(liveJournalAt(name + "-journal")) << name;
    }
    writeFile(fileName, twoSections);
    static std::string journalPath;
    fileio::systemCalls().open = [](const char* path, int flags, mode_t mode) {
        if (endsWith(path, "-journal") && (flags & O_CREAT)) journalPath = path;
        return fileio::realSystemCalls().open(path, flags, mode);
    };
    EXPECT_EQ(WPPS("A", "x", "a longer value", "sub/chain.ini"), -1);
    fileio::resetSystemCalls();
    EXPECT_EQ(journalPath, std::filesystem::current_path().string() + "/" + journalName);
}

// Catches a held file whose journal follows the working directory: after a chdir, a held
// call still finds the journal beside the file it holds.
TEST_F(Journal, HeldFileKeepsItsDirectoryAcrossChdir) {
    std::filesystem::create_directory("elsewhere");
    std::string name = fileName;
    writeFile(fileName, twoSections);
    ASSERT_EQ(openProfile(name), -1);
    const KilledMove killed = killMiddleOfMove();
    std::filesystem::current_path("elsewhere");
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    EXPECT_EQ(buffer, "1");
    EXPECT_EQ(WPPS("A", "x", "2", fileName), -1);
    std::filesystem::current_path("..");
    EXPECT_FALSE(liveJournalAt(journalName));
    EXPECT_FALSE(fileExists("elsewhere/" + journalName));
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=2" + killed.before.substr(8));
}

// Catches a held file that keeps working on the inode it opened after another program
// replaced the file under its name (mv new.tmp test.ini): reads return the new file, a
// write goes into it (not into the orphaned inode), and the torn new file's journal is
// rolled back, not removed as foreign.
TEST_F(Journal, HeldFileReplacedUnderItsNameIsFollowed) {
    writeFile(fileName, twoSections);
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    std::string buffer;
    ASSERT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    writeFile("new.tmp", "[A]\r\nx=replaced\r\n");
    std::filesystem::rename("new.tmp", fileName);
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 8);
    EXPECT_EQ(buffer, "replaced");
    EXPECT_EQ(WPPS("A", "y", "3", fileName), -1);
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=replaced\r\ny=3\r\n");

    // The held file moved away; a write killed mid-move leaves a torn file and its journal
    // under the name.
    std::filesystem::rename(fileName, "moved.ini");
    const KilledMove killed = killMiddleOfMove();
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    EXPECT_EQ(readFile(fileName), killed.before);
    EXPECT_FALSE(liveJournalAt(journalName));
    EXPECT_EQ(readFile("moved.ini"), "[A]\r\nx=replaced\r\ny=3\r\n");

    // A batch begun after a replacement writes into the file now under the name.
    writeFile("new.tmp", twoSections);
    std::filesystem::rename("new.tmp", fileName);
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(WPPS("B", "z", "9", fileName), -1);
    EXPECT_EQ(commitWrites(), -1);
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nz=9\r\n\r\n");
}

std::uint64_t numberAt(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    return value;
}
void putNumber(std::string& bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The journal of the killed write as the version before wrote it ("KOVAJNL1", the file
// named by device and inode).
std::string oldFormatJournal(const std::string& journal, std::uint64_t device,
                             std::uint64_t inode) {
    const std::uint64_t count = numberAt(journal, 24);
    const std::string saved = journal.substr(72, count);
    std::string fields;
    putNumber(fields, numberAt(journal, 8));
    putNumber(fields, numberAt(journal, 16));
    putNumber(fields, count);
    putNumber(fields, device);
    putNumber(fields, inode);
    std::string old = "KOVAJNL1" + fields;
    putNumber(old, detail::journalChecksum(saved + fields));
    return old + saved;
}

// Catches journals of the version before that are lost or misapplied: one whose device
// and inode are the file's is rolled back, one of another device is set aside.
TEST_F(Journal, OldFormatJournalIsAppliedOrSetAside) {
    const KilledMove killed = killMiddleOfMove();
    struct stat status {};
    stat(fileName.c_str(), &status);
    for (const bool sameDevice : {true, false}) {
        writeFile(fileName, killed.torn);
        writeFile(journalName, oldFormatJournal(killed.journal, status.st_dev + (sameDevice ? 0 : 1),
                                                status.st_ino));
        std::string buffer;
        GPPS("A", "x", "", buffer, fileName);
        EXPECT_EQ(errorFlag(), 0);
        EXPECT_EQ(readFile(fileName), sameDevice ? killed.before : killed.torn) << sameDevice;
        EXPECT_FALSE(liveJournalAt(journalName));
        EXPECT_EQ(fileExists(journalName + "-stale"), !sameDevice);
    }
}

// Writes bytes as name, as the user uid (of the group gid), in a child process.
void writeAsUser(uid_t uid, gid_t gid, const std::string& name, const std::string& bytes) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            _exit(2);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) _exit(3);
        _exit(close(fd) == 0 ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "as user " << uid;
}

// Catches a journal applied for whoever could plant it: in a directory that everyone may
// write, a journal of someone who could not have written the file is refused with 70 (the
// reason EPERM), the file and the journal left as they are. Trusted are journals of the
// file's owner and of root; being in the group of a group-writable file is not enough.
TEST_F(Journal, PlantedJournalIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a journal as another user";
    const KilledMove killed = killMiddleOfMove();
    const uid_t nobody = 65534;
    const uid_t owner = 1000;
    ASSERT_EQ(chmod(".", 01777), 0);
    struct Case {
        const char* name;
        uid_t fileOwner;
        mode_t fileMode;
        uid_t planter;
        bool applied;
    } cases[] = {
        {"ByOtherUser", 0, 0644, nobody, false},
        {"ByGroupMemberOfGroupWritable", owner, 0664, nobody, false},
        {"ByFilesOwner", owner, 0664, owner, true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(journalName);
        writeFile(fileName, killed.torn);
        ASSERT_EQ(chown(fileName.c_str(), c.fileOwner, nobody), 0);
        ASSERT_EQ(chmod(fileName.c_str(), c.fileMode), 0);
        writeAsUser(c.planter, nobody, journalName, killed.journal);
        std::string buffer;
        const int count = GPPS("A", "x", "", buffer, fileName);
        if (c.applied) {
            EXPECT_EQ(count, 1) << c.name;
            EXPECT_EQ(readFile(fileName), killed.before) << c.name;
            EXPECT_FALSE(liveJournalAt(journalName)) << c.name;
        } else {
            EXPECT_EQ(count, 0) << c.name;
            EXPECT_EQ(errorFlag(), 70) << c.name;
            EXPECT_EQ(errorReason(), EPERM) << c.name;
            EXPECT_EQ(readFile(fileName), killed.torn) << c.name;
            EXPECT_EQ(readFile(journalName), killed.journal) << c.name;
        }
    }
    ASSERT_EQ(chmod(".", 0700), 0);
}

mode_t journalMode = 0;
int recordJournalMode(const char* path, int flags, mode_t mode) {
    if (endsWith(path, "-journal") && (flags & O_CREAT)) journalMode = mode;
    return fileio::realSystemCalls().open(path, flags, mode);
}

// Catches a journal that others may read (it holds the file's bytes) or that grants more
// than the file does, as created and as kept from one write to the next while the file's
// mode changes: a kept journal that would grant more, or less to its group, is replaced.
TEST_F(Journal, IsCreatedWithNoMoreThanTheFilesPermission) {
    for (const mode_t mode : {0666, 0640, 0600, 0640}) {
        writeFile(fileName, twoSections);
        ASSERT_EQ(chmod(fileName.c_str(), mode), 0);
        journalMode = 0;
        fileio::systemCalls().open = recordJournalMode;
        EXPECT_EQ(WPPS("A", "x", "a longer value", fileName), -1);
        fileio::resetSystemCalls();
        EXPECT_EQ(journalMode & 0007, 0u) << std::oct << mode;
        EXPECT_EQ(journalMode & ~mode, 0u) << std::oct << mode;
        struct stat kept {};
        ASSERT_EQ(stat(journalName.c_str(), &kept), 0) << std::oct << mode;
        EXPECT_EQ(kept.st_mode & 0007, 0u) << std::oct << mode;
        EXPECT_EQ(kept.st_mode & ~mode & 07777, 0u) << std::oct << mode;
        EXPECT_EQ(kept.st_mode & 0440, mode & 0440) << std::oct << mode;
        EXPECT_EQ(kept.st_size, detail::idleJournalLength);
    }
}

// Catches a call that blocks on, reads or removes a journal that is no regular file: a
// FIFO, a socket or a directory under the journal's name fails the call with 75 at once.
TEST_F(Journal, NonRegularJournalIsRefusedWithoutBlocking) {
    for (const std::string kind : {"fifo", "socket", "directory"}) {
        writeFile(fileName, twoSections);
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(journalName.c_str(), 0600), 0);
        }
        if (kind == "directory") {
            ASSERT_TRUE(std::filesystem::create_directory(journalName));
        }
        if (kind == "socket") {
            const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, journalName.c_str());
            ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(sock);
        }
        std::string buffer;
        EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 0) << kind;
        EXPECT_EQ(errorFlag(), 75) << kind;
        EXPECT_EQ(WPPS("A", "x", "new", fileName), 0) << kind;
        EXPECT_EQ(errorFlag(), 75) << kind;
        EXPECT_EQ(readFile(fileName), twoSections) << kind;
        EXPECT_TRUE(std::filesystem::exists(journalName)) << kind;
        std::filesystem::remove(journalName);
    }
}

std::vector<std::string> rollbackSteps;
std::string kindOf(int fd) {
    struct stat status {};
    fstat(fd, &status);
    return S_ISDIR(status.st_mode) ? "sync directory" : "sync file";
}

// Catches a rollback that a process of a lower durability leaves unsynced, so that a power
// failure after it brings back the torn file without its journal: at every level, the
// file is synced before the journal is removed, and the directory after.
TEST_F(Journal, EveryRollbackIsDurable) {
    for (const Durability level : {Durability::durable, Durability::consistent, Durability::none}) {
        const KilledMove killed = killMiddleOfMove();
        setDurability(level);
        rollbackSteps.clear();
        fileio::systemCalls().fsync = [](int fd) {
            rollbackSteps.push_back(kindOf(fd));
            return fileio::realSystemCalls().fsync(fd);
        };
        fileio::systemCalls().unlink = [](const char* path) {
            if (endsWith(path, "-journal")) rollbackSteps.push_back("remove journal");
            return fileio::realSystemCalls().unlink(path);
        };
        std::string buffer;
        EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
        fileio::resetSystemCalls();
        EXPECT_EQ(readFile(fileName), killed.before);
        const std::vector<std::string> expected = {"sync file", "remove journal",
                                                   "sync directory"};
        EXPECT_EQ(rollbackSteps, expected) << int(level);
    }
}

// Catches a rollback of a journal whose writer still runs: while another open file holds
// the exclusive lock, a read waits, gives up with 70 and touches neither the file nor the
// journal; once the lock is free, it rolls back.
TEST_F(Journal, WriterStillRunningIsNeverRolledBack) {
    const KilledMove killed = killMiddleOfMove();
    const int other = open(fileName.c_str(), O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    setLockTimeout(50);
    std::string buffer = "old";
    EXPECT_EQ(GPPS("A", "x", "default", buffer, fileName), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(readFile(fileName), killed.torn);
    EXPECT_EQ(readFile(journalName), killed.journal);
    std::string name = fileName;
    EXPECT_EQ(openProfile(name), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(detail::heldFile(), 0);
    EXPECT_EQ(readFile(journalName), killed.journal);
    close(other);
    EXPECT_EQ(GPPS("A", "x", "default", buffer, fileName), 1);
    EXPECT_EQ(readFile(fileName), killed.before);
    EXPECT_FALSE(liveJournalAt(journalName));
}

// A disk that has no block left for the holes of a sparse file: a write into a page the
// file has not got yet fails with ENOSPC once `spare` pages are used up.
struct SparseDisk {
    ino_t inode = 0;
    std::set<off_t> pages;
    int spare = 0;
} sparse;

ssize_t sparseWrite(int fd, const void* buffer, size_t n, off_t offset) {
    struct stat status {};
    fstat(fd, &status);
    if (status.st_ino == sparse.inode && n > 0) {
        for (off_t page = offset / 4096; page <= (offset + off_t(n) - 1) / 4096; ++page) {
            if (sparse.pages.count(page)) continue;
            if (sparse.spare == 0) {
                errno = ENOSPC;
                return -1;
            }
            --sparse.spare;
            sparse.pages.insert(page);
        }
    }
    return fileio::realSystemCalls().pwrite(fd, buffer, n, offset);
}

// Catches a growing write into a sparse file that a full disk leaves half moved, holding a
// section twice: with the journal every step is undone, byte for byte.
TEST_F(Journal, FullDiskInSparseFileLeavesItAsItWas) {
    const std::string head = "[A]\r\nx=1\r\n\r\n";
    const std::string end = "[B]\r\ny=2\r\n\r\n";
    const off_t hole = 16 * 1024 * 1024;
    for (const Durability level : {Durability::durable, Durability::consistent}) {
        std::filesystem::remove(fileName);
        writeFile(fileName, head);
        {
            const int fd = open(fileName.c_str(), O_RDWR);
            ASSERT_EQ(ftruncate(fd, off_t(head.size()) + hole), 0);
            ASSERT_EQ(pwrite(fd, end.data(), end.size(), off_t(head.size()) + hole),
                      ssize_t(end.size()));
            close(fd);
        }
        const std::string before = *readFile(fileName);
        struct stat status {};
        stat(fileName.c_str(), &status);
        sparse = SparseDisk{status.st_ino, {0, off_t(before.size() - 1) / 4096}, 8};
        setDurability(level);
        fileio::systemCalls().pwrite = sparseWrite;
        EXPECT_EQ(WPPS("A", "big", std::string(20000, 'v'), fileName), 0);
        EXPECT_EQ(errorFlag(), 61);
        fileio::resetSystemCalls();
        const std::string after = *readFile(fileName);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_TRUE(after == before);
        EXPECT_FALSE(liveJournalAt(journalName));
    }
}

// Catches a write whose move fails part way and is reported but not undone: the failing
// write rolls itself back at once, shrinking as well as growing.
TEST_F(Journal, FailedMoveRollsItselfBack) {
    static int writesLeft = 0;
    for (const std::string value : {"s", "a value much longer than the one before"}) {
        auto lengths = detail::blockLengths();
        lengths.move = 4;
        detail::setBlockLengths(lengths);
        writeFile(fileName, "[A]\r\nx=long value\r\n\r\n[B]\r\ny=2\r\nz=3\r\n\r\n");
        const std::string before = *readFile(fileName);
        writesLeft = 3;
        // The journal's writes go through; the third write into the file fails.
        fileio::systemCalls().pwrite = [](int fd, const void* buffer, size_t n, off_t offset) {
            struct stat status {};
            fstat(fd, &status);
            struct stat file {};
            stat(fileName.c_str(), &file);
            if (status.st_ino == file.st_ino && writesLeft-- == 0) {
                errno = ENOSPC;
                return ssize_t(-1);
            }
            return fileio::realSystemCalls().pwrite(fd, buffer, n, offset);
        };
        EXPECT_EQ(WPPS("A", "x", value, fileName), 0);
        EXPECT_EQ(errorFlag(), 61);
        fileio::resetSystemCalls();
        EXPECT_EQ(readFile(fileName), before) << value;
        EXPECT_FALSE(liveJournalAt(journalName));
    }
}

// Catches a read refused beside a journal that cannot exist: a file whose name leaves no
// room for "-journal" reads as any other; a write to it fails for want of its journal and
// leaves it as it was.
TEST_F(Journal, NameWithoutRoomForAJournal) {
    const std::string name = std::string(250, 'n') + ".ini";
    writeFile(name, twoSections);
    std::string value;
    EXPECT_EQ(GPPS("B", "y", "", value, name), 1);
    EXPECT_EQ(errorFlag(), 0);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(WPPS("B", "y", "3", name), 0);
    EXPECT_NE(errorFlag(), 0);
    EXPECT_EQ(readFile(name), twoSections);
}

// Catches a journal that those who may write the file may not roll back, or that gives more
// than the file: its mode is the file's read and write bits for its owner and its group
// (with no umask in the way), whatever they are, and never any for others, who could read
// the saved bytes of a file they may not read.
TEST_F(Journal, ModeIsTheFilesReadAndWriteBits) {
    const mode_t mask = umask(0);
    for (const mode_t mode : {0600, 0640, 0666, 0755, 0777, 0642}) {
        writeFile(fileName, twoSections);
        ASSERT_EQ(chmod(fileName.c_str(), mode), 0);
        // Each time a new journal, which a durable write keeps.
        EXPECT_EQ(WPPS("A", "x", "2", fileName), -1);
        struct stat status {};
        ASSERT_EQ(stat(journalName.c_str(), &status), 0) << std::oct << mode;
        EXPECT_EQ(status.st_mode & 07777, mode & 0660) << std::oct << mode;
        std::filesystem::remove(journalName);
    }
    umask(mask);
}

// Catches an equal-length replace across two pages taken for one under consistent: a
// replace whose last byte is the first of a page is journalled, one that ends just before
// it is one write without a journal.
TEST_F(Journal, EqualLengthReplaceAcrossAPageIsJournalled) {
    setDurability(Durability::consistent);
    fileio::systemCalls().open = countJournalOpens;
    // "[A]\r\nx=" is 7 bytes: a value of length v ends at offset 6 + v of the file.
    for (const std::size_t v : {std::size_t(4089), std::size_t(4090), std::size_t(4091)}) {
        const std::string value(v, 'a');
        writeFile(fileName, "[A]\r\nx=" + value + "\r\n");
        journalOpens = 0;
        ASSERT_EQ(WPPS("A", "x", std::string(v, 'b'), fileName), -1);
        const bool crosses = 6 + v >= 4096;
        EXPECT_EQ(journalOpens > 0, crosses) << "value ending at offset " << 6 + v;
        EXPECT_EQ(readFile(fileName), "[A]\r\nx=" + std::string(v, 'b') + "\r\n");
    }
}

// Catches a rollback that takes a saved page for unchanged because its bytes past the
// file's present end equal the filler it compares them with: the file ends in a run of
// 0x01 bytes longer than a page, a shrink moves the run down, and the commit's removal of
// the journal fails, so the write rolls itself back; the last bytes must come back as
// 0x01, not as the zeros that extending the file gives.
TEST_F(Journal, RollbackRestoresBytesPastThePresentEnd) {
    for (const std::size_t run : {std::size_t(5000), std::size_t(8190), std::size_t(9000)}) {
        writeFile(fileName, "[A]\r\nx=a long value\r\n" + std::string(run, '\x01'));
        const std::string before = *readFile(fileName);
        // The sequence that removes its journal at the commit.
        detail::overrideSyncPolicy(Durability::durable, detail::removedJournalPolicy());
        fileio::failCall(fileio::Call::unlink, 1, EIO, false);
        EXPECT_EQ(WPPS("A", "x", "v", fileName), 0) << run;
        EXPECT_EQ(errorFlag(), 75) << run;
        fileio::resetSystemCalls();
        const std::string after = readFile(fileName).value_or("");
        EXPECT_EQ(after.size(), before.size()) << run;
        EXPECT_TRUE(after == before) << run << ": " << after.size() - after.find_last_not_of('\0') - 1
                                     << " zeros at the end";
        EXPECT_FALSE(liveJournalAt(journalName));
    }
}

// A write whose first pwrite lets another thread set a new durability level, and what the
// write did: its fsync calls and whether it kept a journal.
Durability levelSetMidway = Durability::durable;
bool levelChanged = false;
long syncsMade = 0;

ssize_t changeLevelOnFirstWrite(int fd, const void* buffer, size_t n, off_t offset) {
    if (!levelChanged) {
        levelChanged = true;
        std::thread([] { setDurability(levelSetMidway); }).join();
    }
    return fileio::realSystemCalls().pwrite(fd, buffer, n, offset);
}

int countSyncs(int fd) {
    ++syncsMade;
    return fileio::realSystemCalls().fsync(fd);
}
int countDataSyncs(int fd) {
    ++syncsMade;
    return fileio::realSystemCalls().fdatasync(fd);
}

struct WriteSteps {
    long syncs = 0;
    int journalOpens = 0;
    bool operator==(const WriteSteps&) const = default;
};

// One write that moves the tail of an existing file, or one that creates a missing file,
// begun at level from; with midway, the level becomes `to` at the write's first pwrite.
WriteSteps writeAt(Durability from, Durability to, bool midway, bool creates) {
    std::remove(fileName.c_str());
    std::remove(journalName.c_str()); // an idle one would spare the next write its creation
    if (!creates) writeFile(fileName, twoSections);
    setDurability(from);
    levelSetMidway = to;
    levelChanged = !midway;
    syncsMade = 0;
    journalOpens = 0;
    fileio::systemCalls().pwrite = changeLevelOnFirstWrite;
    fileio::systemCalls().fsync = countSyncs;
    fileio::systemCalls().fdatasync = countDataSyncs;
    fileio::systemCalls().open = countJournalOpens;
    EXPECT_EQ(WPPS("A", "z", "new", fileName), -1);
    fileio::resetSystemCalls();
    EXPECT_TRUE(levelChanged);
    EXPECT_EQ(readFile(fileName), creates ? "[A]\r\nz=new\r\n\r\n"
                                          : "[A]\r\nx=1\r\nz=new\r\n\r\n[B]\r\ny=2\r\n\r\n");
    EXPECT_FALSE(liveJournalAt(journalName));
    return {syncsMade, journalOpens};
}

// Catches a write that reads the durability level again part way (when it commits, or when
// it links a created file into place) and so mixes two levels: another thread sets every
// other level at the write's first pwrite, and the write syncs and journals exactly as a
// write of the level it began under.
TEST_F(Journal, LevelSetDuringAWriteTakesFromTheNextWrite) {
    for (const bool creates : {false, true}) {
        for (const auto& [from, fromWord] : durabilityLevels) {
            const WriteSteps alone = writeAt(from, from, false, creates);
            for (const auto& [to, toWord] : durabilityLevels) {
                if (to == from) continue;
                EXPECT_EQ(writeAt(from, to, true, creates), alone)
                    << "from " << fromWord << " to " << toWord << (creates ? ", creating" : "");
                EXPECT_EQ(durability(), to);
            }
        }
    }
    // The levels differ in what they do, or the test would show nothing.
    EXPECT_NE(writeAt(Durability::durable, Durability::durable, false, false).syncs, 0);
    EXPECT_EQ(writeAt(Durability::consistent, Durability::consistent, false, false).syncs, 0);
    EXPECT_EQ(writeAt(Durability::none, Durability::none, false, false).journalOpens, 0);
    EXPECT_NE(writeAt(Durability::consistent, Durability::consistent, false, false).journalOpens,
              0);
}

// Catches a level that the C interface or the command's words map to another one: each row
// of durabilityLevels is set and read back through the C calls by its place, the named C
// constants are the rows of their levels, the words differ, and a constant past the rows
// is refused with 5 and leaves the level.
TEST(DurabilityLevels, EachRowIsOneLevelInEveryFace) {
    std::set<std::string> words;
    for (std::size_t place = 0; place < std::size(durabilityLevels); ++place) {
        const auto& [level, word] = durabilityLevels[place];
        EXPECT_TRUE(words.insert(word).second) << word;
        EXPECT_EQ(kova_set_durability(int(place)), -1) << word;
        EXPECT_EQ(durability(), level) << word;
        setDurability(level);
        EXPECT_EQ(kova_durability(), int(place)) << word;
    }
    const std::pair<int, Durability> named[] = {{KOVA_DURABLE, Durability::durable},
                                                {KOVA_CONSISTENT, Durability::consistent},
                                                {KOVA_NONE, Durability::none}};
    for (const auto& [constant, level] : named)
        EXPECT_EQ(durabilityLevels[constant].level, level);
    setDurability(Durability::consistent);
    for (const int refused : {-1, int(std::size(durabilityLevels)), 1000}) {
        EXPECT_EQ(kova_set_durability(refused), 0) << refused;
        EXPECT_EQ(errorFlag(), 5) << refused;
        EXPECT_EQ(durability(), Durability::consistent) << refused;
    }
    setDurability(Durability::durable);
}



// ---------------------------------------------------------------------------------------
// The journal kept beside a file between durable writes

struct Idle {
    ino_t inode = 0;
    bool regular = false;
    off_t length = -1;
    mode_t mode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
};
Idle idleJournal() {
    struct stat status {};
    if (lstat(journalName.c_str(), &status) != 0) return {};
    return {status.st_ino,   S_ISREG(status.st_mode), status.st_size,
            mode_t(status.st_mode & 07777), status.st_nlink, status.st_uid};
}

struct KeptCase {
    const char* name;
    void (*lay)(); // what stands under the journal's name before the second write
    bool reused;   // the second write writes through the journal in place of a new one
};

const std::string lookalike = std::string(8, '\0');

int journalsCreated = 0;
int countJournalCreates(const char* path, int flags, mode_t mode) {
    const int fd = fileio::realSystemCalls().open(path, flags, mode);
    if (endsWith(path, "-journal") && (flags & O_CREAT) && fd >= 0) ++journalsCreated;
    return fd;
}

// Catches a kept journal that becomes a way in: a durable write writes through the journal
// under the name only when it is its own idle one (a regular file of this user, one link, no
// more permissions than a new one, exactly 8 bytes); a symbolic link, a second link to it, a
// wider mode or any other length is replaced by a new journal, and what it led to is left as
// it was. Every write leaves the file new and the journal idle, its own, with one link.
TEST_F(Journal, KeptJournalIsWrittenThroughOnlyWhenItIsOurOwnIdleOne) {
    const KeptCase cases[] = {
        {"Idle", [] {}, true},
        {"SymbolicLink",
         [] {
             std::filesystem::remove(journalName);
             writeFile("other", lookalike);
             std::filesystem::create_symlink("other", journalName);
         },
         false},
        {"SecondLink", [] { std::filesystem::create_hard_link(journalName, "other"); }, false},
        {"WiderMode", [] { chmod(journalName.c_str(), 0666); }, false},
        {"Empty", [] { writeFile(journalName, ""); }, false},
        {"Longer", [] { writeFile(journalName, std::string(9, '\0')); }, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(journalName);
        std::filesystem::remove("other");
        writeFile(fileName, twoSections);
        ASSERT_EQ(chmod(fileName.c_str(), 0640), 0);
        ASSERT_EQ(WPPS("A", "x", "first", fileName), -1) << c.name;
        const Idle first = idleJournal();
        ASSERT_TRUE(first.regular) << c.name;
        ASSERT_EQ(first.length, detail::idleJournalLength) << c.name;
        c.lay();
        journalsCreated = 0;
        fileio::systemCalls().open = countJournalCreates;
        ASSERT_EQ(WPPS("A", "x", "second", fileName), -1) << c.name;
        fileio::resetSystemCalls();
        EXPECT_EQ(readFile(fileName), "[A]\r\nx=second\r\n\r\n[B]\r\ny=2\r\n\r\n") << c.name;
        const Idle after = idleJournal();
        EXPECT_TRUE(after.regular) << c.name;
        EXPECT_EQ(after.length, detail::idleJournalLength) << c.name;
        EXPECT_EQ(after.links, 1u) << c.name;
        EXPECT_EQ(after.owner, geteuid()) << c.name;
        EXPECT_EQ(after.mode & ~mode_t(0640), 0u) << c.name;
        EXPECT_EQ(journalsCreated, c.reused ? 0 : 1) << c.name;
        if (fileExists("other")) {
            EXPECT_EQ(readFile("other"), lookalike) << c.name;
        }
    }
}

// Catches a kept journal that readers pay for, or that a rollback takes for a torn one: a
// read beside an idle journal opens no journal, and leaves it where it is.
TEST_F(Journal, IdleJournalCostsAReadOnlyItsStat) {
    writeFile(fileName, twoSections);
    ASSERT_EQ(WPPS("A", "x", "2", fileName), -1);
    const ino_t kept = idleJournal().inode;
    ASSERT_NE(kept, 0u);
    fileio::systemCalls().open = countJournalOpens;
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    std::string name = fileName;
    EXPECT_EQ(openProfile(name), -1);
    EXPECT_EQ(GPPS("B", "y", "", buffer, fileName), 1);
    EXPECT_EQ(closeProfile(), -1);
    fileio::resetSystemCalls();
    EXPECT_EQ(journalOpens, 0);
    EXPECT_EQ(idleJournal().inode, kept);
}

// Catches a kept journal that locks others out: in a directory that lets only a file's
// owner remove it (/tmp), a journal beside a file that others may write is removed at the
// end of each write, as they could not remove it; beside a file only its owner may write it
// is kept. A journalled write under consistent keeps none, and removes an idle one.
TEST_F(Journal, KeptOnlyWhereNobodyElseNeedsTheName) {
    std::filesystem::create_directory("shared");
    ASSERT_EQ(chmod("shared", 01777), 0);
    const std::string file = "shared/app.ini";
    const std::string journal = file + "-journal";
    for (const mode_t mode : {0664, 0644}) {
        writeFile(file, twoSections);
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        EXPECT_EQ(WPPS("A", "x", "2", file), -1);
        EXPECT_EQ(fileExists(journal), (mode & 022) == 0) << std::oct << mode;
        EXPECT_FALSE(liveJournalAt(journal));
    }
    setDurability(Durability::consistent);
    EXPECT_EQ(WPPS("A", "x", "a longer value", file), -1);
    EXPECT_FALSE(fileExists(journal));
}

// Catches an idle journal of another user written through: root's write replaces it with
// one of its own.
TEST_F(Journal, IdleJournalOfAnotherUserIsReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to another user";
    writeFile(fileName, twoSections);
    ASSERT_EQ(WPPS("A", "x", "2", fileName), -1);
    ASSERT_EQ(chown(journalName.c_str(), 65534, 65534), 0);
    journalsCreated = 0;
    fileio::systemCalls().open = countJournalCreates;
    ASSERT_EQ(WPPS("A", "x", "3", fileName), -1);
    fileio::resetSystemCalls();
    const Idle after = idleJournal();
    EXPECT_EQ(journalsCreated, 1);
    EXPECT_EQ(after.owner, 0u);
    EXPECT_EQ(after.length, detail::idleJournalLength);
}
} // namespace
