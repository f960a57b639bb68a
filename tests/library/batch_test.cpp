// Batches of writes: several writes to the held file under one lock and one journal, made
// or undone as one.
#include "tests/library/profile_fixture.h"

#include <cerrno>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace kova;
using namespace kovatest;

namespace {

const std::string fileName = "test.ini";
const std::string journalName = "test.ini-journal";
const std::string nul(1, '\0');
const std::string before = "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nb=tail\r\n\r\n";

class Batch : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        writeFile(fileName, before);
        std::string name = fileName;
        ASSERT_EQ(openProfile(name), -1);
    }
};

// Catches a batch that writes nothing, or leaves its journal: the writes land, in order,
// and the journal is gone once committed.
TEST_F(Batch, CommitKeepsEveryWrite) {
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(WPPS("B", "b", "longer tail", ""), -1);
    EXPECT_EQ(WPPS("A", "x", nul, ""), -1);
    EXPECT_EQ(WPPS("C", "c", "3", ""), -1);
    std::string value;
    EXPECT_EQ(GPPS("B", "b", "", value, ""), 11) << "a read in the batch sees its writes";
    EXPECT_EQ(commitWrites(), -1);
    EXPECT_FALSE(liveJournalAt(journalName));
    EXPECT_EQ(readFile(fileName),
              "[A]\r\ny=2\r\n\r\n[B]\r\nb=longer tail\r\n\r\n[C]\r\nc=3\r\n\r\n");
}

// Catches an abandon that keeps the writes before it, also those that moved the tail or
// grew the file, at every durability level that has a journal.
TEST_F(Batch, AbandonPutsTheFileBack) {
    for (const Durability level : {Durability::durable, Durability::consistent}) {
        setDurability(level);
        ASSERT_EQ(beginWrites(), -1);
        EXPECT_EQ(WPPS("B", "b", "t", ""), -1);
        EXPECT_EQ(WPPS("A", "new", "a much longer line than before", ""), -1);
        EXPECT_EQ(WPPS("A", "x", "2", ""), -1);
        EXPECT_EQ(WPPS("Z", "z", "appended", ""), -1);
        EXPECT_EQ(abandonWrites(), -1);
        EXPECT_EQ(readFile(fileName), before);
        EXPECT_FALSE(liveJournalAt(journalName));
    }
}

