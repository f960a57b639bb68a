// The ncursesw session. The text screen's grid is copied to stdscr cell by cell (only
// cells that differ from what was sent last), the rest of a larger terminal is painted
// in the border colour, and keys and mouse reports are read without blocking.
#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keydecoder.h"
#include "platform/mousereports.h"
#include "platform/palette.h"
#include "platform/signalguard.h"
#include "platform/terminaltype.h"

namespace kovaterm {
namespace {

enum class ColourMode { None, Eight, Sixteen };

struct Session {
    bool started = false;
    SCREEN* screen = nullptr;
    const Grid* grid = nullptr;
    Grid sent{};
    bool sentValid = false;
    int border = 0;
    bool borderDirty = true;
    bool tooSmall = false;
    bool utf8 = false;
    bool mouse = false;
    int cursor = 1; // the cursor visibility to give back
    bool cursorHidden = false;
    std::uint8_t held = 0; // mouse buttons held, bit 0 left, 1 right, 2 middle
    ColourMode colours = ColourMode::None;
    std::deque<std::string> keys;
};

Session session;

bool terminalGone = false;

// Mouse reporting off in every mode that ncurses or enableDragReports() may have turned on.
constexpr std::string_view mouseReportsOff =
    "\x1b[?1006l\x1b[?1005l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// Refuses a TERM that ncurses does not know, or one that cannot place the cursor or clear
// the screen (such as dumb), before anything is written to the terminal.
void checkTerminalType() {
    const std::string problem = terminalTypeProblem(STDOUT_FILENO);
    if (problem.empty()) return;
    std::fprintf(stderr, "kovademo: %s\n", problem.c_str());
    std::exit(1);
}

// What an ending signal sends to give the terminal back: what endwin() would, in short.
std::string resetSequence() {
    std::string bytes;
    if (session.mouse) bytes += mouseReportsOff;
    bytes += capability("sgr0");
    bytes += capability("cnorm");
    bytes += capability("rmkx");
    bytes += capability("rmcup");
    return bytes;
}

// Where the cursor waits when the terminal cannot hide it: the last cell of the terminal,
// which is the blank end of the status line on an 80x25 terminal and border elsewhere.
void parkCursor() {
    if (!session.cursorHidden) wmove(stdscr, LINES - 1, COLS - 1);
}

// Button-event tracking: a report for every cell the pointer crosses with a button held.
// ncurses asks only for press/release tracking, and picks the encoding (SGR or X10)
// from the TERM's kmous, so only this mode is added.
void enableDragReports() {
    if (!session.mouse) return;
    std::fflush(stdout);
    static constexpr char on[] = "\x1b[?1002h";
    [[maybe_unused]] auto written = write(STDOUT_FILENO, on, sizeof on - 1);
}

short pairFor(const Cell& cell) {
    const int fore = cell.fore & 15;
    const int back = cell.back & 7;
    switch (session.colours) {
    case ColourMode::Sixteen:
        return static_cast<short>(back * 16 + fore);
    case ColourMode::Eight:
        return static_cast<short>(back * 8 + (fore & 7));
    case ColourMode::None:
        break;
    }
    return 0;
}

attr_t attributesFor(const Cell& cell) {
    switch (session.colours) {
    case ColourMode::Sixteen:
        return A_NORMAL;
    case ColourMode::Eight:
        return (cell.fore & 8) ? A_BOLD : A_NORMAL;
    case ColourMode::None:
        break;
    }
    attr_t attributes = A_NORMAL;
    if ((cell.back & 7) == 7) attributes |= A_REVERSE;
    if (cell.fore & 8) attributes |= A_BOLD;
    return attributes;
}

void setUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    // Pair 0 cannot be set; making the default black on black gives it the one
    // combination (0 on 0) that the numbering below puts there.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        session.colours = ColourMode::Sixteen;
        for (int back = 0; back < 8; ++back)
            for (int fore = 0; fore < 16; ++fore)
                if (back || fore)
                    init_pair(static_cast<short>(back * 16 + fore),
                              static_cast<short>(terminalColour(fore)),
                              static_cast<short>(terminalColour(back)));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        session.colours = ColourMode::Eight;
        for (int back = 0; back < 8; ++back)
            for (int fore = 0; fore < 8; ++fore)
                if (back || fore)
                    init_pair(static_cast<short>(back * 8 + fore),
                              static_cast<short>(terminalColour(fore)),
                              static_cast<short>(terminalColour(back)));
    }
}

