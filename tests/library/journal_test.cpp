// The rollback journal's rules: where it cannot be created, a file held for reading, torn
// and foreign journals, a journal whose writer still runs, and a full disk in a sparse file.
#include "tests/library/profile_fixture.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>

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
        EXPECT_FALSE(fileExists(journalName));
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
        EXPECT_FALSE(fileExists(journalName)) << c.name;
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
    EXPECT_FALSE(fileExists(journalName));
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
        EXPECT_FALSE(fileExists(journalName));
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
        EXPECT_FALSE(fileExists(journalName));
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

// Catches a journal that others may not roll back, or that gives more than the file: its
// mode is the file's read and write bits (with no umask in the way), whatever they are.
TEST_F(Journal, ModeIsTheFilesReadAndWriteBits) {
    const mode_t mask = umask(0);
    for (const mode_t mode : {0600, 0640, 0666, 0755, 0777, 0642}) {
        writeFile(fileName, twoSections);
        ASSERT_EQ(chmod(fileName.c_str(), mode), 0);
        // The journal stays: its removal fails, at the commit and at the rollback.
        fileio::failCall(fileio::Call::unlink, 1, EIO, true);
        EXPECT_EQ(WPPS("A", "x", "2", fileName), 0);
        fileio::resetSystemCalls();
        struct stat status {};
        ASSERT_EQ(stat(journalName.c_str(), &status), 0) << std::oct << mode;
        EXPECT_EQ(status.st_mode & 07777, mode & 0666) << std::oct << mode;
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
        fileio::failCall(fileio::Call::unlink, 1, EIO, false);
        EXPECT_EQ(WPPS("A", "x", "v", fileName), 0) << run;
        EXPECT_EQ(errorFlag(), 75) << run;
        fileio::resetSystemCalls();
        const std::string after = readFile(fileName).value_or("");
        EXPECT_EQ(after.size(), before.size()) << run;
        EXPECT_TRUE(after == before) << run << ": " << after.size() - after.find_last_not_of('\0') - 1
                                     << " zeros at the end";
        EXPECT_FALSE(fileExists(journalName));
    }
}

} // namespace
