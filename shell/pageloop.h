// The page loop: the shell's steps for the page being entered, the page's routine, then
// the wait for the next move, until the user quits.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kovademo {

struct Shell;

using PageRoutine = void (*)(Shell&);

// What the shell does on entering a page, besides running its routine. Flags, so that a
// page may ask for more than one.
enum class ShellSteps : std::uint8_t {
    none = 0,
    // Before the routine: the library holds the settings file, written in full first when
    // it holds no colours yet (so that a listing of it shows every entry).
    holdSettingsFile = 1 << 0,
    // Before the routine: the library holds the scratch file.
    holdScratchFile = 1 << 1,
    // After the routine: the library lets go of every file and the scratch file is emptied,
    // so that a pass through the pages after this one starts from an empty file.
    emptyScratchFile = 1 << 2,
};
constexpr ShellSteps operator|(ShellSteps a, ShellSteps b) {
    return ShellSteps(std::uint8_t(a) | std::uint8_t(b));
}
constexpr bool hasStep(ShellSteps steps, ShellSteps step) {
    return (std::uint8_t(steps) & std::uint8_t(step)) != 0;
}

// One page of the tutorial: the title its title bar shows, the routine that draws it and
// runs its calls, and the shell's steps on entering it.
struct Page {
    std::string_view title;
    PageRoutine routine = nullptr;
    ShellSteps steps = ShellSteps::none;
};

// The pages in their order: page n is entry n - 1, and the last entry is the last page.
using PageTable = std::span<const Page>;

// Runs pages from the shell's current page until a move ends the tutorial. A move that
// stays on a page (PageUp on the first, PageDown on the last) does not draw it again; a
// page without a routine ends the tutorial.
void runPageLoop(Shell& shell, PageTable pages);

} // namespace kovademo
