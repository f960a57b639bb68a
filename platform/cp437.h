// Code page 437, the character set of the text screen, and its Unicode equivalents.
#pragma once

#include <string>
#include <string_view>

namespace kovademo {

// The Unicode character a code page 437 byte shows (0 shows as U+0000: a blank cell).
char32_t cp437ToUnicode(unsigned char byte);

// Converts UTF-8 text to code page 437 bytes, so that page texts can be written readably
// ("│" becomes byte 179). A character with no code page 437 form becomes "?".
std::string toCp437(std::string_view utf8);

} // namespace kovademo
