// The viewer that lists test.ini, called on its own.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <kova/kovad.h>

#include "pages/viewer.h"
#include "shell/ppsdemo.h"
#include "shell/samples.h"
#include "tests/support/shelltest.h"

using namespace kovademo;
using namespace kovatest;

namespace {

namespace fs = std::filesystem;

using ViewerTest = PageBodyTest;

const std::string heading = "TEST.INI now looks like this:";

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line" + std::to_string(i) + "\r\n";
    return text;
}

// A missing scratch file not created, or the listing showing anything but the heading.
TEST_F(ViewerTest, MissingFileIsCreatedEmptyAndShowsTheHeadingAlone) {
    shell.screen.print("old body text");
    showProfileFile(shell);
    EXPECT_TRUE(fs::exists("test.ini"));
    EXPECT_EQ(fs::file_size("test.ini"), 0u);
    EXPECT_EQ(screenRow(2), heading);
    EXPECT_EQ(colourRow(2).substr(0, 10), "RRRRRRRR.R");
    for (int row = 3; row <= 24; ++row)
        EXPECT_EQ(screenRow(row), "") << "row " << row;
    EXPECT_EQ(shell.screen.cursorRow(), 3);
}

// Lines skipped, changed or re-ordered, empty lines dropped, a last line without its
// line end lost, or the file changed by being listed.
TEST_F(ViewerTest, ListsEveryLineUnchangedAndLeavesTheFileAlone) {
    const std::string bytes = "[Animals]\r\n\r\n  First = armadillo  \r\n;note\r\n\r\nlast";
    writeFile("test.ini", bytes);
    showProfileFile(shell);
    const std::string expected[] = {heading, "[Animals]", "",     "  First = armadillo",
                                    ";note", "",          "last", ""};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(screenRow(2 + i), expected[i]) << "row " << 2 + i;
    EXPECT_EQ(colourRow(3).substr(0, 10), "HHHHHHHHH.");
    EXPECT_EQ(readFile("test.ini"), bytes);
    EXPECT_EQ(shell.screen.fore(), shell.state.colours.main.fore);
}

// A listing of 21 lines scrolling, or one of 22 not scrolling the heading away.
TEST_F(ViewerTest, TwentyOneLinesFitAndTheTwentySecondScrollsTheHeadingAway) {
    writeFile("test.ini", numberedLines(21));
    showProfileFile(shell);
    EXPECT_EQ(screenRow(2), heading);
    EXPECT_EQ(screenRow(23), "line21");
    EXPECT_EQ(shell.screen.cursorRow(), 24);

    writeFile("test.ini", numberedLines(22));
    drawTitleBar(shell.screen, shell.state.colours, "kept");
    showProfileFile(shell);
    EXPECT_EQ(screenRow(1), std::string(38, ' ') + "kept");
    EXPECT_EQ(screenRow(2), "line1");
    EXPECT_EQ(screenRow(23), "line22");
    EXPECT_EQ(screenRow(24), "");
}

// The viewer leaving nothing held, or leaving the settings file held.
TEST_F(ViewerTest, LeavesTheLibraryHoldingTheScratchFile) {
    writeFile("test.ini", "[S]\r\ne=from test\r\n");
    writeFile("other.ini", "[S]\r\ne=from other\r\n");
    std::string name = "other.ini";
    kova::openProfile(name);
    showProfileFile(shell);
    std::string value;
    kova::GPPS("S", "e", "", value, "other.ini");
    EXPECT_EQ(value, "from test");
}

// A scratch file that cannot be read listed as empty instead of ending the program.
TEST_F(ViewerTest, UnreadableScratchFileEndsWithAMessageNamingIt) {
    fs::create_directory("test.ini");
    try {
        showProfileFile(shell);
        ADD_FAILURE() << "listed a directory";
    } catch (const FatalError& error) {
        EXPECT_NE(error.message.find("test.ini"), std::string::npos) << error.message;
    }
}

// A directory in which test.ini cannot be created, reached through a result page.
TEST_F(ViewerTest, UnwritableDirectoryEndsTheResultPageWithAMessage) {
    std::ofstream probe("/proc/kovademo-probe");
    if (probe) GTEST_SKIP() << "/proc takes new files here";
    fs::current_path("/proc");
    try {
        shell.state.currentPage = 7;
        page7(shell);
        ADD_FAILURE() << "listed a file that cannot exist";
    } catch (const FatalError& error) {
        EXPECT_NE(error.message.find("test.ini"), std::string::npos) << error.message;
    }
}

} // namespace
