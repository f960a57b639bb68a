// One file shared by several processes: concurrent writers lose no entry and leave no
// malformed line, a reader beside a writer that moves the tail never sees a wrong value,
// and a lock that another process holds is waited for, within the timeout.
#include "tests/library/profile_fixture.h"
#include "tests/support/test_tier.h"

#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>

using namespace kova;
using namespace kovatest;

namespace {

const std::string fileName = "test.ini";

// Runs body in a child process; the child's exit status is what body returns.
template <typename Body> pid_t inChild(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    return child;
}

int exitStatus(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The file's lines, split at CR LF; the last item is what follows the last CR LF.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (auto at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", from)) {
        lines.push_back(bytes.substr(from, at - from));
        from = at + 2;
    }
    lines.push_back(bytes.substr(from));
    return lines;
}

class Sharing : public TempDirTest {};

constexpr int writers = 4;
const int writesEach = tierCount(300, 80);

// Catches writers that overlap: a write that rewrites the file from what it read before
// another process changed it loses that change, and two moves at once leave broken lines.
// Four processes write distinct entries, each into a section of its own and into one
// section they share; afterwards every entry reads back and every line is well formed.
TEST_F(Sharing, ConcurrentWritersLoseNothing) {
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        children.push_back(inChild([w] {
            int failures = 0;
            for (int i = 0; i < writesEach; ++i) {
                const std::string value = std::to_string(w) + "-" + std::to_string(i);
                const bool shared = i % 2 == 1;
                const std::string section = shared ? "Shared" : "Own" + std::to_string(w);
                const std::string entry = "w" + std::to_string(w) + "e" + std::to_string(i);
                failures += WPPS(section, entry, value, fileName) != -1;
            }
            return std::min(failures, 255);
        }));
    }
    for (const pid_t child : children)
        EXPECT_EQ(exitStatus(child), 0);

    int missing = 0;
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < writesEach; ++i) {
            const std::string section = i % 2 == 1 ? "Shared" : "Own" + std::to_string(w);
            const std::string entry = "w" + std::to_string(w) + "e" + std::to_string(i);
            std::string buffer;
            GPPS(section, entry, "missing", buffer, fileName);
            missing += buffer != std::to_string(w) + "-" + std::to_string(i);
        }
    }
    EXPECT_EQ(missing, 0);
    const auto lines = linesOf(readFile(fileName).value_or(""));
    int entries = 0;
    for (const auto& line : lines) {
        const bool header = line.size() > 2 && line.front() == '[' && line.back() == ']';
        const auto equals = line.find('=');
        const bool entry = equals != std::string::npos && line[0] == 'w' &&
                           line.find_first_not_of("w0123456789e-", 0) == equals &&
                           line.find_first_not_of("0123456789-", equals + 1) == std::string::npos;
        EXPECT_TRUE(line.empty() || header || entry) << "malformed line: " << visible(line);
        entries += entry;
    }
    EXPECT_EQ(entries, writers * writesEach);
    EXPECT_EQ(lines.back(), "");
}

