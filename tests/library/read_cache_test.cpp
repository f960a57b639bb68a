// The reads answered from memory while one stat shows the file unchanged (library/readcache.*):
// what makes a read take the locked path again, the file systems and clocks it does not
// trust, its bounds, its threads, and every face reading through it.
#include "library/readcache.h"
#include "platform/syscalls.h"
#include "tests/library/profile_fixture.h"
#include "tests/support/test_tier.h"

#include <kova/kova.h>
#include <kova/profile.h>
#include <kova/winprofile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kova;
namespace fs = std::filesystem;
namespace rc = kova::detail::readcache;
using fileio::Call;
using kovatest::readFile;
using kovatest::writeFile;

const std::string fileName = "test.ini";
const std::string original = "[S]\r\nk=42\r\nname=first\r\n";
const std::string sameSize = "[S]\r\nk=77\r\nname=other\r\n";
// Of the same length too, but every face reads something else in it.
const std::string changed = "[T]\r\nk=77\r\nmane=other\r\n";

timespec changeTimeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ctim;
}
timespec coarseNow() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}
// Waits until the coarse clock has passed the file's change time: a stamp taken from now on
// is trusted.
void settle(const std::string& path = fileName) {
    kovatest::waitUntilChangeIsPast(path);
}

std::string entryK(const std::string& file = fileName) {
    std::string value;
    GPPS("S", "k", "-", value, file);
    return value;
}

// Writes bytes in place through a descriptor of its own, as another program would.
void overwriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
}

// Gives path the modification time it had before (what a program restoring times does).
void setModified(const std::string& path, const timespec& modified) {
    const timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
timespec modifiedOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mtim;
}

// The calls of one read, counted through the seam (failCall with nothing to fail).
struct Calls {
    long open, flock, pread, stat;
};
// The calls for the current directory that one read makes, with the other calls left real
// (under failCall the file layer opens without the check for symbolic links).
long getcwdCallsOf(const std::function<void()>& read) {
    static long made = 0;
    made = 0;
    fileio::systemCalls().getcwd = [](char* buffer, size_t size) {
        ++made;
        return fileio::realSystemCalls().getcwd(buffer, size);
    };
    read();
    fileio::resetSystemCalls();
    return made;
}
Calls callsOf(const std::function<void()>& read) {
    fileio::failCall(Call::open, 0, 0, false);
    read();
    Calls calls{fileio::callsMade(Call::open), fileio::callsMade(Call::flock),
                fileio::callsMade(Call::pread), fileio::callsMade(Call::stat)};
    fileio::resetSystemCalls();
    return calls;
}

class ReadCache : public kovatest::TempDirTest {
  protected:
    void SetUp() override {
        kovatest::TempDirTest::SetUp();
        writeFile(fileName, original);
        settle();
    }
};

// ---------------------------------------------------------------------------------------
// Every face reads through the cache

struct Face {
    const char* name;
    std::function<std::string()> read;
};
const std::vector<Face>& faces() {
    static const std::vector<Face> all = {
        {"GPPS", [] { return entryK(); }},
        {"GPPI", [] { return std::to_string(GPPI("S", "k", -1, fileName)); }},
        {"listing", [] {
             std::string names;
             GPPS("S", "", "x", names, fileName);
             return names;
         }},
        {"Profile classic", [] { return Profile(fileName, Dialect::classic).get("S", "k", "-"); }},
        {"Profile windows", [] { return Profile(fileName, Dialect::windows).get("S", "k", "-"); }},
        {"Profile config", [] { return Profile(fileName, Dialect::config).get("S", "k", "-"); }},
        {"Profile sections", [] { return Profile(fileName).sections().at(0); }},
        {"C", [] {
             char buffer[64];
             std::size_t length = 0;
             kova_gpps("S", "k", "-", buffer, sizeof buffer, &length, fileName.c_str());
             return std::string(buffer, length);
         }},
        {"Windows", [] {
             char buffer[64];
             const auto n = GetPrivateProfileStringA("S", "k", "-", buffer, sizeof buffer,
                                                     ("./" + fileName).c_str());
             return std::string(buffer, n);
         }},
    };
    return all;
}

TEST_F(ReadCache, EveryFaceReadsAnUnchangedFileWithOneStatAndSeesAChange) {
    for (const Face& face : faces()) {
        SCOPED_TRACE(face.name);
        writeFile(fileName, original);
        settle();
        const std::string first = face.read(); // the locked path, which keeps the file
        const std::uint64_t before = rc::answeredCount();
        std::string second;
        const Calls calls = callsOf([&] { second = face.read(); });
        EXPECT_EQ(second, first);
        EXPECT_EQ(rc::answeredCount(), before + 1);
        EXPECT_EQ(calls.stat, 1);
        EXPECT_EQ(calls.open + calls.flock + calls.pread, 0);
        // Another program's change of the same length is seen at once.
        overwriteInPlace(fileName, changed);
        EXPECT_NE(face.read(), first);
    }
}

// ---------------------------------------------------------------------------------------
// What sends a read back to the locked path

