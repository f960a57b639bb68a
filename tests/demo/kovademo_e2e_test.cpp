// kovademo itself in a real 80x25 terminal (tmux): paged with real keys and mouse
// reports, its screens read back with capture-pane, its files read afterwards; the live
// results on every page that makes library calls, the scratch file as it develops, and
// pages entered out of order (started on them, or paged back to).
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/screen_rows.h"
#include "tests/support/temp_directory.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kovatest::MouseAction;
using kovatest::readFile;
using kovatest::rowAt;
using kovatest::statusRow;
using kovatest::TmuxOptions;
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

// ---------------------------------------------------------------------------------------
// Expected texts

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string bytes;
    for (std::string_view line : lines)
        bytes.append(line).append("\r\n");
    return bytes;
}

// The scratch file after each writing page of a first pass.
const std::string afterPage6 = crlf({"[Animals]", "First=armadillo", "Second=buffalo", ""});
const std::string numbers9 = crlf({"[Numbers]", "First= 25", "Second= 50", ""});
const std::string afterPage9 = afterPage6 + numbers9;
const std::string animals16 =
    crlf({"[Animals]", "First=armadillo", "Second=buffalo", "Pets=dogs/cats/birds", ""});
const std::string afterPage16 = animals16 + numbers9;
const std::string numbers19 =
    crlf({"[Numbers]", "First= 25", "Second= 50", "First Set= 1, 2, 3, 4", ""});
const std::string afterPage19 = animals16 + numbers19;
const std::string animals22 = crlf({"[Animals]", "First=armadillo", "Second=buffalo",
                                    "Pets=dogs/cats/birds", "Wild=lions/tigers/bears", ""});
const std::string afterPage22 = animals22 + numbers19;
const std::string afterPage26 =
    animals22 + crlf({"[Numbers]", "First= 25", "Second= 50", "First Set= 1, 2, 3, 4",
                      "Second Set= 5, 6, 7, 8", ""});
// After page 30 the file ends with "[Private]", the Password line and an empty line.
const std::string privateHeader = "[Private]\r\nPassword=";

// Checks the file written by page 30 onwards: everything before it exactly, then the
// Password line by its form, "Password=" and 40 upper-case hexadecimal digits.
void expectFullScratchFile(const std::string& bytes) {
    const std::string head = afterPage26 + privateHeader;
    ASSERT_EQ(bytes.size(), head.size() + 40 + 4) << bytes;
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    const std::string hex = bytes.substr(head.size(), 40);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(bytes.substr(head.size() + 40), "\r\n\r\n");
}

// Rows that carry a page's live results, by row number (trailing blanks ignored).
using RowChecks = std::vector<std::pair<int, std::string>>;

// What the pages show on a first pass through the tutorial from page 1.
const std::map<int, RowChecks> firstPass = {
    {5, {{22, "RESULTS:"}, {23, "charcount% = 0"}, {24, "returnbuffer$ =  3.1415926"}}},
    {6, {{19, "success% =-1"}, {20, "success% =-1"}}},
    {8, {{17, "charcount% = 9"}, {18, "returnval$ = armadillo"}}},
    {9, {{19, "success% =-1"}, {20, "success% =-1"}}},
    {11, {{18, "firstnum% =  25"}}},
    {12, {{15, "entrycount% =  2"}, {16, "First=armadillo"}, {17, "Second=buffalo"}, {18, ""}}},
    {13, {{13, "entrycount% =  2"}, {14, "First"}, {15, "Second"}, {16, ""}}},
    {14, {{15, "(To view the example code, advance to the next screen.)"}}},
    {15,
     {{16, "entrycount% = 2"},
      {17, rowAt({{1, "First"}, {15, "armadillo"}})},
      {18, rowAt({{1, "Second"}, {15, "buffalo"}})},
      {19, ""}}},
    {16, {{18, "success% =-1"}}},
    {18,
     {{22, "charcount% = 15"},
      {23, "dogs/cats/birds"},
      {24, rowAt({{1, "dogs"}, {15, "cats"}, {29, "birds"}})}}},
    {19, {{18, "success% =-1"}}},
    {21,
     {{22, "returnval$ =  1, 2, 3, 4"},
      {23, rowAt({{1, " 1"}, {15, " 2"}, {29, " 3"}, {43, " 4"}})}}},
    {22, {{15, "success% =-1"}}},
    {24,
     {{18, "itemcount% = 3"},
      {19, rowAt({{1, "lions"}, {15, "tigers"}, {29, "bears"}, {43, "UBOUND(wild$) = 2"}})}}},
    {25,
     {{18, "itemcount% = 3"},
      {19, rowAt({{1, "dogs"}, {15, "cats"}, {29, "birds"}, {43, "UBOUND(staticpet$) = 10"}})}}},
    {26, {{15, "success% =-1"}}},
    {28,
     {{18, "itemcount% = 4"},
      {19, rowAt({{1, " 5"}, {15, " 6"}, {29, " 7"}, {43, " 8"}, {57, "UBOUND(sset%) = 3"}})}}},
    // The upper-bound label and its number end at column 80 and take one row.
    {29,
     {{18, "itemcount% = 4"},
      {19, rowAt({{1, " 1"}, {15, " 2"}, {29, " 3"}, {43, " 4"}, {57, "UBOUND(staticset%) = 10"}})},
      {20, ""},
      {21, "Note:  GPPIAS% does not attempt to redim the static array.  It merely fills"}}},
    {30, {{18, "success% =-1"}}},
    {32, {{17, "chars% = 20"}}},
    {33,
     {{17, "chars% = 20"},
      {18, "returnval$ = Blue fish swim fast."},
      {22, "equal zero. The value for cipher$ MUST BE EXACTLY the same as the cipher$"},
      {23, "used to write the entry string."}}},
};

