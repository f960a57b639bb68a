#include <cstdio>
#include <cstdlib>

#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

namespace kovademo {

ShellState& shell() {
    static ShellState state;
    return state;
}

ShellIo& shellIo() {
    static ShellIo io;
    return io;
}

void useColours(const ColourPair& pair) {
    screen().setColours(pair.fore, pair.back);
}

void fatalError(const std::string& message) {
    if (shellIo().fail) shellIo().fail(message);
    // Reached only when no terminal is connected, or its handler came back.
    std::fprintf(stderr, "kovademo: %s\n", message.c_str());
    std::exit(1);
}

} // namespace kovademo
