// A temporary directory per test for the array and enciphered entry tests, with helpers to
// lay down a profile file byte for byte and read it back. Removed with everything in it.
#pragma once

#include <gtest/gtest.h>
#include <kova/kovad.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ScratchProfile : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kova-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        kova::closeProfile();
        std::filesystem::remove_all(dir_);
    }

    // The path of the test's profile file, "test.ini" in the scratch directory.
    std::string file() const { return (dir_ / "test.ini").string(); }

    void write(const std::string& bytes) const {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists() const { return std::filesystem::exists(file()); }

  private:
    std::filesystem::path dir_;
};
