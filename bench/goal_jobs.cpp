/*
 * Builds the benchmark bodies that set reads and replaces through Korvane against bare system
 * calls, a lean search in memory and SQLite. Each builder returns a lambda that does its setup
 * first and then loops over one job, reporting a failed or wrong result through SkipWithError.
 * Simple jobs leave the timing to the library; those that need untimed work between iterations,
 * and all the writes, go through timedRounds, which reports its own times and so needs a benchmark
 * registered with UseManualTime. Bodies hold the Layout by reference, so it must outlive the run.
 * The SQLite databases live across bodies until closeSqlite.
 */
#include "goal_jobs.h"

#include "lean_search.h"
#include "operations.h"
#include "peers.h"
#ifdef KOVA_BENCH_HAVE_SQLITE
#include "peer_sqlite.h"
#endif

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <kova/kovad.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kova_bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t callBlock = 64 * 1024;

// Allocated once and never freed, so no timed read pays for memory. All the raw reads share it:
// its content lasts only until the next one, and a file is seen only up to its first 64 KiB.
char* callBuffer() {
    static char* const buffer = static_cast<char*>(std::aligned_alloc(4096, callBlock));
    return buffer;
}

bool rawOnce(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && pread(fd, callBuffer(), callBlock, 0) > 0;
    if (fd >= 0) close(fd);
    return ok;
}

// The open as Korvane makes it: openat2 refusing symbolic links (which tells it that the
// name is its own resolved one), a plain open where the system has no openat2.
int openAsKorvane(const std::string& file) {
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct open_how how {};
    how.flags = flags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    // how has to be zeroed beforehand, since the kernel rejects unknown bits in it. Any failure,
    // not just a missing openat2, leads to the plain open, so a name that is a symbolic link still
    // opens, at the cost of a second call.
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, file.c_str(), &how, sizeof how);
    return fd >= 0 ? static_cast<int>(fd) : open(file.c_str(), flags);
}

// The journal's name is looked for whether or not one is there: the call costs the same.
// With scan, one look at every byte read follows (memchr for a byte no profile holds): what
// any read that must scan the whole block for its section costs at the least. got is the
// number of bytes read.
bool sixCalls(const std::string& file, const std::string& journal, bool scan = false,
              ssize_t* got = nullptr) {
    const int fd = openAsKorvane(file);
    struct stat facts {};
    // LOCK_NB makes the read fail at once when another process holds the file exclusively. Closing
    // the descriptor drops the lock, so the six are openat2, flock, fstat, fstatat, pread and
    // close.
    bool ok = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0 && fstat(fd, &facts) == 0;
    if (ok) fstatat(AT_FDCWD, journal.c_str(), &facts, 0);
    const ssize_t read = ok ? pread(fd, callBuffer(), callBlock, 0) : -1;
    ok = read > 0;
    if (ok && scan) benchmark::DoNotOptimize(std::memchr(callBuffer(), '\x01', std::size_t(read)));
    if (fd >= 0) close(fd);
    // got is -1 when an earlier call failed, so a caller must look at the result before using it
    // as a size.
    if (got) *got = read;
    return ok;
}

bool korvaneRead(const std::string& file, const Layout& layout, std::string& value) {
    return kova::GPPS(layout.lastSection, layout.readEntry, "", value, file) > 0 &&
           value == layout.readValue;
}

std::string wholeFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool leanRead(std::string_view block, const Layout& layout, std::string& value) {
    const auto found = leanFind(block, layout.lastSection, layout.readEntry);
    if (!found) return false;
    value.assign(found->data(), found->size());
    return value == layout.readValue;
}

