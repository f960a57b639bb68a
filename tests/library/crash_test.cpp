// Crash safety at the system-call seam. Every kind of write runs on a file whose tail spans
// many tiny blocks, and is ended at each of its system calls in turn: by ending a child
// process there, and, under durable, by a power failure there, which loses or half applies
// any of the writes since the last fsync of each file. The next call on the file must find
// it old or new, byte for byte.
#include "tests/library/profile_fixture.h"
#include "tests/library/tail_fixture.h"
#include "tests/support/test_tier.h"

#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <kova/profile.h>
#include <map>
#include <random>
#include <optional>
#include <set>
#include <sys/wait.h>

using namespace kova;
using namespace kovatest;

namespace {

// Three sections; the tail behind [A] spans dozens of the tiny move blocks.
std::string startFile() {
    return fileWithTail(24);
}

struct WriteKind {
    const char* name;
    std::string section;
    std::string entry;
    std::string pstring;
};
void PrintTo(const WriteKind& kind, std::ostream* os) {
    *os << kind.name;
}

} // namespace

namespace kova {
void PrintTo(Durability level, std::ostream* os) {
    *os << (level == Durability::durable      ? "durable"
            : level == Durability::consistent ? "consistent"
                                              : "none");
}
} // namespace kova

namespace {

const WriteKind writeKinds[] = {
    {"Insert", "A", "new", "inserted"}, {"Grow", "A", "x", "a much longer value"},
    {"Shrink", "A", "x", "v"},          {"EraseEntry", "A", "x", nul},
    {"EraseSection", "A", "", ""},      {"Append", "D", "k", "appended"},
    {"EqualLength", "A", "x", "VALUE"},
};

// The config dialect's writes through kova::Profile, on a file whose [A] comes twice: a
// value grown, an entry inserted, an entry erased from both blocks and the two blocks of a
// section erased (several rewrites under one journal).
const WriteKind configKinds[] = {
    {"ConfigGrow", "A", "x", "a much longer value"},
    {"ConfigInsert", "B", "new", "inserted"},
    {"ConfigEraseRepeatedEntry", "A", "x", nul},
    {"ConfigEraseRepeatedSection", "A", "", ""},
};
bool isConfig(const WriteKind& kind) {
    return std::string_view(kind.name).starts_with("Config");
}
std::string startFor(const WriteKind& kind) {
    return isConfig(kind) ? startFile() + "[A]\r\nx=again\r\n" : startFile();
}

std::int16_t perform(const WriteKind& kind) {
    if (isConfig(kind)) {
        const Profile ini{fileName};
        std::error_code error;
        if (kind.entry.empty())
            ini.erase(kind.section, error);
        else if (kind.pstring == nul)
            ini.erase(kind.section, kind.entry, error);
        else
            ini.set(kind.section, kind.entry, kind.pstring, error);
        return error ? 0 : -1;
    }
    return WPPS(kind.section, kind.entry, kind.pstring, fileName);
}

// Three writes as one batch, each lower in the file than the one before, so that the
// journal grows towards the front twice: a section appended (nothing saved but the
// length), an entry inserted in [B], an entry of [A] erased.
const WriteKind batchKind = {"Batch", "", "", ""};
std::int16_t performBatch() {
    std::string name = fileName;
    if (openProfile(name) != -1 || beginWrites() != -1) return 0;
    const bool written = WPPS("D", "k", "appended", "") == -1 &&
                         WPPS("B", "new", "inserted", "") == -1 && WPPS("A", "x", nul, "") == -1;
    const std::int16_t result = written ? commitWrites() : (abandonWrites(), 0);
    closeProfile();
    return result;
}
std::int16_t performAny(const WriteKind& kind) {
    return std::string(kind.name) == batchKind.name ? performBatch() : perform(kind);
}

// ---------------------------------------------------------------------------------------
// A seam that counts the calls and ends the process at one of them

int callsMade = 0;
int endAt = 0; // the call at which the process ends, before making it (0: never)

const fileio::SystemCalls& real() {
    return fileio::realSystemCalls();
}
void count() {
    if (++callsMade == endAt) _exit(0);
}

void installCounting() {
    auto& calls = fileio::systemCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        count();
        return real().open(path, flags, mode);
    };
    calls.close = [](int fd) {
        count();
        return real().close(fd);
    };
    calls.pread = [](int fd, void* buffer, size_t n, off_t offset) {
        count();
        return real().pread(fd, buffer, n, offset);
    };
    calls.pwrite = [](int fd, const void* buffer, size_t n, off_t offset) {
        count();
        return real().pwrite(fd, buffer, n, offset);
    };
    calls.fstat = [](int fd, struct stat* status) {
        count();
        return real().fstat(fd, status);
    };
    calls.stat = [](const char* path, struct stat* status) {
        count();
        return real().stat(path, status);
    };
    calls.access = [](const char* path, int mode) {
        count();
        return real().access(path, mode);
    };
    calls.ftruncate = [](int fd, off_t length) {
        count();
        return real().ftruncate(fd, length);
    };
    calls.fsync = [](int fd) {
        count();
        return real().fsync(fd);
    };
    calls.fdatasync = [](int fd) {
        count();
        return real().fdatasync(fd);
    };
    calls.flock = [](int fd, int operation) {
        count();
        return real().flock(fd, operation);
    };
    calls.unlink = [](const char* path) {
        count();
        return real().unlink(path);
    };
    calls.nanosleep = [](const struct timespec* duration, struct timespec* remaining) {
        count();
        return real().nanosleep(duration, remaining);
    };
    calls.fstatx = [](int fd, unsigned mask, struct statx* status) {
        count();
        return real().fstatx(fd, mask, status);
    };
    calls.rename = [](const char* from, const char* to) {
        count();
        return real().rename(from, to);
    };
    calls.link = [](const char* from, const char* to) {
        count();
        return real().link(from, to);
    };
}