TEST_F(ReadCache, AChangeWithinTheClockTickIsNeverMissed) {
    // A file changed in the tick it was read in gives a stamp that is not trusted: the next
    // read opens and reads again, also when a second change in the same tick keeps the
    // length (and on a file system with coarse times, the change time too).
    int withinOneTick = 0;
    for (int round = 0; round < 200 && withinOneTick < 20; ++round) {
        const std::string a = "[S]\r\nk=" + std::to_string(10 + round % 80) + "\r\n";
        const std::string b = "[S]\r\nk=" + std::to_string(90 - round % 80) + "\r\n";
        writeFile(fileName, a);
        const timespec tick = coarseNow();
        EXPECT_EQ(entryK(), a.substr(7, 2));
        overwriteInPlace(fileName, b);
        const bool sameTick = coarseNow().tv_nsec == tick.tv_nsec && coarseNow().tv_sec == tick.tv_sec;
        EXPECT_EQ(entryK(), b.substr(7, 2)) << "round " << round;
        withinOneTick += sameTick;
    }
    EXPECT_GT(withinOneTick, 0) << "no change fell within one tick";
}

TEST_F(ReadCache, AWriterInAnotherProcessIsSeen) {
    EXPECT_EQ(entryK(), "42");
    EXPECT_EQ(entryK(), "42"); // kept
    for (const char* value : {"43", "44", "45"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(WPPS("S", "k", value, fileName) == -1 ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(entryK(), value);
        settle();
        EXPECT_EQ(entryK(), value);
    }
}

TEST_F(ReadCache, TruncatedToTheSameLengthWithOtherBytesIsSeen) {
    EXPECT_EQ(entryK(), "42");
    const timespec modified = modifiedOf(fileName);
    writeFile(fileName, sameSize); // O_TRUNC, then the same length again
    setModified(fileName, modified);
    EXPECT_EQ(entryK(), "77");
}

// The original file, its change a clock tick old, held when hold.
void startSettled(bool hold) {
    writeFile(fileName, original);
    settle();
    if (hold) {
        std::string name = fileName;
        ASSERT_EQ(openProfile(name), -1);
    }
}

TEST_F(ReadCache, AReplacementByRenameWithTheSameLengthAndTimesIsSeen) {
    // The new file has the length and the modification time of the old one; its inode (and
    // change time) tell it apart, for a per-call read and for the held file.
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "per call");
        ASSERT_NO_FATAL_FAILURE(startSettled(hold));
        EXPECT_EQ(entryK(), "42");
        EXPECT_EQ(entryK(), "42");
        writeFile("new.ini", sameSize);
        setModified("new.ini", modifiedOf(fileName));
        ASSERT_EQ(::rename("new.ini", fileName.c_str()), 0);
        EXPECT_EQ(entryK(), "77");
        closeProfile();
    }
}

TEST_F(ReadCache, AHeldReadOfAnUnchangedFileIsOneStatOfItsName) {
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(entryK(), "42"); // locks, stamps and reads the whole file
    const Calls calls = callsOf([] { EXPECT_EQ(entryK(), "42"); });
    EXPECT_EQ(calls.stat, 1);
    EXPECT_EQ(calls.open + calls.flock + calls.pread, 0);
    fileio::failCall(Call::fstat, 0, 0, false);
    entryK();
    EXPECT_EQ(fileio::callsMade(Call::fstat), 0);
    fileio::resetSystemCalls();
    // A change by another program is seen at the next call.
    overwriteInPlace(fileName, sameSize);
    EXPECT_EQ(entryK(), "77");
}

TEST_F(ReadCache, AChangeTheStatShowsCostsNoCallTwice) {
    // The stat that finds the kept bytes stale is not made again by the locked read after
    // it, which stats only the journal's name and, for the held file, its own name under
    // the lock (to see a replacement by rename); the held file is also unlocked at the end.
    // The journal is looked for by the relative name itself: no call asks for the current
    // directory.
    const struct {
        bool hold;
        long stats;
        long flocks;
    } cases[] = {{false, 2, 1}, {true, 3, 2}};
    for (const auto& [hold, stats, flocks] : cases) {
        SCOPED_TRACE(hold ? "held" : "per call");
        ASSERT_NO_FATAL_FAILURE(startSettled(hold));
        EXPECT_EQ(entryK(), "42");
        const Calls kept = callsOf([] { EXPECT_EQ(entryK(), "42"); });
        overwriteInPlace(fileName, sameSize);
        const Calls stale = callsOf([] { EXPECT_EQ(entryK(), "77"); });
        EXPECT_EQ(kept.stat, 1);
        EXPECT_EQ(stale.stat, stats);
        EXPECT_EQ(stale.flock, flocks);
        overwriteInPlace(fileName, original);
        EXPECT_EQ(getcwdCallsOf([] { EXPECT_EQ(entryK(), "42"); }), 0);
        closeProfile();
    }
}

