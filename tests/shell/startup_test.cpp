// Start-up, the settings file, the page loop's page steps and the exit sequence, run
// through the whole program on scripted keys.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include <kova/kovad.h>

#include "pages/ppsdisp.h"
#include "shell/ppsdemo.h"
#include "tests/support/shelltest.h"

using namespace kovademo;
using namespace kovatest;

namespace {

namespace fs = std::filesystem;

const std::string comment = "     This is the number of the last page viewed.";

// The settings file as the program writes it from scratch, ending on the given page.
std::string settingsWritten(const std::string& page) {
    return crlfLines({"[Main]", "Forecolor= 7", "Backcolor= 1", "Sample Code= 10",
                      "Sample Code Output= 11", "Highlight= 15", "Trademarks= 11", "Special= 14",
                      "Page Number= " + page + comment, "", "[Title Bar]", "Forecolor= 14",
                      "Backcolor= 4", "", "[Status Bar]", "Forecolor= 0", "Backcolor= 7", ""});
}

std::string settingsStartingOn(const std::string& page) {
    return crlfLines({"[Main]", "Page Number=" + page, ""});
}

std::string centred(std::string_view title) {
    return std::string((80 - title.size()) / 2, ' ') + std::string(title);
}

class StartupTest : public ShellTest {
  protected:
    // The page number on the status line; enough for a page whose body another test shows.
    void expectCounter(std::int16_t page) {
        // Columns 1-67 are plain ASCII, so the counter starts at byte 67 of the row.
        const std::string counter = (page < 10 ? "│  " : "│ ") + std::to_string(page) + " of 35";
        EXPECT_EQ(screenRow(25).substr(67), counter) << "page " << page;
    }

    void expectPageShown(std::int16_t page) {
        EXPECT_EQ(screenRow(1), centred(pageTitle(page))) << "page " << page;
        expectCounter(page);
    }

    // Scribbles on the body so that a later check can tell whether the page was drawn again.
    void markBody() {
        shell.screen.locate(12, 30);
        shell.screen.print("#MARK#", End::None);
    }
    bool bodyMarked() const { return screenRow(12).find("#MARK#") != std::string::npos; }
};

// Wrong defaults, test.ini not emptied on the first page, the file not written in full
// or in the wrong order on exit, or the exit leaving colours or the border behind.
TEST_F(StartupTest, FirstRunUsesTheDefaultsAndWritesTheWholeSettingsFile) {
    writeFile("test.ini", "[Old]\r\nleft=over\r\n");
    press(esc, [this] {
        expectPageShown(1);
        const auto colours = [this](int row, int column) {
            const Cell& cell = shell.screen.cell(row, column);
            return std::to_string(cell.fore) + " on " + std::to_string(cell.back);
        };
        EXPECT_EQ(colours(1, 1), "14 on 4"); // title bar
        EXPECT_EQ(colours(3, 1), "7 on 1");  // "The Korvane is ..."
        EXPECT_EQ(colours(25, 2), "0 on 7"); // "<Esc=Quit>"
        EXPECT_EQ(borderColour, 1);
        EXPECT_TRUE(fs::exists("test.ini"));
        EXPECT_EQ(fs::file_size("test.ini"), 0u);
    });
    EXPECT_EQ(runScripted(), 0);
    EXPECT_EQ(readFile("kovademo.ini"), settingsWritten("1"));

    EXPECT_EQ(borderColour, 0);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const Cell& cell = shell.screen.cell(row, column);
            ASSERT_EQ(cell.ch, ' ') << row << "," << column;
            ASSERT_EQ(cell.back, 0) << row << "," << column;
        }
    EXPECT_EQ(shell.screen.fore(), 7);
    EXPECT_EQ(shell.screen.back(), 0);
}

// The last page not saved, saved in the wrong form, or a start on it emptying test.ini.
TEST_F(StartupTest, QuittingOnAPageResumesThereNextTime) {
    writeFile("kovademo.ini", settingsStartingOn("11"));
    writeFile("test.ini", "[Animals]\r\nFirst=armadillo\r\n\r\n");
    press(pageDown);
    press(esc, [this] { expectCounter(12); });
    runScripted();
    std::string entry;
    kova::GPPS("Main", "Page Number", "", entry, "kovademo.ini");
    EXPECT_EQ(entry, " 12" + comment);

    press(esc, [this] { expectCounter(12); });
    runScripted();
    EXPECT_EQ(readFile("test.ini"), "[Animals]\r\nFirst=armadillo\r\n\r\n");
}

// A page number beyond the last page drawing something, or saving a page it never showed.
TEST_F(StartupTest, PageNumberBeyondTheLastPageEndsAtOnceAndSavesZero) {
    writeFile("kovademo.ini", settingsStartingOn("40"));
    writeFile("test.ini", "kept");
    EXPECT_EQ(runScripted(), 0); // reads no key
    std::string entry;
    kova::GPPS("Main", "Page Number", "", entry, "kovademo.ini");
    EXPECT_EQ(entry, " 0" + comment);
    EXPECT_EQ(readFile("test.ini"), "kept");

    // ... and the next start begins on page 1.
    press(esc, [this] { expectPageShown(1); });
    runScripted();
}

