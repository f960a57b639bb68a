// kovademo: the Korvane tutorial. It takes no arguments and reads no environment
// variables; its settings (kovademo.ini) and scratch file (test.ini) live in the directory
// it is started in.
#include "platform/terminal.h"
#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

int main() {
    kovaterm::startTerminal(kovademo::screen().grid());
    kovademo::ShellIo& io = kovademo::shellIo();
    // readKey shows what has been printed before it looks for a key, and pauses a moment
    // when none is waiting, so the wait needs no idle step of its own.
    io.readKey = [] { return kovaterm::readKey(); };
    io.setBorder = [](int colour) { kovaterm::setBorder(colour); };
    io.fail = [](const std::string& message) { kovaterm::fatalError(message); };
    const int status = kovademo::runDemo();
    kovaterm::present();
    kovaterm::stopTerminal();
    return status;
}
