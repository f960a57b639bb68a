// kovademo: the Korvane tutorial. It takes no arguments and reads no environment
// variables; its settings (kovademo.ini) and scratch file (test.ini) live in the directory
// it is started in.
#include "pages/ppsdisp.h"
#include "platform/mousedriver.h"
#include "platform/terminal.h"
#include "shell/ppsdemo.h"

int main() {
    static kovademo::Shell shell;
    kovaterm::startTerminal(shell.screen.grid());
    shell.mouse.driver = kovaterm::mouseDriver;
    // readKey shows what has been printed before it looks for a key, and pauses a moment
    // when none is waiting, so the wait needs no idle step of its own.
    shell.io.readKey = [] { return kovaterm::readKey(); };
    shell.io.setBorder = [](int colour) { kovaterm::setBorder(colour); };
    shell.io.fail = [](const std::string& message) { kovaterm::fatalError(message); };
    const int status = kovademo::runDemo(shell, kovademo::pageTable());
    kovaterm::present();
    kovaterm::stopTerminal();
    return status;
}
