#include "shell/shellio.h"

#include <cstdio>
#include <cstdlib>

namespace kovademo {

void fatalError(const ShellIo& io, const std::string& message) {
    if (io.fail) io.fail(message);
    // Reached only when no terminal is connected, or its handler came back.
    std::fprintf(stderr, "kovademo: %s\n", message.c_str());
    std::exit(1);
}

} // namespace kovademo
