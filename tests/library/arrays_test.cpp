// Arrays kept as one delimited entry string, through a real file: writers checked byte for
// byte, readers against small hand-made files.
#include "library/common.h"
#include "tests/library/scratch_profile.h"

#include <gtest/gtest.h>
#include <kova/kovad.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using kova::ArrayKind;
using kova::BoundedArray;
namespace err = kova::detail::err;

// Walks the array from its lower to its upper bound into a plain vector, so that a test can
// compare all elements at once whatever the bounds are. The index is an int because a 16-bit one
// could never pass an upper bound of 32767: it would wrap round and the loop would not end.
template <typename T> std::vector<T> elementsOf(const BoundedArray<T>& array) {
    std::vector<T> items;
    for (int i = array.lbound(); i <= array.ubound(); ++i)
        items.push_back(array[static_cast<std::int16_t>(i)]);
    return items;
}

// Builds the array a writer is given from a plain list, starting at any lower bound. The upper
// bound follows from the number of items: three items from -2 give the bounds -2 to 0.
template <typename T>
BoundedArray<T> arrayOf(std::int16_t lower, const std::vector<T>& items,
                        ArrayKind kind = ArrayKind::Dynamic) {
    // std::ssize gives a signed count, so the sum stays correct for negative lower bounds, and an
    // empty list would give lower - 1, the form used below for an array without elements. The cast
    // does no range check, so lower + size - 1 must fit in 16 bits.
    BoundedArray<T> array(lower, static_cast<std::int16_t>(lower + std::ssize(items) - 1), kind);
    for (std::size_t i = 0; i < items.size(); ++i)
        array[static_cast<std::int16_t>(lower + static_cast<int>(i))] = items[i];
    return array;
}

// The file that one WPPS call makes when it creates section S with entry E.
std::string fileWith(const std::string& entryString) {
    // The blank line after the entry belongs to the expected bytes, and every line ends in CR LF.
    // The readers' tests also use this text as an input file, so a change here alters both what is
    // expected and what is read.
    return "[S]\r\nE=" + entryString + "\r\n\r\n";
}

// ---------------------------------------------------------------------------------------
// Writers

struct WriteCase {
    // Names the case in failure output through PrintTo; it has no part in the test itself.
    const char* label;
    std::int16_t lower;
    std::vector<std::string> strings; // written with WPPSA when not empty
    std::vector<std::int16_t> ints;   // otherwise with WPPIA
    std::string delim;
    // The expected entry string alone, without the name, the equals sign or the line end, which
    // fileWith() adds.
    std::string stored;
};
// GoogleTest finds this overload by the type of its argument and prints the label, instead of a
// dump of the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.label;
}

// WithParamInterface is mixed in, rather than TestWithParam used as the base, because
// ScratchProfile already brings in testing::Test and a second copy of that base would be
// ambiguous.
class ArrayWriter : public ScratchProfile, public testing::WithParamInterface<WriteCase> {};

// Catches elements out of order, a lost empty element, a trailing delimiter left on, or a
// multi-character delimiter cut short, in the bytes that land in the file.
TEST_P(ArrayWriter, JoinsEveryElementWithTheDelimiter) {
    const auto& c = GetParam();
    // The kind of writer is chosen by the string list alone, so an integer case must leave strings
    // empty, and a string case needs at least one element or it would go to WPPIA with an empty
    // integer list.
    const std::int16_t result =
        c.strings.empty() ? kova::WPPIA("S", "E", c.delim, arrayOf(c.lower, c.ints), file())
                          : kova::WPPSA("S", "E", c.delim, arrayOf(c.lower, c.strings), file());
    // The writers return -1 for success and 0 for a refusal.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(read(), fileWith(c.stored));
}

// Ten elements need nine delimiters, so "empty tail" has two between the letters and seven after
// the c. An integer that is not negative is stored with a leading space where the minus sign would
// stand: -1 and 0 become "-1, 0". The lower bounds 3, -2 and 7 show that the bounds leave no trace
// in the stored text.
INSTANTIATE_TEST_SUITE_P(
    Arrays, ArrayWriter,
    testing::Values(
        WriteCase{"strings", 0, {"lions", "tigers", "bears"}, {}, "/", "lions/tigers/bears"},
        WriteCase{"empty middle", 0, {"a", "", "c"}, {}, "/", "a//c"},
        WriteCase{
            "empty tail", 0, {"a", "b", "c", "", "", "", "", "", "", ""}, {}, "/", "a/b/c///////"},
        WriteCase{"one element", 3, {"x"}, {}, "/", "x"},
        WriteCase{"long delimiter", -2, {"a", "b", "c"}, {}, "::", "a::b::c"},
        WriteCase{"integers", 0, {}, {5, 6, 7, 8}, ",", " 5, 6, 7, 8"},
        WriteCase{"negative and zero", 7, {}, {-1, 0}, ",", "-1, 0"},
        WriteCase{"integer extremes", 0, {}, {-32768, 32767}, "/", "-32768/ 32767"}));

