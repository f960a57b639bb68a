// Start-up, the page loop and the exit sequence of the tutorial.
#include "library/common.h"
#include "pages/ppsdisp.h"
#include "platform/fileio.h"
#include "shell/mouse.h"
#include "shell/ppsdemo.h"
#include "shell/settings.h"
#include "shell/textscreen.h"

namespace kovademo {
namespace {

void startUp() {
    ShellState& state = shell();
    screen().clearScreen();
    state.quoteChar = std::string(1, char(34));
    screen().setTextArea(2, 24);
    state.mousePresent = resetMouse();
    state.testFile = "test.ini";
    state.settingsFile = "kovademo.ini";
    showMouse(state.mousePresent);
    loadSettings();
    useColours(state.colours.main);
    setBorderColour();
    state.previousPage = 0;
    if (state.currentPage < 1) state.currentPage = 1;
}

// Every pass through the tutorial starts from an empty scratch file. A file that cannot
// be emptied (read-only, or an unwritable directory) is left as it is: the pages then
// show what the library makes of it.
void emptyTestFile() {
    namespace fileio = kova::fileio;
    const int file = fileio::nextFreeFile();
    if (file != 0 && fileio::openForTextWrite(file, shell().testFile) == 0) fileio::closeFile(file);
}

// The routines of the pages that the shell calls without an action of its own, by number;
// pages 1, 3, 5, 25, 29 and 35 have their own step below.
using PageRoutine = void (*)();
constexpr PageRoutine plainPages[pageCount + 1] = {
    nullptr, nullptr, page2,   nullptr, page4,  nullptr, page6,  page7,   page8,
    page9,   page10,  page11,  page12,  page13, page14,  page15, page16,  page17,
    page18,  page19,  page20,  page21,  page22, page23,  page24, nullptr, page26,
    page27,  page28,  nullptr, page30,  page31, page32,  page33, page34,  nullptr};

// Runs the shell's action and the routine of one page; false when the number names no
// page, which ends the loop.
bool runPageStep(std::int16_t page) {
    ShellState& state = shell();
    switch (page) {
    case 1:
        if (state.previousPage != 1) {
            page1();
            kova::closeProfile();
            emptyTestFile();
        }
        return true;
    case 3:
        kova::openProfile(state.settingsFile);
        if (kova::GPPI("Main", "Forecolor", -1, state.settingsFile) == -1) saveSettings();
        page3();
        return true;
    case 5:
        kova::openProfile(state.testFile);
        page5();
        return true;
    case 25:
        page25(state.staticStrings);
        return true;
    case 29:
        page29(state.staticInts);
        return true;
    case 35:
        if (state.previousPage != 35) page35();
        return true;
    default:
        if (page >= 1 && page <= pageCount && plainPages[page]) {
            plainPages[page]();
            return true;
        }
        kova::closeProfile();
        return false;
    }
}

void runPageLoop() {
    ShellState& state = shell();
    while (state.currentPage > 0) {
        if (!runPageStep(state.currentPage)) break;
        state.previousPage = state.currentPage;
        state.currentPage = waitForNavigation();
        if (state.currentPage > pageCount) state.currentPage = pageCount;
    }
}

void exitSequence() {
    ShellState& state = shell();
    hideMouse(state.mousePresent);
    saveSettings();
    state.colours.main = ColourPair{7, 0};
    useColours(state.colours.main);
    setBorderColour();
    screen().clearScreen();
}

} // namespace

int runDemo() {
    startUp();
    runPageLoop();
    exitSequence();
    return 0;
}

} // namespace kovademo
