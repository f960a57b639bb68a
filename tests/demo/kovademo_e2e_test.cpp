// kovademo itself in a real 80x25 terminal (tmux): paged with real keys and mouse
// reports, its screens read back with capture-pane, its files read afterwards.
#include <array>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/screen_rows.h"
#include "tests/support/temp_directory.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kovatest::MouseAction;
using kovatest::readFile;
using kovatest::statusRow;
using kovatest::TmuxSession;
using kovatest::writeFile;

// Every page's title as its title bar must show it.
const std::array<std::string, 35> titles = {
    "Welcome to Korvane 1.1 for Microsoft Visual Basic for DOS",
    "Korvane:  Sample INI File",
    "Korvane:  KOVADEMO.INI File",
    "Korvane:  Toolkit Functions",
    "Korvane:  Reading from empty INI file",
    "Korvane:  Writing a string to an INI file",
    "Korvane:  Results of writing string to INI file",
    "Korvane:  Reading a string from an INI file",
    "Korvane:  Writing an integer to an INI file",
    "Korvane:  Results of writing an integer to an INI file",
    "Korvane:  Retrieving an integer",
    "Korvane:  Retrieving an entire section from an INI file",
    "Korvane:  Retrieving entry names",
    "Korvane:  Retrieving entry names and strings",
    "Korvane:  Retrieving entry names and strings",
    "Korvane:  Writing multiple string variables in one entry",
    "Korvane:  Results of writing multiple strings in one entry",
    "Korvane:  Retrieving a multiple string entry",
    "Korvane:  Writing multiple integers in one entry",
    "Korvane:  Results of writing multiple integers in one entry",
    "Korvane:  Retrieving a multiple integer entry",
    "Korvane:  Writing string arrays",
    "Korvane:  Results of writing a string array in one entry",
    "Korvane:  Retrieving a dynamic string array from one entry",
    "Korvane:  Retrieving a static string array from one entry",
    "Korvane:  Writing integer arrays",
    "Korvane:  Results of writing an integer array in one entry",
    "Korvane:  Retrieving a dynamic integer array from one entry",
    "Korvane:  Retrieving a static integer array from one entry",
    "Korvane:  Writing an encrypted string to an INI file",
    "Korvane:  Results of writing encrypted string to INI file",
    "Korvane:  Reading an encrypted string from an INI file",
    "Korvane:  Reading an encrypted string from an INI file",
    "Korvane:  Using the Korvane",
    "Korvane:  Disclaimer of Warranty",
};

std::string titleRow(int page) {
    const std::string& title = titles[static_cast<std::size_t>(page - 1)];
    return std::string((80 - title.size()) / 2, ' ') + title;
}

// Waits for page's status line, then checks its title bar.
void expectPage(TmuxSession& term, int page) {
    ASSERT_TRUE(term.waitForRow(25, statusRow(page))) << "page " << page << "\n"
                                                      << term.captureWithEscapes();
    EXPECT_TRUE(term.waitForRow(1, titleRow(page))) << "page " << page;
}

// The DOS colours of a cell as "fore on back".
std::string dosColours(TmuxSession& term, int row, int column) {
    const kovatest::TerminalCell cell = term.captureCells()[row - 1][column - 1];
    return std::to_string(kovatest::dosColour(cell.fore)) + " on " +
           std::to_string(kovatest::dosColour(cell.back));
}

