// The tutorial's shell: its state (shared with every page), start-up, the settings file,
// the page loop, and the common page elements (title bar, code samples, keyword lines).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <kova/kovad.h>

#include "shell/mouse.h"

namespace kovademo {

struct ColourPair {
    std::int16_t fore = 7;
    std::int16_t back = 0;
};

// The eight colour roles, loaded from the settings file at start-up.
struct ColourRoles {
    ColourPair main{7, 1};
    ColourPair sampleCode{10, 1};
    ColourPair sampleCodeOutput{11, 1};
    ColourPair highlight{15, 1};
    ColourPair titleBar{14, 4};
    ColourPair statusBar{0, 7};
    ColourPair trademarks{11, 1};
    ColourPair special{14, 1};
};

inline constexpr std::int16_t pageCount = 35;

// State that lives for the whole run. The pages only read it, except the two arrays,
// which pages 25 and 29 fill.
struct ShellState {
    ColourRoles colours;
    std::string testFile = "test.ini";
    std::string settingsFile = "kovademo.ini";
    std::string quoteChar = "\"";
    std::int16_t mousePresent = 0;
    std::int16_t currentPage = 1;
    std::int16_t previousPage = 0;
    kova::BoundedArray<std::string> staticStrings{0, 10, kova::ArrayKind::Static};
    kova::BoundedArray<std::int16_t> staticInts{0, 10, kova::ArrayKind::Static};
};

ShellState& shell();

// Where the shell meets the terminal. kovademo connects these to the terminal backend;
// tests connect them to a script of keys, so that the page loop runs without a terminal.
struct ShellIo {
    // One key without waiting: "" when none is waiting, one byte for an ordinary key, or
    // byte 0 followed by the scan code for an extended key. Unset, every read gives Esc,
    // so a shell without a keyboard quits at the first wait.
    std::function<std::string()> readKey;
    // Called after each poll that chose nothing: shows the screen as it stands and may
    // pause a moment, so that the wait does not keep a processor busy.
    std::function<void()> idle;
    // Sets the border (overscan) colour.
    std::function<void(int colour)> setBorder;
    // Restores the terminal, prints the message as one line and ends the program with
    // status 1. Unset, the message goes to standard error before exit(1).
    std::function<void(const std::string& message)> fail;
};
ShellIo& shellIo();

// Ends the program on an error outside the library (a text file that cannot be read).
[[noreturn]] void fatalError(const std::string& message);

// Selects a colour role for everything printed afterwards.
void useColours(const ColourPair& pair);

// Start-up, the page loop and the exit sequence; returns the process exit status.
int runDemo();
void saveSettings();
std::int16_t waitForNavigation();
void setBorderColour();

// Navigation: what the keyboard delivers for Esc, PageUp and PageDown, indexed like the
// hot zones whose action they share.
using NavigationKeys = std::array<std::string, 3>;
NavigationKeys navigationKeys();
// The 80-character status line of a page and the hot zones found in it.
std::string statusText(std::int16_t page);
HotZones hotZones(std::string_view status);
// One key and one mouse step: the index 0-2 of the key or zone chosen, or -1.
std::int16_t pollInput(const NavigationKeys& keys, const HotZones& zones, std::string_view status);

// The "Page Number" entry string saved for a page: " 12     This is the number of ...".
std::string pageNumberText(std::int16_t page);

// Common page elements. Each leaves the Main colours selected.
void drawTitleBar(std::string_view title);
void printWriteCallSample(std::string_view functionName, std::string_view section,
                          std::string_view entry, std::string_view value, std::string_view fileName,
                          std::int16_t form);
// text is code page 437; its first word and the blank after it go in the Special colour.
void printKeywordLine(std::string_view text);

} // namespace kovademo