// Runs the write in a child that ends abruptly at its call number `at`.
void writeEndedAt(const WriteKind& kind, int at) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installCounting();
        callsMade = 0;
        endAt = at;
        performAny(kind);
        _exit(1); // the write ended before its call number `at`
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "call " << at;
}

// The calls that come after a crash, each of which must roll the file back first.
enum class Recovery { read, hold, write };
const std::string appended = "[Other]\r\nk=v\r\n\r\n";

// Makes the call; what it adds to the file (the write appends a section).
std::string recover(Recovery recovery) {
    std::string buffer;
    std::string name = fileName;
    switch (recovery) {
    case Recovery::read:
        EXPECT_EQ(GPPS("C", "z", "missing", buffer, fileName), 1);
        EXPECT_EQ(buffer, "3");
        return "";
    case Recovery::hold:
        EXPECT_EQ(openProfile(name), -1);
        EXPECT_EQ(closeProfile(), -1);
        return "";
    case Recovery::write:
        EXPECT_EQ(WPPS("Other", "k", "v", fileName), -1);
        return appended;
    }
    return "";
}

struct Outcomes {
    int oldFiles = 0;
    int newFiles = 0;
    int tornFiles = 0;
};

// The file after the recovery call: old or new (with what the call added), never torn.
void judge(const std::string& before, const std::string& after, const std::string& added,
           Outcomes& outcomes, const std::string& where) {
    const std::string now = readFile(fileName).value_or("<missing>");
    if (now == before + added)
        ++outcomes.oldFiles;
    else if (now == after + added)
        ++outcomes.newFiles;
    else {
        ++outcomes.tornFiles;
        ADD_FAILURE() << where << ": torn file " << visible(now);
    }
    EXPECT_FALSE(liveJournalAt(journalName)) << where;
}

// The new file and the number of calls the write makes, from one whole run.
int wholeRun(const WriteKind& kind, const std::string& before, std::string& after) {
    writeFile(fileName, before);
    installCounting();
    callsMade = 0;
    endAt = 0;
    EXPECT_EQ(performAny(kind), -1);
    fileio::resetSystemCalls();
    after = readFile(fileName).value_or("");
    EXPECT_NE(after, before);
    EXPECT_FALSE(liveJournalAt(journalName));
    return callsMade;
}

class KilledWrite : public TempDirTest,
                    public ::testing::WithParamInterface<std::tuple<WriteKind, Durability>> {};

// Catches a write that a process killed at any one of its system calls leaves torn: in the
// middle of saving the journal, of moving the tail, of cutting the file or of removing the
// journal. The next read, hold or write finds the old or the new file, and no journal.
TEST_P(KilledWrite, EndedAtEveryCallLeavesOldOrNew) {
    const auto& [kind, level] = GetParam();
    useTinyBlocks();
    setDurability(level);
    const std::string before = startFor(kind);
    std::string after;
    const int total = wholeRun(kind, before, after);
    ASSERT_GT(total, 1);
    Outcomes outcomes;
    for (int at = 1; at <= total; ++at) {
        if (!sampled(at, total, 3)) continue;
        writeFile(fileName, before);
        std::filesystem::remove(journalName);
        writeEndedAt(kind, at);
        const auto recovery = static_cast<Recovery>(at % 3);
        const std::string added = recover(recovery);
        judge(before, after, added, outcomes, "ended at call " + std::to_string(at));
    }
    EXPECT_GT(outcomes.oldFiles, 0);
    EXPECT_GT(outcomes.newFiles, 0);
}

