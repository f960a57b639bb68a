// Golden screens of one page of each group with live calls, drawn without a terminal:
// every row's text and the colour role of every character, from a known scratch file.
#include <gtest/gtest.h>
#include <kova/kovad.h>

#include "pages/arraypages.h"
#include "pages/cipherpages.h"
#include "pages/entrypages.h"
#include "pages/multivaluepages.h"
#include "tests/support/shelltest.h"

using namespace kovatest;

namespace {

constexpr char Q = '"';

// Puts quotes round a piece of sample code without backslashes in the expected rows: q("First") is
// seven characters long, and q("") gives the two bare quotes of page 18's default argument.
std::string q(std::string_view text) {
    // The view has to become a std::string first, because a char cannot be joined to a string_view
    // with +.
    return Q + std::string(text) + Q;
}

using LivePageScreen = PageBodyTest;

} // namespace

// Fault: a writing page with a wrong text, colour or result, or a last row that scrolls.
TEST_F(LivePageScreen, Page6WritesTwoEntriesAndShowsBothResults) {
    // The page function is called directly, with no key press to lead to it, so the test sets the
    // current page itself to match.
    shell.state.currentPage = 6;
    kovademo::page6(shell);
    // The list holds 23 rows, blank ones included, because a row's place in the list is its place
    // on the screen: they fill rows 2 to 24, between the title bar and the status line. A lone
    // role such as {'M'} covers the whole row. In "success% =-1" the minus sign takes the column
    // that stays blank before a positive number, as in "charcount% = 15" on page 18.
    expectPage(
        "Korvane:  Writing a string to an INI file", 19,
        {
            {"Now let's write some information to the INI file, using the WPPS%", {'M'}},
            {"(Write Private Profile String) function, which looks like this:", {'M'}},
            {"WPPS%(section$, entry$, pstring$, filename$)", {'S'}},
            {"", {}},
            {"Here's how it works:", {'M'}},
            {"    filename$ = " + q("test.ini"), {'C'}},
            {"    section$ = " + q("Animals"), {'C'}},
            {"    entry$ = " + q("First"), {'C'}},
            {"    pstring$ = " + q("armadillo"), {'C'}},
            {"    success% = WPPS% (section$, entry$, pstring$, filename$)", {'C'}},
            {"    PRINT " + q("success% = ") + "; success% ", {'C'}},
            {"", {}},
            {"Literal string constants work just as well.", {'M'}},
            {"    success% = WPPS% (" + q("Animals") + ", " + q("Second") + ", " + q("buffalo") +
                 ", " + q("test.ini") + ")",
             {'C'}},
            {"    PRINT " + q("success% = ") + "; success% ", {'C'}},
            {"", {}},
            {"RESULTS:     (Advance to the next screen to view the results in the INI "
             "file.)",
             {'H'}},
            {"success% =-1", {'O'}},
            {"success% =-1", {'O'}},
            {"", {}},
            {"NOTE:  In each of the above function calls, success% = -1 if WPPS was", {'M'}},
            {"       successful, and success% = 0 if not successful.  If the section or", {'M'}},
            {"       entry are not found, they will be created.", {'M'}},
        });
    // The screen shows only the two results, so the file is compared byte for byte as well. The
    // second write has to join the section made by the first, ahead of the blank line that closes
    // it; a repeated [Animals] or an entry after that blank line fails here.
    EXPECT_EQ(readFile("test.ini"), "[Animals]\r\nFirst=armadillo\r\nSecond=buffalo\r\n\r\n");
}

