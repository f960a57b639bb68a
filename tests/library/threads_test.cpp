// The classic calls from several threads at once: each thread's error flag, held file,
// tokenizers and files stay its own. Built with ThreadSanitizer (make test SANITIZE=thread)
// this also finds any state that threads still share without a guard.
#include "tests/support/temp_directory.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <kova/kova.h>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kova;

namespace {

constexpr int threadCount = 8;
constexpr int rounds = 40;

int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Collects what went wrong in the threads, so that the test reports it from its own thread.
class Failures {
  public:
    void add(int thread, int round, const std::string& what) {
        std::lock_guard lock(mutex_);
        list_.push_back("thread " + std::to_string(thread) + ", round " + std::to_string(round) +
                        ": " + what);
    }
    std::vector<std::string> list() {
        std::lock_guard lock(mutex_);
        return list_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> list_;
};

class Threads : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    kovatest::TempDirectory dir_{"kova-threads"};
};

// One thread's share of the mixed run: writes and reads of its own file, reads of the shared
// file beside the others, writes to it one thread at a time, a held file, a tokenizer walk
// that runs across the whole run, and errors that each thread checks after the others had
// time to clear a shared flag.
void mixedRun(int t, const std::string& own, const std::string& shared, std::latch& start,
              Failures& failures) {
    const std::string me = "T" + std::to_string(t);
    std::string walk;
    for (int r = 0; r < rounds; ++r)
        walk += (r ? "/" : "") + me + "-" + std::to_string(r);
    const std::string other = own + ".elsewhere";
    Profile profile{own, Dialect::classic};
    start.arrive_and_wait();

    std::string piece = getNextStr(walk, "/");
    for (int r = 0; r < rounds; ++r) {
        auto fail = [&](const std::string& what) { failures.add(t, r, what); };
        const std::string value = me + "-value-" + std::to_string(r);
        const std::string key = "Key" + std::to_string(r % 5);

        // Own file through all three faces.
        if (WPPS("Own", key, value, own) != -1) fail("WPPS own");
        if (WPPI("Own", "Round", static_cast<std::int16_t>(r), own) != -1) fail("WPPI own");
        std::string text;
        if (GPPS("own", key, "", text, own) != static_cast<std::int16_t>(value.size()) ||
            text != value)
            fail("GPPS own gave " + text);
        if (GPPI("Own", "Round", -1, own) != r) fail("GPPI own");
        std::error_code error;
        if (profile.get("Own", key, error) != value || error) fail("Profile::get own");
        char buffer[64];
        size_t length = 0;
        kova_gpps("Own", key.c_str(), "", buffer, sizeof buffer, &length, own.c_str());
        if (std::string(buffer, length) != value) fail("kova_gpps own");

        // The shared file: every thread reads and writes it at the same time; the file locks
        // make the writers take turns and keep readers from seeing a half-moved tail.
        if (GPPS("Shared", "Common", "", text, shared) != 6 || text != "common")
            fail("GPPS shared gave " + text);
        if (GPPI("Counters", me, -1, shared) != r) fail("own counter in the shared file");
        if (WPPI("Counters", me, static_cast<std::int16_t>(r + 1), shared) != -1)
            fail("WPPI shared");

        // A held file: calls with another name work on it, for this thread only.
        if (r % 4 == 0) {
            std::string name = own;
            if (openProfile(name) != -1) fail("openProfile");
            if (GPPS("Own", key, "", text, other) != static_cast<std::int16_t>(value.size()))
                fail("GPPS on the held file");
            if (closeProfile() != -1) fail("closeProfile");
            if (std::filesystem::exists(other)) fail("the held file's stand-in was opened");
        }

        // An error of this thread's own, still there after the other threads' calls.
        if (t % 2 == 0) {
            WPPS("Own", "Missing", std::string(1, '\0'), own);
            std::this_thread::yield();
            if (errorFlag() != -1) fail("flag after erasing a missing entry");
        } else {
            GPPI("Own", "Huge", 0, own);
            WPPS("Own", "Huge", "99999", own);
            GPPI("Own", "Huge", 0, own);
            std::this_thread::yield();
            if (errorFlag() != 6) fail("flag after an overflow");
        }

        // The walk goes on where this thread left it.
        if (piece != me + "-" + std::to_string(r)) fail("tokenizer gave " + piece);
        piece = getNextStr("", "/");
    }
}

// Eight threads on their own files and one shared file: no result of one thread depends on
// what the others do, and nothing races.
TEST_F(Threads, MixedReadsAndWritesStayApart) {
    const std::string shared = path("shared.ini");
    kovatest::writeFile(shared, "[Shared]\r\nCommon=common\r\n\r\n[Counters]\r\n\r\n");
    for (int t = 0; t < threadCount; ++t)
        ASSERT_EQ(WPPI("Counters", "T" + std::to_string(t), 0, shared), -1);

    std::latch start(threadCount);
    Failures failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(mixedRun, t, path("own" + std::to_string(t) + ".ini"), shared,
                             std::ref(start), std::ref(failures));
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.list(), std::vector<std::string>{});
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(GPPI("Counters", "T" + std::to_string(t), -1, shared), rounds);
}