// Catches a batch whose journal does not cover every write: ended at each of its system
// calls, in the middle of any of its three writes or of a record that extends the journal,
// it leaves the old file or the new one, never the first writes without the last.
INSTANTIATE_TEST_SUITE_P(
    Batch, KilledWrite,
    ::testing::Combine(::testing::Values(batchKind),
                       ::testing::Values(Durability::durable, Durability::consistent)),
    [](const auto& info) {
        return std::string("ThreeWrites") +
               (std::get<1>(info.param) == Durability::durable ? "_durable" : "_consistent");
    });

INSTANTIATE_TEST_SUITE_P(
    Config, KilledWrite,
    ::testing::Combine(::testing::ValuesIn(configKinds),
                       ::testing::Values(Durability::durable, Durability::consistent)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Durability::durable ? "_durable" : "_consistent");
    });

INSTANTIATE_TEST_SUITE_P(
    Kinds, KilledWrite,
    ::testing::Combine(::testing::ValuesIn(writeKinds),
                       ::testing::Values(Durability::durable, Durability::consistent)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Durability::durable ? "_durable" : "_consistent");
    });

class Crash : public TempDirTest {};

// Shows that the kills above can tear a file at all: without a journal a tail move ended
// part way is torn.
TEST_F(Crash, WithoutJournalAKilledMoveTears) {
    useTinyBlocks();
    setDurability(Durability::none);
    const WriteKind& insert = writeKinds[0];
    const std::string before = startFile();
    std::string after;
    const int total = wholeRun(insert, before, after);
    int torn = 0;
    for (int at = 1; at <= total; ++at) {
        writeFile(fileName, before);
        writeEndedAt(insert, at);
        const std::string now = readFile(fileName).value_or("");
        torn += now != before && now != after;
    }
    EXPECT_GT(torn, 0);
}

// Catches a rollback that cannot itself be interrupted: the process rolling back is killed
// at each of its calls in turn, and the call after it still finds the old file.
TEST_F(Crash, KilledRollbackIsRolledBackAgain) {
    useTinyBlocks();
    const WriteKind& insert = writeKinds[0];
    const std::string before = startFile();
    std::string after;
    const int total = wholeRun(insert, before, after);
    // A point where the journal is whole and the tail half moved.
    const int middle = total * 2 / 3;
    writeFile(fileName, before);
    writeEndedAt(insert, middle);
    ASSERT_TRUE(liveJournalAt(journalName));
    const std::string torn = readFile(fileName).value_or("");
    const std::string journal = readFile(journalName).value_or("");
    ASSERT_NE(torn, before);

    // The calls of one rollback by a read.
    installCounting();
    callsMade = 0;
    std::string buffer;
    GPPS("C", "z", "", buffer, fileName);
    fileio::resetSystemCalls();
    const int rollbackCalls = callsMade;
    ASSERT_EQ(readFile(fileName), before);

    for (int at = 1; at <= rollbackCalls; ++at) {
        if (!sampled(at, rollbackCalls, 2)) continue;
        writeFile(fileName, torn);
        writeFile(journalName, journal);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installCounting();
            callsMade = 0;
            endAt = at;
            GPPS("C", "z", "", buffer, fileName);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(GPPS("C", "z", "missing", buffer, fileName), 1) << "call " << at;
        EXPECT_EQ(readFile(fileName), before) << "rollback ended at call " << at;
        EXPECT_FALSE(liveJournalAt(journalName));
    }
}

class HeldAcrossKill : public TempDirTest, public ::testing::WithParamInterface<WriteKind> {};

