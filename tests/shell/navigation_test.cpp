// The status line, its hot zones, the keys of the bindings and the wait for the next page.
#include <gtest/gtest.h>

#include "shell/navigation.h"
#include "tests/support/shelltest.h"

using namespace kovademo;
using namespace kovatest;

namespace {

using NavigationTest = ShellTest;

const std::string zones = " <Esc=Quit> <PageUp=Previous> <PageDown=Next> ";

// The page counter in the wrong columns, a one-digit page not set right, or the vertical
// line not the code page 437 byte.
TEST_F(NavigationTest, StatusTextHoldsTheZonesAndThePageCounter) {
    const std::string gap(67 - zones.size(), ' ');
    EXPECT_EQ(statusText(7, 35), zones + gap + "\xB3  7 of 35   ");
    EXPECT_EQ(statusText(12, 35), zones + gap + "\xB3 12 of 35   ");
    EXPECT_EQ(statusText(35, 35).size(), 80u);
}

// Zone columns off by one, zones run together, or unfilled entries that match a column.
TEST_F(NavigationTest, HotZonesAreFoundFromTheStatusText) {
    const HotZones found = hotZones(statusText(7, 35));
    const struct {
        int start, end;
        const char* text;
    } expected[] = {{2, 11, "<Esc=Quit>"},
                    {13, 29, "<PageUp=Previous>"},
                    {31, 45, "<PageDown=Next>"},
                    {0, 0, ""},
                    {0, 0, ""}};
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].start, expected[i].start) << "zone " << i;
        EXPECT_EQ(found[i].end, expected[i].end) << "zone " << i;
        EXPECT_EQ(found[i].text, expected[i].text) << "zone " << i;
    }
}

// More zones than the table holds, or a "<" without its ">", running past the table.
TEST_F(NavigationTest, HotZonesStopAtFiveAndAtAnUnclosedBracket) {
    const HotZones many = hotZones("<a><b><c><d><e><f><g>");
    EXPECT_EQ(many[4].text, "<e>");
    EXPECT_EQ(many[4].start, 13);
    const HotZones open = hotZones(" <ok> <never");
    EXPECT_EQ(open[0].text, "<ok>");
    EXPECT_EQ(open[1].start, 0);
}

// Alt+F2 and Alt+F10 not acting as PageUp and PageDown, or other keys acting.
TEST_F(NavigationTest, PollTurnsKeysIntoZoneIndices) {
    const struct {
        std::string key;
        int index;
    } cases[] = {
        {esc, 0},
        {pageUp, 1},
        {pageDown, 2},
        {extendedKey(105), 1}, // Alt+F2
        {extendedKey(113), 2}, // Alt+F10
        {extendedKey(72), -1}, // cursor up
        {"q", -1},
        {"Q", -1},
        {"i", -1},
        {"\r", -1},
        {"", -1},
    };
    const std::string status = statusText(4, 35);
    for (const auto& c : cases) {
        press(c.key);
        EXPECT_EQ(pollInput(shell, hotZones(status), status), c.index)
            << "key of " << c.key.size() << " bytes";
    }
}

// PageUp going below page 1, PageDown capped here instead of by the loop, idle polls
// ending the wait, or the wait leaving the status colours selected.
TEST_F(NavigationTest, WaitTurnsTheChoiceIntoThePageNumber) {
    const struct {
        std::int16_t page;
        std::vector<std::string> keys;
        std::int16_t next;
    } cases[] = {
        {1, {pageUp}, 1},           {2, {pageUp}, 1}, {12, {pageDown}, 13},
        {35, {pageDown}, 36},       {20, {esc}, 0},   {7, {"x", "", extendedKey(73)}, 6},
        {7, {"", "", pageDown}, 8},
    };
    shell.state.colours = distinctColours();
    for (const auto& c : cases) {
        for (const std::string& key : c.keys)
            press(key);
        shell.state.currentPage = c.page;
        EXPECT_EQ(waitForNavigation(shell, 35), c.next) << "page " << c.page;
        EXPECT_EQ(shell.screen.fore(), shell.state.colours.main.fore);
        EXPECT_EQ(shell.screen.back(), shell.state.colours.main.back);
    }
    EXPECT_TRUE(scriptFinished());
}

// The status line not drawn on row 25 in the Status Bar colours before the wait.
TEST_F(NavigationTest, WaitDrawsTheStatusLine) {
    shell.state.colours = distinctColours();
    shell.state.currentPage = 12;
    press(esc, [this] {
        EXPECT_EQ(screenRow(25), zones + std::string(21, ' ') + "│ 12 of 35");
        const std::string gap = "7";
        EXPECT_EQ(colourRow(25), gap + std::string(10, 'B') + gap + std::string(17, 'B') + gap +
                                     std::string(15, 'B') + std::string(22, '7') + "B7BB7BB7BB777");
    });
    waitForNavigation(shell, 35);
}

} // namespace