// Runs once() each iteration, timing it alone; before it, untimed, prepare(round).
template <typename Prepare, typename Once>
void timedRounds(benchmark::State& state, Prepare prepare, Once once, const char* failure) {
    // Rounds count from 0 in each call, and the library may call a body several times while it
    // settles the number of iterations. Code that depends on the round must therefore start from a
    // known file or tolerate what the last call left.
    long round = 0;
    for (auto _ : state) {
        if (!prepare(round)) {
            state.SkipWithError("cannot prepare the round");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool ok = once(round);
        const auto stop = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        ++round;
    }
}

// Where the value of the entry that the replaces change starts in the file.
off_t valueOffset(const std::string& file, const Layout& layout) {
    std::string head(callBlock, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    // The view found points into head, so the pointer difference is the offset in the file. In a
    // generated file that is 14, behind [First], CR LF and Path=. Only the first 64 KiB are
    // searched; -1 means not found.
    const auto found = leanFind(head, layout.firstSection, layout.replaceEntry);
    return found ? off_t(found->data() - head.data()) : -1;
}

// Even rounds give equalValue, odd ones replaceValue. A fresh file holds replaceValue, so round 0
// already changes it, and the equal lengths leave every offset in the file as it was.
const std::string& roundValue(const Layout& layout, long round) {
    return round % 2 == 0 ? layout.equalValue : layout.replaceValue;
}

} // namespace

Body rawOnceBody(const std::string& file) {
    // The path is copied into the lambda, because the body runs long after this function has
    // returned.
    return [file](benchmark::State& state) {
        for (auto _ : state)
            if (!rawOnce(file)) {
                state.SkipWithError("cannot read the file");
                break;
            }
    };
}

Body sixCallsBody(const std::string& file) {
    return [file](benchmark::State& state) {
        const std::string journal = file + "-journal";
        for (auto _ : state)
            if (!sixCalls(file, journal)) {
                state.SkipWithError("cannot read the file");
                break;
            }
    };
}

Body statBody(const std::string& file) {
    return [file](benchmark::State& state) {
        struct stat facts {};
        for (auto _ : state)
            if (stat(file.c_str(), &facts) != 0) {
                state.SkipWithError("cannot stat the file");
                break;
            }
    };
}

Body leanSearchBody(const std::string& file, const Layout& layout) {
    return [file, &layout](benchmark::State& state) {
        // Read once before the loop, so an iteration costs the search and the copy of the value,
        // with no system call.
        const std::string block = wholeFile(file);
        std::string value;
        for (auto _ : state) {
            if (!leanRead(block, layout, value)) {
                state.SkipWithError("the lean search missed the entry");
                break;
            }
            benchmark::DoNotOptimize(value.data());
        }
    };
}

Body statSearchBody(const std::string& file, const Layout& layout) {
    return [file, &layout](benchmark::State& state) {
        const std::string block = wholeFile(file);
        std::string value;
        struct stat facts {};
        for (auto _ : state) {
            // The facts are not compared with anything: the stat adds the price of asking after
            // the file, while the search still runs over the block read before the loop.
            if (stat(file.c_str(), &facts) != 0 || !leanRead(block, layout, value)) {
                state.SkipWithError("the lean search missed the entry");
                break;
            }
            benchmark::DoNotOptimize(value.data());
        }
    };
}

// The spellings of name that differ from it in the case of its first five letters or
// fewer: up to 32, and at least 16 for a name of four letters.
std::vector<std::string> caseSpellings(const std::string& name) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size() && letters.size() < 5; ++i)
        if (std::isalpha(static_cast<unsigned char>(name[i]))) letters.push_back(i);
    std::vector<std::string> spellings;
    // Each bit of mask sets the case of one letter, 1 for upper. Last has four letters and gives
    // 16 spellings: mask 0 is last, 1 is Last, 15 is LAST. Target gives 32, its sixth letter
    // staying as it is.
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
        std::string spelling = name;
        for (std::size_t bit = 0; bit < letters.size(); ++bit) {
            char& c = spelling[letters[bit]];
            const auto u = static_cast<unsigned char>(c);
            c = static_cast<char>((mask >> bit) & 1 ? std::toupper(u) : std::tolower(u));
        }
        spellings.push_back(spelling);
    }
    return spellings;
}

