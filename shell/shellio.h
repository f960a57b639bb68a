// Where the shell meets the terminal. kovademo connects these to the terminal backend;
// tests connect them to a script of keys, so that the page loop runs without a terminal.
#pragma once

#include <functional>
#include <string>

namespace kovademo {

struct ShellIo {
    // One key without waiting: "" when none is waiting, one byte for an ordinary key, or
    // byte 0 followed by the scan code for an extended key. Unset, every read gives Esc,
    // so a shell without a keyboard quits at the first wait.
    std::function<std::string()> readKey;
    // Called after each poll that chose nothing: shows the screen as it stands and may
    // pause a moment, so that the wait does not keep a processor busy.
    std::function<void()> idle;
    // Sets the border (overscan) colour.
    std::function<void(int colour)> setBorder;
    // Restores the terminal, prints the message as one line and ends the program with
    // status 1. Unset, the message goes to standard error before exit(1).
    std::function<void(const std::string& message)> fail;
};

// Ends the program on an error outside the library (a text file that cannot be read).
[[noreturn]] void fatalError(const ShellIo& io, const std::string& message);

} // namespace kovademo