// The calls of one read with open left real, so that the file layer opens through no
// symbolic link as it does outside the tests (under failCall it cannot): each entry counted
// on its own, and the nth of one kind failed once when asked.
struct RealCalls {
    long open, flock, fstat, stat, pread, close, fstatfs;
};
std::array<std::atomic<long>, 7> realCounts;
std::atomic<int> failKind{-1}; // the index in realCounts of the call to fail, -1 for none
std::atomic<int> failError{0};
bool failsHere(int kind) {
    const long made = ++realCounts[static_cast<std::size_t>(kind)];
    if (kind != failKind || made != 1) return false;
    errno = failError;
    return true;
}
RealCalls realCallsOf(const std::function<void()>& read, int fail = -1, int error = 0) {
    for (auto& count : realCounts)
        count = 0;
    failKind = fail;
    failError = error;
    auto& calls = fileio::systemCalls();
    const auto& real = fileio::realSystemCalls();
    calls.openWithoutLinks = [](const char* path, int flags, mode_t mode) {
        return failsHere(0) ? -1 : fileio::realSystemCalls().openWithoutLinks(path, flags, mode);
    };
    calls.flock = [](int fd, int operation) {
        return failsHere(1) ? -1 : fileio::realSystemCalls().flock(fd, operation);
    };
    calls.fstat = [](int fd, struct stat* status) {
        return failsHere(2) ? -1 : fileio::realSystemCalls().fstat(fd, status);
    };
    calls.stat = [](const char* path, struct stat* status) {
        return failsHere(3) ? -1 : fileio::realSystemCalls().stat(path, status);
    };
    calls.pread = [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
        return failsHere(4) ? -1 : fileio::realSystemCalls().pread(fd, buffer, count, offset);
    };
    calls.close = [](int fd) {
        ++realCounts[5];
        return fileio::realSystemCalls().close(fd);
    };
    calls.fstatfs = [](int fd, struct statfs* status) {
        ++realCounts[6];
        return fileio::realSystemCalls().fstatfs(fd, status);
    };
    EXPECT_EQ(calls.open, real.open); // what lets the file layer refuse links
    read();
    fileio::resetSystemCalls();
    return {realCounts[0], realCounts[1], realCounts[2], realCounts[3],
            realCounts[4], realCounts[5], realCounts[6]};
}

TEST_F(ReadCache, AChangedFileIsReadWithItsSixCallsAlone) {
    // A read that finds nothing kept reads the file whole the plain way: the open, the
    // shared lock, its fstat, the look for the journal, one read and the close, with no
    // file number and no session. An idle journal (shorter than any journal) changes
    // nothing; the file system is asked once, for the first stamp to trust.
    // Names this process has not read before: the cache remembers the file system of the
    // file it last kept under a name, and an inode number may come again in a new directory.
    static int made = 0;
    for (const bool idleJournal : {false, true}) {
        SCOPED_TRACE(idleJournal ? "idle journal beside" : "no journal");
        const std::string file = "plain-" + std::to_string(++made) + ".ini";
        writeFile(file, original);
        if (idleJournal) writeFile(file + "-journal", "idle");
        overwriteInPlace(file, sameSize); // changed within the clock's tick
        const auto read = [&] { EXPECT_EQ(entryK(file), "77"); };
        const RealCalls changedNow = realCallsOf(read);
        EXPECT_EQ(changedNow.open, 1);
        EXPECT_EQ(changedNow.flock, 1); // taken; the close lets it go
        EXPECT_EQ(changedNow.fstat, 1);
        EXPECT_EQ(changedNow.stat, 1);
        EXPECT_EQ(changedNow.pread, 1);
        EXPECT_EQ(changedNow.close, 1);
        EXPECT_EQ(changedNow.fstatfs, 0); // a stamp not to trust: the file system is not asked
        settle(file);
        const RealCalls settled = realCallsOf(read);
        EXPECT_EQ(settled.open, 1);
        EXPECT_EQ(settled.fstatfs, 1);
        const RealCalls kept = realCallsOf(read);
        EXPECT_EQ(kept.open, 0);
        EXPECT_EQ(kept.stat, 1);
    }
}