// An existing entry is replaced in place, so a second write leaves one line.
TEST_F(ScratchProfile, ArrayWriterReplacesTheEntry) {
    ASSERT_EQ(kova::WPPSA("S", "E", "/", arrayOf<std::string>(0, {"a", "b"}), file()), -1);
    // The second write uses the other writer, another delimiter and a shorter entry string, so any
    // rest of "a/b" would show up in the comparison of the whole file.
    ASSERT_EQ(kova::WPPIA("S", "E", ",", arrayOf<std::int16_t>(0, {1}), file()), -1);
    EXPECT_EQ(read(), fileWith(" 1"));
}

struct RefusedWrite {
    const char* label;
    std::string section;
    std::string entry;
    std::string delim;
    // False passes an empty filename to the writers in place of the scratch file's name.
    bool filename;
};
void PrintTo(const RefusedWrite& c, std::ostream* os) {
    *os << c.label;
}

class RefusedArrayWrite : public ScratchProfile,
                          public testing::WithParamInterface<RefusedWrite> {};

// Catches a writer that creates or touches a file for arguments it must refuse.
TEST_P(RefusedArrayWrite, WritesNothing) {
    const auto& c = GetParam();
    const std::string name = c.filename ? file() : "";
    // Both writers run with the same arguments before the check for a file, so one check covers
    // the two of them. The element itself is valid, which leaves the arguments as the sole ground
    // for returning 0.
    EXPECT_EQ(kova::WPPSA(c.section, c.entry, c.delim, arrayOf<std::string>(0, {"a"}), name), 0);
    EXPECT_EQ(kova::WPPIA(c.section, c.entry, c.delim, arrayOf<std::int16_t>(0, {1}), name), 0);
    EXPECT_FALSE(exists());
}

// Each row spoils one argument and keeps the others valid, so a failure points at the check for
// that argument. The last two rows cover names that begin with a semicolon, which marks a comment
// line in the file.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedArrayWrite,
                         testing::Values(RefusedWrite{"empty delimiter", "S", "E", "", true},
                                         RefusedWrite{"empty section", "", "E", "/", true},
                                         RefusedWrite{"empty entry", "S", "", "/", true},
                                         RefusedWrite{"empty filename", "S", "E", "/", false},
                                         RefusedWrite{"comment section", ";S", "E", "/", true},
                                         RefusedWrite{"comment entry", "S", ";E", "/", true}));

// An empty filename is refused even while a file is held, which WPPS alone would accept.
TEST_F(ScratchProfile, ArrayWriterRefusesEmptyFilenameWhileHeld) {
    std::string name = file();
    ASSERT_EQ(kova::openProfile(name), -1);
    // The other arguments are valid and the profile is open, so the 0 can come from nothing but
    // the empty filename.
    EXPECT_EQ(kova::WPPSA("S", "E", "/", arrayOf<std::string>(0, {"a"}), ""), 0);
    kova::closeProfile();
    EXPECT_EQ(read(), "");
}

// An entry string past 32767 bytes is not written, and the old entry stays as it was.
TEST_F(ScratchProfile, ArrayWriterRefusesAnEntryStringPastTheLimit) {
    write(fileWith("old"));
    // Two halves and the two-character delimiter make 16383 + 2 + 16383 = 32768 bytes, one more
    // than the limit. With a delimiter of one character the string would be 32767 bytes long and
    // would not be past it, so the lengths must be changed together.
    const std::string half(16383, 'x');
    EXPECT_EQ(kova::WPPSA("S", "E", "//", arrayOf<std::string>(0, {half, half}), file()), 0);
    EXPECT_EQ(kova::errorFlag(), err::outOfStringSpace);
    EXPECT_EQ(read(), fileWith("old"));
}

