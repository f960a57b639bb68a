// Key decoding as the program meets it: the bytes that xterm, tmux, screen and the Linux
// console send for each key, read by ncurses under that TERM's terminfo (from a pipe, not
// a terminal) and turned into the texts the DOS keyboard gives.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keydecoder.h"

namespace {

std::string ext(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

// One ncurses screen reading from a pipe under the given TERM.
class KeyReader {
  public:
    explicit KeyReader(const char* term) {
        std::setlocale(LC_ALL, "C.UTF-8");
        if (pipe(pipe_) != 0) return;
        in_ = fdopen(pipe_[0], "r");
        out_ = std::fopen("/dev/null", "w");
        screen_ = newterm(term, out_, in_);
        if (!screen_) return;
        set_escdelay(25);
        keypad(stdscr, TRUE);
        kovaterm::defineKeySequences();
        // Longer than the Esc delay, so that a lone Esc is always complete.
        wtimeout(stdscr, 150);
    }
    ~KeyReader() {
        if (screen_) endwin(), delscreen(screen_);
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (pipe_[1] >= 0) close(pipe_[1]);
    }
    bool ok() const { return screen_ != nullptr; }

    void send(std::string_view bytes) {
        ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Every key decoded from what has been sent.
    std::vector<std::string> keys() {
        std::vector<std::string> keys;
        wint_t key = 0;
        int result;
        while ((result = wget_wch(stdscr, &key)) != ERR)
            keys.push_back(
                kovaterm::dosKeyText(result == KEY_CODE_YES, static_cast<unsigned>(key)));
        return keys;
    }

  private:
    int pipe_[2] = {-1, -1};
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
};

struct KeyCase {
    const char* term;
    const char* key; // what was pressed, for messages
    std::string bytes;
    std::string dos;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.term << " " << c.key;
}

const KeyCase keyCases[] = {
    // xterm in keypad (application) mode, as ncurses sets it.
    {"xterm-256color", "Esc", "\x1b", "\x1b"},
    {"xterm-256color", "PageUp", "\x1b[5~", ext(73)},
    {"xterm-256color", "PageDown", "\x1b[6~", ext(81)},
    {"xterm-256color", "Home", "\x1bOH", ext(71)},
    {"xterm-256color", "End", "\x1bOF", ext(79)},
    {"xterm-256color", "Home (normal mode)", "\x1b[H", ext(71)},
    {"xterm-256color", "Up", "\x1bOA", ext(72)},
    {"xterm-256color", "Down", "\x1bOB", ext(80)},
    {"xterm-256color", "Left", "\x1bOD", ext(75)},
    {"xterm-256color", "Right", "\x1bOC", ext(77)},
    {"xterm-256color", "Right (normal mode)", "\x1b[C", ext(77)},
    {"xterm-256color", "Ins", "\x1b[2~", ext(82)},
    {"xterm-256color", "Del", "\x1b[3~", ext(83)},
    {"xterm-256color", "F1", "\x1bOP", ext(59)},
    {"xterm-256color", "F4", "\x1bOS", ext(62)},
    {"xterm-256color", "F5", "\x1b[15~", ext(63)},
    {"xterm-256color", "F10", "\x1b[21~", ext(68)},
    {"xterm-256color", "F11", "\x1b[23~", ext(133)},
    {"xterm-256color", "F12", "\x1b[24~", ext(134)},
    {"xterm-256color", "Shift+F1", "\x1b[1;2P", ext(84)},
    {"xterm-256color", "Shift+F10", "\x1b[21;2~", ext(93)},
    {"xterm-256color", "Ctrl+F1", "\x1b[1;5P", ext(94)},
    {"xterm-256color", "Ctrl+F10", "\x1b[21;5~", ext(103)},
    {"xterm-256color", "Alt+F1", "\x1b[1;3P", ext(104)},
    {"xterm-256color", "Alt+F2", "\x1b[1;3Q", ext(105)},
    {"xterm-256color", "Alt+F10", "\x1b[21;3~", ext(113)},
    {"xterm-256color", "Ctrl+Alt+F2 (Alt wins)", "\x1b[1;7Q", ext(105)},
    {"xterm-256color", "Shift+PageDown", "\x1b[6;2~", ext(81)},
    {"xterm-256color", "Ctrl+Left", "\x1b[1;5D", ext(115)},
    {"xterm-256color", "Ctrl+PageUp", "\x1b[5;5~", ext(132)},
    {"xterm-256color", "Alt+Up", "\x1b[1;3A", ext(152)},
    {"xterm-256color", "Alt+X", "\x1bx", ext(45)},
    {"xterm-256color", "Alt+Q", "\x1bq", ext(16)},
    {"xterm-256color", "Alt+1",
     "\x1b"
     "1",
     ext(120)},
    {"xterm-256color", "Alt+0",
     "\x1b"
     "0",
     ext(129)},
    {"xterm-256color", "letter", "q", "q"},
    {"xterm-256color", "Enter", "\r", "\r"},
    {"xterm-256color", "Backspace", "\x7f", "\b"},
    {"xterm-256color", "Tab", "\t", "\t"},
    {"xterm-256color", "Shift+Tab", "\x1b[Z", ext(15)},
    {"xterm-256color", "Ctrl+A", "\x01", "\x01"},
    {"xterm-256color", "e acute (UTF-8)", "\xc3\xa9", "\x82"},
    {"xterm-256color", "box line (UTF-8)", "\xe2\x94\x82", "\xb3"},
    {"xterm-256color", "no code page form (UTF-8)", "\xe2\x82\xac", ""},
    {"xterm", "F1", "\x1bOP", ext(59)},
    {"xterm", "Alt+F10", "\x1b[21;3~", ext(113)},
    // tmux: xterm-style keys, Home and End as VT220 keys.
    {"tmux-256color", "Esc", "\x1b", "\x1b"},
    {"tmux-256color", "PageUp", "\x1b[5~", ext(73)},
    {"tmux-256color", "PageDown", "\x1b[6~", ext(81)},
    {"tmux-256color", "Home", "\x1b[1~", ext(71)},
    {"tmux-256color", "End", "\x1b[4~", ext(79)},
    {"tmux-256color", "Up", "\x1bOA", ext(72)},
    {"tmux-256color", "F1", "\x1bOP", ext(59)},
    {"tmux-256color", "F12", "\x1b[24~", ext(134)},
    {"tmux-256color", "Shift+F3", "\x1b[1;2R", ext(86)},
    {"tmux-256color", "Ctrl+F5", "\x1b[15;5~", ext(98)},
    {"tmux-256color", "Alt+F2", "\x1b[1;3Q", ext(105)},
    {"tmux-256color", "Alt+F10", "\x1b[21;3~", ext(113)},
    {"tmux", "Alt+F2", "\x1b[1;3Q", ext(105)},
    // screen's terminfo knows no modified function keys: these come from our bindings.
    {"screen-256color", "Alt+F2", "\x1b[1;3Q", ext(105)},
    {"screen-256color", "Alt+F10", "\x1b[21;3~", ext(113)},
    {"screen-256color", "Shift+F1", "\x1b[1;2P", ext(84)},
    {"screen-256color", "Ctrl+F10", "\x1b[21;5~", ext(103)},
    {"screen-256color", "PageDown", "\x1b[6~", ext(81)},
    {"screen-256color", "Home", "\x1b[1~", ext(71)},
    {"screen", "F11", "\x1b[23~", ext(133)},
    {"screen", "Esc", "\x1b", "\x1b"},
    // The Linux console.
    {"linux", "F1", "\x1b[[A", ext(59)},
    {"linux", "F5", "\x1b[[E", ext(63)},
    {"linux", "F6", "\x1b[17~", ext(64)},
    {"linux", "F12", "\x1b[24~", ext(134)},
    {"linux", "Shift+F1", "\x1b[25~", ext(84)},
    {"linux", "Shift+F8", "\x1b[34~", ext(91)},
    {"linux", "Home", "\x1b[1~", ext(71)},
    {"linux", "End", "\x1b[4~", ext(79)},
    {"linux", "PageUp", "\x1b[5~", ext(73)},
    {"linux", "Down", "\x1b[B", ext(80)},
    {"linux", "Del", "\x1b[3~", ext(83)},
    {"linux", "Alt+X", "\x1bx", ext(45)},
    {"linux", "Esc", "\x1b", "\x1b"},
};

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

// Catches a key that decodes to the wrong DOS text, to several keys, or not at all.
TEST_P(KeyDecoding, GivesTheDosKeyText) {
    KeyReader reader(GetParam().term);
    ASSERT_TRUE(reader.ok()) << "no terminfo for " << GetParam().term;
    reader.send(GetParam().bytes);
    EXPECT_EQ(reader.keys(), std::vector<std::string>{GetParam().dos});
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoding, testing::ValuesIn(keyCases), [](const auto& info) {
    std::string name = info.param.term + std::string("_") + info.param.key;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + "_" + std::to_string(info.index);
});

// Catches keys lost or reordered when several arrive in one read.
TEST(KeyDecodingStream, SeveralKeysInOneBurst) {
    KeyReader reader("tmux-256color");
    ASSERT_TRUE(reader.ok());
    reader.send("a\x1b[6~\x1b[1;3QZ\x1b[5~");
    EXPECT_EQ(reader.keys(), (std::vector<std::string>{"a", ext(81), ext(105), "Z", ext(73)}));
}

// Catches Esc held back for a whole second, or Esc and a key typed after it merged into
// Alt+key: once the Esc delay has passed, Esc stands alone.
TEST(KeyDecodingStream, EscAloneThenALetter) {
    KeyReader reader("xterm-256color");
    ASSERT_TRUE(reader.ok());
    reader.send("\x1b");
    EXPECT_EQ(reader.keys(), std::vector<std::string>{"\x1b"});
    reader.send("x");
    EXPECT_EQ(reader.keys(), std::vector<std::string>{"x"});
}

} // namespace