TEST_F(ReadCache, AReadWithNoSessionGivesWayWhereverAStepDoesNotGoPlain) {
    // Each step of the plain read failed once: the read goes the locked way after it, opens
    // the file again, and reads right, with no reason left behind by the step given up.
    const struct {
        const char* step;
        int kind;
        int error;
    } steps[] = {
        {"open", 0, EMFILE}, {"lock held by another", 1, EWOULDBLOCK},
        {"fstat", 2, EIO},   {"journal's name", 3, EACCES},
        {"read", 4, EIO},
    };
    for (const auto& [step, kind, error] : steps) {
        SCOPED_TRACE(step);
        writeFile(fileName, original);
        overwriteInPlace(fileName, sameSize);
        const RealCalls calls = realCallsOf(
            [] {
                EXPECT_EQ(entryK(), "77");
                EXPECT_EQ(errorFlag(), 0);
                EXPECT_EQ(errorReason(), 0);
            },
            kind, error);
        // The session opens the file again; the plain read closes what it opened.
        EXPECT_EQ(calls.open, 2);
        EXPECT_EQ(calls.close, kind == 0 ? 1 : 2);
    }
    // A name through a symbolic link: refused by the plain read's open, which opens nothing
    // else, and read the locked way, whose journal is the file's own.
    writeFile(fileName, original);
    fs::create_symlink(fileName, "link.ini");
    overwriteInPlace(fileName, sameSize);
    const RealCalls linked = realCallsOf([] { EXPECT_EQ(entryK("link.ini"), "77"); });
    EXPECT_EQ(linked.flock, 1);
    EXPECT_EQ(linked.close, 1);
    // A lock that another open file holds: the read waits for it the locked way, and fails
    // when the wait ends, as it always has.
    writeFile(fileName, original);
    overwriteInPlace(fileName, sameSize);
    const int holder = ::open(fileName.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    setLockTimeout(20);
    std::string value = "left over";
    EXPECT_EQ(GPPS("S", "k", "-", value, fileName), 0);
    EXPECT_EQ(value, "");
    EXPECT_EQ(errorReason(), ETIMEDOUT);
    ::close(holder);
    EXPECT_EQ(entryK(), "77");
}

TEST_F(ReadCache, WritesOfThisProcessLeaveNothingStale) {
    // A read keeps the file; each face's write, on this thread or another, at once after the
    // read (within its clock tick or not) must be seen by the next read, kept or held.
    struct Write {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const std::vector<Write> writes = {
        {"WPPS", [](const std::string& v) { WPPS("S", "k", v, fileName); }},
        {"Profile classic", [](const std::string& v) { Profile(fileName, Dialect::classic).set("S", "k", v); }},
        {"Profile config", [](const std::string& v) { Profile(fileName, Dialect::config).set("S", "k", v); }},
        {"Windows", [](const std::string& v) {
             WritePrivateProfileStringA("S", "k", v.c_str(), ("./" + fileName).c_str());
         }},
        {"C", [](const std::string& v) { kova_wpps("S", "k", v.c_str(), fileName.c_str()); }},
        {"batch", [](const std::string& v) {
             std::string name = fileName;
             openProfile(name);
             beginWrites();
             WPPS("S", "k", v, "");
             commitWrites();
             closeProfile();
         }},
        {"held", [](const std::string& v) {
             std::string name = fileName;
             openProfile(name);
             WPPS("S", "k", v, "");
             closeProfile();
         }},
        {"other thread", [](const std::string& v) {
             std::thread([&] { WPPS("S", "k", v, fileName); }).join();
         }},
    };
    int value = 10;
    for (const Write& write : writes) {
        for (const bool waitForTick : {false, true}) {
            SCOPED_TRACE(std::string(write.name) + (waitForTick ? ", a tick later" : ", same tick"));
            writeFile(fileName, original);
            settle();
            EXPECT_EQ(entryK(), "42");
            EXPECT_EQ(entryK(), "42");
            if (waitForTick) usleep(5000);
            const std::string v = std::to_string(value++);
            write.write(v);
            EXPECT_EQ(entryK(), v);
        }
    }
    // The held file read from its block, then written through the held descriptor.
    writeFile(fileName, original);
    settle();
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(entryK(), "42");
    EXPECT_EQ(entryK(), "42");
    ASSERT_EQ(WPPS("S", "k", "55", ""), -1);
    EXPECT_EQ(entryK(), "55");
    std::string seen;
    std::thread([&] { seen = entryK(); }).join();
    EXPECT_EQ(seen, "55");
}

// A writer killed part way (in the middle of each of its writes in turn) leaves a torn file
// and a journal: the next read, though the file was kept before, takes the locked path and
// rolls it back.
TEST_F(ReadCache, AWriterKilledPartWaySendsTheNextReadToTheJournal) {
    const std::string big = "[S]\r\nk=42\r\n[T]\r\n" + std::string(300, 'x') + "=y\r\n";
    const std::string written =
        "[S]\r\nk=a much longer value\r\n[T]\r\n" + std::string(300, 'x') + "=y\r\n";
    int torn = 0;
    bool finished = false;
    for (int at = 1; at <= 400 && !finished; ++at) {
        SCOPED_TRACE("killed at write " + std::to_string(at));
        writeFile(fileName, big);
        settle();
        ASSERT_EQ(entryK(), "42");
        ASSERT_EQ(entryK(), "42");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            detail::setBlockLengths({7, 64, 11}); // a tail move in many writes
            static int writesLeft;
            writesLeft = at;
            fileio::systemCalls().pwrite = [](int fd, const void* bytes, size_t count,
                                              off_t offset) -> ssize_t {
                // Killed in the middle of this write: half of it is on the file.
                if (--writesLeft == 0) {
                    fileio::realSystemCalls().pwrite(fd, bytes, count / 2, offset);
                    _exit(0);
                }
                return fileio::realSystemCalls().pwrite(fd, bytes, count, offset);
            };
            WPPS("S", "k", "a much longer value", fileName);
            _exit(1); // the write ended before that write
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        finished = WEXITSTATUS(status) == 1;
        if (finished) break;
        // Killed while it wrote its journal, the writer left the file as it was: the bytes
        // kept are still the file's and may answer. Once it wrote into the file, the next
        // read must roll the file back; killed while it set its journal aside, it had
        // written the whole of the new file, which stays.
        const std::string left = readFile(fileName).value_or("");
        const bool tornFile = left != big && left != written;
        torn += tornFile;
        if (left == written) {
            EXPECT_EQ(entryK(), "a much longer value");
            EXPECT_EQ(readFile(fileName), written);
        } else {
            EXPECT_EQ(entryK(), "42");
            EXPECT_EQ(readFile(fileName), big);
        }
        if (tornFile) {
            EXPECT_FALSE(kovatest::liveJournalAt(fileName + "-journal"));
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(torn, 0);
}

// ---------------------------------------------------------------------------------------
// File systems and clocks

constexpr long nfsMagic = 0x6969;
constexpr long fuseMagic = 0x65735546;
std::atomic<long> fakeKind{0};
std::atomic<int> fstatfsCalls{0};

TEST_F(ReadCache, NetworkAndUserSpaceFileSystemsTakeTheLockedPath) {
    for (const long kind : {nfsMagic, fuseMagic, 0x517BL /* smb */, 0x01021997L /* 9p */,
                            0x12345678L /* unknown */}) {
        SCOPED_TRACE(kind);
        const std::string file = "fs" + std::to_string(kind) + ".ini";
        writeFile(file, original);
        settle(file);
        fileio::failCall(Call::open, 0, 0, false); // counting
        fakeKind = kind;
        fstatfsCalls = 0;
        fileio::systemCalls().fstatfs = [](int fd, struct statfs* status) {
            ++fstatfsCalls;
            const int result = fileio::realSystemCalls().fstatfs(fd, status);
            status->f_type = fakeKind;
            return result;
        };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(entryK(file), "42");
        EXPECT_EQ(fileio::callsMade(Call::open), 4);
        EXPECT_EQ(fileio::callsMade(Call::flock), 4);
        EXPECT_EQ(fileio::callsMade(Call::pread), 4);
        EXPECT_EQ(fstatfsCalls, 1); // asked once for the file
        // The held file too.
        std::string name = file;
        ASSERT_EQ(openProfile(name), -1);
        const long flocks = fileio::callsMade(Call::flock);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(entryK(), "42");
        EXPECT_EQ(fileio::callsMade(Call::flock) - flocks, 6); // lock and unlock each time
        closeProfile();
        fileio::resetSystemCalls();
    }
    // A failing fstatfs counts as not local either.
    writeFile("other.ini", original);
    settle("other.ini");
    fileio::failCall(Call::fstatfs, 1, EIO, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entryK("other.ini"), "42");
    EXPECT_EQ(fileio::callsMade(Call::open), 3);
    EXPECT_EQ(fileio::callsMade(Call::fstatfs), 1);
}

// The coarse clock through the seam: the real one moved by an offset the test sets.
std::atomic<long long> clockOffset{0};
int shiftedClock(struct timespec* now) {
    const int result = fileio::realSystemCalls().coarseClock(now);
    long long ns = now->tv_nsec + clockOffset;
    long long seconds = now->tv_sec + ns / 1000000000LL;
    ns %= 1000000000LL;
    if (ns < 0) {
        ns += 1000000000LL;
        --seconds;
    }
    now->tv_sec = seconds;
    now->tv_nsec = long(ns);
    return result;
}

TEST_F(ReadCache, AClockSetBackDropsTheStamp) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "per call");
        writeFile(fileName, original);
        settle();
        std::string name = fileName;
        if (hold) {
            ASSERT_EQ(openProfile(name), -1);
        }
        fileio::failCall(Call::open, 0, 0, false);
        clockOffset = 0;
        fileio::systemCalls().coarseClock = shiftedClock;
        entryK();
        const long flocks = fileio::callsMade(Call::flock);
        entryK();
        EXPECT_EQ(fileio::callsMade(Call::flock), flocks); // kept
        clockOffset = -10'000'000'000LL; // ten seconds back
        EXPECT_EQ(entryK(), "42");
        EXPECT_GT(fileio::callsMade(Call::flock), flocks); // locked path again
        closeProfile();
        fileio::resetSystemCalls();
    }
}

TEST_F(ReadCache, AClockThatHasNotPassedTheChangeTimeGivesNoStamp) {
    // The clock read at the change time itself (the same tick): nothing is kept.
    writeFile(fileName, original);
    settle();
    static timespec changed;
    changed = changeTimeOf(fileName);
    fileio::systemCalls().coarseClock = [](struct timespec* now) {
        *now = changed;
        return 0;
    };
    const std::uint64_t before = rc::answeredCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entryK(), "42");
    EXPECT_EQ(rc::answeredCount(), before);
    // A clock that cannot be read: nothing kept either.
    fileio::failCall(Call::coarseClock, 1, EINVAL, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entryK(), "42");
    EXPECT_EQ(rc::answeredCount(), before);
}

