// The shell state and the colour selection that the status line and the mouse step read,
// for programs that link shell/mouse.cpp and shell/textscreen.cpp without the rest of the
// shell (the mouse step test and the screen demo).
#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

namespace kovademo {

ShellState& shell() {
    static ShellState state;
    return state;
}

void useColours(const ColourPair& pair) {
    screen().setColours(pair.fore, pair.back);
}

} // namespace kovademo
