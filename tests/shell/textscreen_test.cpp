// The printing rules the page layouts rely on, checked cell by cell.
#include "shell/textscreen.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using kovademo::End;
using kovademo::TextScreen;

namespace {

std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A screen as the shell sets it up: cleared, text area rows 2 to 24, cursor on row 2.
TextScreen pageScreen() {
    TextScreen s;
    s.setColours(7, 1);
    s.clearScreen();
    s.setTextArea(2, 24);
    return s;
}

struct PrintCase {
    const char* name;
    std::function<void(TextScreen&)> steps;
    std::vector<std::pair<int, std::string>> rows; // row, its text without trailing blanks
    int cursorRow;
    int cursorColumn;
};

void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string eighty(80, 'x');

const PrintCase printCases[] = {
    // A minus sign must take the place of the leading blank, not follow it.
    {"NegativeNumberAfterLabel",
     [](TextScreen& s) { s.print("success% =", End::None), s.printNumber(-1); },
     {{2, "success% =-1"}},
     3,
     1},
    // Zero and positive numbers get one leading blank; every number one trailing blank.
    {"PositiveNumberAfterLabel",
     [](TextScreen& s) {
         s.print("success% =", End::None), s.printNumber(9, End::None), s.print("|");
     },
     {{2, "success% = 9 |"}},
     3,
     1},
    {"ZeroAndExtremes",
     [](TextScreen& s) {
         s.printNumber(0, End::None), s.printNumber(-32768, End::None),
             s.printNumber(32767, End::None), s.print("|");
     },
     {{2, " 0 -32768  32767 |"}},
     3,
     1},
    // The deferred wrap: 80 characters and their line end take exactly one row.
    {"ExactlyEightyColumnsTakeOneRow",
     [](TextScreen& s) { s.print(eighty), s.print("next"); },
     {{2, eighty}, {3, "next"}},
     4,
     1},
    // Without a line end the cursor waits after column 80; the next byte goes to a new row.
    {"WrapWaitsForTheNextByte",
     [](TextScreen& s) { s.print(eighty, End::None), s.print("y", End::None); },
     {{2, eighty}, {3, "y"}},
     3,
     2},
    // An item longer than 80 columns continues on the following rows.
    {"LongItemContinues",
     [](TextScreen& s) { s.print(eighty + "abc"); },
     {{2, eighty}, {3, "abc"}},
     4,
     1},
    // An item that does not fit in the rest of the row starts the next one.
    {"ItemThatDoesNotFitStartsNewRow",
     [](TextScreen& s) { s.print(std::string(75, '-'), End::None), s.print("123456"); },
     {{2, std::string(75, '-')}, {3, "123456"}},
     4,
     1},
    // An item that fits exactly stays on the row.
    {"ItemThatFitsExactlyStays",
     [](TextScreen& s) { s.print(std::string(75, '-'), End::None), s.print("12345"); },
     {{2, std::string(75, '-') + "12345"}, {3, ""}},
     3,
     1},
    // A number is one item: its trailing blank counts when deciding whether it fits.
    {"NumberWithItsBlankMustFit",
     [](TextScreen& s) { s.print(std::string(77, '-'), End::None), s.printNumber(12); },
     {{2, std::string(77, '-')}, {3, " 12"}},
     4,
     1},
    // List items start at the 14-column print zones.
    {"ListItemsInPrintZones",
     [](TextScreen& s) {
         s.print("dogs", End::Zone), s.print("cats", End::Zone), s.print("birds", End::None);
     },
     {{2, "dogs          cats          birds"}},
     2,
     34},
    {"NumbersInPrintZones",
     [](TextScreen& s) {
         for (std::int16_t n = 1; n <= 3; ++n)
             s.printNumber(n, End::Zone);
         s.printNumber(4, End::None);
     },
     {{2, " 1             2             3             4"}},
     2,
     46},
    // An item that fills its zone exactly moves on to the zone after the next column.
    {"FullZoneSkipsToTheNext",
     [](TextScreen& s) { s.print("abcdefghijklmn", End::Zone), s.print("z", End::None); },
     {{2, "abcdefghijklmn              z"}},
     2,
     30},
    // An empty list item at column 1 still moves to the second zone.
    {"EmptyItemMovesOneZone",
     [](TextScreen& s) { s.print("", End::Zone), s.print("z", End::None); },
     {{2, "              z"}},
     2,
     16},
    // Past the last zone (column 71) a list item ends the row.
    {"ListItemInLastZoneEndsRow",
     [](TextScreen& s) { s.locate(2, 71), s.print("end", End::Zone), s.print("z", End::None); },
     {{2, std::string(70, ' ') + "end"}, {3, "z"}},
     3,
     2},
    // CR and LF inside a text end the row; the text after them starts at column 1.
    {"CarriageReturnEndsRow",
     [](TextScreen& s) { s.print("a=1\rb=2\r", End::None), s.print("c"); },
     {{2, "a=1"}, {3, "b=2"}, {4, "c"}},
     5,
     1},
    // A text with line ends inside is one item: its whole length decides whether it fits.
    {"TextWithLineEndsFitsAsAWhole",
     [](TextScreen& s) {
         s.print(std::string(70, '-'), End::None), s.print("a=1\rb=2\r", End::None);
     },
     {{2, std::string(70, '-') + "a=1"}, {3, "b=2"}, {4, ""}},
     4,
     1},
    {"TextWithLineEndsTooLongForTheRow",
     [](TextScreen& s) {
         s.print(std::string(75, '-'), End::None), s.print("a=1\rb=2\r", End::None);
     },
     {{2, std::string(75, '-')}, {3, "a=1"}, {4, "b=2"}},
     5,
     1},
    {"LineFeedEndsRow",
     [](TextScreen& s) { s.print("one\ntwo", End::None); },
     {{2, "one"}, {3, "two"}},
     3,
     4},
    // Code page 437 bytes are stored as they are.
    {"BytesKeptAsTheyAre",
     [](TextScreen& s) { s.print("\xB3 \xC4\x01", End::None); },
     {{2, "\xB3 \xC4\x01"}},
     2,
     5},
    // A line end on the area's last row scrolls rows 3-24 up; rows 1 and 25 stay.
    {"LineEndOnRow24ScrollsTextAreaOnly",
     [](TextScreen& s) {
         s.setTextArea(1, 25), s.locate(1, 1), s.print("title", End::None);
         s.locate(25, 1), s.print("status", End::None);
         s.setTextArea(2, 24), s.locate(3, 1), s.print("row3", End::None);
         s.locate(24, 1), s.print("row24");
     },
     {{1, "title"}, {2, "row3"}, {3, ""}, {23, "row24"}, {24, ""}, {25, "status"}},
     24,
     1},
    // A full row on row 25 without a line end leaves the screen in place.
    {"FullStatusLineDoesNotScroll",
     [](TextScreen& s) {
         s.locate(2, 1), s.print("body"), s.locate(25, 1), s.print(eighty, End::None);
     },
     {{2, "body"}, {25, eighty}},
     25,
     80},
    // A line end below the text area does not scroll it either.
    {"LineEndOnRow25DoesNotScroll",
     [](TextScreen& s) { s.locate(2, 1), s.print("body"), s.locate(25, 1), s.print("x"); },
     {{2, "body"}, {25, "x"}},
     25,
     1},
    // A line end above the text area moves down as usual.
    {"LineEndAboveTextArea",
     [](TextScreen& s) { s.locate(1, 1), s.print("t"), s.print("u", End::None); },
     {{1, "t"}, {2, "u"}},
     2,
     2},
    // The title bar's way: area 1-24, 80 columns on row 1, then back to rows 2-24.
    {"TitleBarThenBody",
     [](TextScreen& s) {
         s.setTextArea(1, 24), s.print(eighty, End::None), s.setTextArea(2, 24), s.print("b");
     },
     {{1, eighty}, {2, "b"}},
     3,
     1},
    // Locate cancels a pending wrap.
    {"LocateCancelsPendingWrap",
     [](TextScreen& s) { s.print(eighty, End::None), s.locate(5, 3), s.print("z", End::None); },
     {{2, eighty}, {3, ""}, {5, "  z"}},
     5,
     4},
};

class Printing : public testing::TestWithParam<PrintCase> {};

TEST_P(Printing, LeavesTheExpectedCells) {
    TextScreen s = pageScreen();
    GetParam().steps(s);
    for (const auto& [row, text] : GetParam().rows)
        EXPECT_EQ(trimmed(s.rowText(row)), text) << "row " << row;
    EXPECT_EQ(s.cursorRow(), GetParam().cursorRow);
    EXPECT_EQ(s.cursorColumn(), GetParam().cursorColumn);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Printing, testing::ValuesIn(printCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches text written in stale colours or scrolled rows keeping an old background.
TEST(TextScreenColours, CellsTakeTheColoursCurrentWhenWritten) {
    TextScreen s = pageScreen();
    EXPECT_EQ(s.cell(25, 80), (kovademo::Cell{' ', 7, 1}));
    s.setColours(14, 4);
    s.print("A", End::None);
    s.setColours(10, 1);
    s.print("B", End::None);
    EXPECT_EQ(s.cell(2, 1), (kovademo::Cell{'A', 14, 4}));
    EXPECT_EQ(s.cell(2, 2), (kovademo::Cell{'B', 10, 1}));

    // The row that scrolls in is blank in the colours current at the line end.
    s.setColours(0, 3);
    s.locate(24, 1);
    s.print("");
    EXPECT_EQ(s.cell(24, 40), (kovademo::Cell{' ', 0, 3}));
    EXPECT_EQ(s.cell(23, 40), (kovademo::Cell{' ', 7, 1}));
}

// Catches colour numbers from a hand-edited settings file escaping the palette.
TEST(TextScreenColours, OutOfRangeNumbersWrap) {
    const std::pair<std::pair<int, int>, std::pair<int, int>> cases[] = {
        {{16, 8}, {0, 0}}, {{31, 15}, {15, 7}}, {{-1, -1}, {15, 7}}, {{7, 9}, {7, 1}}};
    for (const auto& [given, expected] : cases) {
        TextScreen s;
        s.setColours(given.first, given.second);
        EXPECT_EQ(s.fore(), expected.first) << given.first;
        EXPECT_EQ(s.back(), expected.second) << given.second;
    }
}

// Catches clears that spill outside the text area or leave the cursor elsewhere.
TEST(TextScreenClearing, ClearTextAreaKeepsTitleAndStatusRows) {
    TextScreen s = pageScreen();
    s.setTextArea(1, 25);
    s.print("title");
    s.locate(25, 1);
    s.print("status", End::None);
    s.setTextArea(2, 24);
    s.print("body");
    s.setColours(7, 2);
    s.clearTextArea();
    EXPECT_EQ(trimmed(s.rowText(1)), "title");
    EXPECT_EQ(trimmed(s.rowText(2)), "");
    EXPECT_EQ(s.cell(2, 1).back, 2);
    EXPECT_EQ(s.cell(24, 80).back, 2);
    EXPECT_EQ(trimmed(s.rowText(25)), "status");
    EXPECT_EQ(s.cursorRow(), 2);
    EXPECT_EQ(s.cursorColumn(), 1);

    s.setColours(7, 0);
    s.clearScreen();
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(trimmed(s.rowText(row)), "") << row;
    EXPECT_EQ(s.cell(1, 1).back, 0);
    EXPECT_EQ(s.cell(25, 80).back, 0);
}

// Catches a text area set to nonsense rows taking effect.
TEST(TextScreenArea, InvalidRangesAreIgnored) {
    TextScreen s = pageScreen();
    s.setTextArea(0, 10);
    s.setTextArea(10, 26);
    s.setTextArea(12, 11);
    EXPECT_EQ(s.textAreaFirst(), 2);
    EXPECT_EQ(s.textAreaLast(), 24);
}

} // namespace
