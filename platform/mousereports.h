// How the terminal feeds the mouse driver (platform-internal): the driver keeps the
// reports in order and applies one per position read, so that a press and its release
// arriving together are still seen as a press followed by a release.
#pragma once

#include <cstdint>

namespace kovaterm {

// One terminal mouse report: the cell (0-based) and the buttons held after it
// (bit 0 left, bit 1 right, bit 2 middle).
struct MouseReport {
    int column = 0;
    int row = 0;
    std::uint8_t buttons = 0;
};

// Whether the terminal can report the mouse; the driver's reset answers accordingly.
void setMouseAvailable(bool available);
void queueMouseReport(const MouseReport& report);
// True while reports are queued that no position read has taken yet.
bool mouseReportsPending();

// Called by the driver before each position read, to read pending terminal input;
// waitMilliseconds > 0 when it would otherwise spin (button held, nothing queued): the
// terminal then waits that long at most for more input, less when a signal comes.
using MouseInputPump = void (*)(int waitMilliseconds);
void setMouseInputPump(MouseInputPump pump);

// Forgets everything (the state before the first reset); for the start of a session.
void resetMouseDriverState();

} // namespace kovaterm
