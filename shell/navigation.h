// The status line of each page and the wait for the user's next move, both from the key
// bindings (shell/keybindings.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/mouse.h"

namespace kovademo {

struct Shell;

// The 80-character status line of a page of lastPage pages and the hot zones found in it.
std::string statusText(std::int16_t page, std::int16_t lastPage);
HotZones hotZones(std::string_view status);
// One key and one mouse step: the index of the key binding chosen (by its key or its zone),
// or -1.
std::int16_t pollInput(Shell& shell, const HotZones& zones, std::string_view status);
// Draws the status line of the current page of lastPage pages and polls until a move is
// chosen: the next page number, 0 to quit. Leaves the Main colours selected.
std::int16_t waitForNavigation(Shell& shell, std::int16_t lastPage);

} // namespace kovademo
