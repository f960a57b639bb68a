// The steps that every page routine shares, and printing of page texts kept as UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/ppsdemo.h"

namespace kovademo {

// The opening steps of a page routine: hide the pointer, clear the body (rows 2-24) in the
// current background and draw the page's title bar; leaves the Main colours selected and
// the cursor at row 2, column 1. The title is that of the shell's current page.
void beginPage(Shell& s);
// The closing step: show the pointer again.
void endPage(Shell& s);

// Prints a page text written in UTF-8 (as code page 437) in the given colour role.
void printIn(Shell& s, const ColourPair& role, std::string_view utf8, End end = End::Line);

} // namespace kovademo
