/*
 * Table lookups and range tests that turn DOS colours and code page 437 bytes into plain terminal
 * ones, with no state.
 */
#include "platform/palette.h"

#include <string_view>

namespace kovaterm {

int terminalColour(int dosColour) {
    static constexpr int swap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // C++ remainders keep the sign, so -1 stays -1 and becomes 15 once 16 is added.
    const int c = ((dosColour % 16) + 16) % 16;
    return (c & 8) | swap[c & 7];
}

char asciiStandIn(unsigned char byte) {
    if (byte >= 32 && byte < 127) return static_cast<char>(byte);
    if (byte == 0 || byte == 255) return ' ';
    // Bytes 128-175: accented letters and symbols, in code page order.
    static constexpr std::string_view latin = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
                                              "aiounNao?++24!<>";
    if (byte >= 128 && byte < 176) return latin[byte - 128];
    if (byte >= 176 && byte <= 178) return '#';
    if (byte >= 219 && byte <= 223) return '#';
    if (byte == 179 || byte == 186) return '|';
    if (byte == 196 || byte == 205) return '-';
    // Must follow the line tests above: 186, 196 and 205 also fall in this range.
    if (byte >= 180 && byte <= 218) return '+';
    if (byte == 254) return '#';
    if (byte == 248) return 'o';
    if (byte == 241) return '+';
    if (byte == 246) return '/';
    if (byte == 225) return 'B';
    return '?';
}

} // namespace kovaterm