// Two threads hold different files at the same time; neither sees the other's, and the
// thread that started them holds nothing.
TEST_F(Threads, EachThreadHoldsItsOwnFile) {
    const std::string first = path("first.ini");
    const std::string second = path("second.ini");
    kovatest::writeFile(first, "[Which]\r\nFile=first\r\n");
    kovatest::writeFile(second, "[Which]\r\nFile=second\r\n");
    std::latch held(2);
    std::latch read(2);
    std::string seen[2];
    char heldName[2][256] = {};
    auto holder = [&](int i, std::string name) {
        openProfile(name);
        held.arrive_and_wait();
        GPPS("Which", "File", "", seen[i], path("neither.ini"));
        kova_held_file(heldName[i], sizeof heldName[i], nullptr);
        read.arrive_and_wait();
        closeProfile();
    };
    std::thread a(holder, 0, first);
    std::thread b(holder, 1, second);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], "first");
    EXPECT_EQ(seen[1], "second");
    EXPECT_EQ(std::string(heldName[0]), first);
    EXPECT_EQ(std::string(heldName[1]), second);
    EXPECT_EQ(closeProfile(), 0);
    EXPECT_FALSE(std::filesystem::exists(path("neither.ini")));
}

// A failure in one thread leaves the other threads' flags alone, and the reverse.
TEST_F(Threads, ErrorFlagBelongsToItsThread) {
    const std::string file = path("flag.ini");
    ASSERT_EQ(WPPS("Main", "Missing", std::string(1, '\0'), file), 0);
    ASSERT_EQ(errorFlag(), -1);
    std::int16_t seen = 99;
    std::thread([&] {
        seen = errorFlag();
        WPPS("Main", "Present", "yes", file);
    }).join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(errorFlag(), -1);
}

// Catches a config write that reads the file before it takes its lock: threads that each add
// and rewrite an entry of one section of one file take turns, so that every entry is there
// once at the end under one header, and every listing in between names each entry once. Each thread
// also chooses a dialect for its C calls, which the others do not see.
TEST_F(Threads, ConfigWritesTakeTurns) {
    const std::string file = path("shared.conf");
    {
        const Profile setup{file};
        setup.set("Main", "seed", "1");
    }
    std::latch start(threadCount);
    Failures failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            if (kova_set_dialect(t % 2 ? KOVA_CONFIG : KOVA_CLASSIC) != -1)
                failures.add(t, 0, "kova_set_dialect");
            const Profile ini{file};
            const std::string me = "t" + std::to_string(t);
            start.arrive_and_wait();
            for (int r = 0; r < rounds; ++r) {
                std::error_code error;
                ini.set("Main", me, std::to_string(r), error);
                if (error) failures.add(t, r, "set: " + error.message());
                const auto names = ini.names("Main", error);
                if (error || std::count(names.begin(), names.end(), me) != 1)
                    failures.add(t, r, "names");
                if (ini.get("main", me, error) != std::to_string(r)) failures.add(t, r, "get");
                if (kova_dialect() != (t % 2 ? KOVA_CONFIG : KOVA_CLASSIC))
                    failures.add(t, r, "kova_dialect");
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& failure : failures.list())
        ADD_FAILURE() << failure;
    const Profile ini{file};
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"Main"});
    EXPECT_EQ(ini.names("Main").size(), std::size_t(threadCount + 1));
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(ini.get("Main", "t" + std::to_string(t)), std::to_string(rounds - 1));
}

// Catches a setting of the whole process read without a guard: while one thread keeps
// changing the block lengths and the code page, the others read and write ASCII names,
// which no setting may change the outcome of. Under ThreadSanitizer a plain variable there
// is a data race.
TEST_F(Threads, SettingsChangeWhileOthersCall) {
    const std::string file = path("settings.ini");
    ASSERT_EQ(WPPS("Main", "Seed", "1", file), -1);
    std::atomic<bool> stop = false;
    std::thread changer([&] {
        for (std::size_t i = 0; !stop; ++i) {
            kova_set_block_lengths(1 + i % 7, 2 + i % 300, 1 + i % 5);
            kova_set_code_page(i % 2 ? KOVA_UTF8 : KOVA_CP437);
        }
    });
    Failures failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount / 2; ++t)
        threads.emplace_back([&, t] {
            const std::string me = "entry" + std::to_string(t);
            for (int r = 0; r < rounds; ++r) {
                const std::string value =
                    std::string(static_cast<std::size_t>(r % 9), 'v') + std::to_string(r);
                if (WPPS("Main", me, value, file) != -1) failures.add(t, r, "WPPS");
                std::string got;
                if (GPPS("MAIN", me, "", got, file) != static_cast<std::int16_t>(value.size()) ||
                    got != value)
                    failures.add(t, r, "GPPS gave '" + got + "'");
            }
        });
    for (auto& thread : threads)
        thread.join();
    stop = true;
    changer.join();
    kova_set_block_lengths(128, 256 * 1024, 1024 * 1024);
    kova_set_code_page(KOVA_CP437);
    for (const auto& failure : failures.list())
        ADD_FAILURE() << failure;
}

// A thread that ends while it holds a file does not leave the file's descriptor open.
TEST_F(Threads, EndingThreadClosesItsHeldFile) {
    const std::string file = path("left.ini");
    const int before = openDescriptors();
    std::thread([&] {
        std::string name = file;
        openProfile(name);
    }).join();
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