// Catches a failure part way that leaves the writes before it: the second write fails
// after it has moved bytes (cutting the file fails), the whole batch is undone, later
// writes are refused and the commit reports the failure.
TEST_F(Batch, FailurePartWayUndoesTheBatch) {
    ASSERT_EQ(beginWrites(), -1);
    ASSERT_EQ(WPPS("B", "b", "a longer tail", ""), -1);
    static int cutsToFail = 1;
    cutsToFail = 1;
    fileio::systemCalls().ftruncate = [](int fd, off_t length) {
        if (cutsToFail-- > 0) {
            errno = EIO;
            return -1;
        }
        return fileio::realSystemCalls().ftruncate(fd, length);
    };
    EXPECT_EQ(WPPS("A", "x", nul, ""), 0);
    EXPECT_GT(errorFlag(), 0);
    fileio::resetSystemCalls();
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_FALSE(liveJournalAt(journalName));
    EXPECT_EQ(WPPS("A", "y", "3", ""), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_EQ(commitWrites(), 0);
    EXPECT_GT(errorFlag(), 0);
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_EQ(WPPS("A", "y", "3", ""), -1) << "the batch has ended";
}

// Catches a commit that fails at its last steps and leaves the new file behind its journal,
// or reports success: the file's fsync, or the journal's removal, fails once; the commit
// returns 0 with the error, and the file is as it was, without a journal.
TEST_F(Batch, FailedCommitUndoesTheBatch) {
    static int callsToFail = 0;
    for (const bool atRemoval : {false, true}) {
        SCOPED_TRACE(atRemoval ? "removal" : "fsync");
        ASSERT_EQ(beginWrites(), -1);
        ASSERT_EQ(WPPS("B", "b", "a longer tail", ""), -1);
        ASSERT_EQ(WPPS("A", "x", nul, ""), -1);
        callsToFail = 1;
        if (atRemoval) {
            fileio::systemCalls().unlink = [](const char* path) {
                return callsToFail-- > 0 ? (errno = EIO, -1)
                                         : fileio::realSystemCalls().unlink(path);
            };
        } else {
            fileio::systemCalls().fsync = [](int fd) {
                return callsToFail-- > 0 ? (errno = EIO, -1) : fileio::realSystemCalls().fsync(fd);
            };
            fileio::systemCalls().fdatasync = [](int fd) {
                return callsToFail-- > 0 ? (errno = EIO, -1)
                                         : fileio::realSystemCalls().fdatasync(fd);
            };
        }
        EXPECT_EQ(commitWrites(), 0);
        EXPECT_GT(errorFlag(), 0);
        fileio::resetSystemCalls();
        EXPECT_EQ(readFile(fileName), before);
        EXPECT_FALSE(liveJournalAt(journalName));
        EXPECT_EQ(commitWrites(), 0) << "the batch has ended";
    }
}

// Catches a write refused before it touches the file taken for a failure of the batch:
// erasing a missing entry fails alone and the batch goes on.
TEST_F(Batch, RefusedWriteFailsAlone) {
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(WPPS("A", "x", "9", ""), -1);
    EXPECT_EQ(WPPS("A", "missing", nul, ""), 0);
    EXPECT_EQ(errorFlag(), -1);
    EXPECT_EQ(WPPS("A", "bad=name", "v", ""), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_EQ(WPPS("A", "y", "8", ""), -1);
    EXPECT_EQ(commitWrites(), -1);
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=9\r\ny=8\r\n\r\n[B]\r\nb=tail\r\n\r\n");
}

// Catches a batch left running by closeProfile, and a second batch or one without a held
// file accepted.
TEST_F(Batch, MisuseAndCloseProfile) {
    EXPECT_EQ(commitWrites(), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_EQ(abandonWrites(), 0);
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(beginWrites(), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_EQ(WPPS("A", "x", "changed", ""), -1);
    EXPECT_EQ(closeProfile(), -1);
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_FALSE(liveJournalAt(journalName));
    EXPECT_EQ(beginWrites(), 0);
    EXPECT_EQ(errorFlag(), 5);
}

// Catches a batch silently undone, or the held file swapped under it, by openProfile() of
// another file: it is refused, nothing else is opened or created, and the batch goes on.
TEST_F(Batch, OpenProfileOfAnotherFileIsRefused) {
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(WPPS("A", "x", "changed", ""), -1);
    std::string other = "other.ini";
    EXPECT_EQ(openProfile(other), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_FALSE(fileExists(other));
    std::string same = " TEST.INI ";
    EXPECT_EQ(openProfile(same), -1) << "the held file itself, as ever";
    EXPECT_EQ(WPPS("A", "y", "3", "other.ini"), -1) << "a write goes to the held file";
    EXPECT_EQ(commitWrites(), -1);
    EXPECT_FALSE(fileExists(other));
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=changed\r\ny=3\r\n\r\n[B]\r\nb=tail\r\n\r\n");
}

// Catches a journal record that fails half written and is later taken for part of a
// shorter one written in its place: the write whose record cannot be written fails alone
// with the file untouched, the journal keeps its length, and an abandon after a later
// record in the same place still gives back the old file.
TEST_F(Batch, RecordThatCannotBeWrittenFailsAlone) {
    ASSERT_EQ(beginWrites(), -1);
    ASSERT_EQ(WPPS("B", "b", "longer tail", ""), -1);
    const std::string afterFirst = *readFile(fileName);
    const auto journalLength = readFile(journalName)->size();
    static int writesToFail = 0;
    writesToFail = 2; // the record's saved bytes are written, its header is not
    fileio::systemCalls().pwrite = [](int fd, const void* bytes, size_t count, off_t offset) {
        char path[64];
        char target[4096] = {};
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(path, target, sizeof target - 1);
        const bool journal =
            n > 8 && std::string(target, static_cast<std::size_t>(n)).ends_with("-journal");
        if (journal && --writesToFail == 0) {
            errno = ENOSPC;
            return ssize_t(-1);
        }
        return fileio::realSystemCalls().pwrite(fd, bytes, count, offset);
    };
    EXPECT_EQ(WPPS("A", "x", "a line that moves the rest of the file", ""), 0);
    EXPECT_EQ(errorFlag(), 61);
    fileio::resetSystemCalls();
    EXPECT_EQ(readFile(fileName), afterFirst);
    EXPECT_EQ(readFile(journalName)->size(), journalLength);
    EXPECT_EQ(WPPS("A", "y", "a longer 2", ""), -1);
    EXPECT_EQ(WPPS("A", "x", "a longer 1", ""), -1);
    EXPECT_EQ(abandonWrites(), -1);
    EXPECT_EQ(readFile(fileName), before);
    EXPECT_FALSE(liveJournalAt(journalName));
}

// Catches a batch begun on a file held for reading only.
TEST_F(Batch, ReadOnlyFileIsRefused) {
    closeProfile();
    chmod(fileName.c_str(), 0444);
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(beginWrites(), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_FALSE(liveJournalAt(journalName));
}

// Catches a batch that lets another process read between its writes: while the batch runs
// a reader in another process cannot get in (its lock wait runs out) and, after the
// commit, sees every write.
TEST_F(Batch, OtherProcessesSeeBeforeOrAfter) {
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    char byte = 0;
    if (child == 0) {
        closeProfile();
        std::string name = fileName;
        bool ok = openProfile(name) == -1 && beginWrites() == -1 && WPPS("A", "x", "11", "") == -1;
        ok = ok && write(toParent[1], "1", 1) == 1 && read(toChild[0], &byte, 1) == 1;
        ok = ok && WPPS("B", "b", "22", "") == -1 && commitWrites() == -1;
        _exit(ok ? 0 : 1);
    }
    closeProfile();
    ASSERT_EQ(read(toParent[0], &byte, 1), 1);
    setLockTimeout(50);
    std::string value;
    EXPECT_EQ(GPPS("A", "x", "none", value, fileName), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(value, "");
    ASSERT_EQ(write(toChild[1], "2", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GPPS("A", "x", "none", value, fileName), 2);
    EXPECT_EQ(value, "11");
    EXPECT_EQ(GPPS("B", "b", "none", value, fileName), 2);
    EXPECT_EQ(value, "22");
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
}

// Catches a batch under none that claims to undo: it writes no journal and an abandon
// leaves what was written.
TEST_F(Batch, NoneWritesNoJournal) {
    setDurability(Durability::none);
    ASSERT_EQ(beginWrites(), -1);
    EXPECT_EQ(WPPS("A", "x", "longer value", ""), -1);
    EXPECT_FALSE(liveJournalAt(journalName));
    EXPECT_EQ(abandonWrites(), -1);
    EXPECT_EQ(readFile(fileName), "[A]\r\nx=longer value\r\ny=2\r\n\r\n[B]\r\nb=tail\r\n\r\n");
}

} // namespace
