// The three tokenizers: each row is a source, a delimiter and the pieces that the first call
// (on the source) and the following calls (on "") must give.
#include "library/common.h"

#include <gtest/gtest.h>
#include <kova/kovad.h>

#include <utility>
#include <vector>

namespace {

constexpr int callsPastTheEnd = 2;

struct StrCase {
    std::string source;
    std::string delim;
    std::vector<std::string> pieces;
};
void PrintTo(const StrCase& c, std::ostream* os) {
    *os << '"' << c.source << "\" by \"" << c.delim << '"';
}

class GetNextStrSequence : public testing::TestWithParam<StrCase> {};

// Catches a wrong split, a delimiter only partly dropped, or a buffer that is not emptied at
// the end (every call past the end must give "").
TEST_P(GetNextStrSequence, GivesEachPieceThenEmpty) {
    const auto& c = GetParam();
    std::vector<std::string> got{kova::getNextStr(c.source, c.delim)};
    for (std::size_t i = 1; i < c.pieces.size() + callsPastTheEnd; ++i)
        got.push_back(kova::getNextStr("", c.delim));
    auto expected = c.pieces;
    expected.resize(c.pieces.size() + callsPastTheEnd);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GetNextStrSequence,
    testing::Values(StrCase{"dogs/cats/birds", "/", {"dogs", "cats", "birds"}},
                    StrCase{"a//b", "/", {"a", "", "b"}}, StrCase{"a/b/", "/", {"a", "b"}},
                    StrCase{"/a", "/", {"", "a"}}, StrCase{"a::b", "::", {"a", "b"}},
                    StrCase{"a:b::c", "::", {"a:b", "c"}}, StrCase{"Ab/aB", "b", {"A", "/aB"}},
                    StrCase{" ", "/", {" "}}, StrCase{"x/y", "", {"x/y"}}, StrCase{"", "", {}}));

// A second non-empty source replaces what was left of the first.
TEST(GetNextStr, NewSourceDiscardsTheRest) {
    EXPECT_EQ(kova::getNextStr("a/b/c", "/"), "a");
    EXPECT_EQ(kova::getNextStr("x/y", "/"), "x");
    EXPECT_EQ(kova::getNextStr("", "/"), "y");
    EXPECT_EQ(kova::getNextStr("", "/"), "");
}

// An empty delimiter while continuing gives "" and also empties the buffer.
TEST(GetNextStr, EmptyDelimiterEmptiesTheBuffer) {
    EXPECT_EQ(kova::getNextStr("a/b/c", "/"), "a");
    EXPECT_EQ(kova::getNextStr("", ""), "");
    EXPECT_EQ(kova::getNextStr("", "/"), "");
}

struct IntCase {
    std::string source;
    std::string delim;
    std::vector<std::int16_t> values;
};
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.source << "\" by \"" << c.delim << '"';
}

class GetNextIntSequence : public testing::TestWithParam<IntCase> {};

// Catches a wrong token skip (none, or more than one per call), a delimiter dropped whole
// instead of by one character, and a conversion that reads past the delimiter.
TEST_P(GetNextIntSequence, GivesEachValueThenZero) {
    const auto& c = GetParam();
    std::vector<std::int16_t> got{kova::getNextInt(c.source, c.delim)};
    for (std::size_t i = 1; i < c.values.size() + callsPastTheEnd; ++i)
        got.push_back(kova::getNextInt("", c.delim));
    auto expected = c.values;
    expected.resize(c.values.size() + callsPastTheEnd);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GetNextIntSequence,
    testing::Values(IntCase{" 1, 2, 3, 4", ",", {1, 2, 3, 4}}, IntCase{"x,5,6", ",", {5, 6}},
                    IntCase{"x,y,5", ",", {0, 5}}, IntCase{"+5,6", ",", {6}},
                    IntCase{".5,7", ",", {7}}, IntCase{"12abc,3", ",", {12, 3}},
                    IntCase{"-7;8", ";", {-7, 8}}, IntCase{"2.5,3.5", ",", {2, 4}},
                    IntCase{"1 2 3", " ", {123, 23, 3}}, IntCase{"1;;2", ";;", {1}},
                    IntCase{"  -3,  9", ",", {-3, 9}}, IntCase{"7", "", {7}}, IntCase{"", "", {}}));