Body korvaneUnseenSectionBody(const std::string& file, const Layout& layout, bool held) {
    return [file, &layout, held](benchmark::State& state) {
        const std::vector<std::string> spellings = caseSpellings(layout.lastSection);
        const std::vector<std::string> entrySpellings = caseSpellings(layout.readEntry);
        // Both lists have a power of two as their size, at most 32. With 16 sections and 32
        // entries advancing together, a pair comes back after 32 reads; fewer entry spellings
        // could shorten that cycle.
        if (spellings.size() < 16 || entrySpellings.size() < 32) {
            state.SkipWithError("the section's name has fewer than four letters, or the entry's "
                                "fewer than five");
            return;
        }
        std::string name = file;
        if (held && kova::openProfile(name) != -1) {
            state.SkipWithError("cannot hold the file");
            return;
        }
        const std::string target = held ? "" : file; // a held file ignores the name
        std::string value;
        // The pairs of the two run through 32 or more before one comes again.
        std::size_t next = 0;
        std::size_t nextEntry = 0;
        for (auto _ : state) {
            const std::string& section = spellings[next];
            const std::string& entry = entrySpellings[nextEntry];
            next = next + 1 == spellings.size() ? 0 : next + 1;
            nextEntry = nextEntry + 1 == entrySpellings.size() ? 0 : nextEntry + 1;
            if (kova::GPPS(section, entry, "", value, target) <= 0 || value != layout.readValue) {
                state.SkipWithError("read the wrong entry string");
                // Leaves the loop only, so that a held file is still closed below.
                break;
            }
        }
        if (held) kova::closeProfile();
    };
}

// Waits until the coarse clock has passed file's change time, spinning, so that the caches
// stay as warm as for a read right after the change.
bool aged(const std::string& file) {
    struct stat facts {};
    if (stat(file.c_str(), &facts) != 0) return false;
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // The clock must be strictly later. While it still shows the change time, another change
        // could bear the same stamp, so equal times prove nothing. A file changed at 10 s and
        // 4,000,000 ns passes only once the coarse clock has ticked beyond that.
        if (now.tv_sec > facts.st_ctim.tv_sec ||
            (now.tv_sec == facts.st_ctim.tv_sec && now.tv_nsec > facts.st_ctim.tv_nsec))
            return true;
    }
}

Body changedFileBody(const std::string& contender, const fs::path& pristine, const Layout& layout,
                     const fs::path& work, bool settled) {
    return [contender, pristine, &layout, work, settled](benchmark::State& state) {
        copyFile(pristine, work, false);
        const std::string file = work.string();
        const std::string journal = file + "-journal";
        std::string value;
        // Null times set the access and modification times to now, which moves the change time
        // too. The content stays the same, yet each round meets a file that looks changed;
        // timedRounds keeps this out of the measured time.
        const auto touch = [&](long) {
            return utimensat(AT_FDCWD, file.c_str(), nullptr, 0) == 0 && (!settled || aged(file));
        };
        // A name that matches none of the branches is timed as the plain read of rawOnce.
        if (contender == "Korvane")
            timedRounds(
                state, touch, [&](long) { return korvaneRead(file, layout, value); },
                "read the wrong entry string");
        else if (contender == "calls")
            timedRounds(
                state, touch, [&](long) { return sixCalls(file, journal); },
                "cannot read the file");
        else if (contender == "stat+calls")
            timedRounds(
                state, touch,
                [&](long) {
                    struct stat facts {};
                    return stat(file.c_str(), &facts) == 0 && sixCalls(file, journal);
                },
                "cannot read the file");
        else if (contender == "calls+scan")
            timedRounds(
                state, touch, [&](long) { return sixCalls(file, journal, true); },
                "cannot read the file");
        else if (contender == "calls+search" || contender == "stat+calls+search")
            timedRounds(
                state, touch,
                [&, stats = contender.starts_with("stat+")](long) {
                    struct stat facts {};
                    ssize_t got = 0;
                    // The order matters: sixCalls fills the shared buffer and got, and only after
                    // its success is got above zero and fit to be the length of the view.
                    return (!stats || stat(file.c_str(), &facts) == 0) &&
                           sixCalls(file, journal, false, &got) &&
                           leanRead(std::string_view(callBuffer(), std::size_t(got)), layout,
                                    value);
                },
                "read the wrong entry string");
        else
            timedRounds(
                state, touch, [&](long) { return rawOnce(file); }, "cannot read the file");
        fs::remove(work);
    };
}

