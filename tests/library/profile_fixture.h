// What the library tests share: each test runs in its own temporary directory (the current
// directory while it runs), and leaves the library as it found it: nothing held, the real
// system calls, the usual block lengths, durability and lock timeout.
#pragma once

#include "library/kovad_internal.h"
#include "platform/syscalls.h"
#include "tests/support/change_time.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>
#include <kova/kovad.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <vector>

namespace kovatest {

// Block lengths to run the searching and editing tests with, and the length of the file
// layer's read-ahead. The tiny ones put a block boundary next to every byte; "growing"
// starts at one byte and doubles.
struct Blocks {
    const char* name;
    kova::detail::BlockLengths lengths;
    std::size_t readAhead = kova::fileio::defaultReadAheadLength;
};
inline void useBlocks(const Blocks& blocks) {
    kova::detail::setBlockLengths(blocks.lengths);
    kova::fileio::setReadAheadLength(blocks.readAhead);
}
inline void PrintTo(const Blocks& blocks, std::ostream* os) {
    *os << blocks.name;
}
inline const std::vector<Blocks>& allBlocks() {
    static const std::vector<Blocks> blocks = {
        {"usual", kova::detail::BlockLengths{}},
        {"one", {1, 1, 1}, 1},
        {"two", {2, 2, 2}, 2},
        {"seven", {7, 7, 7}, 7},
        {"growing", {1, 64, 3}, 5},
        {"noReadAhead", kova::detail::BlockLengths{}, 0},
    };
    return blocks;
}

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_.emplace("kova-test", TempDirectory::Enter::yes); }
    void TearDown() override {
        kova::closeProfile();
        kova::fileio::resetSystemCalls();
        kova::setDurability(kova::Durability::durable);
        kova::detail::overrideSyncPolicy(kova::Durability::durable, std::nullopt);
        kova::setLockTimeout(5000);
        useBlocks(Blocks{});
        dir_.reset();
    }

  private:
    std::optional<TempDirectory> dir_;
};

// A fixture parameterised by something and by the block lengths.
template <typename Case>
class BlockTest : public TempDirTest,
                  public ::testing::WithParamInterface<std::tuple<Case, Blocks>> {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        useBlocks(std::get<1>(this->GetParam()));
    }
    const Case& testCase() const { return std::get<0>(this->GetParam()); }
};

// "Name_blocks" for a parameter tuple whose case has a `name`.
struct CaseAndBlocksName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }
};

// Shows CR and LF so that a failing comparison of file contents can be read.
inline std::string visible(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == '\0')
            out += "<NUL>";
        else
            out += c;
    }
    return out;
}

// Whether a journal that a call could roll back stands under name: anything there but a
// regular file that does not begin with a journal's magic, or is too short to hold a header
// (an idle journal, kept between writes, is 8 zero bytes; one whose write is done and whose
// cut to that length was lost has its magic zeroed).
inline bool liveJournalAt(const std::string& name) {
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0) return false;
    if (!S_ISREG(status.st_mode)) return true;
    if (status.st_size < kova::detail::minimumJournalLength) return false;
    const auto bytes = readFile(name).value_or("");
    return bytes.starts_with("KOVAJNL");
}

// Where findText finds text (0 for nowhere), or minus the status of a search that failed.
inline kova::detail::FilePos foundText(kova::detail::FilePos start, int file,
                                       std::string_view text,
                                       kova::detail::FilePos last = kova::detail::noLimit) {
    kova::detail::FilePos at = -1;
    if (const auto failure = kova::detail::findText(start, file, text, at, last)) return -failure;
    return at;
}

} // namespace kovatest
