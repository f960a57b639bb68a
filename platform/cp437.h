// Code page 437, the character set of the text screen, and its Unicode equivalents.
#pragma once

#include <string>
#include <string_view>

namespace kovaterm {

// The Unicode character a code page 437 byte shows (0 shows as U+0000: a blank cell).
char32_t cp437ToUnicode(unsigned char byte);

// The code page 437 byte for a code point: ASCII (below 128) as it is, otherwise the byte
// of 128-255 that shows it, or -1 when none does. The PC's graphic characters of bytes
// 1-31 and 127 are display forms only and are not found.
int cp437FromUnicode(char32_t codePoint);

// Converts UTF-8 text to code page 437 bytes, so that page texts can be written readably
// ("│" becomes byte 179). A character with no code page 437 form becomes "?".
std::string toCp437(std::string_view utf8);

} // namespace kovaterm
