// kovademo against the terminals people have, in tmux: windows smaller than the screen,
// Ctrl-\ and the signals that end a program, terminal types that cannot show the screen,
// the cursor, the error lines for files it cannot use, and its command line.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/screen_rows.h"
#include "tests/support/temp_directory.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using kovatest::TmuxSession;

const char* const terms[] = {"tmux-256color",   "xterm-256color", "xterm",
                             "screen-256color", "linux",          "vt100"};

std::string testName(std::string name) {
    for (auto& c : name)
        if (c == '-' || c == ' ' || c == '/') c = '_';
    return name;
}

kovatest::TmuxOptions demoOptions(const std::string& term, int width = 80, int height = 25) {
    kovatest::TmuxOptions options;
    // No core file from the signals that make one.
    options.command = std::string("/bin/sh -c 'ulimit -c 0; exec ") + KOVADEMO_PATH + "'";
    options.term = term;
    options.width = width;
    options.height = height;
    // Under TERM=linux ncurses loads the gpm library, which leaks a few bytes that
    // LeakSanitizer reports; inside tmux gpm has nothing to offer anyway.
    options.environment.push_back("NCURSES_GPM_TERMS=");
    return options;
}

// The pane's line discipline as `stty -a` shows it.
std::string sttyOf(TmuxSession& term) {
    const std::string command = "stty -a < " + term.paneFormat("#{pane_tty}") + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return " " + output;
}

// The terminal as the user had it: main screen, cursor shown, no mouse reports, and the
// line discipline cooked and echoing.
void expectTerminalGivenBack(TmuxSession& term) {
    EXPECT_EQ(term.paneFormat("#{alternate_on}"), "0");
    EXPECT_EQ(term.paneFormat("#{cursor_flag}"), "1");
    EXPECT_EQ(term.paneFormat("#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"
                              "#{mouse_sgr_flag}"),
              "0000");
    const std::string stty = sttyOf(term);
    EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
}

// Readable: the terminal's own colours, or a foreground that differs from the background.
bool legible(const kovatest::TerminalCell& cell) {
    return (cell.fore == -1 && cell.back == -1) || cell.fore != cell.back;
}

// ---------------------------------------------------------------------------------------
// Windows smaller than 80x25

struct SmallWindow {
    const char* term;
    int width, height;
};

std::vector<SmallWindow> smallWindows() {
    std::vector<SmallWindow> cases;
    for (const char* term : terms)
        for (const auto& [width, height] : {std::pair{70, 20}, {80, 24}, {79, 25}})
            cases.push_back({term, width, height});
    return cases;
}

void PrintTo(const SmallWindow& w, std::ostream* out) {
    *out << w.term << " " << w.width << "x" << w.height;
}

class TooSmall : public testing::TestWithParam<SmallWindow> {};

INSTANTIATE_TEST_SUITE_P(Windows, TooSmall, testing::ValuesIn(smallWindows()),
                         [](const auto& info) {
                             return testName(std::string(info.param.term) + "_" +
                                             std::to_string(info.param.width) + "x" +
                                             std::to_string(info.param.height));
                         });

// Catches the message drawn in one colour on the same colour (black on black), and keys
// that act unseen while it shows (PageDown turning the page, Alt+F10 as well, a click).
TEST_P(TooSmall, MessageIsLegibleAndOnlyEscActs) {
    const SmallWindow window = GetParam();
    TmuxSession term(demoOptions(window.term, window.width, window.height));
    const std::string size =
        "This one is " + std::to_string(window.width) + "x" + std::to_string(window.height) + ".";
    ASSERT_TRUE(term.waitForText(size)) << term.captureWithEscapes();
    ASSERT_TRUE(term.waitForText("kovademo needs a terminal of 80x25."));

    const auto rows = term.captureRows();
    const auto cells = term.captureCells();
    int checked = 0;
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row].find("kovademo needs") != std::string::npos ||
            rows[row].find("This one is") != std::string::npos)
            for (const auto& cell : cells[row])
                if (cell.text != " ") {
                    ++checked;
                    EXPECT_TRUE(legible(cell))
                        << "'" << cell.text << "' " << cell.fore << " on " << cell.back << "\n"
                        << term.captureWithEscapes();
                }
    EXPECT_GT(checked, 30);

    term.sendKeys({"PageDown", "M-F10", "Enter", "a"});
    // A click, where the terminal reports the mouse (under vt100 the bytes would be Esc).
    if (term.paneFormat("#{mouse_button_flag}") == "1")
        term.sendBytes(term.mouseReport(kovatest::MouseAction::Press, 40, 25) +
                       term.mouseReport(kovatest::MouseAction::Release, 40, 25));
    usleep(300'000);
    term.resize(80, 25);
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
    term.sendKeys({"PageDown"});
    EXPECT_TRUE(term.waitForRow(25, kovatest::statusRow(2))) << "keys act again once it fits";

    term.resize(window.width, window.height);
    ASSERT_TRUE(term.waitForText(size));
    term.sendKeys({"Escape"});
    EXPECT_EQ(term.waitForExit(), 0);
    const std::string settings =
        kovatest::readFile(term.directory() + "/kovademo.ini").value_or("");
    EXPECT_NE(settings.find("Page Number= 2 "), std::string::npos) << settings;
}

