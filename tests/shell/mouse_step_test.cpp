// The status line and the press-drag-release step, over a scripted mouse driver that
// hands out a queue of readings and records every call.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/mouse.h"

using namespace kovademo;

namespace {

struct Reading {
    int column; // 0-based cells, as the step sees them
    int row;
    int buttons;
};

struct ScriptedDriver {
    std::deque<Reading> readings;
    std::vector<int> calls; // function numbers in call order
    int readsPastEnd = 0;
    int counter = -1; // the pointer counter the way the DOS driver keeps it
};

ScriptedDriver script;

void scriptedDriver(kovaterm::MouseRegisters& r) {
    script.calls.push_back(r.ax);
    switch (r.ax) {
    case 0:
        r.ax = -1, r.bx = 3, script.counter = -1;
        break;
    case 1:
        script.counter = std::min(script.counter + 1, 0);
        break;
    case 2:
        --script.counter;
        break;
    case 3: {
        Reading reading{0, 0, 0};
        if (script.readings.empty())
            ++script.readsPastEnd;
        else
            reading = script.readings.front(), script.readings.pop_front();
        r.bx = static_cast<std::int16_t>(reading.buttons);
        r.cx = static_cast<std::int16_t>(reading.column * 8 + 3); // within the cell
        r.dx = static_cast<std::int16_t>(reading.row * 8 + 7);
        break;
    }
    }
}

const std::string statusText = [] {
    std::string s = " <Esc=Quit> <PageUp=Previous> <PageDown=Next> ";
    s.resize(80, ' ');
    return s.replace(67, 10, "\xB3  7 of 35");
}();

HotZones standardZones() {
    HotZones zones;
    zones[0] = {2, 11, "<Esc=Quit>"};
    zones[1] = {13, 29, "<PageUp=Previous>"};
    zones[2] = {31, 45, "<PageDown=Next>"};
    return zones;
}

class MouseStep : public testing::Test {
  protected:
    TextScreen screen;
    Mouse mouse{scriptedDriver};
    ColourPair statusBar{0, 7};

    void SetUp() override {
        script = ScriptedDriver{};
        mouse.present = resetMouse(mouse.driver);
        showMouse(mouse);
        screen.setColours(7, 1);
        screen.clearScreen();
        drawStatusLine(screen, mouse, statusBar, statusText);
        script.calls.clear();
    }

    std::int16_t step(std::vector<Reading> readings, const HotZones& zones = standardZones()) {
        script.readings.assign(readings.begin(), readings.end());
        return mouseStep(screen, mouse, statusBar, zones, statusText);
    }

