// The title bar, the write-call samples and keyword lines.
#include <gtest/gtest.h>

#include "shell/samples.h"
#include "tests/support/shelltest.h"

using namespace kovademo;
using namespace kovatest;

namespace {

// Each test has a shell function draw on the fixture's screen, then reads rows and cells back to
// check text, colours and cursor. Rows come back without trailing blanks, so a blank that matters
// is checked through its cell or colour. Expected positions count from row 2, column 1, where the
// body area starts and where SetUp or a title bar call leaves the cursor.
class SamplesTest : public PageBodyTest {
  protected:
    void SetUp() override {
        PageBodyTest::SetUp();
        shell.screen.clearTextArea();
    }
    // Compares the colours the next print would use, not those of cells already written, so it
    // shows whether a call put Main back.
    bool mainSelected() const {
        return shell.screen.fore() == shell.state.colours.main.fore &&
               shell.screen.back() == shell.state.colours.main.back;
    }
};

// A title off centre by one, or the odd blank on the wrong side.
TEST_F(SamplesTest, TitleBarCentresTheTitleWithTheOddBlankOnTheRight) {
    // The left margin is (80 - length) / 2 rounded down: 61 leaves 19 blanks, 9 left and 10 right.
    // The empty title has 0 because a row of blanks reads back as an empty string.
    const struct {
        std::size_t length;
        std::size_t left;
    } cases[] = {{61, 9}, {62, 9}, {0, 0}, {79, 0}, {1, 39}};
    // The row is not cleared between cases, so the empty title after the one of 62 also shows that
    // old letters are overwritten.
    for (const auto& c : cases) {
        const std::string title(c.length, 'x');
        drawTitleBar(shell.screen, shell.state.colours, title);
        const std::string expected = std::string(c.left, ' ') + title;
        EXPECT_EQ(screenRow(1), expected) << "title of " << c.length;
        // A blank on the bar shows as its background number, 4, and a title letter as T. The three
        // parts fill all 80 columns, for example 9 + 61 + 10.
        EXPECT_EQ(colourRow(1), std::string(c.left, '4') + std::string(c.length, 'T') +
                                    std::string(80 - c.left - c.length, '4'))
            << "title of " << c.length;
    }
}

// The page body starting anywhere but row 2, column 1, or scrolling the title bar away.
TEST_F(SamplesTest, TitleBarLeavesTheBodyAreaTheCursorAndMainColours) {
    // Moves the cursor off row 2, column 1 first, so that finding it there afterwards is the title
    // bar's doing.
    shell.screen.locate(10, 7);
    drawTitleBar(shell.screen, shell.state.colours, "Korvane:  Sample INI File");
    EXPECT_EQ(shell.screen.cursorRow(), 2);
    EXPECT_EQ(shell.screen.cursorColumn(), 1);
    EXPECT_EQ(shell.screen.textAreaFirst(), 2);
    EXPECT_EQ(shell.screen.textAreaLast(), 24);
    EXPECT_TRUE(mainSelected());
    // The body has 23 rows, so scrolling starts at the end of the 23rd line.
    for (int i = 0; i < 30; ++i)
        shell.screen.print("line");
    EXPECT_EQ(screenRow(1), "                           Korvane:  Sample INI File");
}

// A longer title spilling into the body.
TEST_F(SamplesTest, OverlongTitleIsCutToTheRow) {
    // 82 characters: a wrapped title would put "ab" on row 2.
    drawTitleBar(shell.screen, shell.state.colours, std::string(81, 'a') + "b");
    EXPECT_EQ(screenRow(1), std::string(80, 'a'));
    EXPECT_EQ(screenRow(2), "");
    EXPECT_EQ(shell.screen.cursorRow(), 2);
}

// Lines left out or put in on the wrong condition, wrong quoting of integer values, the
// wrong argument name in the call line, or the closing lines missing.
TEST_F(SamplesTest, WriteCallSamplePrintsTheLinesOfEachForm) {
    const struct {
        const char* function;
        const char* section;
        const char* entry;
        const char* value;
        const char* file;
        // Form 0 assigns each value to a variable and names the variables in the call; form 1 puts
        // the values into the call itself.
        std::int16_t form;
        // Only the lines that differ between cases; the loop adds the PRINT line and the blank
        // row.
        std::vector<std::string> lines;
    } cases[] = {
        {"WPPI%",
         "",
         "",
         "25",
         "",
         0,
         {"    pint% = 25", "    success% = WPPI% (section$, entry$, pint%, filename$)"}},
        {"WPPS%",
         "Animals",
         "First",
         "",
         "test.ini",
         0,
         {"    filename$ = \"test.ini\"", "    section$ = \"Animals\"", "    entry$ = \"First\"",
          "    success% = WPPS% (section$, entry$, pstring$, filename$)"}},
        {"WPPS%",
         "Animals",
         "First",
         "armadillo",
         "test.ini",
         0,
         {"    filename$ = \"test.ini\"", "    section$ = \"Animals\"", "    entry$ = \"First\"",
          "    pstring$ = \"armadillo\"",
          "    success% = WPPS% (section$, entry$, pstring$, filename$)"}},
        {"WPPS%",
         "Animals",
         "Second",
         "buffalo",
         "test.ini",
         1,
         {"    success% = WPPS% (\"Animals\", \"Second\", \"buffalo\", \"test.ini\")"}},
        {"WPPI%",
         "Numbers",
         "Second",
         "50",
         "test.ini",
         1,
         {"    success% = WPPI% (\"Numbers\", \"Second\", 50, \"test.ini\")"}},
        // Only "WPPS%" exactly is a string call.
        {"wpps%", "A", "B", "7", "f", 1, {"    success% = wpps% (\"A\", \"B\", 7, \"f\")"}},
    };
    for (const auto& c : cases) {
        shell.screen.clearTextArea();
        printWriteCallSample(shell.screen, shell.state, c.function, c.section, c.entry, c.value,
                             c.file, c.form);
        std::vector<std::string> expected = c.lines;
        expected.push_back("    PRINT \"success% = \"; success%");
        expected.push_back("");
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const int row = 2 + static_cast<int>(i);
            EXPECT_EQ(screenRow(row), expected[i]) << c.function << " form " << c.form;
            // The last expected row is empty and has no letter to check. Index 4 is column 5, the
            // first after the indent.
            if (i + 1 < expected.size()) {
                EXPECT_EQ(colourRow(row)[4], 'C') << c.function << " row " << row;
            }
        }
        // The PRINT line ends with a blank written in the Sample Code colour.
        const int printRow = static_cast<int>(expected.size());
        // The PRINT text ends in column 33. An unwritten cell would be blank too, so the
        // foreground check below is what tells them apart.
        EXPECT_EQ(shell.screen.cell(printRow, 34).ch, ' ');
        EXPECT_EQ(shell.screen.cell(printRow, 34).fore, shell.state.colours.sampleCode.fore);
        // With five lines of its own a case expects seven rows, 2 to 8, and the cursor on row 9.
        EXPECT_EQ(shell.screen.cursorRow(), 2 + static_cast<int>(expected.size()));
        EXPECT_EQ(shell.screen.cursorColumn(), 1);
        EXPECT_TRUE(mainSelected());
    }
}

