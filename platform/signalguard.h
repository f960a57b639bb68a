// The terminal's signal handling and the wait for input.
//
// Quit signals (SIGINT, SIGTERM, SIGHUP) only raise a flag, so that the program leaves
// through its normal exit. SIGWINCH and SIGCONT raise flags that the terminal layer takes
// when it next reads input. Every one of these wakes waitForInput() at once: the handlers
// write a byte to a pipe that the wait watches next to the terminal, so a signal that
// comes just before the wait begins is not missed.
//
// Signals that end the program (SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE) first give the
// terminal back, from the handler itself: they write the bytes that armRestore() was
// given and restore the saved line discipline (write(2) and tcsetattr(3) only, both safe
// in a signal handler), then the signal's previous action runs as before (by default the
// program ends with the signal, with a core dump where the system makes one).
#pragma once

#include <string_view>

#include <termios.h>

namespace kovaterm {

// Installs the handlers of all the signals above; later calls do nothing. A quit or
// ending signal that is ignored when the program starts stays ignored.
void installSignalGuard();

// From now on an ending signal writes resetBytes to standard output and gives standard
// input back the modes in saved. resetBytes longer than 1023 bytes are cut.
void armRestore(const termios& saved, std::string_view resetBytes);
// An ending signal no longer touches the terminal.
void disarmRestore();

bool quitSignalled();
// True once for each SIGWINCH (and SIGCONT) that came since the last call.
bool takeResized();
bool takeContinued();

enum class Wakeup { Input, Signal, Hangup, Timeout };

// Blocks until fd has input (or hung up), a guarded signal arrives, or timeoutMilliseconds
// pass (-1: no timeout). A signal is reported before input that came with it.
Wakeup waitForInput(int fd, int timeoutMilliseconds);

} // namespace kovaterm
