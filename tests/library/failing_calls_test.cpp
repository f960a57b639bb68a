// Every system call made to fail. Each kind of read, held read, write, batch, rollback,
// Windows-dialect and config-dialect call is run once to count its calls of each kind;
// then, for every kind and every number N up to that count, it runs again with call N of
// that kind failing, once with only that call failing and once with every later call of
// the kind failing too. After each run: a reported success gives the right answer and the
// new file; a reported failure leaves a documented error number, a read leaves the file
// unchanged, a write leaves the file as it was or a journal beside it that the next call
// rolls back to the old file; and no descriptor is left open.
#include "tests/library/profile_fixture.h"
#include "tests/library/tail_fixture.h"
#include "tests/support/test_tier.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <kova/profile.h>
#include <kova/winprofile.h>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kova;
using namespace kovatest;
using namespace std::string_literals;
using fileio::Call;

namespace {

// A tail of many tiny blocks behind [A], so that each kind of call is made many times.
std::string startFile() {
    return fileWithTail(12);
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The error numbers that kovad.h documents.
bool documented(std::int16_t flag) {
    static const std::set<std::int16_t> numbers = {5, 6, 9, 14, 52, 53, 61, 67, 70, 75, 76};
    return numbers.count(flag) == 1;
}

enum class Kind { read, write, rollback };

// The error flag that the path's main call left (a later closeProfile clears it).
std::int16_t mainFlag = 0;

// One path through the library: what it is run on and what it gives when nothing fails.
struct Path {
    const char* name;
    Kind kind;
    // Runs the path; true when it reports success. A read also checks its answer.
    std::function<bool(std::string& why)> run;
    // The file it runs on, when not startFile().
    std::string fixture = "";
    // The kinds of call made to fail, when not all (the paths that wait for a lock fail
    // only the calls of the wait: the others are failed by the paths above).
    std::vector<Call> only = {};
};

const std::vector<Call> lockCalls = {Call::flock, Call::armAlarm, Call::nanosleep};

bool classicRead(std::string& why) {
    std::string buffer;
    const auto result = GPPS("C", "z", "missing", buffer, fileName);
    if (errorFlag() != 0) {
        if (result != 0) why = "a failed read returned " + std::to_string(result);
        return false;
    }
    if (result != 1 || buffer != "3") why = "read gave " + buffer;
    return true;
}

bool heldRead(std::string& why) {
    std::string name = fileName;
    if (openProfile(name) != -1) {
        mainFlag = errorFlag();
        return false;
    }
    std::string buffer;
    const auto result = GPPS("B", "b11", "missing", buffer, "");
    const auto flag = mainFlag = errorFlag();
    closeProfile();
    if (flag != 0) {
        if (result != 0) why = "a failed read returned " + std::to_string(result);
        return false;
    }
    if (buffer != "tail line") why = "held read gave " + buffer;
    return true;
}

bool listing(std::string& why) {
    std::string buffer;
    const auto result = GPPS("", "", "", buffer, fileName);
    if (errorFlag() != 0) return false;
    if (result != 3 || buffer != "A\rB\rC\r") why = "listing gave " + visible(buffer);
    return true;
}

bool sectionListing(std::string& why) {
    std::string buffer;
    const auto result = GPPS("B", "", "", buffer, fileName);
    if (errorFlag() != 0) {
        if (result != 0) why = "a failed listing returned " + std::to_string(result);
        return false;
    }
    std::string lines;
    for (int i = 0; i < 12; ++i)
        lines += "b" + std::to_string(i) + "=tail line\r";
    if (result != 12 || buffer != lines) why = "section listing gave " + visible(buffer);
    return true;
}

bool windowsRead(std::string& why) {
    char buffer[64] = {};
    const auto result = GetPrivateProfileStringA("C", "z", "", buffer, sizeof buffer,
                                                 ("./" + fileName).c_str());
    if (errorFlag() != 0) {
        if (result != 0) why = "a failed Windows read returned " + std::to_string(result);
        return false;
    }
    if (std::string(buffer) != "3") why = std::string("Windows read gave ") + buffer;
    return true;
}

bool windowsSection(std::string& why) {
    char buffer[512] = {};
    const auto result =
        GetPrivateProfileSectionA("A", buffer, sizeof buffer, ("./" + fileName).c_str());
    if (errorFlag() != 0) return false;
    if (std::string(buffer, result) != "x=value"s + nul + "y=2"s + nul)
        why = "Windows section gave " + visible(std::string(buffer, result));
    return true;
}

// The config dialect through kova::Profile: the error code is the main call's flag.
bool configRead(std::string& why) {
    std::error_code error;
    const auto value = Profile(fileName, Dialect::config).get("C", "z", error);
    mainFlag = static_cast<std::int16_t>(error.value());
    if (error) {
        if (value) why = "a failed config read gave " + *value;
        return false;
    }
    if (value != "3") why = "config read gave " + value.value_or("<nothing>");
    return true;
}

bool configListing(std::string& why) {
    std::error_code error;
    const auto entries = Profile(fileName, Dialect::config).entries("B", error);
    mainFlag = static_cast<std::int16_t>(error.value());
    if (error) {
        if (!entries.empty()) why = "a failed config listing gave entries";
        return false;
    }
    std::vector<Entry> expected;
    for (int i = 0; i < 12; ++i)
        expected.push_back({"b" + std::to_string(i), "tail line"});
    if (entries != expected) why = "config listing gave " + std::to_string(entries.size());
    return true;
}

// A config write, or with value absent an erasure (of the section when entry is empty).
bool configWrite(const std::string& section, const std::string& entry,
                 std::optional<std::string> value) {
    std::error_code error;
    const Profile ini(fileName, Dialect::config);
    if (value)
        ini.set(section, entry, *value, error);
    else if (entry.empty())
        ini.erase(section, error);
    else
        ini.erase(section, entry, error);
    mainFlag = static_cast<std::int16_t>(error.value());
    return !error;
}

// Runs call while another process holds the file's exclusive lock for a few milliseconds,
// so that the call waits for it: the lock's tries, its alarm and its pauses run.
template <typename Call> bool whileLocked(Call call) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(fileName.c_str(), O_RDONLY);
        flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        usleep(20'000);
        _exit(0);
    }
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    close(ready[1]);
    const bool result = call();
    waitpid(child, nullptr, 0);
    return result;
}

bool write(const std::string& section, const std::string& entry, const std::string& text) {
    return WPPS(section, entry, text, fileName) == -1;
}

bool heldWrite(std::string&) {
    std::string name = fileName;
    if (openProfile(name) != -1) {
        mainFlag = errorFlag();
        return false;
    }
    const bool written = WPPS("A", "x", "held", "") == -1;
    mainFlag = errorFlag();
    closeProfile();
    return written;
}

// Three writes as one batch, each lower in the file than the one before.
bool batch(std::string&) {
    std::string name = fileName;
    if (openProfile(name) != -1) {
        mainFlag = errorFlag();
        return false;
    }
    if (beginWrites() != -1) {
        mainFlag = errorFlag();
        closeProfile();
        return false;
    }
    const bool written = WPPS("D", "k", "appended", "") == -1 &&
                         WPPS("B", "new", "inserted", "") == -1 && WPPS("A", "x", nul, "") == -1;
    const std::int16_t failed = written ? 0 : errorFlag();
    const bool committed = written ? commitWrites() == -1 : (abandonWrites(), false);
    mainFlag = written ? errorFlag() : failed;
    closeProfile();
    return committed;
}

bool windowsWrite(std::string&) {
    return WritePrivateProfileStringA("B", "b3", "windows", ("./" + fileName).c_str()) != 0;
}

bool windowsSectionWrite(std::string&) {
    const std::string lines = "p=1"s + nul + "q=2"s + nul + nul;
    return WritePrivateProfileSectionA("A", lines.c_str(), ("./" + fileName).c_str()) != 0;
}

const Path paths[] = {
    {"Read", Kind::read, classicRead},
    {"HeldRead", Kind::read, heldRead},
    {"SectionNames", Kind::read, listing},
    {"SectionListing", Kind::read, sectionListing},
    {"WindowsRead", Kind::read, windowsRead},
    {"WindowsSection", Kind::read, windowsSection},
    {"Insert", Kind::write, [](std::string&) { return write("A", "new", "inserted"); }},
    {"Grow", Kind::write, [](std::string&) { return write("A", "x", "a much longer value"); }},
    {"Shrink", Kind::write, [](std::string&) { return write("A", "x", "v"); }},
    {"EraseEntry", Kind::write, [](std::string&) { return write("A", "x", nul); }},
    {"EraseSection", Kind::write, [](std::string&) { return write("A", "", ""); }},
    // The section ends at a "[" inside a line: the erasure looks on for the next header.
    {"EraseSectionEndingInALine", Kind::write, [](std::string&) { return write("A", "", ""); },
     "[A]\r\nx=1\r\ny=[2]\r\nz=3\r\n\r\n[B]\r\nb=tail line\r\n"},
    {"Append", Kind::write, [](std::string&) { return write("D", "k", "appended"); }},
    {"EqualLength", Kind::write, [](std::string&) { return write("A", "x", "VALUE"); }},
    {"HeldWrite", Kind::write, heldWrite},
    {"Batch", Kind::write, batch},
    {"WindowsWrite", Kind::write, windowsWrite},
    {"WindowsSectionWrite", Kind::write, windowsSectionWrite},
    {"ConfigRead", Kind::read, configRead},
    {"ConfigListing", Kind::read, configListing},
    {"ConfigReplace", Kind::write, [](std::string&) { return configWrite("A", "x", "v2"); }},
    {"ConfigInsert", Kind::write,
     [](std::string&) { return configWrite("B", "new", "inserted"); }},
    {"ConfigAppend", Kind::write, [](std::string&) { return configWrite("D", "k", "v"); }},
    {"ConfigEraseEntry", Kind::write,
     [](std::string&) { return configWrite("A", "x", std::nullopt); }},
    {"ConfigEraseSection", Kind::write,
     [](std::string&) { return configWrite("A", "", std::nullopt); }},
    // A section given twice, and an entry in both blocks: the erasure rewrites both under
    // one journal.
    {"ConfigEraseRepeated", Kind::write,
     [](std::string&) { return configWrite("A", "x", std::nullopt); },
     "[A]\r\nx=1\r\n\r\n[B]\r\nb=tail line\r\n\r\n[A]\r\nx=2\r\ny=3\r\n\r\n[C]\r\nz=3\r\n"},
    {"ReadWaitingForTheLock", Kind::read,
     [](std::string& why) { return whileLocked([&] { return classicRead(why); }); }, "",
     lockCalls},
    {"WriteWaitingForTheLock", Kind::write,
     [](std::string&) { return whileLocked([] { return write("A", "x", "v"); }); }, "",
     lockCalls},
    {"RollbackByRead", Kind::rollback, classicRead},
    {"RollbackByWrite", Kind::rollback,
     [](std::string&) { return write("Other", "k", "v"); }},
    {"RollbackOfBatchByRead", Kind::rollback, classicRead},
};
void PrintTo(const Path& path, std::ostream* os) {
    *os << path.name;
}

int errorFor(Call call) {
    return call == Call::flock ? ENOLCK : EIO;
}

// A journal and the torn file beside it, left by a write whose rollback failed too.
struct Torn {
    std::string file;
    std::string journal;
};

class FailingCalls : public TempDirTest,
                     public ::testing::WithParamInterface<std::tuple<Path, Durability>> {
  protected:
    const Path& path() const { return std::get<0>(GetParam()); }
    void SetUp() override {
        TempDirTest::SetUp();
        useTinyBlocks();
        setDurability(std::get<1>(GetParam()));
        before_ = path().fixture.empty() ? startFile() : path().fixture;
        if (path().kind == Kind::rollback) makeTorn();
    }

    // The file and journal that the run starts from.
    void lay() {
        writeFile(fileName, start());
        if (path().kind == Kind::rollback)
            writeFile(journalName, torn_.journal);
        else
            std::filesystem::remove(journalName);
    }
    const std::string& start() const {
        return path().kind == Kind::rollback ? torn_.file : before_;
    }

    // A write (or batch) whose pwrites fail from some point on, the rollback's among them:
    // the file is left half changed with its journal.
    void makeTorn() {
        const bool ofBatch = std::string(path().name) == "RollbackOfBatchByRead";
        std::string why;
        auto tear = [&] {
            return ofBatch ? batch(why) : write("A", "new", "inserted");
        };
        writeFile(fileName, before_);
        fileio::failCall(Call::pwrite, 0, 0, false);
        ASSERT_TRUE(tear());
        const long pwrites = fileio::callsMade(Call::pwrite);
        fileio::resetSystemCalls();
        for (long n = pwrites; n > 0; --n) {
            writeFile(fileName, before_);
            fileio::failCall(Call::pwrite, n, EIO, true);
            tear();
            fileio::resetSystemCalls();
            const std::string now = readFile(fileName).value_or("");
            if (now != before_ && liveJournalAt(journalName)) {
                torn_ = {now, readFile(journalName).value_or("")};
                return;
            }
        }
        FAIL() << "no torn file with its journal";
    }

    // The file that the path leaves when nothing fails (the old one for a read).
    std::string whole(std::map<Call, long>& counts) {
        lay();
        fileio::failCall(Call::open, 0, 0, false);
        std::string why;
        const bool succeeded = path().run(why);
        for (const Call call : fileio::allCalls)
            counts[call] = fileio::callsMade(call);
        fileio::resetSystemCalls();
        EXPECT_TRUE(succeeded) << "without a failure";
        EXPECT_EQ(why, "") << "without a failure";
        EXPECT_FALSE(liveJournalAt(journalName));
        return readFile(fileName).value_or("<missing>");
    }

    // One run with call n of the kind failing (and every later one with everyLaterToo).
    void runFailing(Call call, long n, bool everyLaterToo, const std::string& after) {
        const std::string where = std::string(fileio::callName(call)) + " #" +
                                  std::to_string(n) + (everyLaterToo ? " and later" : " alone");
        lay();
        const int descriptors = openDescriptors();
        fileio::failCall(call, n, errorFor(call), everyLaterToo);
        std::string why;
        mainFlag = -2;
        const bool succeeded = path().run(why);
        const auto flag = mainFlag == -2 ? errorFlag() : mainFlag;
        const bool failedAny = fileio::callsFailed() > 0;
        fileio::resetSystemCalls();
        closeProfile();
        ++runs_;
        EXPECT_EQ(openDescriptors(), descriptors) << where << ": a descriptor left open";
        EXPECT_EQ(why, "") << where;
        const std::string now = readFile(fileName).value_or("<missing>");
        const bool journal = liveJournalAt(journalName);
        const Kind kind = path().kind;
        // Reading, writing, cutting or looking at the file cannot fail unnoticed; a close,
        // an unlock, the look for a journal, the last sync of the directory, or the sync and
        // the cut of a kept journal made idle may (a cut of the file that failed unnoticed
        // leaves a file other than the new one, and that is caught below).
        const bool mustFail = call == Call::pread || call == Call::pwrite ||
                              call == Call::fstat ||
                              (call == Call::ftruncate && durability() != Durability::durable);
        if (failedAny && mustFail) {
            EXPECT_FALSE(succeeded) << where << ": the failure was hidden";
        }
        if (succeeded) {
            EXPECT_EQ(flag, 0) << where;
            EXPECT_EQ(now, after) << where << ": reported success";
            EXPECT_FALSE(journal) << where << ": reported success";
        } else {
            EXPECT_TRUE(failedAny) << where << ": failed without a failed call";
            EXPECT_TRUE(documented(flag)) << where << ": error " << flag;
            if (kind == Kind::read) {
                EXPECT_EQ(now, before_) << where << ": a read changed the file";
                EXPECT_FALSE(journal) << where;
            } else if (now != start() && now != before_) {
                // Changed and failed: only a journal can bring the old file back.
                EXPECT_TRUE(journal) << where << ": torn file without a journal";
            }
        }
        // The next call, with nothing failing, finds the old file or the new one: the new
        // one only after a success.
        std::string buffer;
        GPPS("C", "z", "", buffer, fileName);
        const std::string recovered = readFile(fileName).value_or("<missing>");
        if (!succeeded) {
            EXPECT_EQ(recovered, before_)
                << where << ": failed, then recovered to " << visible(recovered);
        } else {
            EXPECT_EQ(recovered, after) << where;
        }
        EXPECT_FALSE(liveJournalAt(journalName)) << where << ": journal after recovery";
    }

    std::string before_;
    Torn torn_;
    long runs_ = 0;
};

// Catches a failed call pretended to succeed, a failure reported as success, a rollback
// that fails and still removes its journal, a record restore that fails unnoticed, a read
// failure that gives a wrong answer and a descriptor not closed on a failure path.
TEST_P(FailingCalls, EveryCallFailedLeavesOldOrNew) {
    std::map<Call, long> counts;
    const std::string after = whole(counts);
    if (path().kind == Kind::read) {
        ASSERT_EQ(after, before_);
    } else if (path().kind == Kind::rollback) {
        ASSERT_EQ(counts[Call::pwrite] > 0, true);
    }
    long calls = 0;
    for (const Call call : fileio::allCalls) {
        const auto& only = path().only;
        if (!only.empty() && std::find(only.begin(), only.end(), call) == only.end()) continue;
        const long total = counts[call];
        calls += total;
        for (long n = 1; n <= total; ++n) {
            if (!sampled(n, total, 3)) continue;
            runFailing(call, n, false, after);
            runFailing(call, n, true, after);
            if (HasFatalFailure()) return;
        }
    }
    RecordProperty("calls", int(calls));
    RecordProperty("runs", int(runs_));
    std::printf("%s: %ld calls, %ld runs\n", path().name, calls, runs_);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FailingCalls,
    ::testing::Combine(::testing::ValuesIn(paths),
                       ::testing::Values(Durability::durable, Durability::consistent)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Durability::durable ? "_durable" : "_consistent");
    });

} // namespace
