// The tutorial's shell: its state (shared with every page), start-up, the settings file,
// the page loop, and the common page elements (title bar, code samples, keyword lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <kova/kovad.h>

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

// Selects a colour role for everything printed afterwards.
void useColours(const ColourPair& pair);

// Start-up, the page loop and the exit sequence; returns the process exit status.
int runDemo();
void saveSettings();
std::int16_t waitForNavigation();
void setBorderColour();

// Common page elements. Each leaves the Main colours selected.
void drawTitleBar(std::string_view title);
void printWriteCallSample(std::string_view functionName, std::string_view section,
                          std::string_view entry, std::string_view value,
                          std::string_view fileName, std::int16_t form);
void printKeywordLine(std::string_view text);

} // namespace kovademo