// Fault: sub-strings outside their 14-column zones, or a line end on row 24 scrolling.
TEST_F(LivePageScreen, Page18SplitsThePetsEntryIntoZones) {
    // Page 18 only reads, so the Pets entry must be in place before it is drawn. Its value has 4 +
    // 1 + 4 + 1 + 5 = 15 characters, which is the charcount% expected below.
    writeFile("test.ini", "[Animals]\r\nFirst=armadillo\r\nSecond=buffalo\r\n"
                          "Pets=dogs/cats/birds\r\n\r\n");
    shell.state.currentPage = 18;
    kovademo::page18(shell);
    // A row with two roles gives column ranges, counted from 1 with both ends included:
    // "getNextStr$ looks like this:" and its two blanks take columns 1 to 30, so the sample colour
    // starts at 31. In the last row the sub-strings start at columns 1, 15 and 29, each 14 after
    // the one before, whatever their lengths.
    expectPage(
        "Korvane:  Retrieving a multiple string entry", 18,
        {
            {"Now that we have written the strings to the entry 'Pets', let's retrieve them.",
             {'M'}},
            {"To accomplish this, we will use the function getNextStr$ after calling GPPS%.",
             {'M'}},
            {"getNextStr$ looks like this:  getNextStr$(source$, delim$)",
             {{1, 30, 'M'}, {31, 80, 'S'}}},
            {"", {}},
            {"Here's how it works:", {'M'}},
            {"After calling GPPS% and retrieving the entry string in returnbuffer$, call", {'M'}},
            {"getNextStr$ with returnbuffer$ as source$.  getNextStr$ returns the first", {'M'}},
            {"sub-string of returnbuffer$.  Repeatedly call getNextStr$ with a NULL source$",
             {'M'}},
            {"to return the next and remaining sub-strings.  getNextStr$ will return a NULL",
             {'M'}},
            {"string when no more sub-strings remain.  For example:", {'M'}},
            {"", {}},
            {"    charcount% = GPPS%(" + q("Animals") + ", " + q("Pets") + ", " + q("") +
                 ", returnval$, " + q("test.ini") + ")",
             {'C'}},
            {"    p1$ = getNextStr$(returnval$, " + q("/") + ")", {'C'}},
            {"    p2$ = getNextStr$(" + q("") + ", " + q("/") + ")", {'C'}},
            {"    p3$ = getNextStr$(" + q("") + ", " + q("/") + ")", {'C'}},
            {"    PRINT " + q("charcount% =") + "; charcount%", {'C'}},
            {"    PRINT returnval$", {'C'}},
            {"    PRINT p1$, p2$, p3$", {'C'}},
            {"", {}},
            {"RESULTS:", {'H'}},
            {"charcount% = 15", {'O'}},
            {"dogs/cats/birds", {'O'}},
            {rowAt({{1, "dogs"}, {15, "cats"}, {29, "birds"}}), {'O'}},
        });
}

// Fault: the label ending at column 80 taking two rows, or numbers out of their zones.
TEST_F(LivePageScreen, Page29FillsTheStaticArrayUpToColumn80) {
    // First Set holds four numbers parted by commas, which gives itemcount% = 4; the blank after
    // each comma must not spoil the conversion.
    writeFile("test.ini", "[Numbers]\r\nFirst= 25\r\nSecond= 50\r\nFirst Set= 1, 2, 3, 4\r\n\r\n");
    // The test owns the array and hands it to the page, so it can look at the bounds and contents
    // after the drawing. Bounds 0 to 10 make eleven elements, more than the four items that will
    // be read.
    kova::BoundedArray<std::int16_t> staticset(0, 10, kova::ArrayKind::Static);
    shell.state.currentPage = 29;
    kovademo::page29(shell, staticset);
    // Four numbers in 14-column zones bring the label to column 57. "UBOUND(staticset%) = 10" has
    // 23 characters and ends in column 79, so just one column is left before the row would wrap.
    expectPage(
        "Korvane:  Retrieving a static integer array from one entry", 11,
        {
            {"Now let's assume we have a static integer array, staticset%(10).  We'll use the",
             {'M'}},
            {"GPPIAS% (Get Private Profile Integer Array Static) function to fill it with the",
             {'M'}},
            {"'First Set' entry string from the INI file.  Remember that 'First Set' was", {'M'}},
            {"originally filled from four separate integer variables, using the token ','.", {'M'}},
            {"GPPIAS% looks like this:", {'M'}},
            {"GPPIAS%(section$, entry$, delim$, array%(), filename$)", {'S'}},
            {"", {}},
            {"For example:", {'M'}},
            {"    itemcount% = GPPIAS%(" + q("Numbers") + ", " + q("First Set") + ", " + q(",") +
                 ", staticset%(), " + q("test.ini") + ")",
             {'C'}},
            {"    PRINT " + q("itemcount% =") + "; itemcount%", {'C'}},
            {"    FOR x% = 0 TO itemcount% -1", {'C'}},
            {"        PRINT staticset%(x%),", {'C'}},
            {"    NEXT x%", {'C'}},
            {"    PRINT " + q("UBOUND(staticset%) =") + "; UBOUND(staticset%)", {'C'}},
            {"", {}},
            {"RESULTS:", {'H'}},
            {"itemcount% = 4", {'O'}},
            {rowAt(
                 {{1, " 1"}, {15, " 2"}, {29, " 3"}, {43, " 4"}, {57, "UBOUND(staticset%) = 10"}}),
             {'O'}},
            {"", {}},
            {"Note:  GPPIAS% does not attempt to redim the static array.  It merely fills", {'M'}},
            {"       the array starting at the array's lower bound, and returns the number", {'M'}},
            {"       of items read.", {'M'}},
            {"", {}},
        });
    // The bounds are asserted before the element is read: if the page had resized the array, the
    // test stops here rather than index it on a wrong assumption.
    ASSERT_EQ(staticset.lbound(), 0);
    ASSERT_EQ(staticset.ubound(), 10);
    // Items are stored from the lower bound 0, so the fourth one, 4, is at index 3.
    EXPECT_EQ(staticset[3], 4);
}

