// The page loop: the shell's own action for a page number, the page's routine, then the
// wait for the next move, until the user quits.
#pragma once

#include <array>
#include <cstdint>

namespace kovademo {

struct Shell;

inline constexpr std::int16_t pageCount = 35;

// The routine of each page 1..pageCount by its number (entry 0 is unused). The pages
// supply the table; the shell knows only the page numbers that have an action of its own.
using PageRoutine = void (*)(Shell&);
using PageTable = std::array<PageRoutine, pageCount + 1>;

// Runs pages from the shell's current page until a move ends the tutorial.
void runPageLoop(Shell& shell, const PageTable& pages);

} // namespace kovademo