// ---------------------------------------------------------------------------------------
// Every TERM: the cursor, Ctrl-\, the signals that end the program

class KovademoTerm : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Terms, KovademoTerm, testing::ValuesIn(terms),
                         [](const auto& info) { return testName(info.param); });

// Catches a cursor left visible on top of the page (after the page number under vt100,
// which cannot hide it).
TEST_P(KovademoTerm, CursorIsHiddenOrParkedOnABlank) {
    TmuxSession term(demoOptions(GetParam()));
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
    term.sendKeys({"PageDown"});
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(2)));
    usleep(200'000);
    if (term.paneFormat("#{cursor_flag}") == "1") {
        const int x = std::stoi(term.paneFormat("#{cursor_x}"));
        const int y = std::stoi(term.paneFormat("#{cursor_y}"));
        EXPECT_EQ(
            term.captureCells()[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)].text, " ")
            << "cursor at column " << x + 1 << ", row " << y + 1;
    }
    term.sendKeys({"Escape"});
    EXPECT_EQ(term.waitForExit(), 0);
    expectTerminalGivenBack(term);
}

// Catches Ctrl-\ leaving the alternate screen, the mouse reports, the hidden cursor and
// the raw line discipline behind (the user had to type `reset`). It ends the program as
// SIGQUIT does by default: status 128 + 3.
TEST_P(KovademoTerm, CtrlBackslashGivesTheTerminalBack) {
    TmuxSession term(demoOptions(GetParam()));
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
    term.sendKeys({"C-\\"});
    EXPECT_EQ(term.waitForExit(), 128 + SIGQUIT);
    expectTerminalGivenBack(term);
}

// Catches a quit signal or a resize that waits for the next key (a wait that sleeps
// through signals): each acts while the program sleeps, and Ctrl-C ends it as Esc does.
TEST_P(KovademoTerm, SignalsActWhileIdle) {
    TmuxSession term(demoOptions(GetParam()));
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
    usleep(300'000);
    term.resize(70, 20);
    EXPECT_TRUE(term.waitForText("This one is 70x20.", std::chrono::seconds(5)));
    term.resize(80, 25);
    EXPECT_TRUE(term.waitForRow(25, kovatest::statusRow(1), std::chrono::seconds(5)));
    usleep(300'000);
    term.sendKeys({"C-c"});
    EXPECT_EQ(term.waitForExit(std::chrono::seconds(5)), 0);
    expectTerminalGivenBack(term);
    EXPECT_TRUE(fs::exists(term.directory() + "/kovademo.ini"));
}

// Catches SIGTERM or SIGHUP that waits for the next key: sent while the tutorial sleeps on
// page 2, each ends it at once through the normal exit, which saves the page viewed.
TEST(KovademoSignals, TermAndHangUpActWhileIdle) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TmuxSession term(demoOptions("xterm-256color"));
        ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
        term.sendKeys({"PageDown"});
        ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(2))) << term.captureWithEscapes();
        usleep(300'000);
        term.signalProgram(signal);
        EXPECT_EQ(term.waitForExit(std::chrono::seconds(5)), 0);
        expectTerminalGivenBack(term);
        const std::string settings =
            kovatest::readFile(term.directory() + "/kovademo.ini").value_or("");
        EXPECT_NE(settings.find("Page Number= 2 "), std::string::npos) << settings;
    }
}

// Catches Ctrl-\ ending a program whose starter meant it to ignore SIGQUIT (a job that a
// shell without job control starts in the background).
TEST(KovademoSignals, AnIgnoredQuitSignalStaysIgnored) {
    kovatest::TmuxOptions options = demoOptions("tmux-256color");
    options.command = std::string("/bin/sh -c 'trap \"\" QUIT; exec ") + KOVADEMO_PATH + "'";
    TmuxSession term(options);
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
    term.sendKeys({"C-\\", "PageDown"});
    EXPECT_TRUE(term.waitForRow(25, kovatest::statusRow(2)));
    term.sendKeys({"Escape"});
    EXPECT_EQ(term.waitForExit(), 0);
}

struct Ending {
    const char* term;
    int signal;
};

void PrintTo(const Ending& e, std::ostream* out) {
    *out << e.term << " SIG" << sigabbrev_np(e.signal);
}

