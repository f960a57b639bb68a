// The array and enciphered entry tests work on "test.ini" in the test's own temporary
// directory, laid down and read back byte for byte.
#pragma once

#include "profile_fixture.h"

#include <string>

class ScratchProfile : public kova::testing_support::TempDirTest {
  protected:
    std::string file() const { return "test.ini"; }
    void write(const std::string& bytes) const { kova::testing_support::writeFile(file(), bytes); }
    std::string read() const { return kova::testing_support::readFile(file()).value_or(""); }
    bool exists() const { return kova::testing_support::fileExists(file()); }
};
