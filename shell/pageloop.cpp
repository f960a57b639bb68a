#include "shell/pageloop.h"

#include "shell/navigation.h"
#include "shell/ppsdemo.h"
#include "shell/settings.h"

namespace kovademo {
namespace {

void stepsBefore(ShellState& state, ShellSteps steps) {
    if (hasStep(steps, ShellSteps::holdSettingsFile)) {
        kova::openProfile(state.settingsFile);
        if (kova::GPPI("Main", "Forecolor", -1, state.settingsFile) == -1) saveSettings(state);
    }
    if (hasStep(steps, ShellSteps::holdScratchFile)) kova::openProfile(state.testFile);
}

void stepsAfter(ShellState& state, ShellSteps steps) {
    if (hasStep(steps, ShellSteps::emptyScratchFile)) {
        // A file that cannot be emptied (read-only, or an unwritable directory) is left as
        // it is: the pages then show what the library makes of it.
        kova::closeProfile();
        kova::emptyFile(state.testFile);
    }
}

// Runs the shell's steps and the routine of the current page; false when its number
// names no page or the page has no routine, which ends the loop.
bool runPageStep(Shell& shell, PageTable pages) {
    ShellState& state = shell.state;
    const std::int16_t number = state.currentPage;
    if (number < 1 || static_cast<std::size_t>(number) > pages.size() ||
        !pages[static_cast<std::size_t>(number - 1)].routine) {
        kova::closeProfile();
        return false;
    }
    if (number == state.previousPage) return true; // the move stayed on this page
    const Page& page = pages[static_cast<std::size_t>(number - 1)];
    stepsBefore(state, page.steps);
    page.routine(shell);
    stepsAfter(state, page.steps);
    return true;
}

} // namespace

void runPageLoop(Shell& shell, PageTable pages) {
    ShellState& state = shell.state;
    const auto lastPage = static_cast<std::int16_t>(pages.size());
    while (state.currentPage > 0) {
        if (!runPageStep(shell, pages)) break;
        state.previousPage = state.currentPage;
        state.currentPage = waitForNavigation(shell, lastPage);
        if (state.currentPage > lastPage) state.currentPage = lastPage;
    }
}

} // namespace kovademo