std::vector<Ending> endings() {
    std::vector<Ending> cases;
    for (const char* term : terms)
        for (const int signal : {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE})
            cases.push_back({term, signal});
    return cases;
}

class EndingSignal : public testing::TestWithParam<Ending> {};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::ValuesIn(endings()), [](const auto& info) {
    return testName(std::string(info.param.term) + "_" + sigabbrev_np(info.param.signal));
});

// Where this machine writes a core file into the program's directory (core_pattern
// "core", core files allowed, no sanitizer, which turns them off), the test asks for one.
bool coreFilesLandHere() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    std::string pattern = kovatest::readFile("/proc/sys/kernel/core_pattern").value_or("");
    while (!pattern.empty() && pattern.back() == '\n')
        pattern.pop_back();
    rlimit limit{};
    return pattern == "core" && getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_max != 0;
#endif
}

// Catches a crash that leaves the terminal unusable, or a handler that swallows the
// signal instead of letting it end the program as it would have: the status of the
// signal, and the core file that its default action makes.
TEST_P(EndingSignal, GivesTheTerminalBackThenDiesOfTheSignal) {
    const Ending ending = GetParam();
    kovatest::TmuxOptions options = demoOptions(ending.term);
    const bool wantCore = coreFilesLandHere();
    if (wantCore)
        options.command =
            std::string("/bin/sh -c 'ulimit -c unlimited 2>/dev/null; exec ") + KOVADEMO_PATH + "'";
    TmuxSession term(options);
    ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(1))) << term.captureWithEscapes();
    term.signalProgram(ending.signal);
    const auto status = term.waitForExit();
    ASSERT_TRUE(status.has_value());
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reports SIGSEGV, SIGBUS and SIGFPE itself and exits with 1.
    EXPECT_NE(*status, 0);
#else
    EXPECT_EQ(*status, 128 + ending.signal);
#endif
    expectTerminalGivenBack(term);
    if (wantCore) {
        bool core = false;
        for (const auto& entry : fs::directory_iterator(term.directory()))
            core = core || entry.path().filename().string().starts_with("core");
        EXPECT_TRUE(core) << "no core file in " << term.directory();
    }
}

// ---------------------------------------------------------------------------------------
// Terminal types that cannot show the screen

struct UnusableTerm {
    const char* term;
    const char* line;
};

void PrintTo(const UnusableTerm& t, std::ostream* out) {
    *out << t.term;
}

class UnusableTerminal : public testing::TestWithParam<UnusableTerm> {};

INSTANTIATE_TEST_SUITE_P(
    Types, UnusableTerminal,
    testing::Values(UnusableTerm{"dumb",
                                 "kovademo: the terminal type \"dumb\" cannot place the cursor or "
                                 "clear the screen"},
                    UnusableTerm{"no-such-terminal", "kovademo: cannot use the terminal type "
                                                     "\"no-such-terminal\""}),
    [](const auto& info) { return testName(info.param.term); });

// Catches a blank, unusable screen with keys acting unseen instead of a one-line refusal.
TEST_P(UnusableTerminal, RefusedWithOneLine) {
    TmuxSession term(demoOptions(GetParam().term));
    EXPECT_EQ(term.waitForExit(), 1);
    const auto rows = term.captureRows();
    EXPECT_EQ(rows[0].substr(0, rows[0].find_last_not_of(' ') + 1), GetParam().line);
    for (std::size_t row = 1; row < rows.size(); ++row)
        EXPECT_EQ(rows[row].find_first_not_of(' '), std::string::npos) << "row " << row + 1;
    EXPECT_FALSE(fs::exists(term.directory() + "/kovademo.ini"));
}

// ---------------------------------------------------------------------------------------
// Error lines for files the tutorial cannot use

