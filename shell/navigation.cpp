#include "shell/navigation.h"

#include <cstdio>

#include "platform/cp437.h"
#include "shell/ppsdemo.h"
#include "shell/textforms.h"

namespace kovademo {
namespace {

constexpr std::string_view zoneText = " <Esc=Quit> <PageUp=Previous> <PageDown=Next> ";
constexpr std::size_t pageColumn = 68; // where "│ 12 of 35" begins

} // namespace

std::string statusText(std::int16_t page, std::int16_t lastPage) {
    std::string status(zoneText);
    status.resize(screenColumns, ' ');
    char counter[16];
    std::snprintf(counter, sizeof counter, "%2d of %2d", page, lastPage);
    const std::string tail = kovaterm::toCp437("│ ") + counter;
    status.replace(pageColumn - 1, tail.size(), tail);
    status.resize(screenColumns, ' ');
    return status;
}

HotZones hotZones(std::string_view status) {
    HotZones zones;
    std::size_t next = 0;
    std::size_t open = status.find('<');
    while (open != std::string_view::npos && next < zones.size()) {
        const std::size_t close = status.find('>', open + 1);
        if (close == std::string_view::npos) break; // an unclosed "<" starts no zone
        HotZone& zone = zones[next++];
        zone.start = static_cast<std::int16_t>(open + 1);
        zone.end = static_cast<std::int16_t>(close + 1);
        zone.text = std::string(status.substr(open, close - open + 1));
        open = status.find('<', close + 1);
    }
    return zones;
}

NavigationKeys navigationKeys() {
    return {std::string(1, '\x1b'), std::string{'\0', char(73)}, std::string{'\0', char(81)}};
}

std::int16_t pollInput(Shell& shell, const NavigationKeys& keys, const HotZones& zones,
                       std::string_view status) {
    const ShellIo& io = shell.io;
    const std::string key = io.readKey ? io.readKey() : std::string(1, '\x1b');
    if (!key.empty()) {
        // Upper-casing turns Alt+F2 (0, 'i') into PageUp and Alt+F10 (0, 'q') into PageDown.
        const std::string upper = upperCaseLetters(key);
        for (std::size_t index = 0; index < keys.size(); ++index)
            if (upper == keys[index]) return static_cast<std::int16_t>(index);
    }
    return mouseStep(shell.screen, shell.mouse, shell.state.colours.statusBar, zones, status);
}

std::int16_t waitForNavigation(Shell& shell, std::int16_t lastPage) {
    ShellState& state = shell.state;
    const std::string status = statusText(state.currentPage, lastPage);
    const HotZones zones = hotZones(status);
    drawStatusLine(shell.screen, shell.mouse, state.colours.statusBar, status);
    const NavigationKeys keys = navigationKeys();

    std::int16_t next = -1;
    while (next < 0) {
        switch (pollInput(shell, keys, zones, status)) {
        case 0:
            next = 0;
            break;
        case 1:
            next = state.currentPage > 1 ? state.currentPage - 1 : 1;
            break;
        case 2:
            next = static_cast<std::int16_t>(state.currentPage + 1);
            break;
        default:
            break; // nothing chosen: wait for the next key or mouse step
        }
    }
    useColours(shell.screen, state.colours.main);
    return next;
}

} // namespace kovademo