// ---------------------------------------------------------------------------------------
// Bounds and threads

TEST_F(ReadCache, AFileLargerThanTheBoundIsNotKept) {
    for (const std::size_t size : {rc::mostBytes, rc::mostBytes + 1}) {
        SCOPED_TRACE(size);
        std::string bytes = original;
        bytes.resize(size - 2, 'x');
        bytes += "\r\n";
        writeFile(fileName, bytes);
        settle();
        entryK();
        const std::uint64_t before = rc::answeredCount();
        EXPECT_EQ(entryK(), "42");
        EXPECT_EQ(rc::answeredCount(), before + (size <= rc::mostBytes ? 1 : 0));
    }
}

// A file that fills half its block or more is kept in the block's own storage, and the
// block reads the next file into what the cache held for it: round after round, files kept
// so and copied, and read between, each read as it is.
TEST_F(ReadCache, FilesKeptWithTheBlocksStorageReadAsTheyAre) {
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"whole.ini", rc::mostBytes}, {"small.ini", 100}, {"half.ini", rc::mostBytes / 2}};
    // size bytes: k and z, the round's number, at either end, and a line of filler between.
    const auto bytesOf = [](std::size_t size, int round) {
        const std::string last = "\r\nz=" + std::to_string(round) + "\r\n";
        std::string bytes = "[S]\r\nk=" + std::to_string(round) + "\r\nfiller=";
        bytes.resize(size - last.size(), char('a' + round));
        return bytes + last;
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& [name, size] : files)
            writeFile(name, bytesOf(size, round));
        for (const auto& [name, size] : files)
            settle(name);
        const std::string value = std::to_string(round);
        for (const auto& [name, size] : files) // the locked path, which keeps each
            EXPECT_EQ(entryK(name), value) << name << ", round " << round;
        for (const auto& [name, size] : files) {
            const std::uint64_t before = rc::answeredCount();
            EXPECT_EQ(entryK(name), value) << name << ", round " << round;
            EXPECT_EQ(rc::answeredCount(), before + 1) << name << ", round " << round;
            std::string last;
            GPPS("S", "z", "-", last, name); // at the end of the bytes kept
            EXPECT_EQ(last, value) << name << ", round " << round;
        }
    }
}