void drawCell(int row, int column, const Cell& cell) {
    wchar_t text[2] = {L' ', 0};
    if (session.utf8) {
        const char32_t u = cp437ToUnicode(cell.ch);
        text[0] = u == 0 ? L' ' : static_cast<wchar_t>(u);
    } else {
        text[0] = static_cast<wchar_t>(asciiStandIn(cell.ch));
    }
    cchar_t c;
    setcchar(&c, text, attributesFor(cell), pairFor(cell), nullptr);
    mvwadd_wch(stdscr, row, column, &c);
}

void drawBorder() {
    const Cell blank{' ', static_cast<std::uint8_t>(session.border),
                     static_cast<std::uint8_t>(session.border)};
    for (int row = 0; row < LINES; ++row)
        for (int column = row < screenRows ? screenColumns : 0; column < COLS; ++column)
            drawCell(row, column, blank);
}

// The message is light grey on black (or in the terminal's own colours when it has none),
// on a screen cleared in the same colours.
void drawTooSmall() {
    const short pair = pairFor(Cell{' ', 7, 0});
    const chtype background = getbkgd(stdscr);
    wbkgdset(stdscr, static_cast<chtype>(' ') | static_cast<chtype>(COLOR_PAIR(pair)));
    werase(stdscr);
    wbkgdset(stdscr, background);
    wattr_set(stdscr, A_NORMAL, pair, nullptr);
    const std::string lines[2] = {"kovademo needs a terminal of 80x25.",
                                  "This one is " + std::to_string(COLS) + "x" +
                                      std::to_string(LINES) + "."};
    for (int i = 0; i < 2; ++i) {
        const int row = LINES / 2 - 1 + i;
        const int width = static_cast<int>(lines[i].size());
        const int column = width < COLS ? (COLS - width) / 2 : 0;
        if (row >= 0 && row < LINES) mvwaddnstr(stdscr, row, column, lines[i].c_str(), COLS);
    }
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    parkCursor();
    wrefresh(stdscr);
}

void onResize() {
    session.tooSmall = LINES < screenRows || COLS < screenColumns;
    if (session.tooSmall) {
        drawTooSmall();
        return;
    }
    werase(stdscr);
    session.sentValid = false;
    session.borderDirty = true;
    present();
}

// Turns one ncurses mouse event into driver reports. ncurses gives no button state with
// motion, so the buttons held are tracked here from press to release.
void queueMouseEvent(const MEVENT& event) {
    const mmask_t b = event.bstate;
    const auto button = [&](mmask_t pressed, mmask_t released, mmask_t clicked, std::uint8_t bit) {
        if (b & (pressed | clicked)) session.held |= bit;
        if (b & clicked) queueMouseReport({event.x, event.y, session.held});
        if (b & (released | clicked)) session.held &= static_cast<std::uint8_t>(~bit);
    };
    button(BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED, 1);
    button(BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED, 2);
    button(BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED, 4);
    queueMouseReport({event.x, event.y, session.held});
}

// The terminal's size after a SIGWINCH, given to ncurses (whose own SIGWINCH handler is
// not installed, as the signal guard has the signal).
void takeNewSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    onResize();
}

// Reads everything the terminal has sent so far, without waiting for more. (ncurses waits
// a moment by itself when a lone Esc may be the start of a longer sequence.)
void pumpInput() {
    if (!session.started) return;
    if (takeContinued()) {
        // Back from a suspend: ncurses has restored its own modes, not ours.
        enableDragReports();
        session.sentValid = false;
        session.borderDirty = true;
    }
    if (takeResized()) takeNewSize();
    wint_t key = 0;
    int result;
    while ((result = wget_wch(stdscr, &key)) != ERR) {
        const bool isKeyCode = result == KEY_CODE_YES;
        if (isKeyCode && key == KEY_RESIZE) {
            onResize();
        } else if (isKeyCode && key == KEY_MOUSE) {
            // When several reports arrived together, getmouse hands out the newest first.
            std::vector<MEVENT> events;
            MEVENT event;
            while (getmouse(&event) == OK)
                events.push_back(event);
            // While the terminal is too small nothing can be clicked.
            if (!session.tooSmall)
                for (auto e = events.rbegin(); e != events.rend(); ++e)
                    queueMouseEvent(*e);
        } else {
            auto text = dosKeyText(isKeyCode, static_cast<unsigned>(key));
            // While the terminal is too small only Esc acts; other keys are dropped, not
            // kept for later.
            if (session.tooSmall && text != "\x1b") continue;
            if (!text.empty()) session.keys.push_back(std::move(text));
        }
    }
}

// Sleeps until the terminal sends something or a signal comes.
void waitForTerminal() {
    if (waitForInput(STDIN_FILENO, -1) == Wakeup::Hangup) terminalGone = true;
}

