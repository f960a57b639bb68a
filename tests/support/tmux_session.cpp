/*
 * Drives a program inside a private tmux server by starting one tmux client per request and
 * collecting its output. The constructor writes a config and a small shell script, then starts the
 * server with that script in its pane. Input and screen reads go through tmux() to run(), and
 * captures are then parsed into cells, from which the text rows are built. The script leaves the
 * program's pid and exit status as files in home_, and the waiting methods poll those files or the
 * pane. The destructor ends the program, then the server, and only then removes the directories.
 */
#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; run() passes it on so that tmux inherits the
// test's own environment, PATH included.
extern char** environ;

namespace kovatest {
namespace {

// The status stays -1 when the program could not be started or was ended by a signal; output holds
// standard output and standard error together.
struct Result {
    int status = -1;
    std::string output;
};

// Runs a program without a shell, so that no argument needs quoting. Its output goes to
// an unlinked temporary file, not a pipe: the tmux server that new-session starts keeps
// the descriptors it inherited, and a pipe would never reach end of file.
Result run(const std::vector<std::string>& arguments) {
    // mkstemp writes the final name over the X characters, so it needs this modifiable string.
    std::string name = (std::filesystem::temp_directory_path() / "kovatest-out-XXXXXX").string();
    const int out = mkstemp(name.data());
    if (out < 0) throw std::runtime_error("mkstemp failed");
    unlink(name.c_str());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share one open file and so one offset: error text lands after normal output
    // instead of overwriting it.
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pointers borrow the text of `arguments`, which outlives the spawn; the list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // A failure comes back as an error number in the result, not through errno, hence the test
    // against 0 below.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Result result;
    if (spawned != 0) {
        close(out);
        result.output = "cannot start " + arguments[0];
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; without the retry the status
    // would be read too early.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child's writes moved the shared offset to the end, so without this rewind the first read
    // would find nothing.
    lseek(out, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    // Zero means end of file and ends the loop; an interrupted read is retried and adds nothing.
    while ((n = read(out, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    close(out);
    return result;
}

// A quote inside the text closes the quoted part, adds an escaped quote and opens a new part: it's
// becomes 'it'\''s'. The result is a single shell word, even for empty text, and can be quoted
// again for a nested shell.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Takes the byte count of a character from its first byte: 0xE2 & 0xF0 is 0xE0, so 3. A byte that
// cannot start a character counts as 1, so the parser still moves forward.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Applies one SGR parameter list ("1;31;44", "38;5;9") to the current cell attributes.
void applySgr(std::string_view parameters, TerminalCell& attributes) {
    // An omitted number counts as 0, so the empty list of ESC[m becomes {0}, a full reset, and
    // "1;31" becomes {1, 31}.
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (const char c : parameters) {
        if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0'), any = true;
        else
            values.push_back(any ? value : 0), value = 0, any = false;
    }
    values.push_back(any ? value : 0);
    // Codes without a branch here leave the attributes as they were.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        if (v == 0)
            attributes.fore = attributes.back = -1, attributes.bold = false;
        else if (v == 1)
            attributes.bold = true;
        else if (v == 22)
            attributes.bold = false;
        else if (v >= 30 && v <= 37)
            attributes.fore = v - 30;
        else if (v == 39)
            attributes.fore = -1;
        else if (v >= 40 && v <= 47)
            attributes.back = v - 40;
        else if (v == 49)
            attributes.back = -1;
        else if (v >= 90 && v <= 97)
            attributes.fore = v - 90 + 8;
        else if (v >= 100 && v <= 107)
            attributes.back = v - 100 + 8;
        else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
            (v == 38 ? attributes.fore : attributes.back) = values[i + 2];
            // Steps over the 5 and the palette number, which would otherwise be read as codes of
            // their own: in "38;5;1" the final 1 would turn on bold.
            i += 2;
        }
    }
}

} // namespace

// Keeps the bright bit (8) and looks up the low three bits, where red and blue trade places: 9
// gives 8 | swap[1] = 12. Numbers outside 0-15, such as -1 for the default, come back unchanged.
int dosColour(int terminalColour) {
    static constexpr int swap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (terminalColour < 0 || terminalColour > 15) return terminalColour;
    return (terminalColour & 8) | swap[terminalColour & 7];
}

std::vector<std::vector<TerminalCell>> parseCapture(std::string_view captured, int width) {
    std::vector<std::vector<TerminalCell>> rows;
    // Lives outside the loop because a colour set in one row stays in force in the next until a
    // code changes it.
    TerminalCell attributes;
    std::vector<TerminalCell> row;
    for (std::size_t i = 0; i < captured.size();) {
        const auto c = static_cast<unsigned char>(captured[i]);
        if (c == '\n') {
            rows.push_back(std::move(row));
            // A moved-from vector has no promised content, so it is emptied before the next row is
            // collected.
            row.clear();
            ++i;
        } else if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
            // Looks for the sequence's final byte, 0x40 to 0x7e. Only 'm' changes attributes;
            // other sequences are skipped whole. If the text ends first, i passes the end and the
            // loop stops.
            auto end = i + 2;
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7e))
                ++end;
            if (end < captured.size() && captured[end] == 'm')
                applySgr(captured.substr(i + 2, end - i - 2), attributes);
            i = end + 1;
        } else if (c == 0x1b) {
            i += 2; // other escapes (charset selection) carry no cell
        } else {
            TerminalCell cell = attributes;
            // The limit keeps a character cut off at the end of the capture from reaching past it.
            const auto length = std::min(utf8Length(c), captured.size() - i);
            cell.text = std::string(captured.substr(i, length));
            row.push_back(std::move(cell));
            i += length;
        }
    }
    // The last row may lack its newline.
    if (!row.empty()) rows.push_back(std::move(row));
    // capture-pane leaves out trailing default blanks; put them back.
    for (auto& r : rows)
        while (static_cast<int>(r.size()) < width)
            r.push_back(TerminalCell{" ", -1, -1, false});
    return rows;
}

// Delegation needs the options as one expression, so a lambda called on the spot fills in the two
// given fields and leaves the rest at their defaults.
TmuxSession::TmuxSession(std::string command, std::string term)
    : TmuxSession([&] {
          TmuxOptions options;
          options.command = std::move(command);
          options.term = std::move(term);
          return options;
      }()) {}

TmuxSession::TmuxSession(TmuxOptions options) : options_(std::move(options)) {
    namespace fs = std::filesystem;
    home_ = (fs::temp_directory_path() / "kovatest-XXXXXX").string();
    if (!mkdtemp(home_.data())) throw std::runtime_error("mkdtemp failed");
    // Only a directory made here can become owned and be removed later; one named by the caller is
    // left in place whatever keepDirectory says.
    if (options_.directory.empty()) {
        directory_ = (fs::temp_directory_path() / "kovatest-run-XXXXXX").string();
        if (!mkdtemp(directory_.data())) throw std::runtime_error("mkdtemp failed");
        ownDirectory_ = !options_.keepDirectory;
    } else {
        directory_ = options_.directory;
    }
    socket_ = home_ + "/socket";

    const std::string config = home_ + "/tmux.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // tmux reads it. Passing it with -f also keeps the user's own tmux config out.
    std::ofstream(config) << "set -g status off\n"
                             "set -g default-shell /bin/sh\n"
                             "set -g default-terminal "
                          << options_.term
                          << "\n"
                             "set -g history-limit 0\n"
                             "set -s escape-time 0\n";

    // The pane runs the program, then records its status and keeps the pane (and the
    // program's last screen) as it is.
    const std::string pidFile = shellQuoted(home_ + "/pid");
    const std::string statusFile = shellQuoted(home_ + "/status");
    // The shell writes its own pid, then exec replaces it first by env and then by the program
    // under the same pid, so the pid file names the program itself.
    std::string program = "cd " + shellQuoted(directory_) + " && echo $$ > " + pidFile +
                          " && exec env TERM=" + shellQuoted(options_.term) +
                          " LC_ALL=" + shellQuoted(options_.locale);
    // Each setting is quoted whole, so a value with spaces remains one argument of env.
    for (const auto& setting : options_.environment)
        program += " " + shellQuoted(setting);
    // The command goes in unquoted because the shell has to split it into program and arguments.
    program += " " + options_.command;
    // The pane's shell catches the signals that keys send to the whole foreground group
    // (Ctrl-C, Ctrl-\), so that it outlives the program to record its status; a caught
    // signal is the default again in the program.
    const std::string pane = "trap : INT QUIT; /bin/sh -c " + shellQuoted(program) +
                             "; echo $? > " + statusFile + ".new && mv " + statusFile + ".new " +
                             statusFile + "; exec sleep 2147483647";

    // The script is one argument, which tmux hands to the default shell set in the config. It
    // writes the status under another name and renames it, so a poll cannot meet a half-written
    // file. -d lets the call return without a terminal to attach to.
    auto result = run({"tmux", "-S", socket_, "-f", config, "new-session", "-d", "-x",
                       std::to_string(options_.width), "-y", std::to_string(options_.height), "-s",
                       "test", pane});
    if (result.status != 0) throw std::runtime_error("tmux new-session failed: " + result.output);
    started_ = true;
    // The window keeps the size asked for, whatever clients do.
    tmux({"set", "-g", "window-size", "manual"}, false);
    resize(options_.width, options_.height);
}

TmuxSession::~TmuxSession() {
    // A program still running would get SIGHUP from kill-server and might still write
    // into its directory while that is being removed: end it for good first.
    if (started_ && running()) {
        // signalProgram throws if the program ends between the check and the signal, and no
        // exception may leave a destructor.
        try {
            signalProgram(SIGKILL);
            waitForExit(std::chrono::seconds(5));
        } catch (const std::exception&) {
        }
    }
    // The server goes before home_ does, since its socket and the files its pane writes are in
    // there.
    if (started_) run({"tmux", "-S", socket_, "kill-server"});
    // With an error code, a failed removal is ignored instead of thrown.
    std::error_code ignored;
    if (ownDirectory_) std::filesystem::remove_all(directory_, ignored);
    std::filesystem::remove_all(home_, ignored);
}

// Puts the private socket in front, so calls reach this session's server and no other. With
// mustSucceed false a failure passes silently and whatever tmux printed is returned.
std::string TmuxSession::tmux(std::vector<std::string> arguments, bool mustSucceed) {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket_});
    auto result = run(arguments);
    // The inserted prefix takes indexes 0 to 2, so index 3 is the subcommand, such as "send-keys".
    if (mustSucceed && result.status != 0)
        throw std::runtime_error("tmux " + arguments[3] + " failed: " + result.output);
    return result.output;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"send-keys", "-t", "test"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(arguments);
}