Body korvaneDurableBody(const fs::path& pristine, const Layout& layout, const fs::path& work) {
    return [pristine, &layout, work](benchmark::State& state) {
        copyFile(pristine, work, true);
        const kova::Durability usual = kova::durability();
        // The setting belongs to the library and not to this file, so the former value is put back
        // as soon as the rounds end, before the check. The copy above is made first, so if it
        // throws the setting is untouched.
        kova::setDurability(kova::Durability::durable);
        const std::string file = work.string();
        const Peer korvane = korvanePeer();
        long rounds = 0;
        timedRounds(
            state, [](long) { return true; },
            [&](long round) {
                // timedRounds keeps its count to itself, so the number of rounds is carried out
                // here; the check below needs the last one to know which value to expect.
                rounds = round + 1;
                return perform(korvane, Op::ReplaceEqual, layout, file, round).empty();
            },
            "the durable replace failed");
        kova::setDurability(usual);
        if (rounds > 0 && !verifyWrite(korvane, Op::ReplaceEqual, layout, file, rounds - 1).empty())
            state.SkipWithError("the replaced entry does not read back");
        fs::remove(work);
    };
}

Body sequenceBody(SyncSequence sequence, const fs::path& pristine, const Layout& layout,
                  const fs::path& work) {
    return [sequence, pristine, &layout, work](benchmark::State& state) {
        copyFile(pristine, work, true);
        const SequenceTarget target{work.string(), work.string() + "-journal",
                                    work.parent_path().string(), valueOffset(work, layout)};
        if (target.valueAt < 0 || !prepareSequence(sequence, target, layout.replaceValue.size())) {
            state.SkipWithError("cannot prepare the sequence");
            return;
        }
        timedRounds(
            state, [](long) { return true; },
            [&](long round) {
                // The first value is what the file holds before the round, the second what it
                // gets. In round 0 these are replaceValue, as in the fresh copy, and equalValue;
                // in round 1 they change places. Because the lengths match, the offset found once
                // stays right.
                return replaySequence(sequence, target, roundValue(layout, round + 1),
                                      roundValue(layout, round));
            },
            "a call of the sequence failed");
        finishSequence(target);
        fs::remove(work);
    };
}

#ifdef KOVA_BENCH_HAVE_SQLITE
namespace {

// The databases of the run, made on first use, by name.
std::map<std::string, std::unique_ptr<SqliteProfile>>& databases() {
    static std::map<std::string, std::unique_ptr<SqliteProfile>> open;
    return open;
}

SqliteProfile& database(const fs::path& pristine, const std::string& journalMode) {
    const std::string name = pristine.string() + "-" + journalMode + ".sqlite";
    auto& slot = databases()[name];
    // Building happens once per file and journal mode, however often the library calls a body. If
    // the constructor throws, the slot stays null and the next call tries again.
    if (!slot) slot = std::make_unique<SqliteProfile>(name, pristine.string(), journalMode);
    return *slot;
}

} // namespace

bool haveSqlite() {
    return true;
}

Body sqliteSelectBody(const fs::path& pristine, const Layout& layout) {
    return [pristine, &layout](benchmark::State& state) {
        // An update benchmark in DELETE mode shares this database. It writes only to the first
        // section, so the value read here from the last one still holds.
        SqliteProfile& db = database(pristine, "DELETE");
        std::string value;
        for (auto _ : state) {
            if (!db.get(layout.lastSection, layout.readEntry, value) || value != layout.readValue) {
                state.SkipWithError("read the wrong entry string");
                break;
            }
            benchmark::DoNotOptimize(value.data());
        }
    };
}

Body sqliteUpdateBody(const fs::path& pristine, const Layout& layout,
                      const std::string& journalMode) {
    return [pristine, &layout, journalMode](benchmark::State& state) {
        SqliteProfile& db = database(pristine, journalMode);
        long rounds = 0;
        timedRounds(
            state, [](long) { return true; },
            [&](long round) {
                rounds = round + 1;
                return db.set(layout.firstSection, layout.replaceEntry, roundValue(layout, round));
            },
            "the update failed");
        std::string value;
        if (rounds > 0 && (!db.get(layout.firstSection, layout.replaceEntry, value) ||
                           value != roundValue(layout, rounds - 1)))
            state.SkipWithError("the updated value does not read back");
    };
}

void closeSqlite() {
    // Destroys the database objects, so no body may be running: each holds a reference into the
    // map. A body run later would build its database anew.
    databases().clear();
}
#else
bool haveSqlite() {
    return false;
}
Body sqliteSelectBody(const fs::path&, const Layout&) {
    // Gives an empty Body with nothing to run, so haveSqlite is to be asked before one is used.
    return {};
}
Body sqliteUpdateBody(const fs::path&, const Layout&, const std::string&) {
    return {};
}
void closeSqlite() {}
#endif

} // namespace kova_bench