TEST_F(ReadCache, TheFileAfterTheLastPlaceTakesTheOneReadLongestAgo) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i <= rc::filesKept; ++i) {
        names.push_back("f" + std::to_string(i) + ".ini");
        writeFile(names.back(), original);
    }
    for (const auto& name : names)
        settle(name);
    for (std::size_t i = 0; i < rc::filesKept; ++i)
        entryK(names[i]);
    auto kept = [&](const std::string& name) {
        const std::uint64_t before = rc::answeredCount();
        EXPECT_EQ(entryK(name), "42");
        return rc::answeredCount() == before + 1;
    };
    for (std::size_t i = 1; i < rc::filesKept; ++i)
        EXPECT_TRUE(kept(names[i])) << names[i];
    // names[0] was answered longest ago: the last file takes its place.
    entryK(names[rc::filesKept]);
    EXPECT_TRUE(kept(names[rc::filesKept]));
    EXPECT_FALSE(kept(names[0]));
    for (std::size_t i = 2; i <= rc::filesKept; ++i)
        EXPECT_TRUE(kept(names[i])) << names[i];
}

TEST_F(ReadCache, EachThreadKeepsItsOwn) {
    entryK();
    const std::uint64_t mine = rc::answeredCount();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    std::atomic<int> keptOnce{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A new thread keeps nothing yet: its first read takes the locked path.
            if (rc::answeredCount() != 0) ++wrong;
            for (int i = 0; i < 200; ++i)
                if (entryK() != "42") ++wrong;
            if (rc::answeredCount() >= 150) ++keptOnce;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(keptOnce, 4);
    EXPECT_EQ(rc::answeredCount(), mine);
}

// ---------------------------------------------------------------------------------------
// Where the sections stand in bytes kept under a stamp

// A file whose sections catch a place taken for another section or another file: headers
// of the same length, one differing only in case, a "[" inside an entry string and a header
// inside a line, and a section that is not there; and values remembered where they stand:
// an empty one, a line with no "=", the last line with no line end.
const std::string sectioned = "[Alpha]\r\nk=a1\r\nx=[Beta]\r\n[Beta]\r\nk=b1\r\nj=b2\r\n"
                              "[GAMMA]\r\nk=g1\r\ne=\r\nbare\r\n  [Delta] k=no\r\n"
                              "[delta]\r\nk=d1\r\nlast=end";
struct SectionRead {
    const char* section;
    const char* entry; // "" for the section's listing
    const char* expected;
};
const SectionRead sectionReads[] = {
    {"Alpha", "k", "a1"},     {"Alpha", "x", "[Beta]"}, {"Beta", "k", "b1"},
    {"BETA", "j", "b2"},      {"gamma", "k", "g1"},     {"Delta", "k", "d1"},
    {"Alpha", "", "k\rx\r"},  {"Beta", "", "k\rj\r"},   {"Epsilon", "k", "-"},
    {"Beta", "q", "-"},       {"gamma", "e", ""},       {"gamma", "bare", "-"},
    {"delta", "last", "end"},
};
std::string readIn(const SectionRead& read, const std::string& file, bool entryInCapitals = false) {
    std::string entry = read.entry;
    if (entryInCapitals)
        for (char& c : entry)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string value;
    GPPS(read.section, entry, "-", value, file);
    return value;
}

// Every read, per call and held, right on its first look and on the reads that take the
// places remembered; and they are taken (a place never used would go unseen by the rest):
// the second round takes the entries' places, the third spells the entries otherwise, so
// that their sections' places are taken.
TEST_F(ReadCache, SectionsOfAKeptFileReadTheSameFromTheirPlaces) {
    for (const bool hold : {false, true}) {
        writeFile(fileName, sectioned); // under a stamp of its own: nothing remembered holds
        settle();
        std::string name = fileName;
        if (hold) {
            ASSERT_EQ(openProfile(name), -1);
        }
        readIn(sectionReads[0], fileName); // keeps the file, or the held block
        const std::uint64_t known = rc::knownSectionCount();
        const std::uint64_t knownEntries = rc::knownEntryCount();
        for (int round = 0; round < 3; ++round)
            for (const SectionRead& read : sectionReads)
                EXPECT_EQ(readIn(read, fileName, round == 2), read.expected)
                    << read.section << "/" << read.entry << (hold ? ", held" : "") << ", round "
                    << round;
        const auto entryReads = std::uint64_t(
            std::count_if(std::begin(sectionReads), std::end(sectionReads),
                          [](const SectionRead& read) { return *read.entry != '\0'; }));
        EXPECT_GE(rc::knownSectionCount(), known + entryReads) << (hold ? "held" : "per call");
        EXPECT_GE(rc::knownEntryCount(), knownEntries + entryReads) << (hold ? "held" : "per call");
        if (hold) closeProfile();
    }
}

// Catches a place remembered beyond the bytes it was found in: another program moves the
// section (keeping the file's length, or not) or puts another file of the same length in
// place, and every read finds it where it stands now, per call and held.
TEST_F(ReadCache, ASectionMovedByAChangeIsLookedForAgain) {
    const std::string before = "[A]\r\nk=1\r\n[B]\r\nk=2\r\n";
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"moved in place", [] { overwriteInPlace(fileName, "[B]\r\nk=3\r\n[A]\r\nk=1\r\n"); }},
        {"grown", [] { writeFile(fileName, "[A]\r\nk=1\r\nlonger=yes\r\n[B]\r\nk=4\r\n"); }},
        {"replaced by rename",
         [] {
             writeFile("other.ini", "[B]\r\nk=5\r\n[A]\r\nk=1\r\n");
             ASSERT_EQ(::rename("other.ini", fileName.c_str()), 0);
         }},
    };
    const std::string expected[] = {"3", "4", "5"};
    for (const bool hold : {false, true})
        for (const bool waitForTick : {false, true})
            for (std::size_t i = 0; i < std::size(changes); ++i) {
                SCOPED_TRACE(std::string(changes[i].name) + (hold ? ", held" : "") +
                             (waitForTick ? ", a tick later" : ""));
                writeFile(fileName, before);
                settle();
                std::string name = fileName;
                if (hold) {
                    ASSERT_EQ(openProfile(name), -1);
                }
                std::string value;
                for (int read = 0; read < 2; ++read) {
                    GPPS("B", "k", "-", value, fileName);
                    EXPECT_EQ(value, "2");
                }
                changes[i].change();
                if (waitForTick) settle();
                for (int read = 0; read < 2; ++read) {
                    GPPS("B", "k", "-", value, fileName);
                    EXPECT_EQ(value, expected[i]) << "read " << read;
                }
                if (hold) closeProfile();
            }
}

