// What the library tests share: each test runs in its own temporary directory (the current
// directory while it runs), and leaves the library as it found it: nothing held, the real
// system calls, the usual block lengths, durability and lock timeout.
#pragma once

#include "library/kovad_internal.h"
#include "platform/syscalls.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <kova/kovad.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kova::testing_support {

inline void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The whole file, or nothing when it does not exist.
inline std::optional<std::string> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool fileExists(const std::string& name) {
    return std::filesystem::exists(name);
}

// Block lengths to run the searching and editing tests with, and the length of the file
// layer's read-ahead. The tiny ones put a block boundary next to every byte; "growing"
// starts at one byte and doubles.
struct Blocks {
    const char* name;
    detail::BlockLengths lengths;
    std::size_t readAhead = fileio::defaultReadAheadLength;
};
inline void useBlocks(const Blocks& blocks) {
    detail::blockLengths() = blocks.lengths;
    fileio::setReadAheadLength(blocks.readAhead);
}
inline void PrintTo(const Blocks& blocks, std::ostream* os) {
    *os << blocks.name;
}
inline const std::vector<Blocks>& allBlocks() {
    static const std::vector<Blocks> blocks = {
        {"usual", detail::BlockLengths{}},
        {"one", {1, 1, 1}, 1},
        {"two", {2, 2, 2}, 2},
        {"seven", {7, 7, 7}, 7},
        {"growing", {1, 64, 3}, 5},
        {"noReadAhead", detail::BlockLengths{}, 0},
    };
    return blocks;
}

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        kova::closeProfile();
        fileio::resetSystemCalls();
        kova::setDurability(Durability::durable);
        kova::setLockTimeout(5000);
        useBlocks(Blocks{});
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;

  private:
    std::filesystem::path previous_;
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

} // namespace kova::testing_support
