// The status line of each page and the wait for the user's next move.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/mouse.h"

namespace kovademo {

struct Shell;

// What the keyboard delivers for Esc, PageUp and PageDown, indexed like the hot zones
// whose action they share.
using NavigationKeys = std::array<std::string, 3>;
NavigationKeys navigationKeys();
// The 80-character status line of a page of lastPage pages and the hot zones found in it.
std::string statusText(std::int16_t page, std::int16_t lastPage);
HotZones hotZones(std::string_view status);
// One key and one mouse step: the index 0-2 of the key or zone chosen, or -1.
std::int16_t pollInput(Shell& shell, const NavigationKeys& keys, const HotZones& zones,
                       std::string_view status);
// Draws the status line of the current page of lastPage pages and polls until a move is
// chosen: the next page number, 0 to quit. Leaves the Main colours selected.
std::int16_t waitForNavigation(Shell& shell, std::int16_t lastPage);

} // namespace kovademo