// The reading pages of the "Animals" section once pages 16 and 22 have added to it.
const std::map<int, RowChecks> fourAnimals = {
    {12,
     {{15, "entrycount% =  4"},
      {16, "First=armadillo"},
      {17, "Second=buffalo"},
      {18, "Pets=dogs/cats/birds"},
      {19, "Wild=lions/tigers/bears"},
      {20, ""}}},
    {13,
     {{13, "entrycount% =  4"},
      {14, "First"},
      {15, "Second"},
      {16, "Pets"},
      {17, "Wild"},
      {18, ""}}},
    {15,
     {{16, "entrycount% = 4"},
      {17, rowAt({{1, "First"}, {15, "armadillo"}})},
      {18, rowAt({{1, "Second"}, {15, "buffalo"}})},
      {19, rowAt({{1, "Pets"}, {15, "dogs/cats/birds"}})},
      {20, rowAt({{1, "Wild"}, {15, "lions/tigers/bears"}})},
      {21, ""}}},
};

// What the reading pages show with the scratch file just emptied by page 1.
const std::map<int, RowChecks> emptyFile = {
    {8,
     {{2, "Now that we've written to the file, let's see if we can retrieve the value"},
      {17, "charcount% = 0"},
      {18, "returnval$ = ferrets"},
      {20, "If the entry 'First' or the section 'Animals' could not be found,"},
      {21, "returnval$ would equal the default$:  'ferrets', and charcount% would"}}},
    {11, {{18, "firstnum% =  75"}, {21, "GPPI% would equal default%:   75"}}},
    {12, {{15, "entrycount% =  0"}, {16, ""}}},
    // The default "xyz" comes back for the missing section.
    {13, {{13, "entrycount% =  0"}, {14, "xyz"}}},
    {15, {{16, "entrycount% = 0"}, {17, ""}}},
    {18, {{22, "charcount% = 0"}, {23, ""}, {24, ""}}},
    {21, {{22, "returnval$ ="}, {23, rowAt({{1, " 0"}, {15, " 0"}, {29, " 0"}, {43, " 0"}})}}},
    // A missing entry reads as two empty items for the string readers.
    {24, {{18, "itemcount% = 2"}, {19, rowAt({{29, "UBOUND(wild$) = 1"}})}}},
    {25, {{18, "itemcount% = 2"}, {19, rowAt({{29, "UBOUND(staticpet$) = 10"}})}}},
    {28, {{18, "itemcount% = 0"}, {19, "UBOUND(sset%) = 0"}}},
    {29, {{18, "itemcount% = 0"}, {19, "UBOUND(staticset%) = 10"}}},
    {32, {{17, "chars% = 0"}, {18, "returnval$ = invalid password"}}},
    {33, {{17, "chars% = 0"}, {18, "returnval$ = invalid password"}}},
};

// ---------------------------------------------------------------------------------------
// Driving the program

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The number of characters in UTF-8 text.
std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char byte : utf8)
        count += (byte & 0xC0) != 0x80;
    return count;
}

// One run of kovademo in tmux, in a directory that outlives it.
class Demo {
  public:
    explicit Demo(const fs::path& directory) : term_(options(directory)) {}

    // Waits until page's status line stands, that is until the page has been drawn.
    bool waitForPage(int page) {
        page_ = page;
        return term_.waitForRow(25, statusRow(page));
    }
    // Presses a key and waits for the page it leads to.
    void press(const std::string& key, int page) {
        term_.sendKeys({key});
        ASSERT_TRUE(waitForPage(page)) << "no page " << page << " after " << key << "\n"
                                       << term_.captureWithEscapes();
    }
    void pageDown() { press("PageDown", page_ + 1); }
    void pageUp() { press("PageUp", page_ - 1); }

    // Compares the rows with the screen as it stands now.
    void expectRows(const RowChecks& checks) {
        const std::vector<std::string> rows = term_.captureRows();
        ASSERT_EQ(rows.size(), 25u);
        for (const auto& [row, text] : checks) {
            EXPECT_EQ(trimmed(rows[static_cast<std::size_t>(row - 1)]), text)
                << "page " << page_ << ", row " << row;
        }
    }
    // The checks of a table for the page now shown, if it has any.
    void expectRowsFrom(const std::map<int, RowChecks>& table) {
        if (auto it = table.find(page_); it != table.end()) expectRows(it->second);
    }
    std::string row(int row) { return term_.captureRows()[static_cast<std::size_t>(row - 1)]; }
    int page() const { return page_; }