    // Columns (1-based) of row 25 drawn in the swapped Status Bar colours.
    std::string highlightedColumns() const {
        std::string columns;
        for (int c = 1; c <= 80; ++c) {
            const Cell& cell = screen.cell(25, c);
            if (cell.fore == 7 && cell.back == 0)
                columns += std::to_string(c) + " ";
            else
                EXPECT_TRUE(cell.fore == 0 && cell.back == 7) << "column " << c;
        }
        return columns;
    }
    static std::string columnsOf(int first, int last) {
        std::string columns;
        for (int c = first; c <= last; ++c)
            columns += std::to_string(c) + " ";
        return columns;
    }
    static int calls(int function) {
        return static_cast<int>(std::count(script.calls.begin(), script.calls.end(), function));
    }
};

// Catches a click on a zone that is not taken, or not shown highlighted until the next
// status line replaces it.
TEST_F(MouseStep, PressAndReleaseOnAZone) {
    EXPECT_EQ(step({{31, 24, 1}, {31, 24, 1}, {31, 24, 0}}), 2);
    EXPECT_EQ(highlightedColumns(), columnsOf(31, 45));
    EXPECT_EQ(screen.rowText(25), statusText);
    EXPECT_EQ(script.readsPastEnd, 0);
}

// Catches the first zone pressed winning over the one under the release, or an old
// highlight left behind.
TEST_F(MouseStep, DragFromOneZoneToAnother) {
    EXPECT_EQ(step({{35, 24, 1}, {35, 24, 1}, {36, 24, 1}, {28, 24, 1}, {20, 24, 0}}), 1);
    EXPECT_EQ(highlightedColumns(), columnsOf(13, 29));
    // Two highlights drawn (moving within a zone draws nothing): two hide/show pairs.
    EXPECT_EQ(calls(2), 2);
    EXPECT_EQ(calls(1), 2);
}

// Catches a release off row 25 choosing the zone that was highlighted last.
TEST_F(MouseStep, DragOffTheStatusLine) {
    EXPECT_EQ(step({{5, 24, 1}, {5, 24, 1}, {5, 23, 1}, {5, 10, 0}}), -1);
    EXPECT_EQ(highlightedColumns(), "");
    EXPECT_EQ(screen.rowText(25), statusText);
}

// Catches the press position deciding instead of the release position.
TEST_F(MouseStep, PressInTheBodyReleaseOnAZone) {
    EXPECT_EQ(step({{40, 5, 1}, {40, 5, 1}, {40, 12, 1}, {3, 24, 1}, {3, 24, 0}}), 0);
    EXPECT_EQ(highlightedColumns(), columnsOf(2, 11));
}

// Catches the reading that finds the button released being dropped instead of handled.
TEST_F(MouseStep, ReleaseReadingCountsLikeTheOthers) {
    EXPECT_EQ(step({{40, 5, 1}, {40, 5, 1}, {33, 24, 0}}), 2);
    EXPECT_EQ(highlightedColumns(), columnsOf(31, 45));
}

// Catches the gap between two zones being taken as one of them.
TEST_F(MouseStep, ReleaseInAGapBetweenZones) {
    EXPECT_EQ(step({{10, 24, 1}, {10, 24, 1}, {11, 24, 0}}), -1);
    EXPECT_EQ(highlightedColumns(), "");
}

// Catches the right or middle button acting like the left one.
TEST_F(MouseStep, OtherButtonsDoNothing) {
    for (const int buttons : {2, 4, 6}) {
        script.calls.clear();
        EXPECT_EQ(step({{31, 24, buttons}}), -1);
        EXPECT_EQ(calls(3), 1) << "one reading, then nothing";
        EXPECT_EQ(calls(2), 0) << "nothing drawn";
    }
    // Held together with the left button, only the left one counts.
    EXPECT_EQ(step({{31, 24, 3}, {31, 24, 3}, {31, 24, 2}}), 2);
}

// Catches the 0-based pointer column compared with 1-based zone columns unconverted.
TEST_F(MouseStep, ZoneEdges) {
    EXPECT_EQ(step({{44, 24, 1}, {44, 24, 0}}), 2) << "0-based 44 is column 45";
    EXPECT_EQ(step({{45, 24, 1}, {45, 24, 0}}), -1) << "column 46 is past the zone";
    EXPECT_EQ(step({{30, 24, 1}, {30, 24, 0}}), 2) << "column 31 starts it";
    HotZones right;
    right[0] = {70, 80, "<Rightmost>"};
    EXPECT_EQ(step({{79, 24, 1}, {79, 24, 0}}, right), 0) << "0-based 79 is column 80";
}

// Catches table entries that were never filled (start and end 0) matching a pointer.
TEST_F(MouseStep, EmptyZoneEntriesMatchNothing) {
    HotZones zones;
    zones[3] = {1, 3, "<A>"};
    EXPECT_EQ(step({{0, 24, 1}, {0, 24, 0}}, zones), 3);
}

// Catches the step waiting for a button that was never pressed.
TEST_F(MouseStep, NoButtonGivesNothingAtOnce) {
    EXPECT_EQ(step({{31, 24, 0}, {31, 24, 1}}), -1);
    EXPECT_EQ(calls(3), 1);
    EXPECT_EQ(script.readings.size(), 1u);
}

// Catches the mouse routines calling a driver that did not answer the reset.
TEST_F(MouseStep, WithoutADriverNothingIsCalled) {
    mouse.present = 0;
    EXPECT_EQ(step({{31, 24, 1}, {31, 24, 0}}), -1);
    drawStatusLine(screen, mouse, statusBar, statusText);
    highlightZone(screen, mouse, statusBar, 31, "<PageDown=Next>", statusText);
    std::int16_t column = 5, row = 5, buttons = 5;
    readMouse(mouse, column, row, buttons);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(buttons, 0);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(highlightedColumns(), columnsOf(31, 45)) << "drawn, without the driver";
}

// Catches drawing the status line without hiding the pointer around it, or a hide left
// unpaired: after every drawing the pointer counter is back where it was.
TEST_F(MouseStep, EveryDrawingIsBracketedByHideAndShow) {
    EXPECT_EQ(script.counter, 0);
    drawStatusLine(screen, mouse, statusBar, statusText);
    highlightZone(screen, mouse, statusBar, 13, "<PageUp=Previous>", statusText);
    step({{35, 24, 1}, {35, 24, 1}, {20, 24, 1}, {20, 10, 1}, {3, 24, 0}});
    EXPECT_EQ(script.calls.front(), 2);
    EXPECT_EQ(calls(1), calls(2));
    EXPECT_EQ(script.counter, 0);
    for (std::size_t i = 0; i < script.calls.size(); ++i)
        if (script.calls[i] == 2) {
            EXPECT_EQ(script.calls.at(i + 1), 1) << "a draw between";
        }
}

// Catches the status line scrolling the screen or being drawn in other colours.
TEST_F(MouseStep, StatusLineInStatusBarColoursWithoutScrolling) {
    screen.setTextArea(2, 24);
    screen.locate(24, 1);
    screen.print("last body row", End::None);
    statusBar = {14, 4};
    drawStatusLine(screen, mouse, statusBar, statusText);
    EXPECT_EQ(screen.rowText(25), statusText);
    EXPECT_EQ(screen.rowText(24).substr(0, 13), "last body row");
    EXPECT_EQ(screen.cell(25, 1), (Cell{' ', 14, 4}));
    EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 14, 4}));
    highlightZone(screen, mouse, statusBar, 2, "<Esc=Quit>", statusText);
    EXPECT_EQ(screen.cell(25, 2), (Cell{'<', 4, 6})) << "back 14 wraps to 6";
    EXPECT_EQ(screen.cell(25, 12), (Cell{' ', 14, 4}));
    statusBar = {0, 7};
}

// Catches register values lost on the way through callMouseDriver and readMouse.
TEST_F(MouseStep, RegistersAndCellPositions) {
    std::int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    script.readings = {{79, 24, 5}};
    callMouseDriver(mouse.driver, ax, bx, cx, dx);
    EXPECT_EQ(ax, 3);
    EXPECT_EQ(bx, 5);
    EXPECT_EQ(cx, 79 * 8 + 3);
    EXPECT_EQ(dx, 24 * 8 + 7);
    script.readings = {{12, 3, 1}};
    std::int16_t column = 0, row = 0, buttons = 0;
    readMouse(mouse, column, row, buttons);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(buttons, 1);
}

} // namespace
