// The rules shared by the readers, the writers and the tokenizers: case folding and the
// two number forms of entry strings, and the texts of the error numbers.
#include "library/common.h"

#include <gtest/gtest.h>
#include <map>
#include <kova/kovad.h>

using namespace kova::detail;

struct ConversionCase {
    const char* text;
    std::optional<std::int16_t> value;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IntegerConversion : public testing::TestWithParam<ConversionCase> {};

// Catches rounding, separator and range faults in the one conversion every integer reader
// uses; an overflow is its caller's to record.
TEST_P(IntegerConversion, ReadsTheNumberAtTheStart) {
    clearError();
    EXPECT_EQ(convertInteger(GetParam().text), GetParam().value) << GetParam().text;
    EXPECT_EQ(kova::errorFlag(), 0) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, IntegerConversion,
    testing::Values(
        ConversionCase{" 9600", 9600}, ConversionCase{"1 2", 12}, ConversionCase{"\t-\r\n4", -4},
        ConversionCase{"+7", 7}, ConversionCase{"1e3", 1000}, ConversionCase{"2D2", 200},
        ConversionCase{"1E", 1}, ConversionCase{"2.5", 2}, ConversionCase{"3.5", 4},
        ConversionCase{"-2.5", -2}, ConversionCase{"0.5", 0}, ConversionCase{"2.50001", 3},
        ConversionCase{"2.49", 2}, ConversionCase{"0.0004", 0}, ConversionCase{"12abc", 12},
        ConversionCase{"abc", 0}, ConversionCase{"", 0}, ConversionCase{".", 0},
        ConversionCase{"-", 0}, ConversionCase{"32767", 32767}, ConversionCase{"-32768", -32768},
        ConversionCase{"-32768.5", -32768}, ConversionCase{"1250e-2", 12},
        ConversionCase{"000042", 42}, ConversionCase{"32768", std::nullopt},
        ConversionCase{"32767.5", std::nullopt}, ConversionCase{"-32769", std::nullopt},
        ConversionCase{"1e99999999", std::nullopt}, ConversionCase{"123456789", std::nullopt}));

// The integer text form carries a blank for zero and positive values and nothing after.
TEST(IntegerText, BlankOrMinusBeforeTheDigits) {
    EXPECT_EQ(integerText(5), " 5");
    EXPECT_EQ(integerText(0), " 0");
    EXPECT_EQ(integerText(-3), "-3");
    EXPECT_EQ(integerText(-32768), "-32768");
}

// Case folding covers a-z and the 32 accented pairs, and nothing else.
TEST(UpperCase, FoldsLettersAndTheAccentedPairsOnly) {
    EXPECT_EQ(upperCase("Title Bar[x]"), "TITLE BAR[X]");
    EXPECT_EQ(upperByte(129), 154); // u with diaeresis
    EXPECT_EQ(upperByte(152), 'Y');
    EXPECT_EQ(upperByte(166), 'A');
    EXPECT_EQ(upperByte(236), 237);
    EXPECT_EQ(upperByte(154), 154);
    EXPECT_EQ(upperByte(200), 200);
    EXPECT_EQ(upperByte('{'), '{');
}

// Catches a pair of the case table lost or changed: every byte against the 32 small
// accented letters of code page 850 with their capitals, a-z, and nothing else.
TEST(UpperCase, EveryByteByThePairsOfCodePage850) {
    const std::map<int, int> pairs = {
        {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143}, {135, 128},
        {136, 210}, {137, 211}, {138, 212}, {139, 216}, {140, 215}, {141, 222}, {145, 146},
        {147, 226}, {148, 153}, {149, 227}, {150, 234}, {151, 235}, {152, 89},  {155, 157},
        {160, 181}, {161, 214}, {162, 224}, {163, 233}, {164, 165}, {166, 65},  {167, 79},
        {198, 199}, {228, 229}, {231, 232}, {236, 237}};
    ASSERT_EQ(pairs.size(), 32u);
    for (int c = 0; c < 256; ++c) {
        const auto pair = pairs.find(c);
        const int upper = pair != pairs.end() ? pair->second
                          : c >= 'a' && c <= 'z' ? c - 'a' + 'A'
                                                 : c;
        EXPECT_EQ(upperByte(static_cast<unsigned char>(c)), upper) << "byte " << c;
    }
}

// A string the library builds never passes 32767 bytes; the attempt is refused (its caller
// records error 14).
TEST(AppendLimited, RefusesToPassTheStringLimit) {
    clearError();
    std::string text(maxStringLength - 1, 'x');
    EXPECT_TRUE(appendLimited(text, "y"));
    EXPECT_FALSE(appendLimited(text, "z"));
    EXPECT_EQ(text.size(), maxStringLength);
    EXPECT_EQ(kova::errorFlag(), 0);
}

// Catches a library error number that loses its text, or a file's number that is not passed
// on to the file layer's texts.
TEST(ErrorText, LibraryNumbersAndFileNumbers) {
    EXPECT_STREQ(errorText(err::illegalFunctionCall), "Illegal function call");
    EXPECT_STREQ(errorText(err::overflow), "Overflow");
    EXPECT_STREQ(errorText(err::subscriptOutOfRange), "Subscript out of range");
    EXPECT_STREQ(errorText(err::outOfStringSpace), "Out of string space");
    EXPECT_STREQ(errorText(err::fileNotFound), "File not found");
    EXPECT_STREQ(errorText(1), "Unknown error");
}
