#include "platform/keydecoder.h"

#include <curses.h>

#include <string_view>

#include "platform/cp437.h"

namespace kovaterm {
namespace {

std::string extended(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

// DOS scan codes of one key, plain and with Shift, Ctrl and Alt. The BIOS gives the gray
// navigation keys with Shift the same code as without.
struct KeyCodes {
    int plain, shift, ctrl, alt;
};

constexpr KeyCodes functionKeys[12] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

enum Nav { Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete };
constexpr KeyCodes navigationKeys[] = {
    {72, 72, 141, 152}, {80, 80, 145, 160}, {77, 77, 116, 157}, {75, 75, 115, 155},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
};

// The xterm modifier parameter m: 1 + (1 Shift, 2 Alt, 4 Ctrl). The BIOS lets Alt win
// over Ctrl, and Ctrl over Shift.
int withModifier(const KeyCodes& key, int m) {
    const int bits = m - 1;
    if (bits & 2) return key.alt;
    if (bits & 4) return key.ctrl;
    if (bits & 1) return key.shift;
    return key.plain;
}

void bind(const std::string& sequence, int scan) {
    // Drop the terminfo's own binding of the same bytes first, so that ours takes effect.
    define_key(sequence.c_str(), 0);
    define_key(sequence.c_str(), keyCodeBase + scan);
}

// "ESC [ 1 ; m P" style: final byte after "1;m".
void bindCsiLetter(char final, const KeyCodes& key) {
    const std::string esc = "\x1b";
    bind(esc + "[" + final, key.plain);
    bind(esc + "O" + final, key.plain);
    for (int m = 2; m <= 8; ++m) {
        bind(esc + "[1;" + std::to_string(m) + final, withModifier(key, m));
        bind(esc + "O" + std::to_string(m) + final, withModifier(key, m)); // older xterm
    }
}

// "ESC [ n ; m ~" style.
void bindCsiTilde(int number, const KeyCodes& key) {
    const std::string start = "\x1b[" + std::to_string(number);
    bind(start + "~", key.plain);
    for (int m = 2; m <= 8; ++m)
        bind(start + ";" + std::to_string(m) + "~", withModifier(key, m));
}

constexpr std::string_view alphabetScans = "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25"
                                           "\x26\x32\x31\x18\x19\x10\x13\x1f\x14\x16\x2f"
                                           "\x11\x2d\x15\x2c"; // Alt+A .. Alt+Z

} // namespace

void defineKeySequences() {
    for (int f = 0; f < 4; ++f)
        bindCsiLetter(static_cast<char>('P' + f), functionKeys[f]);
    const int tildeNumbers[8] = {15, 17, 18, 19, 20, 21, 23, 24}; // F5..F12
    for (int f = 0; f < 8; ++f)
        bindCsiTilde(tildeNumbers[f], functionKeys[4 + f]);
    for (int f = 0; f < 4; ++f)
        bindCsiTilde(11 + f, functionKeys[f]); // rxvt, PuTTY F1-F4

    bindCsiLetter('A', navigationKeys[Up]);
    bindCsiLetter('B', navigationKeys[Down]);
    bindCsiLetter('C', navigationKeys[Right]);
    bindCsiLetter('D', navigationKeys[Left]);
    bindCsiLetter('H', navigationKeys[Home]);
    bindCsiLetter('F', navigationKeys[End]);
    bindCsiTilde(1, navigationKeys[Home]);
    bindCsiTilde(7, navigationKeys[Home]);
    bindCsiTilde(4, navigationKeys[End]);
    bindCsiTilde(8, navigationKeys[End]);
    bindCsiTilde(2, navigationKeys[Insert]);
    bindCsiTilde(3, navigationKeys[Delete]);
    bindCsiTilde(5, navigationKeys[PageUp]);
    bindCsiTilde(6, navigationKeys[PageDown]);
    // The Linux console's F1-F5.
    for (int f = 0; f < 5; ++f)
        bind(std::string("\x1b[[") + static_cast<char>('A' + f), functionKeys[f].plain);

    // Alt + letter or digit arrives as ESC and the character (xterm's metaSendsEscape,
    // tmux, the Linux console).
    for (int i = 0; i < 26; ++i) {
        bind(std::string("\x1b") + static_cast<char>('a' + i), alphabetScans[i]);
        bind(std::string("\x1b") + static_cast<char>('A' + i), alphabetScans[i]);
    }
    for (int d = 1; d <= 10; ++d)
        bind(std::string("\x1b") + static_cast<char>('0' + d % 10), 119 + d);
}

std::string dosKeyText(bool isKeyCode, unsigned key) {
    if (!isKeyCode) {
        if (key == 127) return "\b"; // the terminal's Backspace
        if (key == '\n') return "\r";
        if (key < 128) return std::string(1, static_cast<char>(key));
        // Typed characters outside ASCII become their code page 437 byte, if they have one.
        const int byte = cp437FromUnicode(static_cast<char32_t>(key));
        return byte < 0 ? "" : std::string(1, static_cast<char>(byte));
    }

    const int code = static_cast<int>(key);
    if (code >= keyCodeBase && code < keyCodeBase + 256) return extended(code - keyCodeBase);
    if (code >= KEY_F(1) && code <= KEY_F(12)) return extended(functionKeys[code - KEY_F(1)].plain);
    // terminfo numbers the modified function keys like xterm: F13-F24 Shift, F25-F36
    // Ctrl, F49-F60 Alt (the Linux console's Shift+F1-F8 are F13-F20 too).
    if (code >= KEY_F(13) && code <= KEY_F(24))
        return extended(functionKeys[code - KEY_F(13)].shift);
    if (code >= KEY_F(25) && code <= KEY_F(36))
        return extended(functionKeys[code - KEY_F(25)].ctrl);
    if (code >= KEY_F(49) && code <= KEY_F(60)) return extended(functionKeys[code - KEY_F(49)].alt);
    switch (code) {
    case KEY_UP:
    case KEY_SR:
        return extended(72);
    case KEY_DOWN:
    case KEY_SF:
        return extended(80);
    case KEY_LEFT:
    case KEY_SLEFT:
        return extended(75);
    case KEY_RIGHT:
    case KEY_SRIGHT:
        return extended(77);
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:
        return extended(71);
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
        return extended(79);
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
        return extended(73);
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
        return extended(81);
    case KEY_IC:
    case KEY_SIC:
        return extended(82);
    case KEY_DC:
    case KEY_SDC:
        return extended(83);
    case KEY_BTAB:
        return extended(15);
    case KEY_BACKSPACE:
        return "\b";
    case KEY_ENTER:
        return "\r";
    default:
        return "";
    }
}

} // namespace kovaterm
