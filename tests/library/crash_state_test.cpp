// Crash states of durable writes. A write runs once with every change it asks of the disk
// recorded at the file layer's seam: the files it creates, writes (cut at the 4096-byte
// pages of the file, each piece kept or lost by itself), cuts, links, renames and removes,
// and its syncs. Then, at each of its sync points and once it has returned, every state a
// power failure may leave is laid down on a copy of the starting state: what the earlier
// syncs made durable, and any prefix and any subset of what is not durable yet (a file's
// bytes and length become durable at its fsync or fdatasync, a name at its directory's
// fsync). The next call on the file, which takes the exclusive lock to roll a journal back,
// must find the old file or the new one, byte for byte, and once the write has returned
// only the new one, with no live journal left.
#include "tests/library/profile_fixture.h"
#include "tests/support/test_tier.h"

#include <fcntl.h>
#include <filesystem>
#include <kova/kovad.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace kova;
using namespace kovatest;

namespace {

const std::string directory = "data";
const std::string keeper = "keep-main"; // a second name of the profile file, outside `data`
const std::string fileName = directory + "/test.ini";
const std::string journalName = fileName + "-journal";
const std::string nul(1, '\0');

// A file of several pages, so that the writes of a tail move span pages.
std::string startFile() {
    std::string bytes = "[A]\r\nx=value\r\ny=2\r\n\r\n[B]\r\n";
    for (int i = 0; i < 400; ++i)
        bytes += "b" + std::to_string(i) + "=tail line\r\n";
    return bytes + "\r\n[C]\r\nz=3\r\n\r\n";
}

// ---------------------------------------------------------------------------------------
// The disk as the model sees it: names leading to inodes, inodes holding bytes

struct Inode {
    std::string bytes;
    mode_t mode = 0600;
};
struct Disk {
    std::map<std::string, int> names; // the last part of a name in `data`
    std::map<int, Inode> inodes;
};

struct Change {
    enum Kind { create, write, truncate, remove, rename, link, syncFile, syncDirectory } kind;
    int inode = -1;      // create, write, truncate, syncFile
    std::string name;    // create, remove; the old name of rename and link
    std::string to = {}; // the new name of rename and link
    off_t offset = 0;    // the length for truncate
    std::string bytes = {};
    mode_t mode = 0; // create
};

bool isSync(const Change& change) {
    return change.kind == Change::syncFile || change.kind == Change::syncDirectory;
}
// Whether sync makes change durable.
bool covers(const Change& sync, const Change& change) {
    if (sync.kind == Change::syncFile)
        return (change.kind == Change::write || change.kind == Change::truncate) &&
               change.inode == sync.inode;
    return sync.kind == Change::syncDirectory &&
           (change.kind == Change::create || change.kind == Change::remove ||
            change.kind == Change::rename || change.kind == Change::link);
}

void apply(const Change& change, Disk& disk) {
    switch (change.kind) {
    case Change::create:
        disk.names[change.name] = change.inode;
        disk.inodes[change.inode] = {"", change.mode};
        break;
    case Change::write: {
        std::string& bytes = disk.inodes[change.inode].bytes;
        const auto at = static_cast<std::size_t>(change.offset);
        if (bytes.size() < at + change.bytes.size()) bytes.resize(at + change.bytes.size(), '\0');
        bytes.replace(at, change.bytes.size(), change.bytes);
        break;
    }
    case Change::truncate:
        disk.inodes[change.inode].bytes.resize(static_cast<std::size_t>(change.offset), '\0');
        break;
    case Change::remove:
        disk.names.erase(change.name);
        break;
    case Change::rename:
    case Change::link: {
        const auto found = disk.names.find(change.name);
        if (found == disk.names.end()) break; // the name it came from is not on the disk
        disk.names[change.to] = found->second;
        if (change.kind == Change::rename) disk.names.erase(change.name);
        break;
    }
    case Change::syncFile:
    case Change::syncDirectory:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// The recording seam

struct Recording {
    Disk start;
    std::vector<Change> changes;
    std::map<std::pair<dev_t, ino_t>, int> inodeOf;
    std::map<int, int> inodeOfFd; // -2 for the directory
    int mainInode = -1;
};
Recording recording;

const fileio::SystemCalls& real() {
    return fileio::realSystemCalls();
}

std::string lastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The model's number for the inode; a created file gets a new one, also where the file
// system gives it the inode number of a file removed before.
int inodeFor(const struct stat& status, bool created = false) {
    static int made = 0;
    if (recording.inodeOf.empty()) made = 0;
    const auto key = std::make_pair(status.st_dev, status.st_ino);
    const auto found = recording.inodeOf.find(key);
    if (found != recording.inodeOf.end() && !created) return found->second;
    const int inode = made++;
    recording.inodeOf[key] = inode;
    return inode;
}

// The starting state: every name in `data`, and what it holds.
void recordStart() {
    recording = Recording{};
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        struct stat status {};
        ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
        ASSERT_TRUE(S_ISREG(status.st_mode)) << entry.path();
        const int inode = inodeFor(status);
        const std::string name = entry.path().filename();
        recording.start.names[name] = inode;
        recording.start.inodes[inode] = {readFile(entry.path()).value_or(""),
                                         mode_t(status.st_mode & 07777)};
        if (name == lastPart(fileName)) recording.mainInode = inode;
    }
}

void pushWrite(int inode, off_t offset, const char* bytes, std::size_t count) {
    // Cut at the pages of the file: each piece reaches the disk or not by itself.
    for (std::size_t from = 0; from < count;) {
        const off_t at = offset + off_t(from);
        const std::size_t n = std::min<std::size_t>(count - from, std::size_t(4096 - at % 4096));
        recording.changes.push_back(
            {Change::write, inode, "", "", at, std::string(bytes + from, n)});
        from += n;
    }
}

void installRecording() {
    auto& calls = fileio::systemCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
        struct stat before {};
        const bool existed = real().stat(path, &before) == 0;
        const int fd = real().open(path, flags, mode);
        if (fd < 0) return fd;
        struct stat status {};
        real().fstat(fd, &status);
        if (S_ISDIR(status.st_mode)) {
            recording.inodeOfFd[fd] = -2;
            return fd;
        }
        const int inode = inodeFor(status, !existed);
        recording.inodeOfFd[fd] = inode;
        if (!existed) {
            recording.changes.push_back(
                {Change::create, inode, lastPart(path), "", 0, "", mode_t(status.st_mode & 07777)});
        } else if ((flags & O_TRUNC) && before.st_size > 0) {
            recording.changes.push_back({Change::truncate, inode, "", "", 0});
        }
        return fd;
    };
    calls.close = [](int fd) {
        recording.inodeOfFd.erase(fd);
        return real().close(fd);
    };
    calls.pwrite = [](int fd, const void* buffer, size_t n, off_t offset) {
        const ssize_t done = real().pwrite(fd, buffer, n, offset);
        if (done > 0)
            pushWrite(recording.inodeOfFd.at(fd), offset, static_cast<const char*>(buffer),
                      std::size_t(done));
        return done;
    };
    calls.ftruncate = [](int fd, off_t length) {
        const int result = real().ftruncate(fd, length);
        if (result == 0)
            recording.changes.push_back(
                {Change::truncate, recording.inodeOfFd.at(fd), "", "", length});
        return result;
    };
    static const auto sync = [](int fd) {
        const int inode = recording.inodeOfFd.at(fd);
        Change change{Change::syncFile, inode, ""};
        if (inode == -2) change.kind = Change::syncDirectory;
        recording.changes.push_back(change);
    };
    calls.fsync = [](int fd) {
        const int result = real().fsync(fd);
        if (result == 0) sync(fd);
        return result;
    };
    calls.fdatasync = [](int fd) {
        const int result = real().fdatasync(fd);
        if (result == 0) sync(fd);
        return result;
    };
    calls.unlink = [](const char* path) {
        const int result = real().unlink(path);
        if (result == 0) recording.changes.push_back({Change::remove, -1, lastPart(path), ""});
        return result;
    };
    calls.rename = [](const char* from, const char* to) {
        const int result = real().rename(from, to);
        if (result == 0)
            recording.changes.push_back({Change::rename, -1, lastPart(from), lastPart(to)});
        return result;
    };
    calls.link = [](const char* from, const char* to) {
        const int result = real().link(from, to);
        if (result == 0)
            recording.changes.push_back({Change::link, -1, lastPart(from), lastPart(to)});
        return result;
    };
}

// ---------------------------------------------------------------------------------------
// Laying a state down

void writeWhole(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

// Lays disk down in `data`. The profile file keeps its inode (and so its birth time)
// through the keeper, its second name outside `data`; every other file is made anew.
void layDown(const Disk& disk) {
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        std::filesystem::remove(entry.path());
    std::map<int, std::string> madeAs;
    for (const auto& [name, inode] : disk.names) {
        const std::string path = directory + "/" + name;
        const auto made = madeAs.find(inode);
        const Inode& content = disk.inodes.at(inode);
        if (made != madeAs.end()) {
            ASSERT_EQ(::link(made->second.c_str(), path.c_str()), 0);
        } else if (inode == recording.mainInode) {
            writeWhole(keeper, content.bytes, content.mode);
            ASSERT_EQ(::link(keeper.c_str(), path.c_str()), 0);
        } else {
            writeWhole(path, content.bytes, content.mode);
        }
        madeAs[inode] = path;
    }
}

// Whether a journal that a call could roll back stands beside the file.
bool liveJournal() {
    return liveJournalAt(journalName);
}

// ---------------------------------------------------------------------------------------
// The writes

struct WriteKind {
    const char* name;
    std::string section;
    std::string entry;
    std::string value;
};
void PrintTo(const WriteKind& kind, std::ostream* os) {
    *os << kind.name;
}

const WriteKind writeKinds[] = {
    {"EqualLength", "C", "z", "4"},
    {"Insert", "A", "new", "inserted"},
    {"Grow", "A", "x", "a much longer value"},
    {"Shrink", "A", "x", "v"},
    {"EraseEntry", "A", "x", nul},
    {"EraseSection", "A", "", ""},
    {"Append", "D", "k", "appended"},
    {"Batch", "", "", ""},
    {"BatchOneCover", "", "", ""},
};

// The write of kind; a batch is three writes, each lower in the file than the one before
// (its journal grows towards the front twice), or two that one save covers.
std::int16_t perform(const WriteKind& kind) {
    const std::string name(kind.name);
    if (name.starts_with("Batch")) {
        std::string held = fileName;
        if (openProfile(held) != -1 || beginWrites() != -1) return 0;
        const bool written =
            name == "Batch"
                ? WPPS("D", "k", "appended", "") == -1 && WPPS("B", "new", "inserted", "") == -1 &&
                      WPPS("A", "x", nul, "") == -1
                : WPPS("A", "x", "value2", "") == -1 && WPPS("C", "z", "9", "") == -1;
        const std::int16_t result = written ? commitWrites() : (abandonWrites(), 0);
        closeProfile();
        return result;
    }
    return WPPS(kind.section, kind.entry, kind.value, fileName);
}

// What stands beside the file when the write begins.
enum class Start {
    fresh,       // no journal
    afterWrite,  // whatever an earlier durable write left
    foreignIdle, // a journal too short to be one, whose mode the write would not give it
    leftInvalid, // a journal of header length whose header is not one (a torn save)
};
const char* startName(Start start) {
    switch (start) {
    case Start::fresh:
        return "Fresh";
    case Start::afterWrite:
        return "AfterWrite";
    case Start::foreignIdle:
        return "ForeignIdle";
    case Start::leftInvalid:
        return "LeftInvalid";
    }
    return "";
}

void PrintTo(Start start, std::ostream* os) {
    *os << startName(start);
}

void prepare(Start start) {
    std::filesystem::create_directory(directory);
    writeWhole(fileName, startFile(), 0644);
    switch (start) {
    case Start::fresh:
        break;
    case Start::afterWrite:
        setDurability(Durability::durable);
        ASSERT_EQ(WPPS("B", "b3", "an earlier write", fileName), -1);
        break;
    case Start::foreignIdle:
        writeWhole(journalName, std::string(8, '\0'), 0604);
        break;
    case Start::leftInvalid:
        writeWhole(journalName, std::string(200, 'j'), 0600);
        break;
    }
    ::unlink(keeper.c_str());
    ASSERT_EQ(::link(fileName.c_str(), keeper.c_str()), 0);
}

// The calls after a power failure: each must roll back a journal it finds first.
enum class Recovery { read, write, hold };
const std::string appended = "[Other]\r\nk=v\r\n\r\n";
std::string recover(Recovery recovery) {
    std::string buffer;
    std::string name = fileName;
    switch (recovery) {
    case Recovery::read:
        EXPECT_EQ(GPPS("C", "z", "missing", buffer, fileName), 1);
        return "";
    case Recovery::write:
        EXPECT_EQ(WPPS("Other", "k", "v", fileName), -1);
        return appended;
    case Recovery::hold:
        EXPECT_EQ(openProfile(name), -1);
        EXPECT_EQ(closeProfile(), -1);
        return "";
    }
    return "";
}

struct Tally {
    long states = 0;
    long oldFiles = 0;
    long newFiles = 0;
    long torn = 0;
};

// The durable sequence under test: the library's, or the one before journals were kept
// (which the benchmarks compare with it).
enum class Sequence { kept, removed };

void PrintTo(Sequence sequence, std::ostream* os) {
    *os << (sequence == Sequence::kept ? "kept journal" : "removed journal");
}

class CrashState : public TempDirTest,
                   public ::testing::WithParamInterface<std::tuple<WriteKind, Start, Sequence>> {
  protected:
    void TearDown() override {
        closeProfile();
        fileio::resetSystemCalls();
        ::unlink(keeper.c_str());
        TempDirTest::TearDown();
    }

    // The states a power failure at point `at` (before change `at`, a sync, or at the end)
    // may leave, each checked with a recovering call.
    void checkPoint(std::size_t at, const std::string& before, const std::string& after,
                    std::mt19937_64& random, Tally& tally) {
        const auto& changes = recording.changes;
        std::vector<std::size_t> pending;
        std::vector<bool> durable(at, false);
        for (std::size_t i = 0; i < at; ++i) {
            if (isSync(changes[i])) continue;
            for (std::size_t s = i + 1; s < at && !durable[i]; ++s)
                durable[i] = isSync(changes[s]) && covers(changes[s], changes[i]);
            if (!durable[i]) pending.push_back(i);
        }
        const std::size_t n = pending.size();
        std::vector<std::vector<bool>> masks;
        for (std::size_t prefix = 0; prefix <= n; ++prefix) {
            std::vector<bool> mask(n, false);
            std::fill(mask.begin(), mask.begin() + long(prefix), true);
            masks.push_back(mask);
        }
        const bool all = n <= 16 && (fullTier() || n <= 6);
        if (all) {
            for (std::uint64_t m = 0; m < (std::uint64_t(1) << n); ++m) {
                std::vector<bool> mask(n);
                for (std::size_t b = 0; b < n; ++b)
                    mask[b] = (m >> b) & 1;
                masks.push_back(mask);
            }
        } else {
            for (int s = 0; s < tierCount(2048, 24); ++s) {
                std::vector<bool> mask(n);
                for (std::size_t b = 0; b < n; ++b)
                    mask[b] = random() & 1;
                masks.push_back(mask);
            }
        }
        const bool returned = at == changes.size();
        for (const auto& mask : masks) {
            Disk disk = recording.start;
            std::size_t next = 0;
            for (std::size_t i = 0; i < at; ++i) {
                if (isSync(changes[i])) continue;
                const bool chosen = next < n && pending[next] == i ? mask[next++] : false;
                if (durable[i] || chosen) apply(changes[i], disk);
            }
            layDown(disk);
            const auto recovery = static_cast<Recovery>(tally.states % 3);
            const std::string added = recover(recovery);
            const std::string now = readFile(fileName).value_or("<missing>");
            ++tally.states;
            const std::string where = "power failure before change " + std::to_string(at) + " of " +
                                      std::to_string(changes.size());
            if (now == after + added) {
                ++tally.newFiles;
            } else if (now == before + added && !returned) {
                ++tally.oldFiles;
            } else {
                ++tally.torn;
                ADD_FAILURE() << where << (returned ? " (returned)" : "") << ": " << visible(now);
                return;
            }
            EXPECT_FALSE(liveJournal()) << where;
            EXPECT_FALSE(fileExists(journalName + "-stale")) << where;
        }
    }
};

// Catches a durable write whose order of syncs lets a power failure tear the file, or lose
// it once the write has returned: the file changed before its journal is durable, the
// journal given up (removed, emptied or invalidated) before the file is, a journal's
// name not on the disk, stale bytes of an earlier journal read as part of a new one.
TEST_P(CrashState, OldOrNewAndNewOnceReturned) {
    const auto& [kind, start, sequence] = GetParam();
    detail::setBlockLengths({128, 256 * 1024, 1500}); // moves whose writes straddle pages
    if (sequence == Sequence::removed)
        detail::overrideSyncPolicy(Durability::durable, detail::removedJournalPolicy());
    prepare(start);
    setDurability(Durability::durable);
    const std::string before = readFile(fileName).value_or("");
    recordStart();
    installRecording();
    ASSERT_EQ(perform(kind), -1);
    fileio::resetSystemCalls();
    const std::string after = readFile(fileName).value_or("");
    ASSERT_NE(before, after);
    ASSERT_FALSE(liveJournal());
    // The recovering calls' own syncs change nothing of what they find.
    setDurability(Durability::consistent);
    std::mt19937_64 random(21);
    Tally tally;
    long syncs = 0;
    for (std::size_t at = 0; at <= recording.changes.size(); ++at) {
        if (at < recording.changes.size() && !isSync(recording.changes[at])) continue;
        syncs += at < recording.changes.size();
        checkPoint(at, before, after, random, tally);
    }
    EXPECT_EQ(tally.torn, 0);
    EXPECT_GT(tally.oldFiles, 0);
    EXPECT_GT(tally.newFiles, 0);
    std::printf("%s from %s, %s journal: %zu changes, %ld syncs, %ld states, %ld old, %ld new\n",
                kind.name, startName(start), sequence == Sequence::kept ? "kept" : "removed",
                recording.changes.size(), syncs, tally.states, tally.oldFiles, tally.newFiles);
}

INSTANTIATE_TEST_SUITE_P(Writes, CrashState,
                         ::testing::Combine(::testing::ValuesIn(writeKinds),
                                            ::testing::Values(Start::fresh, Start::afterWrite,
                                                              Start::foreignIdle,
                                                              Start::leftInvalid),
                                            ::testing::Values(Sequence::kept, Sequence::removed)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    startName(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) == Sequence::kept ? ""
                                                                               : "_RemovedJournal");
                         });

} // namespace