void TmuxSession::sendBytes(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::vector<std::string> arguments = {"send-keys", "-t", "test", "-H"};
    for (const char c : bytes) {
        // Without the cast, a byte from 0x80 up could be negative and index outside the digit
        // table; 0x1b becomes "1b".
        const auto b = static_cast<unsigned char>(c);
        arguments.push_back({hex[b >> 4], hex[b & 15]});
    }
    tmux(arguments);
}

// Only builds the report; the caller sends it with sendBytes. A left release at column 31, row 25
// is ESC[<0;31;25m in SGR form, and ESC[M#?9 in X10 form, from 32+3, 32+31 and 32+25.
std::string TmuxSession::mouseReport(MouseAction action, int column, int row) {
    int button = 0;
    bool release = false;
    switch (action) {
    case MouseAction::Press:
        button = 0;
        break;
    case MouseAction::Drag:
        // 32 is the motion flag, added to left button 0.
        button = 32;
        break;
    case MouseAction::Release:
        button = 0, release = true;
        break;
    case MouseAction::RightPress:
        button = 2;
        break;
    case MouseAction::RightRelease:
        button = 2, release = true;
        break;
    }
    // The mode is read at the time of the call, so the program must already have enabled it;
    // waitForFormat can wait for that. SGR marks a release by its final 'm' and so keeps the
    // button number.
    if (paneFormat("#{mouse_sgr_flag}") == "1")
        return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
               std::to_string(row) + (release ? "m" : "M");
    // The X10 form has one code for the release of any button.
    if (release) button = 3;
    std::string report = "\x1b[M";
    // Each value is sent as one byte offset by 32, which limits column and row to 223.
    report += static_cast<char>(32 + button);
    report += static_cast<char>(32 + column);
    report += static_cast<char>(32 + row);
    return report;
}

