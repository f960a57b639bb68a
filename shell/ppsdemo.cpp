// Start-up and the exit sequence of the tutorial, around the page loop.
#include "shell/ppsdemo.h"

#include "shell/navigation.h"
#include "shell/settings.h"

namespace kovademo {
namespace {

// The border in the Main background.
void setBorderColour(const ShellIo& io, const ColourRoles& roles) {
    if (io.setBorder) io.setBorder(roles.main.back);
}

void startUp(Shell& shell) {
    ShellState& state = shell.state;
    shell.screen.clearScreen();
    state.quoteChar = std::string(1, char(34));
    shell.screen.setTextArea(2, 24);
    // This has to come before showMouse, which does nothing while present is 0.
    shell.mouse.present = resetMouse(shell.mouse.driver);
    state.testFile = "test.ini";
    state.settingsFile = "kovademo.ini";
    showMouse(shell.mouse);
    // Needs the settings file's name from above, and must precede the two calls below, which use
    // the loaded colours.
    loadSettings(state);
    useColours(shell.screen, state.colours.main);
    setBorderColour(shell.io, state.colours);
    // 0 is no page's number, so the page loop does not take the first page for one already drawn
    // and runs its routine.
    state.previousPage = 0;
    // A stored number below 1 would end the page loop before it showed a page.
    if (state.currentPage < 1) state.currentPage = 1;
}

void exitSequence(Shell& shell) {
    ShellState& state = shell.state;
    hideMouse(shell.mouse);
    // Saving comes before the Main colours change to 7 on 0 for leaving; the other way round,
    // those would be written to the settings file.
    saveSettings(state);
    state.colours.main = ColourPair{7, 0};
    useColours(shell.screen, state.colours.main);
    setBorderColour(shell.io, state.colours);
    shell.screen.clearScreen();
}

} // namespace

int runDemo(Shell& shell, PageTable pages) {
    startUp(shell);
    runPageLoop(shell, pages);
    exitSequence(shell);
    return 0;
}

} // namespace kovademo
