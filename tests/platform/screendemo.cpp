// A small program on the text screen, the terminal layer and the mouse step, for the
// end-to-end tests in tmux: a title bar, a few body rows, the status line with its three
// zones, and a loop that shows each key's DOS text and each chosen zone until Esc.
// On the way out it writes "exit.txt" (how it was asked to quit), as a settings save
// would. With a file "fatal.txt" present it stops at once through the fatal-error path.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cp437.h"
#include "platform/mousedriver.h"
#include "platform/terminal.h"
#include "shell/ppsdemo.h"

using namespace kovademo;

namespace {

// The terminal reads the screen's grid until the process ends.
Shell shell;

std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

void showLine(int row, const std::string& text) {
    hideMouse(shell.mouse);
    useColours(shell.screen, shell.state.colours.main);
    shell.screen.locate(row, 1);
    shell.screen.print(padded(text), End::None);
    showMouse(shell.mouse);
}

} // namespace

int main() {
    kovaterm::startTerminal(shell.screen.grid());
    if (std::filesystem::exists("fatal.txt")) kovaterm::fatalError("cannot read fatal.txt");

    TextScreen& s = shell.screen;
    s.setColours(7, 1);
    s.clearScreen();
    s.setTextArea(2, 24);
    shell.mouse.driver = kovaterm::mouseDriver;
    shell.mouse.present = resetMouse(shell.mouse.driver);
    showMouse(shell.mouse);
    kovaterm::setBorder(shell.state.colours.main.back);

    hideMouse(shell.mouse);
    s.setTextArea(1, 24);
    s.locate(1, 1);
    useColours(shell.screen, shell.state.colours.titleBar);
    s.print(padded("  Screen demo"), End::None);
    s.setTextArea(2, 24);
    useColours(shell.screen, shell.state.colours.main);
    s.print("Body text in the Main colours.");
    s.print(kovaterm::toCp437("Box: \u2502\u2500\u253c \u00e9"));
    useColours(shell.screen, shell.state.colours.sampleCode);
    s.print("success% =", End::None);
    s.printNumber(-1);
    showMouse(shell.mouse);

    std::string status = padded(" <Esc=Quit> <PageUp=Previous> <PageDown=Next> ");
    status.replace(67, 10, kovaterm::toCp437("\u2502  1 of 35"));
    HotZones zones;
    zones[0] = {2, 11, "<Esc=Quit>"};
    zones[1] = {13, 29, "<PageUp=Previous>"};
    zones[2] = {31, 45, "<PageDown=Next>"};
    drawStatusLine(shell.screen, shell.mouse, shell.state.colours.statusBar, status);

    int events = 0;
    while (true) {
        const std::string key = kovaterm::readKey();
        if (key == "\x1b") break;
        if (!key.empty()) {
            std::string codes = "key:";
            for (const char c : key)
                codes += " " + std::to_string(static_cast<unsigned char>(c));
            showLine(10, codes + "  (" + std::to_string(++events) + ")");
            continue;
        }
        const std::int16_t zone =
            mouseStep(shell.screen, shell.mouse, shell.state.colours.statusBar, zones, status);
        if (zone >= 0) {
            showLine(11, "zone: " + std::to_string(zone) + "  (" + std::to_string(++events) + ")");
            drawStatusLine(shell.screen, shell.mouse, shell.state.colours.statusBar, status);
            showLine(12, "pointer: " + std::to_string(kovaterm::mousePointerCounter()));
        }
    }

    hideMouse(shell.mouse);
    std::ofstream("exit.txt") << (kovaterm::quitRequested() ? "signal" : "key") << "\n";
    s.setColours(7, 0);
    kovaterm::setBorder(0);
    s.clearScreen();
    kovaterm::present();
    kovaterm::stopTerminal();
    return 0;
}