void TmuxSession::resize(int width, int height) {
    tmux({"resize-window", "-t", "test", "-x", std::to_string(width), "-y", std::to_string(height)},
         false);
    // captureCells pads and counts rows by these numbers, so they have to follow the pane's size.
    options_.width = width;
    options_.height = height;
}

// Joins the cells' text, so a row can have more bytes than cells: a line-drawing character takes
// three bytes in UTF-8.
std::vector<std::string> TmuxSession::captureRows() {
    std::vector<std::string> rows;
    for (const auto& cells : captureCells()) {
        std::string text;
        for (const auto& cell : cells)
            text += cell.text;
        rows.push_back(std::move(text));
    }
    return rows;
}

std::vector<std::vector<TerminalCell>> TmuxSession::captureCells() {
    auto rows = parseCapture(captureWithEscapes(), options_.width);
    // Adds default blank rows or drops extra ones, so callers can index every row up to the
    // height.
    rows.resize(static_cast<std::size_t>(options_.height),
                std::vector<TerminalCell>(static_cast<std::size_t>(options_.width)));
    return rows;
}

std::string TmuxSession::captureWithEscapes() {
    return tmux({"capture-pane", "-p", "-e", "-N", "-t", "test"});
}

// Looks at the screen before the clock, so even a zero deadline gets one check. Rows are searched
// one by one: text that wraps onto the next row is not found.
bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        for (const auto& row : captureRows())
            if (row.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxSession::waitForRow(int row, std::string_view text, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        auto rows = captureRows();
        // A row outside the pane never matches, and the call returns false at the deadline.
        if (row >= 1 && row <= static_cast<int>(rows.size())) {
            auto found = rows[static_cast<std::size_t>(row - 1)];
            // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole
            // text is erased and the row equals "".
            found.erase(found.find_last_not_of(' ') + 1);
            if (found == text) return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {
// A missing file gives an empty line just as an empty one does; callers take either as "not
// written yet".
std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}
} // namespace

std::optional<int> TmuxSession::waitForExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        const auto status = firstLine(home_ + "/status");
        if (!status.empty()) return std::stoi(status);
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Tells only that no status has been recorded, so it is also true while the program is still being
// started.
bool TmuxSession::running() {
    return firstLine(home_ + "/status").empty();
}

void TmuxSession::signalProgram(int signal) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string pid;
    // new-session can return before the pane's shell has written the pid, so this waits up to 10
    // seconds for it.
    while ((pid = firstLine(home_ + "/pid")).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Signalling a program that has already ended and been reaped fails here and throws.
    if (pid.empty() || kill(std::stoi(pid), signal) != 0)
        throw std::runtime_error("cannot signal the program");
}

bool TmuxSession::waitForFormat(std::string_view format, std::string_view value,
                                std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (paneFormat(format) != value) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// -O pipes only what the pane outputs. Earlier output is not included, and the log sits in home_,
// so it has to be read before the session is destroyed.
void TmuxSession::startOutputLog() {
    tmux({"pipe-pane", "-O", "-t", "test", "cat >> " + shellQuoted(home_ + "/output.log")});
}

// Gives an empty string while the log file does not exist.
std::string TmuxSession::outputLog() {
    std::ifstream file(home_ + "/output.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string TmuxSession::paneFormat(std::string_view format) {
    auto text = tmux({"display-message", "-p", "-t", "test", std::string(format)});
    // tmux ends the value with a newline; without stripping it, comparisons such as the one with
    // "1" in mouseReport would fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace kovatest