    void quit() {
        term_.sendKeys({"Escape"});
        EXPECT_EQ(term_.waitForExit(), 0);
    }

  private:
    static TmuxOptions options(const fs::path& directory) {
        TmuxOptions o;
        o.command = KOVADEMO_PATH;
        o.directory = directory.string();
        return o;
    }
    TmuxSession term_;
    int page_ = 0;
};

// A directory of the test's own, for runs whose files the test lays out first.
class Directory : public kovatest::TempDirectory {
  public:
    Directory() : TempDirectory("kovapages-e2e") {}
    fs::path scratch() const { return path() / "test.ini"; }
    // Makes the next run start on page.
    void startOn(int page) const {
        writeFile(path() / "kovademo.ini",
                  "[Main]\r\nPage Number= " + std::to_string(page) + "\r\n\r\n");
    }
};

// ---------------------------------------------------------------------------------------
// Tests

// Fault: a wrong live result, a misplaced or repeated write, or a stale section listing.
TEST(TutorialEndToEnd, FirstPassForwardAndBackDevelopsTheScratchFile) {
    Directory dir;
    Demo demo(dir.path());
    ASSERT_TRUE(demo.waitForPage(1));
    EXPECT_EQ(readFile(dir.scratch()), "");

    // Scratch file contents expected after the page, where a page writes.
    const std::map<int, const std::string*> fileAfter = {
        {6, &afterPage6},   {9, &afterPage9},   {16, &afterPage16},
        {19, &afterPage19}, {22, &afterPage22}, {26, &afterPage26},
    };
    auto checkPage = [&] {
        demo.expectRowsFrom(firstPass);
        if (auto it = fileAfter.find(demo.page()); it != fileAfter.end()) {
            EXPECT_EQ(readFile(dir.scratch()), *it->second) << "after page " << demo.page();
        }
    };

    while (demo.page() < 35) {
        demo.pageDown();
        if (testing::Test::HasFatalFailure()) return;
        checkPage();
        // Pages 6 and 9 are each shown a second time, by paging back and forth.
        if (demo.page() == 6 || demo.page() == 9) {
            demo.pageUp();
            demo.pageDown();
            if (testing::Test::HasFatalFailure()) return;
            checkPage();
        }
        if (demo.page() == 32) {
            // The wrong key gives a text of the right length that is not the plain text.
            const std::string row = trimmed(demo.row(18));
            ASSERT_EQ(row.substr(0, 13), "returnval$ = ");
            EXPECT_NE(row, "returnval$ = Blue fish swim fast.");
            EXPECT_EQ(characters(row.substr(13)), 20u) << row;
        }
        if (demo.page() >= 30) expectFullScratchFile(readFile(dir.scratch()).value_or(""));
    }
    const std::string full = readFile(dir.scratch()).value_or("");

    // Back to page 5: the writing pages write the same again, so the file stays as it
    // is; the section listings now hold four entries; page 25 shows the same items again.
    while (demo.page() > 5) {
        demo.pageUp();
        if (testing::Test::HasFatalFailure()) return;
        demo.expectRowsFrom(fourAnimals.count(demo.page()) ? fourAnimals : firstPass);
        EXPECT_EQ(readFile(dir.scratch()), full) << "after page " << demo.page();
    }
    demo.expectRowsFrom(firstPass);
    demo.quit();
    expectFullScratchFile(readFile(dir.scratch()).value_or(""));
}

// Fault: a reading page entered without its writer not showing the missing-entry results.
TEST(TutorialEndToEnd, PagesEnteredOutOfOrderShowTheMissingEntryResults) {
    Directory dir;
    writeFile(dir.scratch(), afterPage26);
    {
        Demo demo(dir.path()); // no settings file: page 1, which empties test.ini
        ASSERT_TRUE(demo.waitForPage(1));
        demo.quit();
    }
    ASSERT_EQ(readFile(dir.scratch()), "");

    // Each run starts on its first page and pages forward only over pages that write
    // nothing.
    const std::vector<std::pair<int, int>> runs = {
        {8, 8}, {11, 15}, {18, 18}, {21, 21}, {24, 25}, {28, 29}, {32, 33},
    };
    for (const auto& [first, last] : runs) {
        dir.startOn(first);
        Demo demo(dir.path());
        ASSERT_TRUE(demo.waitForPage(first)) << "did not start on page " << first;
        demo.expectRowsFrom(emptyFile);
        while (demo.page() < last) {
            demo.pageDown();
            if (testing::Test::HasFatalFailure()) return;
            demo.expectRowsFrom(emptyFile);
        }
        demo.quit();
        EXPECT_EQ(readFile(dir.scratch()), "") << "pages " << first << " to " << last;
    }
}

} // namespace
