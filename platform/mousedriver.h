// The mouse driver, fed by the terminal's mouse reports, with the four functions of the
// PC mouse driver that the shell uses. Positions are in units of 8 per text cell
// (0-639 across, 0-199 down); button bit 0 is the left button, 1 the right, 2 the middle.
#pragma once

#include <cstdint>

namespace kovaterm {

struct MouseRegisters {
    std::int16_t ax = 0;
    std::int16_t bx = 0;
    std::int16_t cx = 0;
    std::int16_t dx = 0;
};

// The driver call: the function number in ax, results written back into the registers.
//   0 reset: ax = -1 (installed) when the terminal reports the mouse, else 0; bx = 3
//     (buttons). The pointer is hidden afterwards (the show counter is -1).
//   1 show pointer: the counter goes up, but never above 0; at 0 the pointer is shown.
//   2 hide pointer: the counter goes down.
//   3 position and buttons: bx = buttons held, cx = column * 8, dx = row * 8.
// Other function numbers leave the registers unchanged. Before startTerminal, or on a
// terminal without mouse reports, reset answers 0 and the driver does nothing.
void mouseDriver(MouseRegisters& registers);

// The show counter: 0 while the pointer is shown, below 0 while hidden.
int mousePointerCounter();

} // namespace kovaterm