// A dynamic array left with no elements has nothing to write.
TEST_F(ScratchProfile, ArrayWriterRefusesAnArrayWithoutElements) {
    // An upper bound one below the lower bound makes an array that exists but has no elements.
    BoundedArray<std::string> empty(0, -1);
    EXPECT_EQ(kova::WPPSA("S", "E", "/", empty, file()), 0);
    EXPECT_FALSE(exists());
}

// ---------------------------------------------------------------------------------------
// Readers of one entry and of whole sections

using StringReader = std::int16_t (*)(const std::string&, const std::string&, const std::string&,
                                      BoundedArray<std::string>&, const std::string&);
using IntReader = std::int16_t (*)(const std::string&, const std::string&, const std::string&,
                                   BoundedArray<std::int16_t>&, const std::string&);

// Each part serves certain cases. "Pets=" is an entry with an empty string: it counts in a listing
// but gives no items when read alone. In [Private] the comment line and the line without an equals
// sign are not counted, which leaves a, c and d, and 99999 does not fit in 16 bits. Mixed and Lead
// hold tokens that are not numbers. A change here shifts the expected counts of several rows
// below.
const std::string sample = "[Animals]\r\n"
                           "First=dogs/cats/birds\r\n"
                           "Second=lions\r\n"
                           "Pets=\r\n"
                           "\r\n"
                           "[Numbers]\r\n"
                           "Four= 1, 2, 3, 4\r\n"
                           "High= 5, 6, 7, 8\r\n"
                           "Mixed=1,x,3\r\n"
                           "Lead=x,5\r\n"
                           "\r\n"
                           "[Private]\r\n"
                           "a= 10\r\n"
                           "; b= 11\r\n"
                           "no number here\r\n"
                           "c=-12\r\n"
                           "d=99999\r\n"
                           "\r\n";

// One call of a reader and the array after it. An empty entry asks for a listing: of entry names
// when delim is not empty, of entry strings when it is empty. With the section empty as well, the
// listing is of section names.
struct StringRead {
    const char* label;
    StringReader reader;
    std::string section;
    std::string entry;
    std::string delim;
    ArrayKind kind;
    std::int16_t lower;
    std::int16_t upper;
    // The reader's return value: the number of elements it filled, which for a static array that
    // is too small is less than the number of items in the file.
    std::int16_t result;
    // For a dynamic array that was filled this is lower + result - 1; for a static array, or when
    // nothing was read, it equals upper.
    std::int16_t upperAfter;
    std::vector<std::string> elements; // every element afterwards, lbound to ubound
};
void PrintTo(const StringRead& c, std::ostream* os) {
    *os << c.label;
}

class StringArrayReader : public ScratchProfile, public testing::WithParamInterface<StringRead> {};

// Catches a wrong item count, bounds that move the lower bound or are not re-dimensioned,
// a static array resized or its later elements overwritten, and a listing read wrongly.
TEST_P(StringArrayReader, FillsTheArray) {
    const auto& c = GetParam();
    write(sample);
    BoundedArray<std::string> array(c.lower, c.upper, c.kind);
    // Marks each element beforehand, so that one the reader left alone can be told from one it set
    // to an empty string.
    for (int i = c.lower; i <= c.upper; ++i)
        array[static_cast<std::int16_t>(i)] = "old";
    EXPECT_EQ(c.reader(c.section, c.entry, c.delim, array, file()), c.result);
    EXPECT_EQ(array.lbound(), c.lower);
    EXPECT_EQ(array.ubound(), c.upperAfter);
    EXPECT_EQ(elementsOf(array), c.elements);
    // Reading must not change the file, not even its line ends or its comment lines.
    EXPECT_EQ(read(), sample);
}

constexpr auto D = ArrayKind::Dynamic;
constexpr auto S = ArrayKind::Static;
// Expected where a reader returns 0 and must leave an array with the bounds 0 to 2 untouched.
const std::vector<std::string> old3{"old", "old", "old"};

