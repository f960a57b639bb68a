// The mouse driver: the DOS driver's pointer counter and the latest position and buttons,
// fed in order from the terminal's reports.
#include "platform/mousedriver.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "platform/mousereports.h"
#include "platform/terminal.h"

namespace kovaterm {
namespace {

constexpr int idleWaitMilliseconds = 5;

struct DriverState {
    bool available = false;
    bool installed = false;
    int counter = -1;
    MouseReport current;
    std::deque<MouseReport> pending;
    MouseInputPump pump = nullptr;
};

DriverState& state() {
    static DriverState s;
    return s;
}

std::int16_t units(int cell) {
    // Cells in the border beyond the 80x25 screen keep their real position, so they
    // never read as the status line.
    return static_cast<std::int16_t>(
        std::clamp(cell * 8, 0, static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

} // namespace

void setMouseAvailable(bool available) {
    state().available = available;
}

void queueMouseReport(const MouseReport& report) {
    state().pending.push_back(report);
}

bool mouseReportsPending() {
    return !state().pending.empty();
}

void setMouseInputPump(MouseInputPump pump) {
    state().pump = pump;
}

void resetMouseDriverState() {
    auto& s = state();
    const auto pump = s.pump;
    s = DriverState{};
    s.pump = pump;
}

int mousePointerCounter() {
    return state().counter;
}

void mouseDriver(MouseRegisters& r) {
    auto& s = state();
    switch (r.ax) {
    case 0:
        s.installed = s.available;
        s.counter = -1;
        r.ax = s.installed ? -1 : 0;
        r.bx = s.installed ? 3 : 0;
        return;
    case 1:
        if (s.installed && s.counter < 0) ++s.counter;
        return;
    case 2:
        if (s.installed) --s.counter;
        return;
    case 3:
        break;
    default:
        return;
    }
    if (!s.installed) {
        r.bx = r.cx = r.dx = 0;
        return;
    }
    if (s.pump) s.pump(0);
    if (s.pending.empty() && (s.current.buttons & 1) && s.pump) s.pump(idleWaitMilliseconds);
    if (!s.pending.empty()) {
        s.current = s.pending.front();
        s.pending.pop_front();
    }
    // A quit request lets go of the button, so that a drag in progress ends.
    if (quitRequested()) s.current.buttons = 0;
    r.bx = s.current.buttons;
    r.cx = units(s.current.column);
    r.dx = units(s.current.row);
}

} // namespace kovaterm