bool waitForColours(TmuxSession& term, int row, int column, const std::string& colours) {
    for (int tries = 0; tries < 200; ++tries) {
        if (dosColours(term, row, column) == colours) return true;
        usleep(25'000);
    }
    return false;
}

TmuxSession startDemo(const fs::path& directory = {}) {
    kovatest::TmuxOptions options;
    options.command = KOVADEMO_PATH;
    options.directory = directory.string();
    return TmuxSession(options);
}

// A page missing from the sequence, a wrong title, the keys not reaching the page loop, or
// the settings not saved on Esc.
TEST(KovademoEndToEnd, KeyboardPagesThroughAllPagesAndQuits) {
    TmuxSession term = startDemo();
    expectPage(term, 1);
    EXPECT_TRUE(fs::exists(term.directory() + "/test.ini"));
    for (int page = 2; page <= 35; ++page) {
        term.sendKeys({"PageDown"});
        expectPage(term, page);
    }
    term.sendKeys({"PageDown"}); // stays on the last page
    term.sendKeys({"PageUp"});
    expectPage(term, 34);
    term.sendKeys({"Escape"});
    EXPECT_EQ(term.waitForExit(), 0);
    const std::string settings = readFile(term.directory() + "/kovademo.ini").value_or("");
    EXPECT_NE(settings.find("\r\nPage Number= 34     This is the number of the last page "
                            "viewed.\r\n"),
              std::string::npos)
        << settings;
    EXPECT_EQ(settings.substr(0, 22), "[Main]\r\nForecolor= 7\r\n");
}

// The default colours not reaching the terminal: body light grey on blue, title bar
// yellow on red, status line black on light grey.
TEST(KovademoEndToEnd, DefaultColoursReachTheTerminal) {
    TmuxSession term = startDemo();
    expectPage(term, 1);
    EXPECT_EQ(dosColours(term, 1, 12), "14 on 4"); // "Welcome"
    EXPECT_EQ(dosColours(term, 3, 1), "7 on 1");   // "The Korvane is ..."
    EXPECT_EQ(dosColours(term, 25, 2), "0 on 7");  // "<Esc=Quit>"
    term.sendKeys({"Escape"});
    EXPECT_EQ(term.waitForExit(), 0);
}

// Clicks on the hot zones not paging, the zone under the release not deciding, or a
// release off the status line acting.
TEST(KovademoEndToEnd, MousePagesThroughTheHotZones) {
    TmuxSession term = startDemo();
    expectPage(term, 1);
    ASSERT_TRUE(term.waitForFormat("#{||:#{mouse_button_flag},#{mouse_any_flag}}", "1"))
        << "the program did not ask for mouse reports";

    // Press on "<PageDown=Next>" (columns 31 to 45): the zone shows light grey on black
    // while the button is held; the release pages on.
    term.sendBytes(term.mouseReport(MouseAction::Press, 45, 25));
    EXPECT_TRUE(waitForColours(term, 25, 31, "7 on 0"));
    EXPECT_EQ(dosColours(term, 25, 13), "0 on 7");
    term.sendBytes(term.mouseReport(MouseAction::Release, 45, 25));
    expectPage(term, 2);

    // Press on "<PageDown=Next>", drag to "<PageUp=Previous>", release there.
    term.sendBytes(term.mouseReport(MouseAction::Press, 35, 25));
    term.sendBytes(term.mouseReport(MouseAction::Drag, 20, 25));
    term.sendBytes(term.mouseReport(MouseAction::Release, 20, 25));
    expectPage(term, 1);

    // Press on "<Esc=Quit>", drag into the body, release: nothing happens.
    term.sendBytes(term.mouseReport(MouseAction::Press, 5, 25));
    term.sendBytes(term.mouseReport(MouseAction::Drag, 5, 10));
    term.sendBytes(term.mouseReport(MouseAction::Release, 5, 10));
    term.sendKeys({"PageDown"});
    expectPage(term, 2);

    // Press in the body, drag onto "<Esc=Quit>", release there: the program quits.
    term.sendBytes(term.mouseReport(MouseAction::Press, 40, 12));
    term.sendBytes(term.mouseReport(MouseAction::Drag, 2, 25));
    term.sendBytes(term.mouseReport(MouseAction::Release, 2, 25));
    EXPECT_EQ(term.waitForExit(), 0);
    EXPECT_NE(readFile(term.directory() + "/kovademo.ini").value_or("").find("Page Number= 2 "),
              std::string::npos);
}

// A start that does not resume on the last page viewed, or empties test.ini when it does.
TEST(KovademoEndToEnd, ResumesOnTheLastPageViewed) {
    kovatest::TempDirectory dir("kovae2e");
    writeFile(dir.path() / "kovademo.ini",
              "[Main]\r\nPage Number= 34     This is the number of the last page viewed.\r\n\r\n");
    writeFile(dir.path() / "test.ini", "[Kept]\r\nx=1\r\n");
    {
        TmuxSession term = startDemo(dir.path());
        expectPage(term, 34);
        term.sendKeys({"M-F10"}); // Alt+F10 acts as PageDown
        expectPage(term, 35);
        term.sendKeys({"Escape"});
        EXPECT_EQ(term.waitForExit(), 0);
    }
    EXPECT_EQ(readFile(dir.path() / "test.ini"), "[Kept]\r\nx=1\r\n");
}

// An unreadable settings file on page 3 crashing, hanging or leaving the terminal in
// the tutorial's screen instead of ending with one line naming the file.
TEST(KovademoEndToEnd, UnreadableSettingsFileEndsWithAMessageOnPageThree) {
    kovatest::TempDirectory dir("kovae2e");
    fs::create_directory(dir.path() / "kovademo.ini");
    TmuxSession term = startDemo(dir.path());
    expectPage(term, 1);
    term.sendKeys({"PageDown"});
    expectPage(term, 2);
    term.sendKeys({"PageDown"});
    EXPECT_EQ(term.waitForExit(), 1);
    EXPECT_TRUE(term.waitForText("kovademo: cannot read kovademo.ini"))
        << term.captureWithEscapes();
    EXPECT_EQ(term.paneFormat("#{alternate_on}"), "0");
}

} // namespace
