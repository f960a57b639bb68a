// DOS text colours on a terminal, and code page 437 on a terminal without Unicode.
#pragma once

namespace kovaterm {

// The terminal (ANSI) colour number for a DOS colour 0-15: the low three bits swap red
// and blue (DOS 1 blue is ANSI 4, DOS 4 red is ANSI 1, DOS 6 brown is ANSI 3 yellow);
// 8-15 keep the bright bit. Numbers outside 0-15 are taken modulo 16.
int terminalColour(int dosColour);

// A printable ASCII character standing in for a code page 437 byte: box lines as | - +,
// shades and blocks as #, accented letters as their base letter, the rest as ?.
char asciiStandIn(unsigned char byte);

} // namespace kovaterm
