// Support for the shell and page tests: a private working directory, a fresh shell, a
// script of keys in place of the keyboard, and text pictures of the screen.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ppsdemo.h"
#include "tests/support/screen_rows.h"
#include "tests/support/temp_directory.h"

namespace kovatest {

// What the keyboard delivers for the keys the tests press.
inline const std::string esc = "\x1b";
inline const std::string pageUp = std::string{'\0', char(73)};
inline const std::string pageDown = std::string{'\0', char(81)};
inline std::string extendedKey(int scanCode) {
    return std::string{'\0', char(scanCode)};
}

// Thrown by the shell's fatal-error hook, so that a test sees the message and the
// program does not end.
struct FatalError {
    std::string message;
};

// The colours of the settings file as the program writes it from scratch, but with the
// Trademarks role changed to light magenta so that every role has its own pair on screen.
kovademo::ColourRoles distinctColours();

// Runs each test in a fresh temporary directory (the current directory while the test
// runs, removed afterwards) with a shell of its own, nothing held by the library, the
// keyboard replaced by a script and fatal errors turned into FatalError.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Keys that the shell reads, one per poll. before runs just before its key is handed
    // over, while the screen shows what the shell drew before it began to wait.
    void press(const std::string& key, std::function<void()> before = {});
    // Runs the tutorial's pages on the scripted keys; fails the test when the script ran
    // out before the end.
    int runScripted();
    bool scriptFinished() const { return next_ == script_.size(); }

    std::filesystem::path dir() const { return dir_->path(); }

    // Row 1..25 of the screen as UTF-8, blanks at the end cut off.
    std::string screenRow(int row) const;
    // The colour picture of a row: for each cell the letter of its colour role (M main,
    // S special, C sample code, O sample code output, H highlight, T title bar, B status
    // bar, Z a highlighted zone, R trademarks, ? none of them); a blank cell shows only its
    // background, "." for the Main background, otherwise the colour's digit.
    std::string colourRow(int row) const;
    // Compares all 25 rows of the screen with the picture in golden/<name>.screen and,
    // when withColours, their colour pictures with golden/<name>.colours.
    void expectScreen(const std::string& name, bool withColours) const;

    kovademo::Shell shell;
    int borderColour = -1;

  private:
    struct Step {
        std::string key;
        std::function<void()> before;
    };
    std::vector<Step> script_;
    std::size_t next_ = 0;
    std::optional<TempDirectory> dir_;
};

// Colours of one run of columns on a row, by the letter of the role as colourRow shows it.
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

// A ShellTest that draws straight into the page body as a page routine would: the colours
// of distinctColours(), the screen cleared, rows 2 to 24 the text area and the Main colours
// selected.
class PageBodyTest : public ShellTest {
  protected:
    void SetUp() override;

    // Checks row 1 (the title, centred with leftBlanks in front, in the title bar colours),
    // rows 2 to 24 against body (23 rows, every blank in the Main background) and an
    // untouched row 25.
    void expectPage(std::string_view title, int leftBlanks, const std::vector<BodyRow>& body) const;
};

// The settings file lines joined with CR LF, as the program writes it.
std::string crlfLines(const std::vector<std::string>& lines);

} // namespace kovatest
