// What a read of a found entry allocates: the section's and the entry's names, however long,
// cost no allocation of their own (the header, the key and their upper case live in buffers
// of the thread's own). Its own program, since it counts through a replaced operator new.
#include "tests/support/temp_directory.h"

#include <kova/kovad.h>
#include <kova/profile.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t bytes) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(bytes ? bytes : 1)) return memory;
    throw std::bad_alloc();
}
// GCC takes the free() of memory that a new expression gave for a mismatch, not seeing that
// this operator new is malloc's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using kova::CodePage;

// Names far past the length a std::string keeps without allocating.
const std::string longSection = "Section with a name much longer than any short string";
const std::string longEntry = "EntryWithANameMuchLongerThanAnyShortString";
// The same in UTF-8, with small letters that fold under CodePage::utf8.
const std::string utf8Section = "B\xC3\xA4ren und F\xC3\xBC\x63hse, ein langer Abschnittsname";
const std::string utf8Entry = "Gr\xC3\xB6\xC3\x9F\x65 eines recht langen Eintrags";

long allocationsOf(const std::function<void()>& call) {
    call(); // the thread's buffers grow once, at the first read with names this long
    const long before = allocations.load();
    call();
    return allocations.load() - before;
}

struct AllocationCase {
    const char* name;
    CodePage page;
    std::string section; // as the file spells them
    std::string entry;
    std::string callSection; // as the call does
    std::string callEntry;
};
void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderAllocation : public testing::TestWithParam<AllocationCase> {
  protected:
    void SetUp() override {
        kova::setCodePage(GetParam().page);
        std::ofstream out(file, std::ios::binary);
        // Filler before, so that the section is searched for over more than one line.
        for (int s = 0; s < 20; ++s)
            out << "[Filler" << s << "]\r\nKey=C:\\Data\\item.dat\r\n";
        out << "[S]\r\nE=short\r\nN= 42\r\n"
            << "[" << GetParam().section << "]\r\n"
            << GetParam().entry << "=found\r\n"
            << "Number= 4711\r\n";
        out.close();
        // Past the clock tick of the write, so that the first read keeps the file (the read
        // cache trusts no file changed within the current tick) and the reads measured
        // after it find what it kept.
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        for (;;) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (now.tv_sec > status.st_ctim.tv_sec ||
                (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec))
                break;
            usleep(500);
        }
    }
    void TearDown() override { kova::setCodePage(CodePage::cp437); }

    kovatest::TempDirectory dir{"kova-allocation"};
    const std::string file = (dir.path() / "profile.ini").string();
};

// Each read is set beside the same read of a section and an entry of one letter in the same
// file: what both allocate (the file's own business) cancels, what the names cost shows.
// A first read of each kind comes before, so that what the read cache takes once when it
// keeps the file falls on neither side.
TEST_P(ReaderAllocation, LongNamesCostNoAllocation) {
    const AllocationCase& c = GetParam();
    std::string value;
    value.reserve(64);
    kova::GPPS("s", "e", "", value, file);
    kova::GPPI("S", "N", 0, file);
    const long shortRead = allocationsOf([&] { kova::GPPS("s", "e", "", value, file); });
    EXPECT_EQ(value, "short");
    const long longRead =
        allocationsOf([&] { kova::GPPS(c.callSection, c.callEntry, "", value, file); });
    EXPECT_EQ(value, "found");
    EXPECT_LE(longRead, shortRead);

    const long shortInt = allocationsOf([&] { EXPECT_EQ(kova::GPPI("S", "N", 0, file), 42); });
    const long longInt =
        allocationsOf([&] { EXPECT_EQ(kova::GPPI(c.callSection, "number", 0, file), 4711); });
    EXPECT_LE(longInt, shortInt);

    const kova::Profile config{file, kova::Dialect::config};
    config.get("S", "E");
    const long shortGet = allocationsOf([&] { EXPECT_EQ(config.get("S", "E"), "short"); });
    const long longGet =
        allocationsOf([&] { EXPECT_EQ(config.get(c.callSection, c.callEntry), "found"); });
    EXPECT_LE(longGet, shortGet);
}

// A read of a found entry by a name that passes through no symbolic link allocates nothing
// at all, the journal's name included (it is built in a buffer of the thread's own), by the
// file's name as given and as absolute: the classic calls and the config dialect. The first
// read of a name may keep the file for the next ones (see the read cache), which takes its
// storage once; every read after it allocates nothing, answered from what was kept or, when
// the file changed within the clock tick, read again through the lock.
TEST_P(ReaderAllocation, ReadByANameWithoutLinksAllocatesNothing) {
    const AllocationCase& c = GetParam();
    const std::string absolute = std::filesystem::canonical(file).string();
    std::string value;
    value.reserve(64);
    kova::GPPS(c.callSection, c.callEntry, "", value, absolute);
    EXPECT_EQ(allocationsOf([&] { kova::GPPS(c.callSection, c.callEntry, "", value, absolute); }),
              0);
    EXPECT_EQ(value, "found");
    EXPECT_EQ(kova::GPPI("S", "N", 0, absolute), 42);
    EXPECT_EQ(allocationsOf([&] { EXPECT_EQ(kova::GPPI("S", "N", 0, absolute), 42); }), 0);
    const kova::Profile config{absolute, kova::Dialect::config};
    EXPECT_EQ(config.get("S", "E"), "short");
    EXPECT_EQ(allocationsOf([&] { EXPECT_EQ(config.get("S", "E"), "short"); }), 0);
}

// Upper case in the file and lower case in the call, and the other way round: the names are
// still found through the thread's buffers.
const AllocationCase allocationCases[] = {
    {"Ascii", CodePage::cp437, longSection, longEntry, longSection, longEntry},
    {"AsciiOtherCase", CodePage::cp437, longSection, longEntry,
     "SECTION WITH A NAME MUCH LONGER THAN ANY SHORT STRING",
     "entrywithanamemuchlongerthananyshortstring"},
    {"Utf8OtherCase", CodePage::utf8, utf8Section, utf8Entry,
     "B\xC3\x84REN UND F\xC3\x9C"
     "CHSE, EIN LANGER ABSCHNITTSNAME",
     "GR\xC3\x96\xC3\x9F"
     "E EINES RECHT LANGEN EINTRAGS"},
};
INSTANTIATE_TEST_SUITE_P(Names, ReaderAllocation, testing::ValuesIn(allocationCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
