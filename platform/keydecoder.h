// Turns what the terminal sends for a key into the text that the DOS keyboard delivers:
// one character for an ordinary key, or code 0 followed by the scan code for an extended
// key. ncurses does the decoding through the TERM's terminfo; defineKeySequences() adds
// the xterm-style sequences with modifiers (ESC [ 1 ; 3 Q for Alt+F2, ...) and Alt +
// letter (ESC a), which many terminfo entries leave out, so that the same keys decode
// under xterm*, tmux*, screen* and linux.
#pragma once

#include <string>

namespace kovaterm {

// Key codes this layer gives to the sequences it defines: keyCodeBase + DOS scan code.
// Far above the codes that ncurses hands out for the terminfo's own keys.
inline constexpr int keyCodeBase = 0x2000;

// Binds the sequences on the current ncurses screen (after keypad mode is on).
void defineKeySequences();

// The DOS key text for one result of wget_wch: isKeyCode is true for KEY_CODE_YES.
// "" for keys with no DOS form (and for KEY_MOUSE and KEY_RESIZE, which the caller
// handles first).
std::string dosKeyText(bool isKeyCode, unsigned key);

} // namespace kovaterm
