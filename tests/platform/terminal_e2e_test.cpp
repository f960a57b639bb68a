// The terminal layer end to end: a small screen program in tmux at 80x25, driven by the
// bytes a terminal sends for keys and mouse reports, its screen read back from the pane.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/tmux_session.h"

using kovatest::MouseAction;
using kovatest::TmuxSession;

namespace {

const std::string statusPrefix = " <Esc=Quit> <PageUp=Previous> <PageDown=Next> ";

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The demo, started and showing its status line.
struct Demo {
    explicit Demo(const std::string& term, kovatest::TmuxOptions options = {})
        : session([&] {
              options.command = SCREENDEMO;
              options.term = term;
              // Under TERM=linux ncurses loads the gpm library, which leaks a few bytes
              // that LeakSanitizer reports; inside tmux gpm has nothing to offer anyway.
              options.environment.push_back("NCURSES_GPM_TERMS=");
              return options;
          }()) {
        ready = session.waitForText(statusPrefix);
    }
    std::string row(int number) {
        return session.captureRows().at(static_cast<std::size_t>(number - 1));
    }
    TmuxSession session;
    bool ready = false;
};

class EveryTerm : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Terms, EveryTerm,
                         testing::Values("tmux-256color", "xterm-256color", "screen-256color",
                                         "screen", "xterm", "linux", "vt100"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (auto& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Catches navigation keys that do not arrive as their DOS texts under a common TERM.
TEST_P(EveryTerm, NavigationKeysArriveAsDosTexts) {
    Demo demo(GetParam());
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    const std::pair<const char*, const char*> keys[] = {
        {"PageDown", "key: 0 81  (1)"}, {"PageUp", "key: 0 73  (2)"}, {"M-F2", "key: 0 105  (3)"},
        {"M-F10", "key: 0 113  (4)"},   {"F1", "key: 0 59  (5)"},     {"q", "key: 113  (6)"},
    };
    for (const auto& [key, shown] : keys) {
        demo.session.sendKeys({key});
        EXPECT_TRUE(demo.session.waitForRow(10, shown)) << key << "\n" << demo.row(10);
    }
    demo.session.sendKeys({"Escape"});
    EXPECT_EQ(demo.session.waitForExit(), 0);
}

// Catches a screen that is not on the alternate screen, shows DOS colours in the wrong
// terminal colours, or misses code page 437 characters.
TEST(TerminalScreen, ColoursAndCharacters) {
    Demo demo("tmux-256color");
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    EXPECT_EQ(demo.session.paneFormat("#{alternate_on}"), "1");
    const auto cells = demo.session.captureCells();
    // Title bar: DOS yellow (14) on red (4) is bright ANSI yellow (11) on ANSI red (1).
    EXPECT_EQ(cells[0][2].text, "S");
    EXPECT_EQ(cells[0][2].fore, 11);
    EXPECT_EQ(cells[0][2].back, 1);
    EXPECT_EQ(cells[0][79].back, 1);
    // Body: light grey (7) on blue (1), blue being ANSI 4.
    EXPECT_EQ(cells[1][0].text, "B");
    EXPECT_EQ(cells[1][0].fore, 7);
    EXPECT_EQ(cells[1][0].back, 4);
    EXPECT_EQ(cells[20][40].back, 4);
    // Sample code: light green (10) is bright ANSI green (10).
    EXPECT_EQ(cells[3][0].fore, 10);
    EXPECT_EQ(demo.row(3).find("Box: \u2502\u2500\u253c \u00e9 "), 0u) << demo.row(3);
    EXPECT_EQ(demo.row(4).substr(0, 13), "success% =-1 ");
    // Status line: black on light grey, with the page number after the box line.
    EXPECT_EQ(demo.row(25).substr(0, 46), statusPrefix);
    EXPECT_EQ(demo.row(25).find("\u2502  1 of 35"), 67u) << demo.row(25);
    EXPECT_EQ(cells[24][0].fore, 0);
    EXPECT_EQ(cells[24][0].back, 7);
    EXPECT_EQ(cells[24][79].back, 7);
}

// Catches bright DOS colours lost on a terminal with eight colours: there they are bold.
TEST(TerminalScreen, EightColoursShowBrightAsBold) {
    Demo demo("xterm");
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    const auto cells = demo.session.captureCells();
    EXPECT_EQ(cells[0][2].fore, 3) << "yellow is bold brown";
    EXPECT_TRUE(cells[0][2].bold);
    EXPECT_EQ(cells[0][2].back, 1);
    EXPECT_EQ(cells[1][0].fore, 7) << "light grey stays plain";
    EXPECT_FALSE(cells[1][0].bold);
    EXPECT_EQ(cells[1][0].back, 4);
    EXPECT_EQ(cells[24][0].fore, 0);
    EXPECT_EQ(cells[24][0].back, 7);
}

// Catches a terminal without Unicode getting UTF-8 bytes it cannot show.
TEST(TerminalScreen, AsciiStandInsWithoutUtf8) {
    kovatest::TmuxOptions options;
    options.locale = "C";
    Demo demo("tmux-256color", options);
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    EXPECT_EQ(demo.row(3).substr(0, 10), "Box: |-+ e");
    EXPECT_EQ(demo.row(25).substr(67, 10), "|  1 of 35");
}

// Catches the border colour not filling a larger terminal, or the screen not in the
// top-left corner.
TEST(TerminalScreen, LargerTerminalShowsTheBorder) {
    kovatest::TmuxOptions options;
    options.width = 100;
    options.height = 30;
    Demo demo("tmux-256color", options);
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    const auto cells = demo.session.captureCells();
    EXPECT_EQ(demo.row(25).substr(0, 46), statusPrefix);
    EXPECT_EQ(cells[0][80].back, 4) << "right of the title bar: the border, DOS blue";
    EXPECT_EQ(cells[10][99].back, 4);
    EXPECT_EQ(cells[25][0].back, 4) << "below the status line";
    EXPECT_EQ(cells[29][99].back, 4);
}

// Catches a terminal that is too small being drawn into, or not redrawn once resized.
TEST(TerminalScreen, TooSmallThenResized) {
    Demo demo("tmux-256color");
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    demo.session.resize(60, 20);
    EXPECT_TRUE(demo.session.waitForText("kovademo needs a terminal of 80x25."))
        << demo.session.captureWithEscapes();
    EXPECT_TRUE(demo.session.waitForText("This one is 60x20."));
    demo.session.resize(80, 25);
    EXPECT_TRUE(demo.session.waitForText(statusPrefix));
    EXPECT_TRUE(demo.session.waitForText("Body text in the Main colours."));
    demo.session.sendKeys({"PageDown"});
    EXPECT_TRUE(demo.session.waitForRow(10, "key: 0 81  (1)"));
}

// Catches redrawing the whole screen for a small change.
TEST(TerminalScreen, OnlyChangedCellsAreSent) {
    Demo demo("tmux-256color");
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    demo.session.sendKeys({"a"});
    ASSERT_TRUE(demo.session.waitForRow(10, "key: 97  (1)"));
    demo.session.startOutputLog();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    demo.session.sendKeys({"b"});
    ASSERT_TRUE(demo.session.waitForRow(10, "key: 98  (2)"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto sent = demo.session.outputLog();
    EXPECT_GT(sent.size(), 0u);
    EXPECT_LT(sent.size(), 60u) << "two changed cells, yet " << sent.size() << " bytes";
}

class MouseTerm : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Terms, MouseTerm,
                         testing::Values("tmux-256color", "xterm-256color", "screen-256color"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (auto& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Catches a click on a zone that is lost, not highlighted while held, or read in the
// wrong encoding (SGR under xterm, X10 under tmux and screen).
TEST_P(MouseTerm, ClickOnAZone) {
    Demo demo(GetParam());
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    ASSERT_TRUE(demo.session.waitForFormat("#{mouse_button_flag}", "1"));
    auto& t = demo.session;
    t.sendBytes(t.mouseReport(MouseAction::Press, 33, 25));
    // Held: the zone shows light grey on black, the rest of the line black on light grey.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (t.captureCells()[24][30].back != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto cells = t.captureCells();
    for (int c = 30; c <= 44; ++c) {
        EXPECT_EQ(cells[24][c].fore, 7) << c;
        EXPECT_EQ(cells[24][c].back, 0) << c;
    }
    EXPECT_EQ(cells[24][29].back, 7);
    EXPECT_EQ(cells[24][45].back, 7);
    t.sendBytes(t.mouseReport(MouseAction::Release, 33, 25));
    EXPECT_TRUE(t.waitForRow(11, "zone: 2  (1)")) << t.captureWithEscapes();
    EXPECT_TRUE(t.waitForRow(12, "pointer: 0"));

    // Press and release arriving together are still a click.
    t.sendBytes(t.mouseReport(MouseAction::Press, 2, 25) +
                t.mouseReport(MouseAction::Release, 11, 25));
    EXPECT_TRUE(t.waitForRow(11, "zone: 0  (2)")) << t.captureWithEscapes();
}

// Catches the zone under the press winning over the zone under the release, and keys
// typed during a drag being lost.
TEST_P(MouseTerm, DragToAnotherZoneWithAKeyMeanwhile) {
    Demo demo(GetParam());
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    ASSERT_TRUE(demo.session.waitForFormat("#{mouse_button_flag}", "1"));
    auto& t = demo.session;
    t.sendBytes(t.mouseReport(MouseAction::Press, 40, 25));
    t.sendBytes(t.mouseReport(MouseAction::Drag, 30, 25));
    t.sendKeys({"PageDown"});
    t.sendBytes(t.mouseReport(MouseAction::Drag, 20, 25));
    t.sendBytes(t.mouseReport(MouseAction::Release, 20, 25));
    EXPECT_TRUE(t.waitForRow(11, "zone: 1  (1)")) << t.captureWithEscapes();
    EXPECT_TRUE(t.waitForRow(10, "key: 0 81  (2)")) << t.captureWithEscapes();

    // Dragged off the status line: nothing chosen; a right click: nothing either.
    t.sendBytes(t.mouseReport(MouseAction::Press, 5, 25) + t.mouseReport(MouseAction::Drag, 5, 10) +
                t.mouseReport(MouseAction::Release, 5, 10));
    t.sendBytes(t.mouseReport(MouseAction::RightPress, 33, 25) +
                t.mouseReport(MouseAction::RightRelease, 33, 25));
    t.sendKeys({"a"});
    EXPECT_TRUE(t.waitForRow(10, "key: 97  (3)")) << t.captureWithEscapes();
    EXPECT_EQ(demo.row(11).substr(0, 12), "zone: 1  (1)");
}

class QuitSignal : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(strsignal(info.param)).substr(0, 4) +
                                    std::to_string(info.param);
                         });

// Catches a signal that kills the program before its exit sequence (no settings saved)
// or leaves the terminal on the alternate screen.
TEST_P(QuitSignal, RunsTheNormalExit) {
    Demo demo("tmux-256color");
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    demo.session.signalProgram(GetParam());
    EXPECT_EQ(demo.session.waitForExit(), 0);
    EXPECT_EQ(fileText(demo.session.directory() + "/exit.txt"), "signal\n");
    EXPECT_EQ(demo.session.paneFormat("#{alternate_on}"), "0");
    EXPECT_EQ(demo.session.paneFormat("#{mouse_any_flag}"), "0");
}

// Catches Esc not leaving, or the terminal not given back as it was.
TEST(TerminalExit, EscRestoresTheTerminal) {
    Demo demo("xterm-256color");
    ASSERT_TRUE(demo.ready) << demo.session.captureWithEscapes();
    demo.session.sendKeys({"Escape"});
    EXPECT_EQ(demo.session.waitForExit(), 0);
    EXPECT_EQ(fileText(demo.session.directory() + "/exit.txt"), "key\n");
    EXPECT_EQ(demo.session.paneFormat("#{alternate_on}"), "0");
    EXPECT_EQ(demo.session.paneFormat("#{mouse_any_flag}"), "0");
    EXPECT_EQ(demo.session.paneFormat("#{cursor_flag}"), "1");
}

// Catches a fatal error whose message is lost on the alternate screen.
TEST(TerminalExit, FatalErrorRestoresFirstThenReports) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("kovatest-fatal-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "fatal.txt") << "x";
    {
        kovatest::TmuxOptions options;
        options.command = std::string(SCREENDEMO) + " 2> error.txt";
        options.directory = directory.string();
        TmuxSession session(options);
        EXPECT_EQ(session.waitForExit(), 1);
        EXPECT_EQ(fileText((directory / "error.txt").string()),
                  "kovademo: cannot read fatal.txt\n");
        EXPECT_EQ(session.paneFormat("#{alternate_on}"), "0");
    }
    std::filesystem::remove_all(directory);
}

// Catches the program drawing into a pipe or a file instead of refusing to start.
TEST(TerminalExit, RefusesWithoutATerminal) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("kovatest-notty-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const std::string error = (directory / "error.txt").string();
    const std::string output = (directory / "output.txt").string();
    const int status = std::system(
        (std::string(SCREENDEMO) + " < /dev/null > '" + output + "' 2> '" + error + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(fileText(error), "kovademo: standard input and output must be a terminal\n");
    EXPECT_EQ(fileText(output), "");
    std::filesystem::remove_all(directory);
}

} // namespace