// Fault: a lost Highlight piece mid-row, or a piece that does not fit not starting a row.
TEST_F(LivePageScreen, Page33DeciphersWithTheRightKey) {
    // The page deciphers an entry that must already exist, so a failed write ends the test at
    // once. The key has to be the cipher$ the page shows, amber:wind. The text is 20 characters
    // long, which gives chars% = 20; the page's default, invalid password, has 16 and would come
    // with a count of zero, so the two outcomes cannot be confused.
    ASSERT_EQ(kova::WPPSE("Private", "Password", "amber:wind", "Blue fish swim fast.", "test.ini"),
              -1);
    shell.state.currentPage = 33;
    kovademo::page33(shell);
    // The highlighted piece covers columns 34 to 50, which takes in the blank on either side of
    // MUST BE EXACTLY. The text after it ends in column 73, and the next piece, 31 characters
    // long, does not fit in the 7 columns left, so it is expected at the start of the following
    // row.
    expectPage(
        "Korvane:  Reading an encrypted string from an INI file", 13,
        {
            {"Now lets try to retrieve the value for 'Password' under 'Private',", {'M'}},
            {"only this time, using the proper cipher$ value with the GPPSE%", {'M'}},
            {"(Get Private Profile String Encrypted) function.", {'M'}},
            {"", {}},
            {"For example:", {'M'}},
            {"    filename$ = " + q("test.ini"), {'C'}},
            {"    section$ = " + q("Private"), {'C'}},
            {"    entry$ = " + q("Password"), {'C'}},
            {"    default$ = " + q("invalid password"), {'C'}},
            {"    cipher$ = " + q("amber:wind"), {'C'}},
            {"    chars% = GPPSE%(section$, entry$, default$, cipher$, returnval$, filename$) ",
             {'C'}},
            {"    PRINT " + q("chars% =") + "; chars%", {'C'}},
            {"    PRINT " + q("returnval$ = ") + "; returnval$", {'C'}},
            {"", {}},
            {"RESULTS:", {'H'}},
            {"chars% = 20", {'O'}},
            {"returnval$ = Blue fish swim fast.", {'O'}},
            {"", {}},
            {"If the entry 'Password' or the section 'Private' could not be found,", {'M'}},
            {"returnval$ would equal the default$:  'invalid password', and charcount% would",
             {'M'}},
            {"equal zero. The value for cipher$ MUST BE EXACTLY the same as the cipher$",
             {{1, 33, 'M'}, {34, 50, 'H'}, {51, 80, 'M'}}},
            {"used to write the entry string.", {'M'}},
            {"", {}},
        });
}
