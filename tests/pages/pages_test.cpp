// Golden screens of the text pages and the result pages, drawn by the running program
// and compared with the pictures in golden/ row by row, with their colours.
#include <gtest/gtest.h>

#include "shell/ppsdemo.h"
#include "tests/support/shelltest.h"

using namespace kovademo;
using namespace kovatest;

namespace {

class PagesTest : public ShellTest {
  protected:
    // The settings file as the program writes it, but with Trademarks in light magenta
    // so that every colour role shows as itself in the colour maps.
    void startOn(int page) {
        writeFile("kovademo.ini", crlfLines({"[Main]", "Forecolor= 7", "Backcolor= 1",
                                             "Sample Code= 10", "Sample Code Output= 11",
                                             "Highlight= 15", "Trademarks= 13", "Special= 14",
                                             "Page Number= " + std::to_string(page) +
                                                 "     This is the number of the last page viewed.",
                                             "", "[Title Bar]", "Forecolor= 14", "Backcolor= 4", "",
                                             "[Status Bar]", "Forecolor= 0", "Backcolor= 7", ""}));
    }
    // Starts on the page and compares the screen at the first wait with golden/<name>.
    void expectPage(int page, const std::string& name) {
        startOn(page);
        press(esc, [this, name] { expectScreen(name, true); });
        runScripted();
    }
};

// The scratch file of a full pass, up to page 31; the Password line is a made-up dump.
const std::string fullScratchFile =
    crlfLines({"[Animals]", "First=armadillo", "Second=buffalo", "Pets=dogs/cats/birds",
               "Wild=lions/tigers/bears", "", "[Numbers]", "First= 25", "Second= 50",
               "First Set= 1, 2, 3, 4", "Second Set= 5, 6, 7, 8", "", "[Private]",
               "Password=0A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D", ""});

// Text pages with a wrong row, a row out of place, a wrong colour role, or a body that
// scrolls.
TEST_F(PagesTest, WelcomePage) {
    expectPage(1, "page01");
}
TEST_F(PagesTest, SampleIniFilePage) {
    expectPage(2, "page02");
}
TEST_F(PagesTest, SettingsFilePage) {
    expectPage(3, "page03");
}
TEST_F(PagesTest, ToolkitFunctionsPage) {
    expectPage(4, "page04");
}
TEST_F(PagesTest, UsingTheKorvanePage) {
    expectPage(34, "page34");
}
TEST_F(PagesTest, DisclaimerPage) {
    expectPage(35, "page35");
}

// Result pages listing the wrong lines, in the wrong colours, or a note out of place.
TEST_F(PagesTest, ResultPageAfterWritingStrings) {
    writeFile("test.ini", crlfLines({"[Animals]", "First=armadillo", "Second=buffalo", ""}));
    expectPage(7, "page07");
}

TEST_F(PagesTest, ResultPageAfterWritingIntegers) {
    writeFile("test.ini", crlfLines({"[Animals]", "First=armadillo", "Second=buffalo", "",
                                     "[Numbers]", "First= 25", "Second= 50", ""}));
    expectPage(10, "page10");
}

TEST_F(PagesTest, ResultPageAfterWritingTheEncipheredString) {
    writeFile("test.ini", fullScratchFile);
    expectPage(31, "page31");
}

// The page counter of a one-digit and a two-digit page out of its columns.
TEST_F(PagesTest, StatusLineOfPagesSevenAndTwelve) {
    startOn(6);
    press(pageDown);
    press(pageDown, [this] {
        EXPECT_EQ(screenRow(25), " <Esc=Quit> <PageUp=Previous> <PageDown=Next>"
                                 "                      │  7 of 35");
    });
    press(pageDown);
    press(pageDown);
    press(pageDown);
    press(pageDown);
    press(esc, [this] {
        EXPECT_EQ(screenRow(25), " <Esc=Quit> <PageUp=Previous> <PageDown=Next>"
                                 "                      │ 12 of 35");
    });
    runScripted();
}

// Page 3 printing a line that begins with a byte of 128 or more, dropping an empty line,
// or changing a line.
TEST_F(PagesTest, SettingsPageLeavesOutLinesBeginningWithHighBytes) {
    writeFile("kovademo.ini", "[Main]\r\nForecolor= 7\r\n\x80 hidden\r\n\r\n;  kept = as is \r\n"
                              "\xFF\r\nPage Number= 3\r\n");
    press(esc, [this] {
        const std::string expected[] = {"[Main]",
                                        "Forecolor= 7",
                                        "",
                                        ";  kept = as is",
                                        "Page Number= 3",
                                        "",
                                        "KOVADEMO.INI is used by this "
                                        "demo to keep track of screen colors."};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(screenRow(2 + i), expected[i]) << "row " << 2 + i;
        EXPECT_EQ(colourRow(5).substr(0, 4), "S..S");
    });
    runScripted();
}

} // namespace
