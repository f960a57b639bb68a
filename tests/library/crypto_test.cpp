// The string cipher. Key texts and stored forms are worked out by hand from the derivation
// with base 5; they pin the base, which must never change once files exist.
#include <gtest/gtest.h>
#include <kova/crypto.h>

#include <string>

namespace {

// Catches a changed base or a derivation that runs the key the wrong way round. For ten
// blanks every sum is a multiple of 32, so acc stays 0 and the sum ends at
// 32 * (5^0 + ... + 5^9) = 78124992 = 4A817C0 hex.
TEST(DeriveKeyText, IsFixedForKnownKeys) {
    EXPECT_EQ(kova::deriveKeyText(""), "04A817C0");
    EXPECT_EQ(kova::deriveKeyText("a"), "5D4A8185C");
    EXPECT_EQ(kova::deriveKeyText("abc"), "B74A81F61");
    EXPECT_EQ(kova::deriveKeyText("0123456789"), "9A8421ABB");
}

// Catches a stored form that is not two upper-case digits per byte, key text reused from
// the wrong position, or a missing leading zero.
TEST(EncipherHex, StoresTwoUpperCaseDigitsPerByte) {
    // H(48) e(65) l(6C) l(6C) o(6F) against the key text 0 4 A 8 1 (30 34 41 38 31).
    EXPECT_EQ(kova::encipherHex("Hello", ""), "78512D545E");
    // The ninth character takes the key text's first character again: "0" XOR "0" = 00.
    EXPECT_EQ(kova::encipherHex("000000000", "").substr(16), "00");
    EXPECT_EQ(kova::encipherHex("", "any key"), "");
    EXPECT_EQ(kova::encipherHex(std::string(20, 'x'), "k").size(), 40u);
}

// Catches key characters past the tenth being used, or short keys not padded with blanks.
TEST(CipherKey, OnlyTheFirstTenCharactersCountAndBlanksPad) {
    const std::string text = "The quick brown fox";
    EXPECT_EQ(kova::encipherHex(text, "0123456789X"), kova::encipherHex(text, "0123456789Y"));
    EXPECT_EQ(kova::encipherHex(text, "abc"), kova::encipherHex(text, "abc       "));
    EXPECT_EQ(kova::encipherHex(text, ""), kova::encipherHex(text, std::string(10, ' ')));
    EXPECT_NE(kova::encipherHex(text, "Korvane:1"), kova::encipherHex(text, "Korvane;1"));
}

// A NUL in the key would divide by zero in the derivation; it counts as a blank instead.
TEST(CipherKey, NulCountsAsABlank) {
    EXPECT_EQ(kova::deriveKeyText(std::string(10, '\0')), "04A817C0");
    EXPECT_EQ(kova::deriveKeyText(std::string("ab\0c", 4)), kova::deriveKeyText("ab c"));
}

// Catches a lossy round trip over every byte that deciphering must give back unchanged.
TEST(DecipherHex, RoundTripsEveryCodeFrom32Up) {
    std::string text;
    for (int c = 32; c < 256; ++c)
        text += static_cast<char>(c);
    for (const std::string key : {"", "a", "Korvane:1", "0123456789ABC", "\xFF\x80~"})
        EXPECT_EQ(kova::decipherHex(kova::encipherHex(text, key), key), text) << key;
}

// Codes below 32 come back as "."; so does a wrong key's garbage below 32.
TEST(DecipherHex, CodesBelow32BecomeDots) {
    EXPECT_EQ(kova::decipherHex(kova::encipherHex("a\tb\r\n\x01", "k"), "k"), "a.b...");
    // 30 XOR "0" = 00: a control code straight from the stored text.
    EXPECT_EQ(kova::decipherHex("30", ""), ".");
}

// Catches hand-edited stored text being refused: small letters and blanks in a pair, an odd
// last digit, and characters that are no hex digit at all.
TEST(DecipherHex, AcceptsSmallLettersBlanksAndAnOddLength) {
    EXPECT_EQ(kova::decipherHex("78512d545e", ""), "Hello");
    // " 7" is 07 and "4 " is 04: 07 XOR "0" = 37, 04 XOR "4" = 30.
    EXPECT_EQ(kova::decipherHex(" 74 ", ""), "70");
    // The single last digit 7 is taken as 07: 07 XOR "A"(41) = 46 "F".
    EXPECT_EQ(kova::decipherHex("78517", ""), "HeF");
    // "ZZ" counts as 00, and 00 XOR "0" = "0".
    EXPECT_EQ(kova::decipherHex("ZZ", ""), "0");
}

struct HexCase {
    const char* text;
    std::int16_t value;
};
void PrintTo(const HexCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text));
}

class HexValue : public testing::TestWithParam<HexCase> {};

// Catches digit weights in the wrong order, lost small letters or blanks, and a value outside
// 0..255 for text that is not a clean pair.
TEST_P(HexValue, ReadsOneOrTwoDigits) {
    EXPECT_EQ(kova::hexValue(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, HexValue,
    testing::Values(HexCase{"41", 65}, HexCase{"00", 0}, HexCase{"FF", 255}, HexCase{"ff", 255},
                    HexCase{"aB", 171}, HexCase{"5", 5}, HexCase{" 5", 5}, HexCase{"5 ", 5},
                    HexCase{"  ", 0}, HexCase{"", 0},
                    // Anything that is no hex digit counts as the digit 0, in its place.
                    HexCase{"G5", 5}, HexCase{"5G", 80}, HexCase{"\xFF\xFF", 0}, HexCase{"-1", 1},
                    // Longer text: only the last two digits, the value modulo 256.
                    HexCase{"ABC", 188}, HexCase{"FFFFF", 255}));

} // namespace