// The mouse driver's way in: whatever the mouse step drew (a highlight) goes out first.
// When the driver would otherwise spin (a button held, no report queued) it waits a
// moment for the next report; the step draws after each read, so the wait is bounded.
void pumpForMouse(int waitMilliseconds) {
    present();
    pumpInput();
    if (waitMilliseconds > 0 && !mouseReportsPending() && !quitRequested()) {
        if (waitForInput(STDIN_FILENO, waitMilliseconds) == Wakeup::Hangup) terminalGone = true;
        pumpInput();
    }
}

} // namespace

void startTerminal(const Grid& grid) {
    if (session.started) return;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("kovademo: standard input and output must be a terminal\n", stderr);
        std::exit(1);
    }
    std::setlocale(LC_ALL, "");
    session.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    checkTerminalType();
    termios userModes{};
    const bool haveModes = tcgetattr(STDIN_FILENO, &userModes) == 0;

    installSignalGuard();

    session.screen = newterm(nullptr, stdout, stdin);
    if (!session.screen) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "kovademo: cannot use the terminal type \"%s\"\n", term ? term : "");
        std::exit(1);
    }
    session.started = true;
    static bool exitHooks = false;
    if (!exitHooks) {
        exitHooks = true;
        std::atexit(stopTerminal);
        // An exception nobody catches ends the program without exit(): restore first.
        static const std::terminate_handler previous = std::set_terminate([] {
            stopTerminal();
            (previous ? previous : std::abort)();
        });
    }

    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    const int cursor = curs_set(0);
    session.cursorHidden = cursor != ERR;
    session.cursor = cursor == ERR ? 1 : cursor;
    set_escdelay(25);
    defineKeySequences();
    setUpColours();

    resetMouseDriverState();
    session.held = 0;
    mouseinterval(0);
    const mmask_t wanted = ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION;
    session.mouse = mousemask(wanted, nullptr) != 0 && has_mouse();
    setMouseAvailable(session.mouse);
    setMouseInputPump(pumpForMouse);
    if (haveModes) armRestore(userModes, resetSequence());

    session.grid = &grid;
    session.sentValid = false;
    session.borderDirty = true;
    werase(stdscr);
    wrefresh(stdscr);
    enableDragReports();
    onResize();
}

void stopTerminal() {
    if (!session.started) return;
    session.started = false;
    disarmRestore();
    setMouseInputPump(nullptr);
    setMouseAvailable(false);
    if (session.mouse) {
        std::fflush(stdout);
        [[maybe_unused]] auto written =
            write(STDOUT_FILENO, mouseReportsOff.data(), mouseReportsOff.size());
        mousemask(0, nullptr);
    }
    curs_set(session.cursor);
    endwin();
    std::fflush(stdout);
    delscreen(session.screen);
    session.screen = nullptr;
    session.keys.clear();
}

void present() {
    if (!session.started || session.tooSmall || !session.grid) return;
    bool changed = false;
    const Grid& grid = *session.grid;
    for (int row = 0; row < screenRows; ++row)
        for (int column = 0; column < screenColumns; ++column) {
            const Cell& cell = grid[row][column];
            if (session.sentValid && cell == session.sent[row][column]) continue;
            drawCell(row, column, cell);
            session.sent[row][column] = cell;
            changed = true;
        }
    session.sentValid = true;
    if (session.borderDirty) {
        drawBorder();
        session.borderDirty = false;
        changed = true;
    }
    if (changed) {
        parkCursor();
        wrefresh(stdscr);
    }
}

std::string readKey() {
    if (!session.started) return quitRequested() ? "\x1b" : "";
    present();
    pumpInput();
    // Nothing to hand out: sleep until there is. A mouse report is the mouse step's, so
    // it ends the wait with "" as well.
    while (session.keys.empty() && !mouseReportsPending() && !quitRequested()) {
        waitForTerminal();
        pumpInput();
    }
    if (quitRequested()) return "\x1b";
    if (session.keys.empty()) return "";
    auto key = std::move(session.keys.front());
    session.keys.pop_front();
    return key;
}

bool quitRequested() {
    return quitSignalled() || terminalGone;
}

void setBorder(int colour) {
    const int border = ((colour % 8) + 8) % 8;
    if (border != session.border) session.borderDirty = true;
    session.border = border;
}

void fatalError(std::string_view message) {
    stopTerminal();
    std::fprintf(stderr, "kovademo: %.*s\n", static_cast<int>(message.size()), message.data());
    std::exit(1);
}

} // namespace kovaterm
