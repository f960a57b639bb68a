// kovademo: the Korvane tutorial. It reads no environment variables and takes no
// arguments beyond --help and --version; its settings (kovademo.ini) and scratch file
// (test.ini) live in the directory it is started in.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pages/ppsdisp.h"
#include "platform/mousedriver.h"
#include "platform/terminal.h"
#include "shell/keybindings.h"
#include "shell/ppsdemo.h"

namespace {

// --help: the usage, the number of pages, the key bindings and the files.
std::string helpText() {
    return "Usage: kovademo [--help | --version]\n"
           "\n"
           "kovademo is the Korvane tutorial: " +
           std::to_string(kovademo::pageTable().size()) +
           " full-screen pages that explain the profile (.INI)\n"
           "functions of the Korvane library and run each call they explain.\n"
           "\n" +
           kovademo::keyHelp() +
           "\n"
           "Files, in the directory kovademo is started in:\n"
           "  kovademo.ini   the screen colours and the last page viewed (edit it to change the\n"
           "                 colours; the next run resumes on that page)\n"
           "  test.ini       the scratch file that the pages write and read; emptied whenever\n"
           "                 page 1 is shown\n"
           "  *-journal      beside each, the 8-byte idle journal that durable writes keep for\n"
           "                 the next write (removing it is harmless)\n"
           "\n"
           "The terminal must be at least 80x25; a UTF-8 locale shows the line-drawing\n"
           "characters.\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0;
        const bool version = std::strcmp(argv[1], "--version") == 0;
        if (argc == 2 && (help || version)) {
            if (help)
                std::fputs(helpText().c_str(), stdout);
            else
                std::printf("kovademo %s\n", KOVADEMO_VERSION);
            if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
            std::fprintf(stderr, "kovademo: cannot write to standard output: %s\n",
                         std::strerror(errno));
            return 1;
        }
        const char* refused = help || version ? argv[2] : argv[1];
        std::fprintf(stderr, "kovademo: unknown argument \"%s\" (try kovademo --help)\n", refused);
        return 2;
    }
    static kovademo::Shell shell;
    kovaterm::startTerminal(shell.screen.grid());
    shell.mouse.driver = kovaterm::mouseDriver;
    // readKey shows what has been printed before it looks for a key, and sleeps until
    // there is input.
    shell.io.readKey = [] { return kovaterm::readKey(); };
    shell.io.setBorder = [](int colour) { kovaterm::setBorder(colour); };
    shell.io.fail = [](const std::string& message) { kovaterm::fatalError(message); };
    const int status = kovademo::runDemo(shell, kovademo::pageTable());
    kovaterm::present();
    kovaterm::stopTerminal();
    return status;
}