// Three items read from lower bound 4 end at 4 + 3 - 1 = 6, whatever the upper bound was before. A
// missing entry with the delimiter "/" counts as two empty items, and a static array takes as many
// of them as fit. An entry that exists but is empty gives 0 and leaves the array alone, as does a
// missing entry with an empty delimiter. Names match without regard to case, as "animals" and
// "FIRST" show.
INSTANTIATE_TEST_SUITE_P(
    Entries, StringArrayReader,
    testing::Values(
        StringRead{"dynamic grows",
                   kova::GPPSAD,
                   "Animals",
                   "First",
                   "/",
                   D,
                   0,
                   0,
                   3,
                   2,
                   {"dogs", "cats", "birds"}},
        StringRead{"dynamic shrinks",
                   kova::GPPSAD,
                   "Animals",
                   "First",
                   "/",
                   D,
                   4,
                   20,
                   3,
                   6,
                   {"dogs", "cats", "birds"}},
        StringRead{"static keeps the rest",
                   kova::GPPSAS,
                   "Animals",
                   "First",
                   "/",
                   S,
                   0,
                   4,
                   3,
                   4,
                   {"dogs", "cats", "birds", "old", "old"}},
        StringRead{"static too small",
                   kova::GPPSAS,
                   "Animals",
                   "First",
                   "/",
                   S,
                   -1,
                   0,
                   2,
                   0,
                   {"dogs", "cats"}},
        StringRead{"dynamic array, static reader",
                   kova::GPPSAS,
                   "animals",
                   "FIRST",
                   "/",
                   D,
                   1,
                   1,
                   1,
                   1,
                   {"dogs"}},
        StringRead{
            "no delimiter found", kova::GPPSAD, "Animals", "Second", "/", D, 0, 5, 1, 0, {"lions"}},
        StringRead{"empty delimiter",
                   kova::GPPSAD,
                   "Animals",
                   "First",
                   "",
                   D,
                   0,
                   5,
                   1,
                   0,
                   {"dogs/cats/birds"}},
        StringRead{"missing entry gives two empty items",
                   kova::GPPSAD,
                   "Animals",
                   "Fifth",
                   "/",
                   D,
                   0,
                   5,
                   2,
                   1,
                   {"", ""}},
        StringRead{"missing section, static",
                   kova::GPPSAS,
                   "Plants",
                   "First",
                   "/",
                   S,
                   0,
                   2,
                   2,
                   2,
                   {"", "", "old"}},
        StringRead{"missing entry, one element",
                   kova::GPPSAS,
                   "Animals",
                   "Fifth",
                   "/",
                   S,
                   0,
                   0,
                   1,
                   0,
                   {""}},
        StringRead{"missing entry, empty delimiter", kova::GPPSAD, "Animals", "Fifth", "", D, 0, 2,
                   0, 2, old3},
        StringRead{"empty entry string", kova::GPPSAD, "Animals", "Pets", "/", D, 0, 2, 0, 2, old3},
        StringRead{"comment name", kova::GPPSAD, ";Animals", "First", "/", D, 0, 2, 0, 2, old3}));

// Entry strings are returned as stored, so " 10" keeps its leading space, and the empty string of
// Pets still takes up an element. For a missing section these rows return 0 with the array
// unchanged; the listing of entry names into a dynamic array behaves differently and has its own
// test below.
INSTANTIATE_TEST_SUITE_P(Listings, StringArrayReader,
                         testing::Values(StringRead{"entry names",
                                                    kova::GPPSAD,
                                                    "Animals",
                                                    "",
                                                    "/",
                                                    D,
                                                    0,
                                                    0,
                                                    3,
                                                    2,
                                                    {"First", "Second", "Pets"}},
                                         StringRead{"entry strings",
                                                    kova::GPPSAD,
                                                    "Animals",
                                                    "",
                                                    "",
                                                    D,
                                                    1,
                                                    1,
                                                    3,
                                                    3,
                                                    {"dogs/cats/birds", "lions", ""}},
                                         StringRead{"entry names, static",
                                                    kova::GPPSAS,
                                                    "Numbers",
                                                    "",
                                                    "/",
                                                    S,
                                                    0,
                                                    4,
                                                    4,
                                                    4,
                                                    {"Four", "High", "Mixed", "Lead", "old"}},
                                         StringRead{"entry strings, static too small",
                                                    kova::GPPSAS,
                                                    "Private",
                                                    "",
                                                    "",
                                                    S,
                                                    0,
                                                    1,
                                                    2,
                                                    1,
                                                    {" 10", "-12"}},
                                         StringRead{"section names",
                                                    kova::GPPSAD,
                                                    "",
                                                    "",
                                                    "/",
                                                    D,
                                                    0,
                                                    0,
                                                    3,
                                                    2,
                                                    {"Animals", "Numbers", "Private"}},
                                         StringRead{"section names, static",
                                                    kova::GPPSAS,
                                                    "",
                                                    "",
                                                    "/",
                                                    S,
                                                    5,
                                                    6,
                                                    2,
                                                    6,
                                                    {"Animals", "Numbers"}},
                                         StringRead{"missing section, static", kova::GPPSAS,
                                                    "Plants", "", "/", S, 0, 2, 0, 2, old3},
                                         StringRead{"missing section, entry strings", kova::GPPSAD,
                                                    "Plants", "", "", D, 0, 2, 0, 2, old3}));

