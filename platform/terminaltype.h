// Whether the terminal that TERM names can show the text screen at all.
#pragma once

#include <string>

namespace kovaterm {

// "" when ncurses knows the terminal type and it can place the cursor and clear the
// screen; otherwise the one-line reason to refuse it, without the program's name.
// Looks TERM up in the terminfo database only: nothing is written to the terminal.
std::string terminalTypeProblem(int outputFd);

} // namespace kovaterm
