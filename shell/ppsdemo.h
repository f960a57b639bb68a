// The tutorial's shell: the state of a run, and start-up, the page loop and the exit
// sequence over it.
#pragma once

#include <cstdint>
#include <string>

#include <kova/kovad.h>

#include "shell/colours.h"
#include "shell/mouse.h"
#include "shell/pageloop.h"
#include "shell/shellio.h"
#include "shell/textscreen.h"

namespace kovademo {

// State that lives for the whole run. The pages only read it.
struct ShellState {
    ColourRoles colours;
    std::string testFile = "test.ini";
    std::string settingsFile = "kovademo.ini";
    std::string quoteChar = "\"";
    std::int16_t currentPage = 1;
    std::int16_t previousPage = 0;
};

// Everything a run works on, handed to every shell step and page routine: the state, the
// screen they print on, the mouse and the connection to the terminal.
struct Shell {
    ShellState state;
    TextScreen screen;
    Mouse mouse;
    ShellIo io;
};

// Start-up, the page loop over the given pages and the exit sequence; returns the process
// exit status.
int runDemo(Shell& shell, PageTable pages);

} // namespace kovademo
