// The status line, the mouse driver interface and the mouse half of the input poll.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mousedriver.h"

namespace kovademo {

// One hot zone of the status line; columns count from 1, both inclusive. An entry that
// was never filled has start and end 0 and matches nothing.
struct HotZone {
    std::int16_t start = 0;
    std::int16_t end = 0;
    std::string text;
};
using HotZones = std::array<HotZone, 5>;

// The driver that callMouseDriver calls: the terminal's (kovaterm::mouseDriver) unless
// another is set, as tests do with a scripted one; nullptr restores the terminal's.
using MouseDriverFunction = void (*)(kovaterm::MouseRegisters&);
void useMouseDriver(MouseDriverFunction function);

// Function 0 reset, 1 show pointer, 2 hide pointer, 3 position and buttons; the four
// registers go in and come back out.
void callMouseDriver(std::int16_t& ax, std::int16_t& bx, std::int16_t& cx, std::int16_t& dx);
std::int16_t resetMouse();
void showMouse(std::int16_t mousePresent);
void hideMouse(std::int16_t mousePresent);
// column and row are text cells counted from 0; bit 0 of buttons is the left button.
void readMouse(std::int16_t mousePresent, std::int16_t& column, std::int16_t& row,
               std::int16_t& buttons);

void drawStatusLine(std::string_view status);
void highlightZone(std::int16_t start, std::string_view zoneText, std::string_view status);

// The mouse step of the input poll: a zone index, or -1.
std::int16_t mouseStep(const HotZones& zones, std::string_view status);

} // namespace kovademo
