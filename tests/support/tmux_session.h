// Runs a program in a real terminal for end-to-end tests: a detached tmux server on its
// own socket in a fresh temporary directory, one pane of a given size and TERM, with
// keys and raw bytes sent in and the screen (text and colours) read back.
//
//     kovatest::TmuxSession term({.command = demoPath});   // 80x25, TERM=tmux-256color
//     ASSERT_TRUE(term.waitForText("<PageDown=Next>"));
//     term.sendKeys({"PageDown"});
//     term.sendBytes(term.mouseReport(kovatest::MouseAction::Press, 31, 25));
//     auto rows = term.captureRows();            // 25 strings of UTF-8 text
//     auto cells = term.captureCells();          // the same with each cell's colours
//
// The program starts in directory() (the temporary directory, removed with the session
// unless keepDirectory is set), so files it writes there can be inspected. The pane stays
// after the program ends, untouched, so its last screen and exit status can still be read.
// The tmux config is empty apart from what the session needs (no status line: the pane is
// the whole window). Needs tmux 3.0 or later on PATH.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovatest {

struct TmuxOptions {
    // One program and its arguments as /bin/sh reads them; it is exec'd in directory(), so
    // that signalProgram reaches it. Wrap a list of commands in "/bin/sh -c '...'".
    std::string command;
    std::string term = "tmux-256color";
    int width = 80;
    int height = 25;
    std::string locale = "C.UTF-8";       // LC_ALL for the program; "C" for a plain ASCII one
    std::vector<std::string> environment; // extra NAME=value settings for the program
    std::string directory;                // run here instead of a fresh temporary directory
    bool keepDirectory = false;
};

// A screen cell as the terminal holds it. Colours are terminal palette numbers: 0-7 the
// ANSI colours, 8-15 their bright forms, 16-255 the rest, -1 the terminal's default.
struct TerminalCell {
    std::string text = " "; // the character, UTF-8
    int fore = -1;
    int back = -1;
    bool bold = false;
};

enum class MouseAction { Press, Drag, Release, RightPress, RightRelease };

// The DOS colour (0-15) that a terminal palette number 0-15 stands for: ANSI red (1) is
// DOS red (4), ANSI blue (4) is DOS blue (1), and so on; the bright forms likewise.
int dosColour(int terminalColour);

class TmuxSession {
  public:
    explicit TmuxSession(TmuxOptions options);
    explicit TmuxSession(std::string command, std::string term = "tmux-256color");
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    const std::string& directory() const { return directory_; }

    // Key names as tmux send-keys takes them: "PageDown", "Escape", "F1", "M-F2", "a", "C-c".
    void sendKeys(const std::vector<std::string>& keys);
    // Bytes exactly as given, as if the terminal had sent them.
    void sendBytes(std::string_view bytes);
    // An xterm mouse report for a 1-based column and row, in the encoding the program
    // asked the terminal for (SGR when it enabled it, else the X10 form).
    std::string mouseReport(MouseAction action, int column, int row);
    void resize(int width, int height);

    // The pane's rows as UTF-8 text, trailing blanks included (width cells each).
    std::vector<std::string> captureRows();
    std::vector<std::vector<TerminalCell>> captureCells();
    // The raw `capture-pane -p -e -N` output, for messages.
    std::string captureWithEscapes();

    // Waits until the text shows anywhere on the pane; false at the deadline.
    bool waitForText(std::string_view text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits until a row reads exactly `text` from column 1 (trailing blanks ignored).
    bool waitForRow(int row, std::string_view text,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits until the program has ended; its exit status (128 + n after signal n), or
    // nothing at the deadline.
    std::optional<int> waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    bool running();
    // Sends a signal (SIGTERM, SIGINT, SIGHUP...) to the program.
    void signalProgram(int signal);

    // From now on, copies every byte the program writes to the terminal into a file;
    // outputLog() gives what has been written so far.
    void startOutputLog();
    std::string outputLog();

    // A tmux format evaluated for the pane, e.g. "#{mouse_sgr_flag}", "#{alternate_on}".
    std::string paneFormat(std::string_view format);
    // Waits until the format gives `value`, e.g. ("#{mouse_button_flag}", "1") once the
    // program has asked for mouse reports.
    bool waitForFormat(std::string_view format, std::string_view value,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10));

  private:
    std::string tmux(std::vector<std::string> arguments, bool mustSucceed = true);

    TmuxOptions options_;
    std::string home_; // the session's own files: socket, config, pid, exit status
    std::string directory_;
    bool ownDirectory_ = false;
    std::string socket_;
    bool started_ = false;
};

// Parses `capture-pane -p -e -N` output (SGR codes carry over from row to row).
std::vector<std::vector<TerminalCell>> parseCapture(std::string_view captured, int width);

} // namespace kovatest