// An item out of range gives 0 and leaves the overflow error; the next item is still read.
// A source read whole (empty delimiter) leaves nothing for the next call to continue on.
TEST(GetNextInt, EmptyDelimiterLeavesNothingBehind) {
    EXPECT_EQ(kova::getNextInt("7", ""), 7);
    EXPECT_EQ(kova::getNextInt("", ","), 0);
    EXPECT_EQ(kova::getNextInt("1,2", ","), 1);
    EXPECT_EQ(kova::getNextInt("9", ""), 9);
    EXPECT_EQ(kova::getNextInt("", ","), 0);
}

TEST(GetNextInt, OverflowGivesZeroAndMovesOn) {
    EXPECT_EQ(kova::getNextInt("40000,1", ","), 0);
    EXPECT_EQ(kova::errorFlag(), kova::detail::err::overflow);
    EXPECT_EQ(kova::getNextInt("", ","), 1);
    EXPECT_EQ(kova::errorFlag(), 0);
}

using EntryPieces = std::vector<std::pair<std::string, std::string>>;
struct EntryCase {
    std::string source;
    EntryPieces pieces;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.pieces.size() << " pieces";
}

class GetNextEntrySequence : public testing::TestWithParam<EntryCase> {};

// Catches a split at the wrong "=", a line feed eaten with the CR, or text after the last CR
// being returned.
TEST_P(GetNextEntrySequence, GivesEachNameAndStringThenEmpty) {
    const auto& c = GetParam();
    EntryPieces got;
    std::string rbuffer = "stale";
    std::string name = kova::getNextEntry(c.source, rbuffer);
    got.emplace_back(name, rbuffer);
    for (std::size_t i = 1; i < c.pieces.size() + callsPastTheEnd; ++i) {
        rbuffer = "stale";
        name = kova::getNextEntry("", rbuffer);
        got.emplace_back(name, rbuffer);
    }
    auto expected = c.pieces;
    expected.resize(c.pieces.size() + callsPastTheEnd);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Listings, GetNextEntrySequence,
                         testing::Values(EntryCase{"a=1\rb=x=y\r", {{"a", "1"}, {"b", "x=y"}}},
                                         EntryCase{"a=1\rb=2", {{"a", "1"}}},
                                         EntryCase{"note\r", {{"note", ""}}},
                                         EntryCase{" k = v \r", {{" k ", " v "}}},
                                         EntryCase{"a=1\r\nb=2\r", {{"a", "1"}, {"\nb", "2"}}},
                                         EntryCase{"\ra=1\r", {{"", ""}, {"a", "1"}}},
                                         EntryCase{"=v\r", {{"", "v"}}}, EntryCase{"", {}}));

// Text after the last CR stays in the buffer until a new source replaces it.
TEST(GetNextEntry, NewSourceReplacesAnUnfinishedLine) {
    std::string rbuffer;
    EXPECT_EQ(kova::getNextEntry("a=1\rtail", rbuffer), "a");
    EXPECT_EQ(kova::getNextEntry("", rbuffer), "");
    EXPECT_EQ(kova::getNextEntry("b=2\r", rbuffer), "b");
    EXPECT_EQ(rbuffer, "2");
}

// Each tokenizer keeps its own buffer: interleaving them changes no piece.
TEST(Tokenizers, InterleavedCallsKeepTheirOwnTexts) {
    std::string rbuffer;
    EXPECT_EQ(kova::getNextStr("dogs/cats/birds", "/"), "dogs");
    EXPECT_EQ(kova::getNextInt(" 1, 2, 3", ","), 1);
    EXPECT_EQ(kova::getNextEntry("a=1\rb=2\r", rbuffer), "a");
    EXPECT_EQ(kova::getNextStr("", "/"), "cats");
    EXPECT_EQ(kova::getNextInt("", ","), 2);
    EXPECT_EQ(kova::getNextEntry("", rbuffer), "b");
    EXPECT_EQ(rbuffer, "2");
    EXPECT_EQ(kova::getNextStr("", "/"), "birds");
    EXPECT_EQ(kova::getNextInt("", ","), 3);
}

} // namespace
