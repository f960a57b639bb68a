// The mouse driver interface, the status line and the mouse half of the input poll.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/mousedriver.h"
#include "shell/colours.h"
#include "shell/textscreen.h"

namespace kovademo {

// One hot zone of the status line; columns count from 1, both inclusive. An entry that
// was never filled has start and end 0 and matches nothing.
struct HotZone {
    std::int16_t start = 0;
    std::int16_t end = 0;
    std::string text;
};
using HotZones = std::array<HotZone, 5>;

// The driver calls go to: kovademo connects the terminal's (kovaterm::mouseDriver), tests
// a scripted one. Unset, no call has an effect, so reset finds no mouse.
using MouseDriver = std::function<void(kovaterm::MouseRegisters&)>;

// The driver and what start-up's reset found: -1 when a mouse is present, else 0.
struct Mouse {
    MouseDriver driver;
    std::int16_t present = 0;
};

// Function 0 reset, 1 show pointer, 2 hide pointer, 3 position and buttons; the four
// registers go in and come back out.
void callMouseDriver(const MouseDriver& driver, std::int16_t& ax, std::int16_t& bx,
                     std::int16_t& cx, std::int16_t& dx);
// -1 when the driver reports a mouse, else 0.
std::int16_t resetMouse(const MouseDriver& driver);
// Showing, hiding and reading do nothing without a mouse.
void showMouse(const Mouse& mouse);
void hideMouse(const Mouse& mouse);
// column and row are text cells counted from 0; bit 0 of buttons is the left button.
void readMouse(const Mouse& mouse, std::int16_t& column, std::int16_t& row, std::int16_t& buttons);

// Row 25: the status line in the Status Bar colours, and one zone of it highlighted (the
// colours swapped).
void drawStatusLine(TextScreen& screen, const Mouse& mouse, const ColourPair& statusBar,
                    std::string_view status);
void highlightZone(TextScreen& screen, const Mouse& mouse, const ColourPair& statusBar,
                   std::int16_t start, std::string_view zoneText, std::string_view status);

// The mouse step of the input poll: a zone index, or -1.
std::int16_t mouseStep(TextScreen& screen, const Mouse& mouse, const ColourPair& statusBar,
                       const HotZones& zones, std::string_view status);

} // namespace kovademo
