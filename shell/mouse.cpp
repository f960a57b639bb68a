// The status line and the mouse: the thin interface to the mouse driver (functions 0-3),
// the status-line drawing bracketed by hiding and showing the pointer, and the
// press-drag-release step of the input poll.
#include "shell/mouse.h"

#include "platform/mousedriver.h"
#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

namespace kovademo {
namespace {

MouseDriverFunction driver = nullptr;

constexpr int statusRow = 24; // 0-based: screen row 25

} // namespace

void useMouseDriver(MouseDriverFunction function) {
    driver = function;
}

void callMouseDriver(std::int16_t& ax, std::int16_t& bx, std::int16_t& cx, std::int16_t& dx) {
    kovaterm::MouseRegisters registers{ax, bx, cx, dx};
    (driver ? driver : kovaterm::mouseDriver)(registers);
    ax = registers.ax;
    bx = registers.bx;
    cx = registers.cx;
    dx = registers.dx;
}

std::int16_t resetMouse() {
    std::int16_t ax = 0, bx = 0, cx = 0, dx = 0;
    callMouseDriver(ax, bx, cx, dx);
    return ax != 0 ? -1 : 0;
}

void showMouse(std::int16_t mousePresent) {
    if (mousePresent == 0) return;
    std::int16_t ax = 1, bx = 0, cx = 0, dx = 0;
    callMouseDriver(ax, bx, cx, dx);
}

void hideMouse(std::int16_t mousePresent) {
    if (mousePresent == 0) return;
    std::int16_t ax = 2, bx = 0, cx = 0, dx = 0;
    callMouseDriver(ax, bx, cx, dx);
}

void readMouse(std::int16_t mousePresent, std::int16_t& column, std::int16_t& row,
               std::int16_t& buttons) {
    if (mousePresent == 0) {
        column = row = buttons = 0;
        return;
    }
    std::int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    callMouseDriver(ax, bx, cx, dx);
    buttons = bx;
    column = static_cast<std::int16_t>(cx / 8);
    row = static_cast<std::int16_t>(dx / 8);
}

void drawStatusLine(std::string_view status) {
    hideMouse(shell().mousePresent);
    useColours(shell().colours.statusBar);
    screen().locate(25, 1);
    screen().print(status, End::None);
    showMouse(shell().mousePresent);
}

void highlightZone(std::int16_t start, std::string_view zoneText, std::string_view status) {
    hideMouse(shell().mousePresent);
    const ColourPair bar = shell().colours.statusBar;
    useColours(bar);
    screen().locate(25, 1);
    screen().print(status, End::None);
    useColours(ColourPair{bar.back, bar.fore});
    screen().locate(25, start);
    screen().print(zoneText, End::None);
    showMouse(shell().mousePresent);
}

std::int16_t mouseStep(const HotZones& zones, std::string_view status) {
    const std::int16_t present = shell().mousePresent;
    std::int16_t column = 0, row = 0, buttons = 0;
    readMouse(present, column, row, buttons);
    if ((buttons & 1) == 0) return -1;

    int highlighted = 0; // 0: none, k + 1: zone k
    std::int16_t chosen = -1;
    do {
        readMouse(present, column, row, buttons);
        int under = -1;
        if (row == statusRow) {
            const int c = column + 1;
            for (int k = 0; k < static_cast<int>(zones.size()); ++k)
                if (zones[k].start <= c && c <= zones[k].end) {
                    under = k;
                    break;
                }
        }
        if (under >= 0) {
            if (highlighted != under + 1) {
                highlightZone(zones[under].start, zones[under].text, status);
                chosen = static_cast<std::int16_t>(under);
                highlighted = under + 1;
            }
        } else if (highlighted != 0) {
            drawStatusLine(status);
            chosen = -1;
            highlighted = 0;
        }
    } while (buttons & 1);
    return row == statusRow ? chosen : -1;
}

} // namespace kovademo
