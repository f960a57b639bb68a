// DOS colours to terminal colours, and the stand-ins for a terminal without Unicode.
#include "platform/palette.h"

#include <gtest/gtest.h>

// Catches the DOS and ANSI colour orders mixed up: DOS counts blue, green, red in the bits
// where ANSI counts red, green, blue.
TEST(Palette, DosColoursToTerminalColours) {
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int dos = 0; dos < 16; ++dos)
        EXPECT_EQ(kovaterm::terminalColour(dos), expected[dos]) << dos;
    // Settings files may hold any number: taken modulo 16.
    EXPECT_EQ(kovaterm::terminalColour(17), 4);
    EXPECT_EQ(kovaterm::terminalColour(-1), 15);
}

// Catches box lines, accented letters or blanks turning into characters that would
// garble the layout on a terminal without Unicode.
TEST(Palette, AsciiStandIns) {
    const std::pair<unsigned char, char> cases[] = {
        {'A', 'A'}, {' ', ' '}, {'~', '~'}, {0, ' '},   {255, ' '}, {179, '|'},
        {186, '|'}, {196, '-'}, {205, '-'}, {197, '+'}, {218, '+'}, {201, '+'},
        {176, '#'}, {219, '#'}, {130, 'e'}, {128, 'C'}, {154, 'U'}, {164, 'n'},
        {175, '>'}, {1, '?'},   {127, '?'}, {227, '?'},
    };
    for (const auto& [byte, ascii] : cases)
        EXPECT_EQ(kovaterm::asciiStandIn(byte), ascii) << int(byte);
    for (int byte = 0; byte < 256; ++byte) {
        const char c = kovaterm::asciiStandIn(static_cast<unsigned char>(byte));
        EXPECT_TRUE(c >= 32 && c < 127) << byte;
    }
}
