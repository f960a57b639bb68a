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
    case 2:
        page2();
        return true;
    case 3:
        kova::openProfile(state.settingsFile);
        if (kova::GPPI("Main", "Forecolor", -1, state.settingsFile) == -1) saveSettings();
        page3();
        return true;
    case 4:
        page4();
        return true;
    case 5:
        kova::openProfile(state.testFile);
        page5();
        return true;
    case 6:
        page6();
        return true;
    case 7:
        page7();
        return true;
    case 8:
        page8();
        return true;
    case 9:
        page9();
        return true;
    case 10:
        page10();
        return true;
    case 11:
        page11();
        return true;
    case 12:
        page12();
        return true;
    case 13:
        page13();
        return true;
    case 14:
        page14();
        return true;
    case 15:
        page15();
        return true;
    case 16:
        page16();
        return true;
    case 17:
        page17();
        return true;
    case 18:
        page18();
        return true;
    case 19:
        page19();
        return true;
    case 20:
        page20();
        return true;
    case 21:
        page21();
        return true;
    case 22:
        page22();
        return true;
    case 23:
        page23();
        return true;
    case 24:
        page24();
        return true;
    case 25:
        page25(state.staticStrings);
        return true;
    case 26:
        page26();
        return true;
    case 27:
        page27();
        return true;
    case 28:
        page28();
        return true;
    case 29:
        page29(state.staticInts);
        return true;
    case 30:
        page30();
        return true;
    case 31:
        page31();
        return true;
    case 32:
        page32();
        return true;
    case 33:
        page33();
        return true;
    case 34:
        page34();
        return true;
    case 35:
        if (state.previousPage != 35) page35();
        return true;
    default:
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
