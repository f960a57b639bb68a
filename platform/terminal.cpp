// The ncursesw session. The text screen's grid is copied to stdscr cell by cell (only
// cells that differ from what was sent last), the rest of a larger terminal is painted
// in the border colour, and keys and mouse reports are read without blocking.
#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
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

namespace kovaterm {
namespace {

// How long an idle readKey waits for input: long enough for a polling loop to idle, short
// enough that the loop's other half (the mouse) still feels instant.
constexpr int idleWaitMilliseconds = 10;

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
    int cursor = 1;        // the cursor visibility to give back
    std::uint8_t held = 0; // mouse buttons held, bit 0 left, 1 right, 2 middle
    ColourMode colours = ColourMode::None;
    std::deque<std::string> keys;
};

Session session;

volatile sig_atomic_t quitSignal = 0;
volatile sig_atomic_t continued = 0;
bool terminalGone = false;

extern "C" void onQuitSignal(int) {
    quitSignal = 1;
}
extern "C" void onContinue(int) {
    continued = 1;
}

void installHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: an idle wait ends at once
    sigaction(signal, &action, nullptr);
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

void drawTooSmall() {
    werase(stdscr);
    const std::string lines[2] = {"kovademo needs a terminal of 80x25.",
                                  "This one is " + std::to_string(COLS) + "x" +
                                      std::to_string(LINES) + "."};
    for (int i = 0; i < 2; ++i) {
        const int row = LINES / 2 - 1 + i;
        const int width = static_cast<int>(lines[i].size());
        const int column = width < COLS ? (COLS - width) / 2 : 0;
        if (row >= 0 && row < LINES) mvwaddnstr(stdscr, row, column, lines[i].c_str(), COLS);
    }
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

// Reads everything the terminal has sent, waiting up to waitMilliseconds for the first
// byte when nothing is pending.
void pumpInput(int waitMilliseconds) {
    if (!session.started) return;
    if (continued) {
        // Back from a suspend: ncurses has restored its own modes, not ours.
        continued = 0;
        enableDragReports();
        session.sentValid = false;
        session.borderDirty = true;
    }
    if (waitMilliseconds > 0) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, waitMilliseconds) > 0 &&
            (input.revents & (POLLHUP | POLLERR | POLLNVAL)))
            terminalGone = true;
    }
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
            for (auto e = events.rbegin(); e != events.rend(); ++e)
                queueMouseEvent(*e);
        } else {
            auto text = dosKeyText(isKeyCode, static_cast<unsigned>(key));
            if (!text.empty()) session.keys.push_back(std::move(text));
        }
    }
    if (continued) pumpInput(0);
}

// The mouse driver's way in: whatever the mouse step drew (a highlight) goes out first.
void pumpForMouse(int waitMilliseconds) {
    present();
    pumpInput(waitMilliseconds);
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

    installHandler(SIGINT, onQuitSignal);
    installHandler(SIGTERM, onQuitSignal);
    installHandler(SIGHUP, onQuitSignal);
    installHandler(SIGCONT, onContinue);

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
    setMouseInputPump(nullptr);
    setMouseAvailable(false);
    if (session.mouse) {
        std::fflush(stdout);
        static constexpr char off[] = "\x1b[?1002l";
        [[maybe_unused]] auto written = write(STDOUT_FILENO, off, sizeof off - 1);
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
    if (changed) wrefresh(stdscr);
}

std::string readKey() {
    if (!session.started) return quitRequested() ? "\x1b" : "";
    present();
    pumpInput(0);
    if (session.keys.empty() && !quitRequested()) pumpInput(idleWaitMilliseconds);
    if (quitRequested()) return "\x1b";
    if (session.keys.empty()) return "";
    auto key = std::move(session.keys.front());
    session.keys.pop_front();
    return key;
}

bool quitRequested() {
    return quitSignal != 0 || terminalGone;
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