// Catches a reader that sees a file half moved: while another process grows and shrinks an
// entry at the start of the file, moving everything behind it, every read of an entry
// behind it gives its value (never the default, never a cut value) and every read of the
// moving entry gives one of its two values.
TEST_F(Sharing, ReaderBesideTailMoverSeesOldOrNew) {
    std::string start = "[A]\r\nx=short\r\n\r\n[B]\r\n";
    for (int i = 0; i < 2000; ++i)
        start += "b" + std::to_string(i) + "=value of entry " + std::to_string(i) + "\r\n";
    start += "\r\n[Z]\r\nz=the last entry\r\n\r\n";
    writeFile(fileName, start);
    const std::string longValue(300, 'L');
    const pid_t writer = inChild([&] {
        setDurability(Durability::consistent);
        auto lengths = detail::blockLengths(); // slow moves: a long time half moved
        lengths.move = 512;
        detail::setBlockLengths(lengths);
        int failures = 0;
        for (int i = 0; i < 400; ++i)
            failures += WPPS("A", "x", i % 2 ? "short" : longValue, fileName) != -1;
        return std::min(failures, 255);
    });
    int reads = 0;
    int wrong = 0;
    int status = 0;
    for (;;) {
        const bool done = waitpid(writer, &status, WNOHANG) == writer;
        std::string z;
        std::string b;
        std::string x;
        GPPS("Z", "z", "missing", z, fileName);
        wrong += errorFlag() != 0 || z != "the last entry";
        GPPS("B", "b1999", "missing", b, fileName);
        wrong += errorFlag() != 0 || b != "value of entry 1999";
        GPPS("A", "x", "missing", x, fileName);
        wrong += errorFlag() != 0 || (x != "short" && x != longValue);
        reads += 3;
        if (done) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(wrong, 0) << "in " << reads << " reads";
    EXPECT_GT(reads, 3);
}

// Another open file of test.ini holding a lock, as another process would.
class OtherHolder {
  public:
    explicit OtherHolder(int kind) : fd_(open(fileName.c_str(), O_RDWR)) { flock(fd_, kind); }
    ~OtherHolder() { close(fd_); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

  private:
    int fd_;
};

const std::string twoSections = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n";

// Catches a call that goes ahead past a lock it must wait for, or waits for ever: with the
// exclusive lock held elsewhere every call fails with 70 after the timeout and changes
// nothing (reads give "", not the default; GPPI its default); a shared lock held elsewhere
// lets reads through and holds writes back.
TEST_F(Sharing, LockHeldElsewhereTimesOutWith70) {
    writeFile(fileName, twoSections);
    setLockTimeout(30);
    std::string buffer = "old";
    {
        OtherHolder other(LOCK_EX);
        EXPECT_EQ(GPPS("A", "x", "default", buffer, fileName), 0);
        EXPECT_EQ(buffer, "");
        EXPECT_EQ(errorFlag(), 70);
        EXPECT_EQ(GPPI("A", "x", 9, fileName), 9);
        EXPECT_EQ(errorFlag(), 70);
        EXPECT_EQ(WPPS("A", "x", "2", fileName), 0);
        EXPECT_EQ(errorFlag(), 70);
        EXPECT_EQ(WPPS("C", "z", "3", fileName), 0);
        EXPECT_EQ(errorFlag(), 70);
    }
    EXPECT_EQ(readFile(fileName), twoSections);
    {
        OtherHolder other(LOCK_SH);
        EXPECT_EQ(GPPS("A", "x", "default", buffer, fileName), 1);
        EXPECT_EQ(buffer, "1");
        EXPECT_EQ(WPPS("A", "x", "2", fileName), 0);
        EXPECT_EQ(errorFlag(), 70);
    }
    EXPECT_EQ(readFile(fileName), twoSections);
    EXPECT_EQ(WPPS("A", "x", "2", fileName), -1);
}

int alarmsArmed = 0;

// Catches a call that waits for the lock again after a wait ran out (the open tried once
// more with other access, each time with the whole timeout) and a timeout that cannot be
// told from a refused permission: each call waits once, and its reason is ETIMEDOUT.
TEST_F(Sharing, LockTimeoutIsWaitedOnceAndNamed) {
    writeFile(fileName, twoSections);
    setLockTimeout(30);
    fileio::systemCalls().armAlarm = [](long nanoseconds) {
        ++alarmsArmed;
        return fileio::realSystemCalls().armAlarm(nanoseconds);
    };
    OtherHolder other(LOCK_EX);
    std::string buffer;
    const std::function<int()> calls[] = {
        [] { return int(WPPS("A", "x", "2", fileName)); },
        [] { return int(WPPS("C", "z", "3", fileName)); },
        [&] { return int(GPPS("A", "x", "default", buffer, fileName)); },
    };
    for (const auto& call : calls) {
        alarmsArmed = 0;
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(errorFlag(), 70);
        EXPECT_EQ(errorReason(), ETIMEDOUT);
        EXPECT_EQ(alarmsArmed, 1);
    }
}

// Catches a wait that hangs or gives up at once where no alarm can be set: the calls try
// again every so often, give up with 70 after the timeout and take a lock once it is free.
TEST_F(Sharing, WithoutAnAlarmTheWaitPollsWithinTheTimeout) {
    writeFile(fileName, twoSections);
    fileio::systemCalls().armAlarm = [](long) {
        errno = EAGAIN;
        return -1;
    };
    setLockTimeout(30);
    {
        OtherHolder other(LOCK_EX);
        EXPECT_EQ(WPPS("A", "x", "2", fileName), 0);
        EXPECT_EQ(errorFlag(), 70);
    }
    EXPECT_EQ(readFile(fileName), twoSections);
    EXPECT_EQ(WPPS("A", "x", "2", fileName), -1);
}

// Catches a wait that gives up at once: a lock released by its holder well within the
// timeout is taken, and the write goes through.
TEST_F(Sharing, LockReleasedWithinTheTimeoutIsTaken) {
    writeFile(fileName, twoSections);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = inChild([&] {
        const int fd = open(fileName.c_str(), O_RDWR);
        flock(fd, LOCK_EX);
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        usleep(200 * 1000);
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    setLockTimeout(10000);
    EXPECT_EQ(WPPS("A", "x", "2", fileName), -1);
    EXPECT_EQ(exitStatus(holder), 0);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    EXPECT_EQ(buffer, "2");
    close(ready[0]);
    close(ready[1]);
}

// Catches a held file that keeps its lock between calls, which would shut every other
// program out for as long as it is held: between two calls another open file can take the
// exclusive lock, and while it has it the held file's calls time out.
TEST_F(Sharing, HeldFileIsLockedPerCall) {
    writeFile(fileName, twoSections);
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    EXPECT_EQ(WPPS("A", "x", "2", fileName), -1);
    const int other = open(fileName.c_str(), O_RDWR);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    setLockTimeout(20);
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 0);
    EXPECT_EQ(errorFlag(), 70);
    close(other);
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 1);
    EXPECT_EQ(buffer, "2");
}

} // namespace

namespace {

std::atomic<int> strayAlarms{0};
void countAlarm(int) {
    strayAlarms.fetch_add(1);
}

// Catches lock waits of several threads that share one alarm: a thread whose timer another
// thread deleted waits on past its timeout (here until the lock is given up, and then
// succeeds), and the signal handler of the program is not given back. Eight threads wait
// at once for a lock held elsewhere; each must give up with 70, and afterwards the
// program's own handler is in place and no alarm of ours is still going off.
TEST_F(Sharing, ThreadsWaitingAtOnceEachTimeOut) {
    writeFile(fileName, twoSections);
    const int signal = SIGRTMAX - 1;
    struct sigaction own {}, before {};
    own.sa_handler = countAlarm;
    sigemptyset(&own.sa_mask);
    ASSERT_EQ(sigaction(signal, &own, &before), 0);
    strayAlarms = 0;
    setLockTimeout(60);
    constexpr int threads = 8;
    std::array<int, threads> results{}, flags{};
    {
        // Held elsewhere; given up after 3 s at the latest, so that a wait without its
        // alarm ends (and then succeeds) instead of hanging the test.
        const int other = open(fileName.c_str(), O_RDWR);
        ASSERT_EQ(flock(other, LOCK_EX), 0);
        std::atomic<bool> done{false};
        std::thread releaser([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            close(other);
        });
        std::atomic<int> waiting{0};
        std::vector<std::thread> waiters;
        for (int t = 0; t < threads; ++t)
            waiters.emplace_back([&, t] {
                waiting.fetch_add(1);
                while (waiting.load() < threads) {
                }
                results[t] = WPPS("A", "x", std::to_string(t), fileName);
                flags[t] = errorFlag();
            });
        for (auto& waiter : waiters)
            waiter.join();
        done = true;
        releaser.join();
    }
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(results[t], 0) << "thread " << t;
        EXPECT_EQ(flags[t], 70) << "thread " << t;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    struct sigaction now {};
    ASSERT_EQ(sigaction(signal, &before, &now), 0);
    EXPECT_EQ(now.sa_handler, countAlarm);
    EXPECT_EQ(strayAlarms.load(), 0);
    EXPECT_EQ(readFile(fileName), twoSections);
}

// Catches a held file that answers from a stale block read ahead: each round reads the entry
// (filling the block), then another process changes it, through the library or with a plain
// write(2) of as many bytes at the same place, and the next read must show the new value.
TEST_F(Sharing, HeldFileSeesEveryChangeOfAnotherProcess) {
    writeFile(fileName, "[A]\r\nx=v000\r\ny=1\r\n");
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    std::string buffer;
    for (int round = 1; round <= 200; ++round) {
        waitUntilChangeIsPast(fileName);
        ASSERT_EQ(GPPS("A", "x", "", buffer, fileName), 4);
        ASSERT_EQ(GPPS("A", "x", "", buffer, fileName), 4); // from the block read ahead
        char digits[8];
        std::snprintf(digits, sizeof digits, "v%03d", round % 1000);
        const std::string value = digits;
        const bool plain = round % 2 == 0;
        const pid_t child = inChild([&] {
            closeProfile(); // a writer of its own, not the held file it inherited
            if (!plain) return WPPS("A", "x", value, fileName) == -1 ? 0 : 1;
            const int fd = open(fileName.c_str(), O_WRONLY);
            const bool written = fd >= 0 && pwrite(fd, value.data(), 4, 7) == 4;
            return written && close(fd) == 0 ? 0 : 1;
        });
        ASSERT_EQ(exitStatus(child), 0);
        ASSERT_EQ(GPPS("A", "x", "", buffer, fileName), 4);
        ASSERT_EQ(buffer, value) << (plain ? "write(2)" : "WPPS") << ", round " << round;
    }
    // A longer value and a file cut back are seen as well.
    ASSERT_EQ(exitStatus(inChild([] {
                  closeProfile();
                  return WPPS("A", "x", "longer", fileName) == -1 ? 0 : 1;
              })),
              0);
    EXPECT_EQ(GPPS("A", "x", "", buffer, fileName), 6);
    EXPECT_EQ(buffer, "longer");
    ASSERT_EQ(exitStatus(inChild([] { return truncate(fileName.c_str(), 5) == 0 ? 0 : 1; })), 0);
    EXPECT_EQ(GPPS("A", "x", "d", buffer, fileName), 0);
    EXPECT_EQ(buffer, "d");
    closeProfile();
}

// The change times a file system with coarse times gives: frozen at one value whatever
// is written, here one in the future of the clock, as a change within the present clock
// tick leaves it.
struct timespec frozenTime;
int frozenFstat(int fd, struct stat* status) {
    const int result = fileio::realSystemCalls().fstat(fd, status);
    status->st_mtim = frozenTime;
    status->st_ctim = frozenTime;
    return result;
}

// Catches a held file that trusts a change time that a second change within the same tick
// leaves as it was: a change of equal length by another process, which leaves the length
// and (frozen) times as they were, is still seen, since the times were not yet past.
TEST_F(Sharing, HeldFileDoesNotTrustTimesOfThePresentTick) {
    writeFile(fileName, "[A]\r\nx=v000\r\n");
    clock_gettime(CLOCK_REALTIME_COARSE, &frozenTime);
    frozenTime.tv_sec += 3600;
    fileio::systemCalls().fstat = frozenFstat;
    std::string name = fileName;
    ASSERT_EQ(openProfile(name), -1);
    std::string buffer;
    for (const std::string value : {"v001", "v002", "v003"}) {
        ASSERT_EQ(GPPS("A", "x", "", buffer, fileName), 4);
        ASSERT_EQ(exitStatus(inChild([&] {
                      const int fd = open(fileName.c_str(), O_WRONLY);
                      const bool written = fd >= 0 && pwrite(fd, value.data(), 4, 7) == 4;
                      return written && close(fd) == 0 ? 0 : 1;
                  })),
                  0);
        ASSERT_EQ(GPPS("A", "x", "", buffer, fileName), 4);
        EXPECT_EQ(buffer, value);
    }
}

} // namespace
