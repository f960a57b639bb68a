// Code page 437 both ways: the byte a code point is typed or written as, and back.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

struct CodePointCase {
    const char* name;
    char32_t codePoint;
    int byte;
};

// Catches a wrong entry in the reverse table, a search that misses the first or last upper
// byte, or display-only graphic characters (bytes 1-31, 127) found as typed characters.
const CodePointCase codePointCases[] = {
    {"AsciiAsItIs", U'A', 'A'},
    {"ControlAsItIs", U'\r', '\r'},
    {"FirstUpperByte", U'\u00C7', 128}, // Ç
    {"BoxVertical", U'\u2502', 179},
    {"Beta", U'\u00DF', 225},
    {"LastUpperByte", U'\u00A0', 255}, // no-break space
    {"SmileyIsDisplayOnly", U'\u263A', -1},
    {"HouseIsDisplayOnly", U'\u2302', -1},
    {"Euro", U'\u20AC', -1},
    {"BeyondTheBasicPlane", U'\U0001F600', -1},
};

class Cp437FromUnicode : public testing::TestWithParam<CodePointCase> {};

TEST_P(Cp437FromUnicode, GivesTheByteOrNone) {
    EXPECT_EQ(kovaterm::cp437FromUnicode(GetParam().codePoint), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp437FromUnicode, testing::ValuesIn(codePointCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches the two directions disagreeing anywhere in the upper half of the code page.
TEST(Cp437RoundTrip, EveryUpperByteComesBack) {
    for (int byte = 128; byte < 256; ++byte)
        EXPECT_EQ(
            kovaterm::cp437FromUnicode(kovaterm::cp437ToUnicode(static_cast<unsigned char>(byte))),
            byte)
            << byte;
}

// Catches malformed UTF-8 swallowing the bytes after it, or a character without a form
// turning into anything but "?".
TEST(Cp437Text, ConvertsUtf8AndMarksWhatHasNoForm) {
    EXPECT_EQ(kovaterm::toCp437("\u2502 \u00e9 \u20ac"), "\xB3 \x82 ?");
    EXPECT_EQ(kovaterm::toCp437("a\xC3"), "a?");
    EXPECT_EQ(kovaterm::toCp437("\xE2\x94x"), "?x");
}

} // namespace
