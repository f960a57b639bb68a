// The status line and the mouse: the thin interface to the mouse driver (functions 0-3),
// the status-line drawing bracketed by hiding and showing the pointer, and the
// press-drag-release step of the input poll.
#include "shell/mouse.h"

namespace kovademo {
namespace {

constexpr int statusRow = screenRows - 1; // counted from 0

} // namespace

void callMouseDriver(const MouseDriver& driver, std::int16_t& ax, std::int16_t& bx,
                     std::int16_t& cx, std::int16_t& dx) {
    if (!driver) return;
    // The driver works on this copy; the caller's four variables are set from it after the driver
    // returns.
    kovaterm::MouseRegisters registers{ax, bx, cx, dx};
    driver(registers);
    ax = registers.ax;
    bx = registers.bx;
    cx = registers.cx;
    dx = registers.dx;
}

std::int16_t resetMouse(const MouseDriver& driver) {
    std::int16_t ax = 0, bx = 0, cx = 0, dx = 0;
    callMouseDriver(driver, ax, bx, cx, dx);
    // ax went in as 0, so a driver that is unset or leaves it alone counts as no mouse.
    return ax != 0 ? -1 : 0;
}

void showMouse(const Mouse& mouse) {
    if (mouse.present == 0) return;
    std::int16_t ax = 1, bx = 0, cx = 0, dx = 0;
    callMouseDriver(mouse.driver, ax, bx, cx, dx);
}

void hideMouse(const Mouse& mouse) {
    if (mouse.present == 0) return;
    std::int16_t ax = 2, bx = 0, cx = 0, dx = 0;
    callMouseDriver(mouse.driver, ax, bx, cx, dx);
}

void readMouse(const Mouse& mouse, std::int16_t& column, std::int16_t& row, std::int16_t& buttons) {
    // Without a mouse the three results are set to 0, not left as they were, so mouseStep sees the
    // button up and returns at once.
    if (mouse.present == 0) {
        column = row = buttons = 0;
        return;
    }
    std::int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    callMouseDriver(mouse.driver, ax, bx, cx, dx);
    buttons = bx;
    // The driver's positions count 8 units to a text cell: cx 639 gives column 79, and dx 192
    // gives row 24, the status row.
    column = static_cast<std::int16_t>(cx / 8);
    row = static_cast<std::int16_t>(dx / 8);
}

void drawStatusLine(TextScreen& screen, const Mouse& mouse, const ColourPair& statusBar,
                    std::string_view status) {
    hideMouse(mouse);
    useColours(screen, statusBar);
    screen.locate(screenRows, 1);
    screen.print(status, End::None);
    showMouse(mouse);
}

void highlightZone(TextScreen& screen, const Mouse& mouse, const ColourPair& statusBar,
                   std::int16_t start, std::string_view zoneText, std::string_view status) {
    // The whole line is printed again in its normal colours before the zone, which takes the
    // highlight off another zone when the pointer slides straight from one to the next.
    hideMouse(mouse);
    const ColourPair bar = statusBar;
    useColours(screen, bar);
    screen.locate(screenRows, 1);
    screen.print(status, End::None);
    // Swapping the pair turns the default 0 on 7 into 7 on 0.
    useColours(screen, ColourPair{bar.back, bar.fore});
    screen.locate(screenRows, start);
    screen.print(zoneText, End::None);
    showMouse(mouse);
}

// Follows one press of the left button and returns only after its release. The zone under the
// pointer is highlighted during the drag, and the one still under it at the release is the result.
// Dragging off the zones before letting go cancels the choice with -1.
std::int16_t mouseStep(TextScreen& screen, const Mouse& mouse, const ColourPair& statusBar,
                       const HotZones& zones, std::string_view status) {
    std::int16_t column = 0, row = 0, buttons = 0;
    readMouse(mouse, column, row, buttons);
    if ((buttons & 1) == 0) return -1;

    int highlighted = 0; // 0: none, k + 1: zone k
    std::int16_t chosen = -1;
    // The pass that reads the button as up still runs the whole body, so the position at the
    // release decides, even if the pointer moved since the pass before.
    do {
        readMouse(mouse, column, row, buttons);
        int under = -1;
        if (row == statusRow) {
            // Zones count columns from 1 and readMouse from 0: cell 1 becomes column 2, where
            // "<Esc=Quit>" starts.
            const int c = column + 1;
            for (int k = 0; k < static_cast<int>(zones.size()); ++k)
                if (zones[k].start <= c && c <= zones[k].end) {
                    under = k;
                    break;
                }
        }
        if (under >= 0) {
            // The row is printed again only when the pointer enters another zone, not on each pass
            // while the button is held.
            if (highlighted != under + 1) {
                highlightZone(screen, mouse, statusBar, zones[under].start, zones[under].text,
                              status);
                chosen = static_cast<std::int16_t>(under);
                highlighted = under + 1;
            }
        } else if (highlighted != 0) {
            // The pointer has left the zones, so the plain line comes back and the choice is
            // dropped; entering a zone again sets both anew.
            drawStatusLine(screen, mouse, statusBar, status);
            chosen = -1;
            highlighted = 0;
        }
    } while (buttons & 1);
    return row == statusRow ? chosen : -1;
}

} // namespace kovademo