// Page numbers that the settings file cannot hold, or below 1, not starting on page 1.
TEST_F(StartupTest, PageNumbersOutOfRangeStartOnPageOne) {
    for (const char* number : {"40000", "0", "-3", "eleven", ""}) {
        writeFile("kovademo.ini", settingsStartingOn(number));
        writeFile("test.ini", "stale");
        press(esc, [this, number] {
            SCOPED_TRACE(number);
            expectPageShown(1);
        });
        runScripted();
        EXPECT_EQ(readFile("test.ini"), "") << number;
    }
}

// The Main background not copied to the roles without a background entry, or the
// border not following it.
TEST_F(StartupTest, ColoursComeFromTheSettingsFile) {
    writeFile("kovademo.ini", crlfLines({"[Status Bar]", "Backcolor=3", "", "[Main]", "Special=9",
                                         "Backcolor=2", "Page Number= 2", ""}));
    press(esc, [this] {
        const ColourRoles& roles = shell.state.colours;
        EXPECT_EQ(roles.special.fore, 9);
        EXPECT_EQ(roles.special.back, 2);
        EXPECT_EQ(roles.sampleCode.back, 2);
        EXPECT_EQ(roles.trademarks.back, 2);
        EXPECT_EQ(roles.titleBar.fore, 14);
        EXPECT_EQ(roles.titleBar.back, 4);
        EXPECT_EQ(roles.statusBar.fore, 0);
        EXPECT_EQ(roles.statusBar.back, 3);
        EXPECT_EQ(borderColour, 2);
        EXPECT_EQ(shell.screen.cell(2, 1).back, 2);
        EXPECT_EQ(shell.screen.cell(25, 2).back, 3);
    });
    runScripted();
    EXPECT_EQ(kova::GPPI("Main", "Special", -1, "kovademo.ini"), 9);
    EXPECT_EQ(kova::GPPI("Status Bar", "Backcolor", -1, "kovademo.ini"), 3);
    EXPECT_EQ(kova::GPPI("Main", "Highlight", -1, "kovademo.ini"), 15);
}

// PageUp on page 1 drawing the page again or emptying test.ini again; the status line
// not drawn again.
TEST_F(StartupTest, PageUpOnTheFirstPageOnlyRedrawsTheStatusLine) {
    press(pageUp, [this] {
        markBody();
        writeFile("test.ini", "written since");
        shell.screen.locate(25, 1);
        shell.screen.print("status gone", End::None);
    });
    press(esc, [this] {
        EXPECT_TRUE(bodyMarked());
        EXPECT_EQ(readFile("test.ini"), "written since");
        expectPageShown(1);
        EXPECT_EQ(screenRow(25).substr(0, 11), " <Esc=Quit>");
    });
    runScripted();
}

// PageDown on the last page drawing it again or passing it.
TEST_F(StartupTest, PageDownOnTheLastPageStaysThere) {
    writeFile("kovademo.ini", settingsStartingOn("35"));
    press(pageDown, [this] { markBody(); });
    press(esc, [this] {
        EXPECT_TRUE(bodyMarked());
        expectPageShown(35);
    });
    runScripted();
    std::string entry;
    kova::GPPS("Main", "Page Number", "", entry, "kovademo.ini");
    EXPECT_EQ(entry, " 35" + comment);
}

// Pages 34 and 35 skipped or drawn stale when paged between.
TEST_F(StartupTest, PagesThirtyFourAndThirtyFiveAreDrawnEachVisit) {
    writeFile("kovademo.ini", settingsStartingOn("34"));
    press(pageDown, [this] { markBody(); });
    press(pageUp, [this] {
        EXPECT_FALSE(bodyMarked());
        expectPageShown(35);
        markBody();
    });
    press(pageDown, [this] {
        EXPECT_FALSE(bodyMarked());
        expectPageShown(34);
        markBody();
    });
    press(esc, [this] {
        EXPECT_FALSE(bodyMarked());
        expectPageShown(35);
    });
    runScripted();
}

// Page 1 reached from another page not emptying test.ini, or page 2 emptying it.
TEST_F(StartupTest, ReturningToPageOneEmptiesTheScratchFile) {
    writeFile("kovademo.ini", settingsStartingOn("2"));
    writeFile("test.ini", "from last time");
    press(pageUp, [this] { EXPECT_EQ(readFile("test.ini"), "from last time"); });
    press(esc, [this] {
        expectPageShown(1);
        EXPECT_EQ(readFile("test.ini"), "");
    });
    runScripted();
}