struct FileCase {
    const char* name;
    int startPage;      // the page kovademo.ini resumes on (1: no kovademo.ini written)
    int pageDowns;      // how many pages on from there the failure comes
    const char* setUp;  // what the directory holds instead of a file
    const char* reason; // the error line after "kovademo: "
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class FileError : public testing::TestWithParam<FileCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, FileError,
    testing::Values(
        FileCase{"TestIniIsADirectory", 6, 1, "dir test.ini",
                 "cannot create test.ini in DIR: it is a directory, not a regular file"},
        FileCase{"TestIniIsAFifo", 6, 1, "fifo test.ini",
                 "cannot create test.ini in DIR: it is a FIFO, not a regular file"},
        FileCase{"SettingsAreADirectory", 1, 2, "dir kovademo.ini",
                 "cannot read kovademo.ini in DIR: it is a directory, not a regular file"},
        FileCase{"ReadOnlyDirectory", 1, 2, "read-only",
                 "cannot create kovademo.ini in DIR: Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// Catches error lines that name the wrong cause ("File not found" for a directory that
// cannot be written, "Path/File access error" for a name that exists), or that leave out
// where the file is.
TEST_P(FileError, NamesTheActionTheDirectoryAndTheCause) {
    const FileCase& c = GetParam();
    kovatest::TempDirectory dir("kovafile");
    const std::string where = dir.path().string();
    const std::string setUp = c.setUp;
    kovatest::TmuxOptions options = demoOptions("tmux-256color");
    options.directory = where;
    if (c.startPage > 1)
        kovatest::writeFile(dir.path() / "kovademo.ini",
                            "[Main]\r\nPage Number= " + std::to_string(c.startPage) + "\r\n");
    if (setUp.starts_with("dir ")) fs::create_directory(dir.path() / setUp.substr(4));
    if (setUp.starts_with("fifo ")) {
        ASSERT_EQ(mkfifo((dir.path() / setUp.substr(5)).c_str(), 0644), 0);
    }
    if (setUp == "read-only") {
        ASSERT_EQ(chmod(where.c_str(), 0555), 0);
        // Root writes to any directory: run the program as nobody there.
        if (geteuid() == 0)
            options.command =
                "setpriv --reuid=65534 --regid=65534 --clear-groups " + options.command;
    }
    TmuxSession term(options);
    for (int page = c.startPage; page < c.startPage + c.pageDowns; ++page) {
        ASSERT_TRUE(term.waitForRow(25, kovatest::statusRow(page))) << term.captureWithEscapes();
        term.sendKeys({"PageDown"});
    }
    EXPECT_EQ(term.waitForExit(), 1);
    std::string expected = std::string("kovademo: ") + c.reason;
    expected.replace(expected.find("DIR"), 3, where);
    // The line may wrap onto the next row: the rows are joined as they stand.
    std::string text;
    for (const auto& row : term.captureRows())
        text += row;
    EXPECT_NE(text.find(expected), std::string::npos) << term.captureWithEscapes();
    expectTerminalGivenBack(term);
    chmod(where.c_str(), 0755);
}

// ---------------------------------------------------------------------------------------
// The command line

struct DemoRun {
    int status = -1;
    std::string out, err;
};

DemoRun runDemo(const std::string& arguments, const fs::path& directory) {
    const std::string command = "cd '" + directory.string() + "' && " + KOVADEMO_PATH + " " +
                                arguments + " > out.txt 2> err.txt < /dev/null";
    const int status = std::system(command.c_str());
    DemoRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = kovatest::readFile(directory / "out.txt").value_or("");
    run.err = kovatest::readFile(directory / "err.txt").value_or("");
    fs::remove(directory / "out.txt");
    fs::remove(directory / "err.txt");
    return run;
}

// Catches --help that leaves out a key, a mouse zone or a file, and a version that is not
// the project's.
TEST(KovademoCommandLine, HelpAndVersion) {
    kovatest::TempDirectory dir("kovaargs");
    const DemoRun help = runDemo("--help", dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* text : {"PageDown", "PageUp", "Esc", "Alt+F2", "Alt+F10", "<Esc=Quit>",
                             "<PageUp=Previous>", "<PageDown=Next>", "kovademo.ini", "test.ini",
                             "directory kovademo is started in", "80x25"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;

    const DemoRun version = runDemo("--version", dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kovademo ") + KOVA_VERSION + "\n");
    EXPECT_TRUE(fs::is_empty(dir.path())) << "neither writes a file";
}

// Catches an argument that is ignored (the tutorial starting anyway), a crash, or more than
// one line of complaint.
TEST(KovademoCommandLine, OtherArgumentsAreRefusedWithStatusTwo) {
    kovatest::TempDirectory dir("kovaargs");
    const std::pair<const char*, const char*> cases[] = {
        {"--bogus", "kovademo: unknown argument \"--bogus\" (try kovademo --help)\n"},
        {"test.ini", "kovademo: unknown argument \"test.ini\" (try kovademo --help)\n"},
        {"-h", "kovademo: unknown argument \"-h\" (try kovademo --help)\n"},
        {"--help extra", "kovademo: unknown argument \"extra\" (try kovademo --help)\n"},
        {"--version --help", "kovademo: unknown argument \"--help\" (try kovademo --help)\n"},
        {"''", "kovademo: unknown argument \"\" (try kovademo --help)\n"},
    };
    for (const auto& [arguments, line] : cases) {
        const DemoRun run = runDemo(arguments, dir.path());
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.err, line) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Catches --help reported as success when its text could not be written.
TEST(KovademoCommandLine, HelpIntoAFullDeviceFails) {
    const std::string command = std::string(KOVADEMO_PATH) + " --help > /dev/full 2> /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
