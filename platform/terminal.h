// The terminal that shows the text screen: an ncursesw session on the alternate screen.
//
// The shell starts it once, hands it the grid that the text screen fills, and from then on
// only reads keys: every input call (readKey, the mouse driver) first sends the cells that
// changed since the last call, so whatever has been printed is on the terminal before the
// program waits. present() does the same on demand.
//
// SIGINT, SIGTERM and SIGHUP do not end the program: they make readKey report Esc from
// then on (and the mouse driver report the button released), so the page loop leaves
// through its normal exit and saves the settings. The terminal is restored by
// stopTerminal(), by fatalError(), at process exit if neither ran, before an uncaught
// exception ends the program, and by SIGQUIT (Ctrl-\), SIGSEGV, SIGABRT, SIGBUS and
// SIGFPE before they end it as they would have (platform/signalguard.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/screencell.h"

namespace kovaterm {

// Enters the alternate screen and installs the signal handlers. When stdin or stdout is
// not a terminal, or TERM names a terminal that ncurses does not know or that cannot
// place the cursor and clear the screen, it prints a one-line error to stderr and exits
// with status 1, before touching the screen. Where the terminal cannot hide the cursor,
// the cursor is kept in the bottom-right cell. The grid must outlive the session.
void startTerminal(const Grid& grid);

// Leaves the alternate screen and gives the user's terminal back as it was. Safe to call
// more than once, and before startTerminal.
void stopTerminal();

// Sends the grid's changed cells (and the border, when the terminal is larger than
// 80x25) to the terminal.
void present();

// Reads one key: one character for an ordinary key, or "\0" followed by the DOS scan
// code for an extended key. When neither a key nor a mouse report is waiting it sleeps
// until one comes (a resize is handled meanwhile), so a polling loop costs nothing while
// the user does nothing; "" means the mouse has something to report. While the terminal
// is too small for the screen every key but Esc is dropped. After SIGINT, SIGTERM or
// SIGHUP (or when the terminal went away) it returns "\x1b".
std::string readKey();

// True once SIGINT, SIGTERM or SIGHUP arrived or the terminal closed.
bool quitRequested();

// The colour (0-7, taken modulo 8) of everything outside the 80x25 screen.
void setBorder(int colour);

// Restores the terminal, prints "kovademo: <message>" as one line to stderr and exits
// with status 1.
[[noreturn]] void fatalError(std::string_view message);

} // namespace kovaterm