// The keyword not set off, the blank after it in the wrong colour, or the line broken.
TEST_F(SamplesTest, KeywordLineSetsOffTheFirstWordAndItsBlank) {
    printKeywordLine(shell.screen, shell.state.colours, "GPPS% - Get Private Profile String");
    EXPECT_EQ(screenRow(2), "GPPS% - Get Private Profile String");
    EXPECT_EQ(colourRow(2).substr(0, 12), "SSSSS.M.MMM.");
    // The colour row shows a dot for a blank whichever foreground it has, so the cell itself must
    // be asked.
    EXPECT_EQ(shell.screen.cell(2, 6).fore, shell.state.colours.special.fore);

    // The bytes are code page 437 line characters, one cell each, which screenRow returns as
    // UTF-8.
    printKeywordLine(shell.screen, shell.state.colours, "[Main] \xC4\xC4 Section Name");
    EXPECT_EQ(screenRow(3), "[Main] ── Section Name");
    EXPECT_EQ(colourRow(3).substr(0, 11), "SSSSSS.MM.M");
    EXPECT_EQ(shell.screen.cell(3, 7).fore, shell.state.colours.special.fore);

    // Without a blank there is no keyword to set off, and the whole line stays in Main.
    printKeywordLine(shell.screen, shell.state.colours, "NoBlankAtAll");
    EXPECT_EQ(screenRow(4), "NoBlankAtAll");
    EXPECT_EQ(colourRow(4).substr(0, 13), "MMMMMMMMMMMM.");
    EXPECT_EQ(shell.screen.cursorRow(), 5);
    EXPECT_TRUE(mainSelected());
}

} // namespace
