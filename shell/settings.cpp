/*
 * Moves the colours and the page number between the shell's state and the settings file. One table
 * says which member each colour entry fills, and loadSettings and saveSettings both walk it, so an
 * entry added there is read as well as written. Both functions open the profile first and close it
 * at the end. The page number is handled apart from the table, because it is saved as text with a
 * remark behind it.
 */
#include "shell/settings.h"

#include <array>

#include "shell/ppsdemo.h"
#include "shell/textforms.h"

namespace kovademo {
namespace {

// role picks a pair in ColourRoles and part picks fore or back within it, so the two pointers to
// members together reach one number in the state.
struct ColourSetting {
    const char* section;
    const char* entry;
    std::int16_t defaultValue;
    ColourPair ColourRoles::*role;
    std::int16_t ColourPair::*part;
    // A foreground role of section "Main" with no background entry of its own.
    bool takesMainBack;
};

// The eleven colour entries in the order in which they are read and written.
constexpr std::array<ColourSetting, 11> colourSettings = {{
    {"Main", "Forecolor", 7, &ColourRoles::main, &ColourPair::fore, false},
    {"Main", "Backcolor", 1, &ColourRoles::main, &ColourPair::back, false},
    {"Main", "Sample Code", 10, &ColourRoles::sampleCode, &ColourPair::fore, true},
    {"Main", "Sample Code Output", 11, &ColourRoles::sampleCodeOutput, &ColourPair::fore, true},
    {"Main", "Highlight", 15, &ColourRoles::highlight, &ColourPair::fore, true},
    {"Title Bar", "Forecolor", 14, &ColourRoles::titleBar, &ColourPair::fore, false},
    {"Title Bar", "Backcolor", 4, &ColourRoles::titleBar, &ColourPair::back, false},
    {"Status Bar", "Forecolor", 0, &ColourRoles::statusBar, &ColourPair::fore, false},
    {"Status Bar", "Backcolor", 7, &ColourRoles::statusBar, &ColourPair::back, false},
    {"Main", "Trademarks", 11, &ColourRoles::trademarks, &ColourPair::fore, true},
    {"Main", "Special", 14, &ColourRoles::special, &ColourPair::fore, true},
}};

// The number and its remark share one entry, so it is written as a string with WPPS but read back
// as a number with GPPI.
const std::string pageSection = "Main";
const std::string pageEntry = "Page Number";
const std::string pageComment = "     This is the number of the last page viewed.";

} // namespace

std::string pageNumberText(std::int16_t page) {
    return numberText(page) + pageComment;
}

void loadSettings(ShellState& state) {
    kova::openProfile(state.settingsFile);
    for (const ColourSetting& setting : colourSettings) {
        ColourPair& pair = state.colours.*setting.role;
        pair.*setting.part =
            kova::GPPI(setting.section, setting.entry, setting.defaultValue, state.settingsFile);
        // Relies on the table's order: Main's Backcolor is read second, before the first role that
        // takes it. With Backcolor 1 and Sample Code 10 the sample code becomes 10 on 1. If
        // Backcolor came later, these roles would get the background from before the load.
        if (setting.takesMainBack) pair.back = state.colours.main.back;
    }
    // The number is taken as it stands in the file; startUp raises a value below 1 to 1
    // afterwards.
    state.currentPage = kova::GPPI(pageSection, pageEntry, 1, state.settingsFile);
    kova::closeProfile();
}

void saveSettings(ShellState& state) {
    kova::openProfile(state.settingsFile);
    for (const ColourSetting& setting : colourSettings) {
        // Backgrounds taken from Main have no entry in the table, so they are not written; the
        // next load derives them again.
        const ColourPair& pair = state.colours.*setting.role;
        kova::WPPI(setting.section, setting.entry, pair.*setting.part, state.settingsFile);
    }
    // On quitting, currentPage is already 0, while previousPage still holds the page last shown,
    // where the next run is to begin.
    kova::WPPS(pageSection, pageEntry, pageNumberText(state.previousPage), state.settingsFile);
    kova::closeProfile();
}

} // namespace kovademo
