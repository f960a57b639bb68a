// Support for the shell and page tests: a private working directory, a clean shell, a
// script of keys in place of the keyboard, and text pictures of the screen.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/ppsdemo.h"

namespace kovademo::test {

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

// Runs each test in a fresh temporary directory (removed afterwards) with the shell state,
// the screen and the library's held file reset, the keyboard replaced by a KeyScript and
// fatal errors turned into FatalError.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Keys that the shell reads, one per poll. before runs just before its key is handed
    // over, while the screen shows what the shell drew before it began to wait.
    void press(const std::string& key, std::function<void()> before = {});
    // Starts on the scripted keys; fails the test when the script ran out before the end.
    int runScripted();
    bool scriptFinished() const { return next_ == script_.size(); }

    std::filesystem::path dir() const { return dir_; }
    // Whole-file helpers in the temporary directory; bytes are taken as they stand.
    static std::string readFile(const std::filesystem::path& path);
    static void writeFile(const std::filesystem::path& path, const std::string& bytes);

    int borderColour = -1;

  private:
    struct Step {
        std::string key;
        std::function<void()> before;
    };
    std::vector<Step> script_;
    std::size_t next_ = 0;
    std::filesystem::path dir_;
    std::filesystem::path oldDir_;
};

// The colours of the settings file as the program writes it from scratch, but with the
// Trademarks role changed to light magenta so that every role has its own pair on screen.
ColourRoles distinctColours();

// A ShellTest that draws straight into the page body as a page routine would: the colours
// of distinctColours(), rows 2 to 24 the text area and the Main colours selected.
class PageBodyTest : public ShellTest {
  protected:
    void SetUp() override;
};

// Row 1..25 of the screen as UTF-8, blanks at the end cut off.
std::string screenRow(int row);
// The colour map of a row: for each cell the letter of its colour role (M main, S special,
// C sample code, O sample code output, H highlight, T title bar, B status bar, Z a
// highlighted zone, R trademarks, ? none of them); a blank cell shows only its background,
// "." for the Main background, otherwise the colour's digit.
std::string colourRow(int row);

// Compares all 25 rows of the screen with the picture in golden/<name>.screen and, when
// withColours, their colour maps with golden/<name>.colours.
void expectScreen(const std::string& name, bool withColours);

// The settings file lines joined with CR LF, as the program writes it.
std::string crlfLines(const std::vector<std::string>& lines);

} // namespace kovademo::test