// The entry names of a missing section come back as the delimiter with no lines: the
// re-dimensioning to no elements fails, leaving the array empty and error 9.
TEST_F(ScratchProfile, DynamicStringReaderOnAMissingSectionLeavesNoElements) {
    write(sample);
    // The array starts with three elements, so losing them is visible, and the lower bound of 3
    // shows that it outlasts the elements.
    BoundedArray<std::string> array(3, 5);
    EXPECT_EQ(kova::GPPSAD("Plants", "", "/", array, file()), 0);
    EXPECT_FALSE(array.hasElements());
    EXPECT_EQ(array.lbound(), 3);
    EXPECT_EQ(kova::errorFlag(), err::subscriptOutOfRange);
}

// A missing file reads like a missing entry and is not created.
TEST_F(ScratchProfile, StringReaderOnAMissingFileCreatesNothing) {
    BoundedArray<std::string> array(0, 0);
    // The two items are the same result as for an entry missing from an existing file, and the
    // array grows from one element to two to hold them.
    EXPECT_EQ(kova::GPPSAD("S", "E", "/", array, file()), 2);
    EXPECT_EQ(elementsOf(array), (std::vector<std::string>{"", ""}));
    EXPECT_FALSE(exists());
}

// Works as StringRead does, with numbers as elements. Whether delim is empty makes no difference
// to an integer listing, which reads entry strings either way.
struct IntRead {
    const char* label;
    IntReader reader;
    std::string section;
    std::string entry;
    std::string delim;
    ArrayKind kind;
    std::int16_t lower;
    std::int16_t upper;
    std::int16_t result;
    std::int16_t upperAfter;
    std::vector<std::int16_t> elements;
};
void PrintTo(const IntRead& c, std::ostream* os) {
    *os << c.label;
}

class IntArrayReader : public ScratchProfile, public testing::WithParamInterface<IntRead> {};

// Catches the same faults as for strings, plus token skipping applied to whole entry
// strings and an out-of-range entry string overwriting its element.
TEST_P(IntArrayReader, FillsTheArray) {
    const auto& c = GetParam();
    write(sample);
    BoundedArray<std::int16_t> array(c.lower, c.upper, c.kind);
    // The mark is -1 and not 0 because a re-dimensioned array holds 0 in elements that got no
    // number. An untouched element and a fresh one would otherwise look the same.
    for (int i = c.lower; i <= c.upper; ++i)
        array[static_cast<std::int16_t>(i)] = -1;
    EXPECT_EQ(c.reader(c.section, c.entry, c.delim, array, file()), c.result);
    EXPECT_EQ(array.lbound(), c.lower);
    EXPECT_EQ(array.ubound(), c.upperAfter);
    EXPECT_EQ(elementsOf(array), c.elements);
}

// The integer counterpart of old3: bounds 0 to 2, nothing written.
const std::vector<std::int16_t> unset3{-1, -1, -1};

// The array is sized by all items, but a token that is not a number is skipped and later numbers
// move down. "1,x,3" gives three elements and returns 3: 1 and 3 fill the first two and the last
// stays 0. A missing entry returns 0 here, unlike the two empty items of the string readers.
INSTANTIATE_TEST_SUITE_P(
    Entries, IntArrayReader,
    testing::Values(
        IntRead{
            "dynamic from 5", kova::GPPIAD, "Numbers", "High", ",", D, 5, 5, 4, 8, {5, 6, 7, 8}},
        IntRead{"static too small", kova::GPPIAS, "Numbers", "Four", ",", S, 0, 1, 2, 1, {1, 2}},
        IntRead{"static keeps the rest",
                kova::GPPIAS,
                "Numbers",
                "Four",
                ",",
                S,
                -3,
                2,
                4,
                2,
                {1, 2, 3, 4, -1, -1}},
        IntRead{"skipped item", kova::GPPIAD, "Numbers", "Mixed", ",", D, 0, 0, 3, 2, {1, 3, 0}},
        IntRead{
            "leading token skipped", kova::GPPIAD, "Numbers", "Lead", ",", D, 0, 0, 2, 1, {5, 0}},
        IntRead{"missing entry", kova::GPPIAD, "Numbers", "Five", ",", D, 0, 2, 0, 2, unset3},
        IntRead{"missing section", kova::GPPIAS, "Plants", "Four", ",", S, 0, 2, 0, 2, unset3},
        IntRead{"empty entry string", kova::GPPIAD, "Animals", "Pets", ",", D, 0, 2, 0, 2,
                unset3}));

