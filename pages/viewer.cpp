// The viewer that lists the scratch profile file, and the result pages built on it.
#include <string>

#include "library/common.h"
#include "pages/pagesteps.h"
#include "pages/ppsdisp.h"
#include "pages/textlines.h"
#include "platform/fileio.h"
#include "shell/mouse.h"

namespace kovademo {
namespace {

// A result page: its title bar over the listing, drawn without clearing the body first
// (the viewer clears it).
void resultPage(std::int16_t page) {
    drawTitleBar(pageTitle(page));
    showProfileFile();
}

// Opening for update creates a missing file empty and leaves an existing one unchanged.
void ensureExists(const std::string& name) {
    namespace fileio = kova::fileio;
    const int file = fileio::nextFreeFile();
    if (file == 0) fileFailure("create", name, kova::detail::err::tooManyFiles);
    if (const fileio::Status failure = fileio::openForUpdate(file, name))
        fileFailure("create", name, failure);
    fileio::closeFile(file);
}

void note(std::initializer_list<std::string_view> lines, End lastEnd) {
    hideMouse(shell().mousePresent);
    std::size_t index = 0;
    for (std::string_view line : lines)
        printIn(shell().colours.main, line, ++index == lines.size() ? lastEnd : End::Line);
    showMouse(shell().mousePresent);
}

} // namespace

void showProfileFile() {
    ShellState& state = shell();
    const ColourRoles& roles = state.colours;
    hideMouse(state.mousePresent);
    screen().clearTextArea();
    useColours(roles.trademarks);
    screen().print(kova::detail::upperCase(state.testFile), End::None);
    screen().print(" now looks like this:");
    useColours(roles.highlight);

    // The listing reads the file by other means, so the library lets go of it first and
    // takes it up again afterwards.
    kova::closeProfile();
    ensureExists(state.testFile);
    forEachTextLine(state.testFile, [](const std::string& line) { screen().print(line); });
    kova::openProfile(state.testFile);

    useColours(roles.main);
    showMouse(state.mousePresent);
}

void page7() {
    resultPage(7);
}

void page10() {
    resultPage(10);
    note({"", "", "Notice that the entry names 'First' and 'Second' are used twice.  This is",
          "not a problem, since they are under two different sections, making them unique."},
         End::Line);
}

void page17() {
    resultPage(17);
}
void page20() {
    resultPage(20);
}
void page23() {
    resultPage(23);
}
void page27() {
    resultPage(27);
}

void page31() {
    resultPage(31);
    note({"Note:  The entry string for 'Password' appears to be a hex dump, but it doesn't",
          "       even come CLOSE to matching the ASCII codes for 'Blue fish swim fast.'!"},
         End::None);
}

} // namespace kovademo
