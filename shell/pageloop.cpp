#include "shell/pageloop.h"

#include "platform/fileio.h"
#include "shell/navigation.h"
#include "shell/ppsdemo.h"
#include "shell/settings.h"

namespace kovademo {
namespace {

// Every pass through the tutorial starts from an empty scratch file. A file that cannot
// be emptied (read-only, or an unwritable directory) is left as it is: the pages then
// show what the library makes of it.
void emptyTestFile(const std::string& name) {
    namespace fileio = kova::fileio;
    const int file = fileio::nextFreeFile();
    if (file != 0 && fileio::openForTextWrite(file, name) == 0) fileio::closeFile(file);
}

// Runs the shell's action and the routine of one page; false when the number names no
// page, which ends the loop. Page 1 (which also empties the scratch file) and page 35 run
// only when the user did not stay on them; page 3 lists the settings file, written first
// when it has no colours yet; from page 5 on the library holds the scratch file.
bool runPageStep(Shell& shell, const PageTable& pages, std::int16_t page) {
    ShellState& state = shell.state;
    if (page < 1 || page > pageCount || !pages[static_cast<std::size_t>(page)]) {
        kova::closeProfile();
        return false;
    }
    const PageRoutine routine = pages[static_cast<std::size_t>(page)];
    switch (page) {
    case 1:
        if (state.previousPage != 1) {
            routine(shell);
            kova::closeProfile();
            emptyTestFile(state.testFile);
        }
        return true;
    case 3:
        kova::openProfile(state.settingsFile);
        if (kova::GPPI("Main", "Forecolor", -1, state.settingsFile) == -1) saveSettings(state);
        break;
    case 5:
        kova::openProfile(state.testFile);
        break;
    case 35:
        if (state.previousPage == 35) return true;
        break;
    default:
        break;
    }
    routine(shell);
    return true;
}

} // namespace

void runPageLoop(Shell& shell, const PageTable& pages) {
    ShellState& state = shell.state;
    while (state.currentPage > 0) {
        if (!runPageStep(shell, pages, state.currentPage)) break;
        state.previousPage = state.currentPage;
        state.currentPage = waitForNavigation(shell);
        if (state.currentPage > pageCount) state.currentPage = pageCount;
    }
}

} // namespace kovademo