// In a listing each entry string is converted from its start, so "1,x,3" gives 1 and "x,5" gives 0
// in its own place instead of being skipped. The line with 99999 is counted but not stored: its
// element is 0 after re-dimensioning and keeps -1 in a static array.
INSTANTIATE_TEST_SUITE_P(
    Listings, IntArrayReader,
    testing::Values(
        IntRead{"entry strings", kova::GPPIAD, "Private", "", ",", D, 0, 0, 3, 2, {10, -12, 0}},
        IntRead{"entry strings, static",
                kova::GPPIAS,
                "Private",
                "",
                "",
                S,
                1,
                10,
                3,
                10,
                {10, -12, -1, -1, -1, -1, -1, -1, -1, -1}},
        IntRead{"lists convert without skipping",
                kova::GPPIAD,
                "Numbers",
                "",
                "",
                D,
                0,
                0,
                4,
                3,
                {1, 5, 1, 0}},
        IntRead{"missing section", kova::GPPIAD, "Plants", "", ",", D, 0, 2, 0, 2, unset3}));

// An entry string out of range leaves its element as it was, and error 6 stays in the flag
// although later lines were read after it.
TEST_F(ScratchProfile, IntegerListingKeepsTheOverflowError) {
    write("[P]\r\na=70000\r\nb= 2\r\n\r\n");
    BoundedArray<std::int16_t> array(0, 1, ArrayKind::Static);
    // A value that is neither 0 nor one from the file, so a cleared or clipped element would be
    // noticed.
    array[0] = 7;
    // The count is 2 because the line that overflowed is included, though it set no element.
    EXPECT_EQ(kova::GPPIAS("P", "", "", array, file()), 2);
    EXPECT_EQ(elementsOf(array), (std::vector<std::int16_t>{7, 2}));
    EXPECT_EQ(kova::errorFlag(), err::overflow);
}

// A dynamic reader handed a static array must not re-dimension it: it returns 0, reads
// nothing and leaves every element as it was.
TEST_F(ScratchProfile, DynamicReadersRefuseStaticArrays) {
    write(sample);
    BoundedArray<std::string> strings(0, 10, ArrayKind::Static);
    strings[0] = "kept";
    // Starts a token sequence before the refused read; the later call with an empty string asks
    // for its next token. The order matters, since a reader that split its own entry in between
    // would replace "x/y" and the answer would no longer be "y".
    EXPECT_EQ(kova::getNextStr("x/y", "/"), "x");
    EXPECT_EQ(kova::GPPSAD("Animals", "First", "/", strings, file()), 0);
    EXPECT_EQ(kova::errorFlag(), err::subscriptOutOfRange);
    EXPECT_EQ(strings.ubound(), 10);
    EXPECT_EQ(strings[0], "kept");
    EXPECT_EQ(kova::getNextStr("", "/"), "y"); // its tokenizer was not used either

    BoundedArray<std::int16_t> ints(1, 3, ArrayKind::Static);
    ints[1] = 42;
    EXPECT_EQ(kova::GPPIAD("Numbers", "Four", ",", ints, file()), 0);
    // The two elements that were never assigned hold the 0 they had from the start, so any number
    // from the entry "Four" would show.
    EXPECT_EQ(elementsOf(ints), (std::vector<std::int16_t>{42, 0, 0}));
}

// More items than indices above the lower bound: nothing is re-dimensioned and the
// overflow error is left, rather than bounds that wrap round.
TEST_F(ScratchProfile, DynamicReaderRefusesBoundsPast32767) {
    // Nine delimiters separate ten empty items, which would need an upper bound of 32760 + 10 - 1
    // = 32769.
    write(fileWith(std::string(9, '/')));
    BoundedArray<std::string> array(32760, 32760);
    array[32760] = "kept";
    EXPECT_EQ(kova::GPPSAD("S", "E", "/", array, file()), 0);
    EXPECT_EQ(kova::errorFlag(), err::overflow);
    EXPECT_EQ(elementsOf(array), (std::vector<std::string>{"kept"}));
}

