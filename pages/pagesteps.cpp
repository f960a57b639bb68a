/*
 * Frames each page between hiding and showing the mouse pointer, and prints page texts in a role's
 * colours after converting them for the screen.
 */
#include "pages/pagesteps.h"

#include "pages/ppsdisp.h"
#include "platform/cp437.h"
#include "shell/samples.h"

namespace kovademo {

void beginPage(Shell& s) {
    hideMouse(s.mouse);
    s.screen.clearTextArea();
    drawTitleBar(s.screen, s.state.colours, pageTitle(s.state.currentPage));
}

// Pairs with the hideMouse in beginPage.
void endPage(Shell& s) {
    showMouse(s.mouse);
}

void printIn(Shell& s, const ColourPair& role, std::string_view utf8, End end) {
    useColours(s.screen, role);
    s.screen.print(kovaterm::toCp437(utf8), end);
}

} // namespace kovademo
