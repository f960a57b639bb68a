// Test support for the page routines: a scratch directory to run them in, and pictures of
// the screen they leave (text and colour roles) to compare with.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen_rows.h"

namespace pagetest {

// Creates a fresh temporary directory and makes it the working directory, so that the
// pages' "test.ini" lands there; restores the old working directory and removes the
// directory again on destruction. No profile file is held by the library in between.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // The bytes of a file in the directory ("" when it is missing).
    std::string read(const std::string& name) const;
    void write(const std::string& name, std::string_view bytes) const;

  private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

// Gives every colour role its own foreground (Main 7, Sample Code 10, Sample Code Output
// 11, Highlight 15, Special 14, Trademarks 13; all on background 1; the title bar 14 on
// 4), then leaves the screen as the shell does before a page routine runs: cleared in the
// Main colours, rows 2 to 24 the text area, the cursor on row 2.
void prepareScreen();

// Colours of one run of columns on a row, by the letter of the role: M Main, C Sample
// Code, O Sample Code Output, H Highlight, S Special, K Trademarks.
struct Segment {
    Segment(char role) : first(1), last(80), role(role) {}
    Segment(int first, int last, char role) : first(first), last(last), role(role) {}
    int first;
    int last;
    char role;
};

// One body row: its text (padded with blanks to 80 columns when compared) and the roles
// of its non-blank characters.
struct BodyRow {
    std::string text;
    std::vector<Segment> colours;
};

// Checks row 1 (the title, centred with leftBlanks in front, in the title bar colours),
// rows 2 to 24 against body (23 rows; blank cells must show the Main background) and an
// untouched row 25.
void expectPage(std::string_view title, int leftBlanks, const std::vector<BodyRow>& body);

// A row assembled from texts placed at given columns, blanks in between.
using kovatest::rowAt;

} // namespace pagetest