// Catches a held file that answers from the block it read ahead, or skips the look for a
// journal, after another process's write was killed part way: this process holds the file
// and has read it, another process's write ends at each of its calls in turn, and the next
// read on the held file gives the old or the new entry, as the file then holds it, and
// leaves a journal only beside the old file (one made before the write changed anything).
TEST_P(HeldAcrossKill, NextReadSeesOldOrNew) {
    const WriteKind& kind = GetParam();
    setDurability(Durability::consistent);
    const std::string before = startFile();
    std::string after;
    useTinyBlocks();
    const int total = wholeRun(kind, before, after);
    useBlocks(Blocks{});
    ASSERT_GT(total, 1);
    const std::string section = kind.section == "D" ? "D" : "A";
    const std::string entry = kind.entry.empty() ? "x" : kind.entry;
    std::string name = fileName;
    for (int at = 1; at <= total; ++at) {
        if (!sampled(at, total, 3)) continue;
        writeFile(fileName, before);
        std::filesystem::remove(journalName);
        ASSERT_EQ(openProfile(name), -1);
        waitUntilChangeIsPast(fileName); // so that the block read ahead is trusted
        std::string held;
        GPPS(section, entry, "none", held, fileName); // reads ahead, finds no journal
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            closeProfile(); // a writer of its own, not the held file it inherited
            useTinyBlocks();
            installCounting();
            callsMade = 0;
            endAt = at;
            perform(kind);
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        GPPS(section, entry, "none", held, fileName);
        ASSERT_EQ(closeProfile(), -1);
        const std::string now = readFile(fileName).value_or("<missing>");
        const std::string where = "write ended at call " + std::to_string(at);
        ASSERT_TRUE(now == before || now == after) << where << ": torn " << visible(now);
        if (liveJournalAt(journalName)) {
            EXPECT_EQ(now, before) << where;
        }
        std::string plain;
        GPPS(section, entry, "none", plain, fileName);
        EXPECT_EQ(held, plain) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeldAcrossKill, ::testing::ValuesIn(writeKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Power failures: a log of what the write asked of the disk, and every disk it may leave

struct DiskOp {
    enum Kind { create, remove, write, truncate, sync, link } kind;
    std::string path; // "." for the directory; for link the new name
    off_t offset = 0; // the length for truncate
    std::string bytes = {}; // for link the name linked to
};
std::vector<DiskOp> diskOps;
std::map<int, std::string> pathOfFd;

// Every file of a write is in the test's directory: the log names it by its last part,
// whether the library used a relative or an absolute name.
std::string inDirectory(const char* path) {
    const std::string name = path;
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void installLogging() {
    diskOps.clear();
    pathOfFd.clear();
    auto& calls = fileio::systemCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        struct stat status {};
        const bool existed = real().stat(path, &status) == 0;
        const int fd = real().open(path, flags, mode);
        if (fd < 0) return fd;
        pathOfFd[fd] = (flags & O_DIRECTORY) ? "." : inDirectory(path);
        if ((flags & O_CREAT) && !existed) diskOps.push_back({DiskOp::create, inDirectory(path)});
        if ((flags & O_TRUNC) && existed)
            diskOps.push_back({DiskOp::truncate, inDirectory(path), 0});
        return fd;
    };
    calls.close = [](int fd) {
        pathOfFd.erase(fd);
        return real().close(fd);
    };
    calls.pwrite = [](int fd, const void* buffer, size_t n, off_t offset) {
        const ssize_t done = real().pwrite(fd, buffer, n, offset);
        if (done > 0)
            diskOps.push_back({DiskOp::write, pathOfFd[fd], offset,
                               std::string(static_cast<const char*>(buffer), size_t(done))});
        return done;
    };
    calls.ftruncate = [](int fd, off_t length) {
        diskOps.push_back({DiskOp::truncate, pathOfFd[fd], length});
        return real().ftruncate(fd, length);
    };
    calls.fsync = [](int fd) {
        diskOps.push_back({DiskOp::sync, pathOfFd[fd]});
        return real().fsync(fd);
    };
    // The file's bytes and length, all the model keeps of it.
    calls.fdatasync = [](int fd) {
        diskOps.push_back({DiskOp::sync, pathOfFd[fd]});
        return real().fdatasync(fd);
    };
    calls.unlink = [](const char* path) {
        const int result = real().unlink(path);
        if (result == 0) diskOps.push_back({DiskOp::remove, inDirectory(path)});
        return result;
    };
    calls.link = [](const char* from, const char* to) {
        const int result = real().link(from, to);
        if (result == 0) diskOps.push_back({DiskOp::link, inDirectory(to), 0, inDirectory(from)});
        return result;
    };
}

void apply(const DiskOp& op, std::string& content, bool half) {
    if (op.kind == DiskOp::truncate) {
        content.resize(static_cast<std::size_t>(op.offset), '\0');
        return;
    }
    const std::string bytes = half ? op.bytes.substr(0, op.bytes.size() / 2) : op.bytes;
    const auto at = static_cast<std::size_t>(op.offset);
    if (content.size() < at + bytes.size()) content.resize(at + bytes.size(), '\0');
    content.replace(at, bytes.size(), bytes);
}

// What is on the disk for sure after the first `done` operations, and what may or may not
// be: the writes and cuts of each file since its last fsync, the names created and removed
// since the directory's last fsync.
struct Disk {
    std::map<std::string, std::string> durable;
    std::map<std::string, std::vector<DiskOp>> pending;
    std::set<std::string> names;
    std::vector<DiskOp> pendingNames;
};

Disk diskAfter(const std::optional<std::string>& before, std::size_t done) {
    Disk disk;
    if (before) {
        disk.durable[fileName] = *before;
        disk.names.insert(fileName);
    }
    for (std::size_t i = 0; i < done; ++i) {
        const DiskOp& op = diskOps[i];
        switch (op.kind) {
        case DiskOp::link:
            // A second name of the same file: what is on the disk of it and what may be
            // are the linked file's (no write follows the link in the library).
            disk.durable[op.path] = disk.durable[op.bytes];
            disk.pending[op.path] = disk.pending[op.bytes];
            disk.pendingNames.push_back({DiskOp::create, op.path});
            break;
        case DiskOp::create:
            disk.durable[op.path].clear();
            disk.pending[op.path].clear();
            disk.pendingNames.push_back(op);
            break;
        case DiskOp::remove:
            disk.pendingNames.push_back(op);
            break;
        case DiskOp::write:
        case DiskOp::truncate:
            disk.pending[op.path].push_back(op);
            break;
        case DiskOp::sync:
            if (op.path == ".") {
                for (const auto& name : disk.pendingNames)
                    name.kind == DiskOp::create ? (void)disk.names.insert(name.path)
                                                : (void)disk.names.erase(name.path);
                disk.pendingNames.clear();
            } else {
                for (const auto& change : disk.pending[op.path])
                    apply(change, disk.durable[op.path], false);
                disk.pending[op.path].clear();
            }
            break;
        }
    }
    return disk;
}

// Lays down every disk that a power failure after the first `done` operations may leave,
// one after the other, and calls check() on each: any prefix of each file's pending
// changes, the one after it possibly half applied, and any prefix of the directory's.
// Stops early, with false, when check() returns false.
template <typename Check> bool eachPowerFailure(const Disk& disk, Check check) {
    std::set<std::string> paths;
    for (const auto& [path, content] : disk.durable)
        paths.insert(path);
    for (const auto& [path, changes] : disk.pending)
        paths.insert(path);
    const std::vector<std::string> files(paths.begin(), paths.end());
    const std::vector<DiskOp> none;
    auto changesOf = [&](const std::string& path) -> const std::vector<DiskOp>& {
        const auto found = disk.pending.find(path);
        return found == disk.pending.end() ? none : found->second;
    };
    std::vector<std::size_t> choices; // 2p: the first p whole; 2p + 1: and the next half
    for (const auto& path : files)
        choices.push_back(2 * changesOf(path).size() + 1);
    choices.push_back(disk.pendingNames.size() + 1); // the directory: a prefix of its changes
    std::vector<std::size_t> pick(choices.size(), 0);
    for (;;) {
        std::set<std::string> names = disk.names;
        for (std::size_t n = 0; n < pick.back(); ++n)
            disk.pendingNames[n].kind == DiskOp::create
                ? (void)names.insert(disk.pendingNames[n].path)
                : (void)names.erase(disk.pendingNames[n].path);
        for (std::size_t f = 0; f < files.size(); ++f) {
            const std::string& path = files[f];
            if (!names.count(path)) {
                std::filesystem::remove(path);
                continue;
            }
            const auto found = disk.durable.find(path);
            std::string content = found == disk.durable.end() ? "" : found->second;
            const auto& changes = changesOf(path);
            const std::size_t whole = pick[f] / 2;
            for (std::size_t c = 0; c < whole; ++c)
                apply(changes[c], content, false);
            if (pick[f] % 2 == 1) apply(changes[whole], content, true);
            writeFile(path, content);
        }
        if (!check()) return false;
        std::size_t i = 0;
        while (i < pick.size() && ++pick[i] == choices[i])
            pick[i++] = 0;
        if (i == pick.size()) return true;
    }
}

class PowerFailure : public TempDirTest, public ::testing::WithParamInterface<WriteKind> {
  protected:
    // The log of one whole write under the given durability.
    void logWrite(Durability level, const std::string& before, std::string& after,
                  const WriteKind* kind = nullptr) {
        useTinyBlocks();
        setDurability(level);
        writeFile(fileName, before);
        installLogging();
        ASSERT_EQ(performAny(kind ? *kind : GetParam()), -1);
        fileio::resetSystemCalls();
        after = readFile(fileName).value_or("");
    }
    // Every power failure at every point of the logged write, each followed by a read.
    // Without reportTorn, only until the first torn file.
    Outcomes allPowerFailures(const std::string& before, const std::string& after,
                              bool reportTorn) {
        // The recovering call's own fsyncs do not change what it leaves.
        setDurability(Durability::consistent);
        Outcomes outcomes;
        const long points = long(diskOps.size()) + 1;
        for (std::size_t done = 0; done <= diskOps.size(); ++done) {
            // In the quick tier every third point; the torn file that ConsistentCanTear
            // looks for comes from the tail move, which spans many of them.
            if (!sampled(long(done) + 1, points, 3)) continue;
            const Disk disk = diskAfter(before, done);
            const bool whole = eachPowerFailure(disk, [&] {
                recover(Recovery::read);
                const std::string now = readFile(fileName).value_or("");
                if (now == before) {
                    ++outcomes.oldFiles;
                } else if (now == after) {
                    ++outcomes.newFiles;
                } else {
                    ++outcomes.tornFiles;
                    if (!reportTorn) return false;
                    ADD_FAILURE() << "power failure after " << done << " of " << diskOps.size()
                                  << " operations: " << visible(now);
                }
                // Once the write has returned, its file is on the disk whatever happens.
                if (reportTorn && done == diskOps.size()) {
                    EXPECT_EQ(now, after);
                }
                return true;
            });
            if (!whole) break;
        }
        return outcomes;
    }
};

// Catches a wrong order of the fsyncs: the file changed before its journal is on the disk,
// the journal removed before the file is, or a journal's name not on the disk. After a power
// failure at any point the next read finds the old or the new file, and once the write has
// returned, the new one.
TEST_P(PowerFailure, DurableLeavesOldOrNew) {
    const std::string before = startFile();
    std::string after;
    logWrite(Durability::durable, before, after);
    const Outcomes outcomes = allPowerFailures(before, after, true);
    EXPECT_EQ(outcomes.tornFiles, 0);
    EXPECT_GT(outcomes.oldFiles, 0);
    EXPECT_GT(outcomes.newFiles, 0);
}

// Shows that the simulation finds what it looks for: without fsyncs, writes that are lost
// in the wrong order tear the file.
TEST_P(PowerFailure, ConsistentCanTear) {
    const std::string before = startFile();
    std::string after;
    logWrite(Durability::consistent, before, after);
    EXPECT_GT(allPowerFailures(before, after, false).tornFiles, 0);
}

class BatchPowerFailure : public PowerFailure {};

// Catches a record that extends a batch's journal without reaching the disk before the
// file changes below the bytes saved so far: after a power failure at any point of a
// three-write batch the next read finds the old or the new file.
TEST_F(BatchPowerFailure, DurableLeavesOldOrNew) {
    const std::string before = startFile();
    std::string after;
    logWrite(Durability::durable, before, after, &batchKind);
    const Outcomes outcomes = allPowerFailures(before, after, true);
    EXPECT_EQ(outcomes.tornFiles, 0);
    EXPECT_GT(outcomes.oldFiles, 0);
    EXPECT_GT(outcomes.newFiles, 0);
}

// ---------------------------------------------------------------------------------------
// Power failures that keep any subset of the unsynced writes, split at pages

// The file's pending changes as the disk may keep them: each write cut at the 4096-byte
// pages of the file, each piece kept or lost by itself; a cut of the length is one piece.
std::vector<DiskOp> pagePieces(const std::vector<DiskOp>& changes) {
    std::vector<DiskOp> pieces;
    for (const DiskOp& op : changes) {
        if (op.kind != DiskOp::write) {
            pieces.push_back(op);
            continue;
        }
        for (std::size_t from = 0; from < op.bytes.size();) {
            const auto at = op.offset + off_t(from);
            const std::size_t n = std::min<std::size_t>(op.bytes.size() - from,
                                                        std::size_t(4096 - at % 4096));
            pieces.push_back({DiskOp::write, op.path, at, op.bytes.substr(from, n)});
            from += n;
        }
    }
    return pieces;
}

// Lays down disks that a power failure after the operations of disk may leave, in the
// model where each unsynced page piece of each file is kept or lost by itself (in log
// order), and the directory keeps a prefix of its unsynced names. Every such disk where
// the pieces number at most maxBits and the full tier runs (or where they are no more than
// the sample); otherwise the all-or-nothing disks and `sample` others drawn from a fixed
// seed (64 times as many in the full tier). Counts the disks in `built`.
template <typename Check>
void eachSubsetPowerFailure(const Disk& disk, std::mt19937_64& random, std::size_t sample,
                            long& built, Check check) {
    std::set<std::string> paths;
    for (const auto& [path, content] : disk.durable)
        paths.insert(path);
    for (const auto& [path, changes] : disk.pending)
        paths.insert(path);
    std::vector<std::string> files(paths.begin(), paths.end());
    std::vector<std::vector<DiskOp>> pieces;
    std::size_t bits = 0;
    for (const auto& path : files) {
        const auto found = disk.pending.find(path);
        pieces.push_back(found == disk.pending.end() ? std::vector<DiskOp>{}
                                                     : pagePieces(found->second));
        bits += pieces.back().size();
    }
    constexpr std::size_t maxBits = 16;
    const bool all = bits <= maxBits && (kovatest::fullTier() || (std::size_t(1) << bits) <= sample + 2);
    std::vector<std::vector<bool>> masks;
    if (all) {
        for (std::uint64_t m = 0; m < (std::uint64_t(1) << bits); ++m) {
            std::vector<bool> mask(bits);
            for (std::size_t b = 0; b < bits; ++b)
                mask[b] = (m >> b) & 1;
            masks.push_back(mask);
        }
    } else {
        masks.push_back(std::vector<bool>(bits, false));
        masks.push_back(std::vector<bool>(bits, true));
        for (std::size_t n = 0; n < (kovatest::fullTier() ? 64 * sample : sample) && bits > 0; ++n) {
            std::vector<bool> mask(bits);
            for (std::size_t b = 0; b < bits; ++b)
                mask[b] = random() & 1;
            masks.push_back(mask);
        }
    }
    for (std::size_t prefix = 0; prefix <= disk.pendingNames.size(); ++prefix) {
        std::set<std::string> names = disk.names;
        for (std::size_t n = 0; n < prefix; ++n)
            disk.pendingNames[n].kind == DiskOp::create
                ? (void)names.insert(disk.pendingNames[n].path)
                : (void)names.erase(disk.pendingNames[n].path);
        for (const auto& mask : masks) {
            std::size_t bit = 0;
            for (std::size_t f = 0; f < files.size(); ++f) {
                const std::string& path = files[f];
                const auto found = disk.durable.find(path);
                std::string content = found == disk.durable.end() ? "" : found->second;
                for (const DiskOp& piece : pieces[f])
                    if (mask[bit++]) apply(piece, content, false);
                if (!names.count(path))
                    std::filesystem::remove(path);
                else
                    writeFile(path, content);
            }
            ++built;
            check();
        }
    }
}

// A file of several pages, so that the writes of a move span pages.
std::string pagesFile() {
    std::string bytes = "[A]\r\nx=value\r\ny=2\r\n\r\n[B]\r\n";
    for (int i = 0; i < 400; ++i)
        bytes += "b" + std::to_string(i) + "=tail line\r\n";
    return bytes + "\r\n[C]\r\nz=3\r\n\r\n";
}

class SubsetPowerFailure : public TempDirTest, public ::testing::WithParamInterface<WriteKind> {};

// Catches a durable write that depends on the disk keeping its unsynced writes in order:
// after a power failure at any point that keeps any subset of the unsynced page pieces, the
// next read finds the old or the new file, and once the write has returned, the new one.
// The default run takes a sample of the subsets; KOVA_TEST_TIER=full builds all of them
// where a point has at most 16 pieces, and 64 times the sample elsewhere.
TEST_P(SubsetPowerFailure, DurableLeavesOldOrNew) {
    // The library's own move blocks, and moves of 1500 bytes, whose writes straddle pages.
    const detail::BlockLengths blocks[] = {{}, {128, 256 * 1024, 1500}};
    for (const auto& lengths : blocks) {
        detail::setBlockLengths(lengths);
        const std::string before = pagesFile();
        setDurability(Durability::durable);
        writeFile(fileName, before);
        installLogging();
        ASSERT_EQ(performAny(GetParam()), -1);
        fileio::resetSystemCalls();
        const std::string after = readFile(fileName).value_or("");
        setDurability(Durability::consistent);
        std::mt19937_64 random(19);
        Outcomes outcomes;
        long built = 0;
        for (std::size_t done = 0; done <= diskOps.size(); ++done) {
            eachSubsetPowerFailure(diskAfter(before, done), random, 8, built, [&] {
                std::string buffer;
                GPPS("C", "z", "missing", buffer, fileName);
                const std::string now = readFile(fileName).value_or("");
                if (now == before) {
                    ++outcomes.oldFiles;
                } else if (now == after) {
                    ++outcomes.newFiles;
                } else {
                    ++outcomes.tornFiles;
                    ADD_FAILURE() << "power failure after " << done << " of " << diskOps.size()
                                  << " operations: " << visible(now);
                }
                if (done == diskOps.size()) {
                    EXPECT_EQ(now, after);
                }
            });
        }
        EXPECT_EQ(outcomes.tornFiles, 0);
        EXPECT_GT(outcomes.oldFiles, 0);
        EXPECT_GT(outcomes.newFiles, 0);
        std::printf("%s, move blocks of %zu: %ld states, %d old, %d new, %d torn\n",
                    GetParam().name, lengths.move, built, outcomes.oldFiles, outcomes.newFiles,
                    outcomes.tornFiles);
        std::filesystem::remove(journalName);
    }
}

std::vector<WriteKind> subsetKinds() {
    std::vector<WriteKind> kinds(std::begin(writeKinds), std::end(writeKinds));
    kinds.push_back(batchKind);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SubsetPowerFailure, ::testing::ValuesIn(subsetKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that creates the file, and what a read afterwards finds: the file as it is, or
// "<missing>".
const WriteKind createKind = {"Create", "New", "k", "created"};
std::string fileNow() {
    std::string buffer;
    GPPS("New", "k", "", buffer, fileName);
    return readFile(fileName).value_or("<missing>");
}

// Catches a creating write that leaves an empty or half-written file behind when its
// process ends at any of its calls: the file is missing or whole, and no temporary file is
// left under another name.
TEST_F(Crash, CreatingWriteEndedAtEveryCallLeavesNoneOrWhole) {
    for (const Durability level : {Durability::durable, Durability::consistent}) {
        setDurability(level);
        std::filesystem::remove(fileName);
        installCounting();
        callsMade = 0;
        endAt = 0;
        ASSERT_EQ(performAny(createKind), -1);
        fileio::resetSystemCalls();
        const std::string after = *readFile(fileName);
        const int total = callsMade;
        int missing = 0;
        int whole = 0;
        for (int at = 1; at <= total; ++at) {
            std::filesystem::remove(fileName);
            writeEndedAt(createKind, at);
            const std::string now = fileNow();
            now == "<missing>" ? ++missing : now == after ? ++whole : 0;
            EXPECT_TRUE(now == "<missing>" || now == after) << "ended at call " << at << ": "
                                                              << visible(now);
            for (const auto& entry : std::filesystem::directory_iterator("."))
                if (entry.path().filename() != fileName) std::filesystem::remove(entry.path());
        }
        EXPECT_GT(missing, 0);
        EXPECT_GT(whole, 0);
    }
}

// Catches a creating write whose file reaches its name before its bytes reach the disk:
// after a power failure at any point the file is missing or whole, and once the write has
// returned it is whole.
TEST_F(BatchPowerFailure, CreatingWriteLeavesNoneOrWhole) {
    useTinyBlocks();
    setDurability(Durability::durable);
    std::filesystem::remove(fileName);
    installLogging();
    ASSERT_EQ(performAny(createKind), -1);
    fileio::resetSystemCalls();
    const std::string after = *readFile(fileName);
    setDurability(Durability::consistent);
    Outcomes outcomes;
    for (std::size_t done = 0; done <= diskOps.size(); ++done) {
        const Disk disk = diskAfter(std::nullopt, done);
        eachPowerFailure(disk, [&] {
            const std::string now = fileNow();
            if (now == "<missing>")
                ++outcomes.oldFiles;
            else if (now == after)
                ++outcomes.newFiles;
            else {
                ++outcomes.tornFiles;
                ADD_FAILURE() << "power failure after " << done << " of " << diskOps.size()
                              << " operations: " << visible(now);
            }
            if (done == diskOps.size()) {
                EXPECT_EQ(now, after);
            }
            return true;
        });
    }
    EXPECT_EQ(outcomes.tornFiles, 0);
    EXPECT_GT(outcomes.oldFiles, 0);
    EXPECT_GT(outcomes.newFiles, 0);
    std::printf("creating write: %d states, %d missing, %d whole\n",
                outcomes.oldFiles + outcomes.newFiles + outcomes.tornFiles, outcomes.oldFiles,
                outcomes.newFiles);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PowerFailure, ::testing::ValuesIn(writeKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class ConfigPowerFailure : public PowerFailure {};

// The same for the config dialect's writes, the erasures of lines and blocks given twice
// among them: several rewrites under one journal, whose fsyncs must come in the same order.
TEST_P(ConfigPowerFailure, DurableLeavesOldOrNew) {
    const std::string before = startFor(GetParam());
    std::string after;
    logWrite(Durability::durable, before, after);
    const Outcomes outcomes = allPowerFailures(before, after, true);
    EXPECT_EQ(outcomes.tornFiles, 0);
    EXPECT_GT(outcomes.oldFiles, 0);
    EXPECT_GT(outcomes.newFiles, 0);
}

INSTANTIATE_TEST_SUITE_P(Config, ConfigPowerFailure, ::testing::ValuesIn(configKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
