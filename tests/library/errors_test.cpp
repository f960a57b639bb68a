// The one table of error numbers: every face gives the same text for a number, the texts
// stored callers compare against stay as they are, and the file layer's own numbers and
// texts agree with the table's rows.
#include "library/common.h"

#include <gtest/gtest.h>
#include <kova/errors.h>
#include <kova/kova.h>
#include <kova/profile.h>
#include <set>
#include <string>
#include <vector>

namespace {

struct Row {
    int number;
    const char* text;
};

// Written by hand: the numbers and texts that programs already compare against.
const Row expected[] = {
    {-1, "Nothing to erase"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {9, "Subscript out of range"},
    {14, "Out of string space"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {61, "Disk full"},
    {67, "Too many files"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {80, "Bad section name: empty, or holding a line end or \"]\""},
    {81, "Bad entry name: empty, holding a line end or \"=\", or beginning with \"[\", \"#\" or "
         "\";\""},
    {82, "Bad entry value: holding a line end"},
};

// Catches a row whose number or text changed, or a face that words a number its own way.
TEST(ErrorTable, EveryFaceGivesTheRowsText) {
    for (const Row& row : expected) {
        const auto number = static_cast<std::int16_t>(row.number);
        EXPECT_STREQ(kova::detail::errorText(number), row.text) << row.number;
        EXPECT_EQ(kova::errorCategory().message(row.number), row.text) << row.number;
        EXPECT_STREQ(kova_error_text(number), row.text) << row.number;
    }
}

// Catches a row added, dropped or numbered twice: the table has exactly the rows above, in
// the order of their numbers, and each name is its number.
TEST(ErrorTable, RowsAreTheLibrarysNumbers) {
    std::vector<int> numbers;
#define KOVA_TEST_NUMBER(number, name, text) numbers.push_back(number);
    KOVA_ERRORS(KOVA_TEST_NUMBER)
#undef KOVA_TEST_NUMBER
    ASSERT_EQ(numbers.size(), std::size(expected));
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], expected[i].number);
    EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());
    EXPECT_EQ(static_cast<int>(kova::Error::diskFull), 61);
    EXPECT_EQ(static_cast<int>(kova::Error::badValue), 82);
    EXPECT_EQ(kova::detail::err::pathNotFound, 76);
}

// Catches a face that gives a text to no error or to a number the library never leaves.
TEST(ErrorTable, NoErrorAndUnknownNumbers) {
    EXPECT_EQ(kova::errorCategory().message(0), "Success");
    EXPECT_STREQ(kova_error_text(0), "");
    for (int number : {1, 15, 83, 1234, -2, 32767}) {
        EXPECT_EQ(kova::errorCategory().message(number), "Unknown error") << number;
        EXPECT_STREQ(kova_error_text(static_cast<std::int16_t>(number)), "Unknown error") << number;
    }
    // An int past the 16 bits of an error number is no error number, not one cut short.
    EXPECT_EQ(kova::errorCategory().message(65536 + 5), "Unknown error");
}

// Catches the file layer's texts drifting from the table for the numbers it shares.
TEST(ErrorTable, FileLayerTextsAgree) {
    namespace st = kova::fileio::status;
    for (kova::fileio::Status number :
         {st::lineTooLong, st::badFileName, st::fileNotFound, st::diskFull, st::tooManyFiles,
          st::permissionDenied, st::pathFileAccess, st::pathNotFound})
        EXPECT_STREQ(kova::fileio::errorMessage(number), kova::detail::errorText(number)) << number;
}

} // namespace