// The bound that is exactly 32767 is the last one allowed: eight items from 32760 fill
// 32760 to 32767.
TEST_F(ScratchProfile, DynamicReaderAcceptsTheUpperBound32767) {
    // Seven delimiters separate eight items, and 32760 + 8 - 1 = 32767, so this test and the one
    // above enclose the limit.
    write(fileWith(std::string(7, '/')));
    BoundedArray<std::string> array(32760, 32760);
    EXPECT_EQ(kova::GPPSAD("S", "E", "/", array, file()), 8);
    EXPECT_EQ(kova::errorFlag(), 0);
    EXPECT_EQ(array.ubound(), 32767);
}

// Catches a reader that leaves the flag of an earlier failed call: after a refused read,
// a good one of each reader leaves the error flag 0.
TEST_F(ScratchProfile, GoodArrayReadClearsAnEarlierError) {
    write(sample);
    BoundedArray<std::string> strings(0, 0);
    BoundedArray<std::int16_t> ints(0, 0);
    // The static readers need more room than the entries have items, three and four here, though
    // the check below asks for no more than a count above 0.
    BoundedArray<std::string> fixed(0, 5, ArrayKind::Static);
    BoundedArray<std::int16_t> fixedInts(0, 5, ArrayKind::Static);
    // The lambdas hold references to the four arrays, which must therefore be declared before this
    // list and live as long as it does. The name beside each one tells in a failure which reader
    // was at fault.
    const std::vector<std::pair<const char*, std::function<std::int16_t()>>> reads = {
        {"GPPSAD", [&] { return kova::GPPSAD("Animals", "First", "/", strings, file()); }},
        {"GPPIAD", [&] { return kova::GPPIAD("Numbers", "Four", ",", ints, file()); }},
        {"GPPSAS", [&] { return kova::GPPSAS("Animals", "First", "/", fixed, file()); }},
        {"GPPIAS", [&] { return kova::GPPIAS("Numbers", "Four", ",", fixedInts, file()); }},
    };
    for (const auto& [name, good] : reads) {
        // The refused call is repeated for each reader because the good read before it has cleared
        // the flag. Without the check that the flag is set again, the final comparison with 0
        // would prove nothing.
        BoundedArray<std::string> refused(0, 1, ArrayKind::Static);
        ASSERT_EQ(kova::GPPSAD("Animals", "First", "/", refused, file()), 0);
        ASSERT_NE(kova::errorFlag(), 0);
        EXPECT_GT(good(), 0) << name;
        EXPECT_EQ(kova::errorFlag(), 0) << name;
    }
}

// What the writers store, the dynamic readers give back, also with empty elements and a
// lower bound other than 0.
TEST_F(ScratchProfile, ArraysRoundTrip) {
    const std::vector<std::string> strings{"a", "", "c", ""};
    // The stored string is "a||c|": the delimiter at the end stands for the last, empty element
    // and must count as an item when read back.
    ASSERT_EQ(kova::WPPSA("Arrays", "Strings", "|", arrayOf<std::string>(-2, strings), file()), -1);
    const std::vector<std::int16_t> ints{-32768, 0, 32767};
    // The second entry goes into the same section, so reading the strings afterwards also shows
    // that this write left the first entry intact.
    ASSERT_EQ(kova::WPPIA("Arrays", "Ints", "|", arrayOf<std::int16_t>(9, ints), file()), -1);

    // The reader keeps the lower bound it is given, so the array starts at -2 like the one that
    // was written. It grows from one element to four, with an upper bound of -2 + 4 - 1 = 1.
    BoundedArray<std::string> readStrings(-2, -2);
    EXPECT_EQ(kova::GPPSAD("Arrays", "Strings", "|", readStrings, file()), 4);
    EXPECT_EQ(elementsOf(readStrings), strings);
    BoundedArray<std::int16_t> readInts(9, 9);
    // The leading spaces of 0 and 32767 in the stored text must not hinder the conversion, and
    // both ends of the 16-bit range must come back without an overflow.
    EXPECT_EQ(kova::GPPIAD("Arrays", "Ints", "|", readInts, file()), 3);
    EXPECT_EQ(elementsOf(readInts), ints);
}

} // namespace