// A name folds under the code page chosen: the place of "[GRÖSSE]" found for "Grösse" under
// UTF-8 is no place under code page 437, where those bytes are no case pair.
TEST_F(ReadCache, ThePlaceOfASectionIsTheCodePagesItWasFoldedUnder) {
    writeFile(fileName, "[GR\xC3\x96SSE]\r\nk=big\r\n");
    settle();
    const auto read = [] {
        std::string value;
        GPPS("Gr\xC3\xB6sse", "k", "-", value, fileName);
        return value;
    };
    setCodePage(CodePage::utf8);
    EXPECT_EQ(read(), "big");
    EXPECT_EQ(read(), "big");
    setCodePage(CodePage::cp437);
    EXPECT_EQ(read(), "-");
    EXPECT_EQ(read(), "-");
    setCodePage(CodePage::utf8);
    EXPECT_EQ(read(), "big");
    setCodePage(CodePage::cp437);
}

// More sections and entries than the thread remembers, in turn: each still reads right, from
// the bytes kept under a stamp and from a file changed before every read (read whole each
// time, where only the keys made ready for the searches are taken again).
TEST_F(ReadCache, MoreSectionsThanPlacesReadRight) {
    std::string text;
    const std::size_t count = rc::sectionsKept * 2 + 1;
    const auto entryOf = [](std::size_t i) { return "k" + std::string(i % 3 + 1, 'x'); };
    for (std::size_t i = 0; i < count; ++i)
        text += "[S" + std::to_string(i) + "]\r\nk=-\r\n" + entryOf(i) + "=" +
                std::to_string(i * 7) + "\r\n";
    for (const bool changedEachRead : {false, true}) {
        writeFile(fileName, text);
        settle();
        for (int round = 0; round < 3; ++round)
            for (std::size_t i = 0; i < count; ++i) {
                if (changedEachRead) {
                    ASSERT_EQ(utimensat(AT_FDCWD, fileName.c_str(), nullptr, 0), 0);
                }
                std::string value;
                GPPS("S" + std::to_string(i), entryOf(i), "-", value, fileName);
                EXPECT_EQ(value, std::to_string(i * 7))
                    << "S" << i << ", round " << round << (changedEachRead ? ", changed" : "");
            }
    }
}

