// The tmux driver that the end-to-end tests rely on: what it reads back must be what the
// program drew, and what it sends must reach the program byte for byte.
#include "tests/support/tmux_session.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

using kovatest::TerminalCell;

// Catches colour state lost between rows or bright colours read as normal ones.
TEST(CaptureParsing, ColoursCarryOverFromRowToRow) {
    const auto rows = kovatest::parseCapture(
        "\x1b[31;44mab\n\x1b[1mc\x1b[0md\n\x1b[38;5;9;48;5;3m\xe2\x94\x82\x1b[39m\n", 4);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].fore, 1);
    EXPECT_EQ(rows[0][1].back, 4);
    EXPECT_EQ(rows[1][0].text, "c");
    EXPECT_EQ(rows[1][0].fore, 1);
    EXPECT_EQ(rows[1][0].back, 4);
    EXPECT_TRUE(rows[1][0].bold);
    EXPECT_EQ(rows[1][1].fore, -1);
    EXPECT_FALSE(rows[1][1].bold);
    EXPECT_EQ(rows[2][0].text, "\xe2\x94\x82");
    EXPECT_EQ(rows[2][0].fore, 9);
    EXPECT_EQ(rows[2][0].back, 3);
    EXPECT_EQ(rows[2][1].text, " ");
    EXPECT_EQ(rows[2][3].fore, -1);
}

// Catches the DOS and ANSI colour orders mixed up (red and blue, brown and cyan swap).
TEST(CaptureParsing, DosColourNumbers) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int ansi = 0; ansi < 16; ++ansi)
        EXPECT_EQ(kovatest::dosColour(ansi), expected[ansi]);
}

// Catches a session that does not run where it says, or a capture that loses colours or
// Unicode text, or an exit status that is not read back.
TEST(TmuxSession, RunsAProgramAndReadsItsScreen) {
    std::string directory;
    {
        kovatest::TmuxSession term(
            "/bin/sh -c \"printf 'top\\n\\033[33;41m\\342\\224\\202x\\033[0m'; "
            "pwd > where.txt; sleep 0.3; exit 3\"");
        directory = term.directory();
        ASSERT_TRUE(term.waitForText("top"));
        ASSERT_TRUE(term.waitForText("\xe2\x94\x82x"));
        auto cells = term.captureCells();
        ASSERT_EQ(cells.size(), 25u);
        ASSERT_EQ(cells[1].size(), 80u);
        EXPECT_EQ(cells[1][0].text, "\xe2\x94\x82");
        EXPECT_EQ(cells[1][1].fore, 3);
        EXPECT_EQ(cells[1][1].back, 1);
        EXPECT_EQ(term.waitForExit(), 3);
        std::ifstream where(directory + "/where.txt");
        std::string line;
        std::getline(where, line);
        EXPECT_EQ(std::filesystem::canonical(line), std::filesystem::canonical(directory));
        EXPECT_EQ(term.captureRows()[0].substr(0, 4), "top ");
    }
    EXPECT_FALSE(std::filesystem::exists(directory));
}

// Catches keys or mouse reports not reaching the program as the bytes a terminal sends.
TEST(TmuxSession, SendsKeysAndMouseReports) {
    kovatest::TmuxSession term(
        "/bin/sh -c \"printf '\\033[?1002h\\033[?1006h'; stty -icanon -echo; od -An -c\"",
        "xterm-256color");
    ASSERT_EQ(term.paneFormat("#{pane_width}x#{pane_height}"), "80x25");
    ASSERT_TRUE(term.waitForFormat("#{mouse_sgr_flag}", "1"));
    // stty runs after the mouse modes are set; give it a moment before sending input.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // od prints nothing until it has 16 bytes: send exactly that many.
    const auto report = term.mouseReport(kovatest::MouseAction::Release, 31, 25);
    EXPECT_EQ(report, "\x1b[<0;31;25m");
    term.sendBytes(report);           // 11 bytes
    term.sendKeys({"PageDown", "a"}); // ESC [ 6 ~ and a letter: 16 in all
    EXPECT_TRUE(term.waitForText("033   [   <   0   ;   3   1   ;   2   5   m 033   [   6   ~   a"))
        << term.captureWithEscapes();
}

// Catches signals sent to the pane's shell instead of the program the test started.
TEST(TmuxSession, SignalsTheProgramItself) {
    kovatest::TmuxSession term("sleep 30");
    term.signalProgram(SIGTERM);
    EXPECT_EQ(term.waitForExit(), 128 + SIGTERM);
}
