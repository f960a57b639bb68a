#include "pages/viewer.h"

#include <string>

#include "pages/pagesteps.h"
#include "pages/ppsdisp.h"
#include "pages/textlines.h"
#include "shell/samples.h"
#include "shell/textforms.h"

namespace kovademo {
namespace {

// A result page: its title bar over the listing, drawn without clearing the body first
// (the viewer clears it).
void resultPage(Shell& s) {
    drawTitleBar(s.screen, s.state.colours, pageTitle(s.state.currentPage));
    showProfileFile(s);
}

// Holding a file creates it empty when it is missing and leaves an existing one unchanged.
void holdCreating(const ShellIo& io, std::string& name) {
    if (kova::openProfile(name) != -1) fileFailure(io, "create", name, kova::errorFlag());
}

void note(Shell& s, std::initializer_list<std::string_view> lines, End lastEnd) {
    hideMouse(s.mouse);
    std::size_t index = 0;
    for (std::string_view line : lines)
        printIn(s, s.state.colours.main, line, ++index == lines.size() ? lastEnd : End::Line);
    showMouse(s.mouse);
}

} // namespace

void showProfileFile(Shell& s) {
    ShellState& state = s.state;
    const ColourRoles& roles = state.colours;
    hideMouse(s.mouse);
    s.screen.clearTextArea();
    useColours(s.screen, roles.trademarks);
    s.screen.print(upperCaseLetters(state.testFile), End::None);
    s.screen.print(" now looks like this:");
    useColours(s.screen, roles.highlight);

    // The library holds the file (created when missing) and lists it from the first line.
    holdCreating(s.io, state.testFile);
    forEachTextLine(s.io, state.testFile, [&s](const std::string& line) { s.screen.print(line); });

    useColours(s.screen, roles.main);
    showMouse(s.mouse);
}

void page7(Shell& s) {
    resultPage(s);
}

void page10(Shell& s) {
    resultPage(s);
    note(s,
         {"", "", "Notice that the entry names 'First' and 'Second' are used twice.  This is",
          "not a problem, since they are under two different sections, making them unique."},
         End::Line);
}

void page17(Shell& s) {
    resultPage(s);
}
void page20(Shell& s) {
    resultPage(s);
}
void page23(Shell& s) {
    resultPage(s);
}
void page27(Shell& s) {
    resultPage(s);
}

void page31(Shell& s) {
    resultPage(s);
    note(s,
         {"Note:  The entry string for 'Password' appears to be a hex dump, but it doesn't",
          "       even come CLOSE to matching the ASCII codes for 'Blue fish swim fast.'!"},
         End::None);
}

} // namespace kovademo