// Alt+F2 and Alt+F10 not acting as PageUp and PageDown, or other keys acting.
TEST_F(StartupTest, AltF2AndAltF10PageLikePageUpAndPageDown) {
    writeFile("kovademo.ini", settingsStartingOn("4"));
    press(extendedKey(113)); // Alt+F10
    press("q", [this] { expectCounter(5); });
    press("Q");
    press(extendedKey(105), [this] { expectCounter(5); }); // Alt+F2
    press(esc, [this] { expectPageShown(4); });
    runScripted();
}

// Page 3 listing a settings file without its colours, or saving the wrong page number.
TEST_F(StartupTest, PageThreeWritesMissingSettingsBeforeListingThem) {
    writeFile("kovademo.ini", crlfLines({"[Main]", "Backcolor= 1", "Page Number= 2", ""}));
    press(pageDown);
    press(esc, [this] {
        expectPageShown(3);
        EXPECT_EQ(screenRow(2), "[Main]");
        EXPECT_EQ(screenRow(3), "Backcolor= 1");
        EXPECT_EQ(screenRow(4), "Page Number= 2" + comment);
        EXPECT_EQ(screenRow(5), "Forecolor= 7");
    });
    runScripted();
    EXPECT_EQ(kova::GPPI("Main", "Forecolor", -1, "kovademo.ini"), 7);
}

// Page 3 not holding the settings file, page 5 not holding test.ini, or page 1 not
// letting go of the held file: later calls would read or write the wrong file.
TEST_F(StartupTest, PageStepsHoldAndReleaseTheLibrarysFile) {
    writeFile("kovademo.ini", crlfLines({"[Main]", "Forecolor= 7", "Page Number= 4", "", "[Held]",
                                         "which=settings"}));
    writeFile("test.ini", crlfLines({"[Held]", "which=scratch"}));
    const auto heldBy = [this] {
        std::string value;
        kova::GPPS("Held", "which", "nothing held", value, "unrelated.ini");
        return value;
    };
    press(pageDown, [&] { EXPECT_EQ(heldBy(), "nothing held"); }); // page 4
    press(pageUp, [&] { EXPECT_EQ(heldBy(), "scratch"); });        // page 5
    press(pageUp, [&] { EXPECT_EQ(heldBy(), "scratch"); });        // page 4
    press(pageUp, [&] { EXPECT_EQ(heldBy(), "settings"); });       // page 3
    press(pageUp, [&] { EXPECT_EQ(heldBy(), "settings"); });       // page 2
    press(esc, [&] {                                               // page 1
        expectPageShown(1);
        EXPECT_EQ(heldBy(), "nothing held");
    });
    runScripted();
    EXPECT_FALSE(fs::exists("unrelated.ini"));
}

// A settings file that cannot be opened (here a directory of that name) stopping the
// program, or being replaced.
TEST_F(StartupTest, UnusableSettingsFileLeavesTheProgramRunning) {
    fs::create_directory("kovademo.ini");
    press(pageDown, [this] { expectPageShown(1); });
    press(esc, [this] { expectPageShown(2); });
    EXPECT_EQ(runScripted(), 0);
    EXPECT_TRUE(fs::is_directory("kovademo.ini"));
}

// Page 3 not ending with a clear message when the settings file cannot be read.
TEST_F(StartupTest, PageThreeEndsWithAMessageWhenTheSettingsFileCannotBeRead) {
    fs::create_directory("kovademo.ini");
    press(pageDown);
    press(pageDown);
    try {
        runDemo(shell, pageTable());
        ADD_FAILURE() << "page 3 listed a settings file that cannot be read";
    } catch (const FatalError& error) {
        EXPECT_NE(error.message.find("kovademo.ini"), std::string::npos) << error.message;
    }
    EXPECT_TRUE(scriptFinished());
}

// A directory in which nothing can be created (even by root) stopping the program or
// making it report success it did not have.
TEST_F(StartupTest, UnwritableDirectoryLeavesTheTextPagesWorking) {
    std::ofstream probe("/proc/kovademo-probe");
    if (probe) GTEST_SKIP() << "/proc takes new files here";
    fs::current_path("/proc");
    press(pageDown, [this] { expectPageShown(1); });
    press(pageUp, [this] { expectPageShown(2); });
    press(esc, [this] { expectPageShown(1); });
    EXPECT_EQ(runScripted(), 0);
    EXPECT_FALSE(fs::exists("/proc/kovademo.ini"));
}

// A read-only scratch file losing its content or stopping the program on page 1.
TEST_F(StartupTest, ReadOnlyScratchFileIsKept) {
    writeFile("test.ini", "[Mine]\r\nkeep=this\r\n");
    fs::permissions("test.ini", fs::perms::owner_read);
    press(pageDown);
    press(esc, [this] { expectPageShown(2); });
    EXPECT_EQ(runScripted(), 0);
    EXPECT_EQ(readFile("test.ini"), "[Mine]\r\nkeep=this\r\n");
}

} // namespace
