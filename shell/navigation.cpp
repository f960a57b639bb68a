/*
 * Builds the status line of a page, finds the clickable zones in its text and waits until a key or
 * a click picks a binding. The zones come from searching the finished line for "<" and ">", so
 * zone k stands for binding k only while each binding's zone text holds exactly one such pair. The
 * binding's action then turns the current page into the next page number, which the page loop
 * limits to the last page.
 */
#include "shell/navigation.h"

#include <cstdio>

#include "platform/cp437.h"
#include "shell/keybindings.h"
#include "shell/ppsdemo.h"

namespace kovademo {
namespace {

constexpr std::size_t pageColumn = 68; // where "│ 12 of 35" begins

} // namespace

std::string statusText(std::int16_t page, std::int16_t lastPage) {
    std::string status = zoneLine();
    status.resize(screenColumns, ' ');
    char counter[24];
    std::snprintf(counter, sizeof counter, "%2d of %2d", page, lastPage);
    // Converted to code page 437 the bar is one byte, where UTF-8 takes three, and the replace
    // below counts a byte as a column. "12 of 35" gives a tail of 10 bytes in columns 68 to 77.
    const std::string tail = kovaterm::toCp437("│ ") + counter;
    status.replace(pageColumn - 1, tail.size(), tail);
    // A long counter can push the line past its width: a tail of 16 bytes would end at column 83,
    // and is cut here.
    status.resize(screenColumns, ' ');
    return status;
}

HotZones hotZones(std::string_view status) {
    HotZones zones;
    std::size_t next = 0;
    std::size_t open = status.find('<');
    // Pairs beyond the array's five slots are ignored, and slots left over keep start and end 0.
    while (open != std::string_view::npos && next < zones.size()) {
        const std::size_t close = status.find('>', open + 1);
        if (close == std::string_view::npos) break; // an unclosed "<" starts no zone
        HotZone& zone = zones[next++];
        zone.start = static_cast<std::int16_t>(open + 1);
        // close counts from 0 and end from 1: "<Esc=Quit>" at indexes 1 to 10 gives start 2 and
        // end 11.
        zone.end = static_cast<std::int16_t>(close + 1);
        zone.text = std::string(status.substr(open, close - open + 1));
        open = status.find('<', close + 1);
    }
    return zones;
}

std::int16_t pollInput(Shell& shell, const HotZones& zones, std::string_view status) {
    const ShellIo& io = shell.io;
    const std::string key = io.readKey ? io.readKey() : std::string(keys::esc);
    // A bound key goes before the mouse, which is then not read in this pass. An empty or unbound
    // key falls through to the mouse step.
    if (const int binding = bindingOfKey(key); binding >= 0) return std::int16_t(binding);
    return mouseStep(shell.screen, shell.mouse, shell.state.colours.statusBar, zones, status);
}

std::int16_t waitForNavigation(Shell& shell, std::int16_t lastPage) {
    ShellState& state = shell.state;
    const std::string status = statusText(state.currentPage, lastPage);
    const HotZones zones = hotZones(status);
    drawStatusLine(shell.screen, shell.mouse, state.colours.statusBar, status);

    // Zone k of the status line is binding k; nothing chosen waits for the next key or
    // mouse step.
    const auto bindings = keyBindings();
    std::int16_t chosen = -1;
    // The upper bound matters because there is room for five zones but there are three bindings; a
    // zone without a binding would index past the table.
    while (chosen < 0 || static_cast<std::size_t>(chosen) >= bindings.size())
        chosen = pollInput(shell, zones, status);
    useColours(shell.screen, state.colours.main);
    return bindings[static_cast<std::size_t>(chosen)].action(state.currentPage, lastPage);
}

} // namespace kovademo
