// The array and enciphered entry tests work on "test.ini" in the test's own temporary
// directory, laid down and read back byte for byte.
#pragma once

#include "profile_fixture.h"

#include <string>

class ScratchProfile : public kovatest::TempDirTest {
  protected:
    std::string file() const { return "test.ini"; }
    void write(const std::string& bytes) const { kovatest::writeFile(file(), bytes); }
    std::string read() const { return kovatest::readFile(file()).value_or(""); }
    bool exists() const { return std::filesystem::exists(file()); }
};