// Catches the places of a file that changes again and again filling the memory with its
// earlier versions: the entry of another file, read before, is still taken after more
// changes of the first than the memory keeps places, each read under a stamp of its own.
TEST_F(ReadCache, AFileChangedAgainAndAgainKeepsOnePlaceForAnEntry) {
    const std::string steady = "steady.ini";
    writeFile(steady, "[S]\r\nx=1\r\n");
    settle(steady);
    std::string value;
    GPPS("S", "x", "-", value, steady); // keeps the file under a trusted stamp
    GPPS("S", "x", "-", value, steady); // remembers where its entry stands
    for (std::size_t change = 1; change <= rc::entriesKept + 4; ++change) {
        writeFile(fileName, "[T]\r\nk=" + std::to_string(change) + "\r\n");
        settle();
        GPPS("T", "k", "-", value, fileName);
        EXPECT_EQ(value, std::to_string(change));
        GPPS("T", "k", "-", value, fileName);
        EXPECT_EQ(value, std::to_string(change)) << "from its place, change " << change;
    }
    const std::uint64_t known = rc::knownEntryCount();
    GPPS("S", "x", "-", value, steady);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(rc::knownEntryCount(), known + 1);
}

// ---------------------------------------------------------------------------------------
// Under a writer killed again and again

// The value of write number n: its number, then (n / 8) % 5 bytes "p", so that runs of
// writes keep the file's length and others change it and move what follows.
std::string valueFor(long n) {
    return std::to_string(n) + "-" + std::string(std::size_t((n / 8) % 5), 'p');
}
// The number of a value that some write wrote, or -1 for anything else.
long numberOf(const std::string& value) {
    const auto dash = value.find('-');
    if (dash == std::string::npos || dash == 0) return -1;
    long n = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        n = n * 10 + (value[i] - '0');
    }
    return value == valueFor(n) ? n : -1;
}

// A writer in another process writes values one after another, pausing now and then for
// longer than a clock tick, and is killed at random moments and started again; meanwhile
// threads of this process read the value per call and through a held file. Every value read
// must be one that was written, never older than one read before on that thread (a write
// that a reader saw was committed; a rollback only undoes one nobody saw) nor than the last
// write the writer saw return before the read began, and after each kill the first read
// must give what the file holds.
TEST_F(ReadCache, ReadersUnderAWriterKilledManyTimesSeeOnlyValuesWritten) {
    const int kills = kovatest::tierCount(400, 25);
    setDurability(Durability::consistent);
    writeFile(fileName, "[S]\r\nv=" + valueFor(0) + "\r\n[T]\r\n" + std::string(3000, 'f') +
                            "=g\r\n");
    // The number of the last write that the writer saw return, shared with it: a read that
    // begins after that must give it or a later one.
    void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* committed = new (shared) std::atomic<long>(0);
    auto startWriter = [committed](unsigned seed) {
        const pid_t child = fork();
        if (child == 0) {
            std::mt19937 random(seed);
            std::string now;
            GPPS("S", "v", "", now, fileName);
            for (long n = numberOf(now) + 1;; ++n) {
                if (WPPS("S", "v", valueFor(n), fileName) != -1) _exit(2);
                committed->store(n);
                if (random() % 4 == 0) usleep(useconds_t(random() % 9000));
            }
        }
        return child;
    };
    std::atomic<bool> done{false};
    std::atomic<long> bad{0};   // not a value written, or older than one read before
    std::atomic<long> stale{0}; // older than one committed before the read began
    std::atomic<long> reads{0};
    std::atomic<std::uint64_t> answered{0};
    auto reader = [&](bool hold) {
        if (hold) {
            std::string name = fileName;
            if (openProfile(name) != -1) ++bad;
        }
        long last = -1;
        while (!done) {
            const long before = committed->load();
            std::string value;
            GPPS("S", "v", "", value, fileName);
            const long n = numberOf(value);
            if (n < 0 || n < last) ++bad;
            if (n < before) ++stale;
            last = std::max(last, n);
            ++reads;
        }
        answered += rc::answeredCount();
        closeProfile();
    };
    std::vector<std::thread> readers;
    for (const bool hold : {false, false, true})
        readers.emplace_back(reader, hold);
    std::mt19937 random(7);
    for (int k = 0; k < kills; ++k) {
        const pid_t writer = startWriter(unsigned(k));
        ASSERT_GT(writer, 0);
        usleep(useconds_t(2000 + random() % 20000));
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";
        // The first read after the kill gives what the file holds (rolled back).
        std::string value;
        GPPS("S", "v", "", value, fileName);
        const auto file = readFile(fileName).value_or("");
        stale += file.find("v=" + value + "\r\n") == std::string::npos;
    }
    done = true;
    for (auto& thread : readers)
        thread.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(stale, 0);
    EXPECT_GT(reads, kills);
    EXPECT_GT(answered, 0u) << "no read was answered from memory";
    munmap(shared, sizeof(std::atomic<long>));
}

} // namespace
