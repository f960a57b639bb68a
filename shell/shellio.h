// Where the shell meets the terminal. kovademo connects these to the terminal backend;
// tests connect them to a script of keys, so that the page loop runs without a terminal.
#pragma once

#include <functional>
#include <string>

namespace kovademo {

struct ShellIo {
    // One key: one byte for an ordinary key, or byte 0 followed by the scan code for an
    // extended key; "" when the wait ended for the mouse instead. The terminal's readKey
    // sleeps until there is input, so the navigation loop that calls it keeps no processor
    // busy; a test's script answers at once. Unset, every read gives Esc, so a shell
    // without a keyboard quits at the first wait.
    std::function<std::string()> readKey;
    // Sets the border (overscan) colour.
    std::function<void(int colour)> setBorder;
    // Restores the terminal, prints the message as one line and ends the program with
    // status 1. Unset, the message goes to standard error before exit(1).
    std::function<void(const std::string& message)> fail;
};

// Ends the program on an error outside the library (a text file that cannot be read).
[[noreturn]] void fatalError(const ShellIo& io, const std::string& message);

} // namespace kovademo
