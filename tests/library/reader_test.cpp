// GPPS and GPPI against small files, byte for byte, each case with every block length.
#include "tests/library/profile_fixture.h"

#include <cerrno>

using namespace kova;
using namespace kovatest;

namespace {

// The file the library itself writes: two sections, a comment, an empty line in a body.
const std::string settings = "[Main]\r\nForecolor= 7\r\nBaud= 9600\r\n\r\n"
                             "[Animals]\r\nFirst=armadillo\r\n;Second=b\r\n\r\nThird=c\r\n\r\n";

struct ReadCase {
    const char* name;
    std::optional<std::string> file; // nullopt: no file at all
    std::string section;
    std::string entry;
    std::string defaultText;
    std::string buffer;
    int result;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const ReadCase readCases[] = {
    // One entry: the string after "=", unchanged, with its leading blank.
    {"EntryWithBlank", settings, "Main", "Baud", "d", " 9600", 5},
    {"CapitalsFindSmallLetters", settings, "MAIN", "baud", "d", " 9600", 5},
    {"SmallLettersFindMixedCase", settings, "main", "FORECOLOR", "d", " 7", 2},
    {"EntryInSecondSection", settings, "animals", "third", "d", "c", 1},
    // Nothing is trimmed: a leading blank in the name, a blank before "=".
    {"SectionWithLeadingBlankMissing", settings, " Main", "Baud", "d", "d", 0},
    {"BlankBeforeEqualsNotAnEntry", "[A]\r\nx =1\r\n", "A", "x", "d", "d", 0},
    {"EntryMissing", settings, "Main", "Port", "d", "d", 0},
    {"SectionMissing", settings, "Colours", "Baud", "d", "d", 0},
    {"CommentedEntryMissing", settings, "Animals", "Second", "d", "d", 0},
    {"SemicolonNameNotAnEntry", "[A]\r\n;x=1\r\n", "A", ";x", "d", "", 0},
    {"EmptyEntryStringNotDefault", "[A]\r\nx=\r\n", "A", "x", "d", "", 0},
    {"EqualsInsideEntryString", "[A]\r\nx=a=b\r\n", "A", "x", "d", "a=b", 3},
    {"FirstOfTwoLinesWins", "[A]\r\nx=1\r\nx=2\r\n", "A", "x", "d", "1", 1},
    {"LastLineWithoutCrLf", "[A]\r\nx=1\r\ny=22", "A", "y", "d", "22", 2},
    {"LastLineEndsInCrAlone", "[A]\r\nx=1\r\ny=22\r", "A", "y", "d", "22", 2},
    {"StringEndsAtFirstCr", "[A]\r\nx=ab\rc=d\r\n", "A", "x", "d", "ab", 2},
    {"EntryInOtherSectionNotFound", "[A]\r\ny=1\r\n\r\n[B]\r\nx=2\r\n", "A", "x", "d", "d", 0},
    {"BracketInEntryEndsSection", "[A]\r\na=1\r\nb=x[y\r\nc=3\r\n", "A", "c", "d", "d", 0},
    {"EntryBeforeBracketFound", "[A]\r\na=1\r\nb=x[y\r\nc=3\r\n", "A", "b", "d", "x[y", 3},
    // A header counts only at position 1 or after a CR LF.
    {"HeaderInsideLinePassedOver", "[A]\r\nx=[B]\r\n\r\n[B]\r\nz=9\r\n", "B", "z", "d", "9", 1},
    {"HeaderOnlyInsideLine", "[A]\r\nx=[B]\r\n", "B", "x", "d", "d", 0},
    {"HeaderInCommentPassedOver", "[A]\r\n;see [Main]\r\n\r\n[Main]\r\nk=v\r\n", "Main", "k", "d",
     "v", 1},
    // A header text at byte 2 (after a ";") left the search for a line-start header at 0.
    {"HeaderTextAtByteTwoPassedOver", ";[Main] is below\r\n[Main]\r\nColor=7\r\n", "Main", "Color",
     "d", "7", 1},
    {"BareLfHeaderFoundEntryNot", "[A]\nx=1\n[B]\ny=2\n", "A", "x", "d", "d", 0},
    {"BareLfSecondHeaderNotFound", "[A]\nx=1\n[B]\ny=2\n", "B", "y", "d", "d", 0},
    // Case folding by the accented pairs of code page 850 and by nothing else.
    {"AccentedSmallFindsCapital",
     "[\x9A"
     "ber]\r\nk=v\r\n",
     "\x81"
     "BER",
     "K", "d", "v", 1},
    {"AccentedCapitalFindsSmall",
     "[\x81"
     "ber]\r\nk=v\r\n",
     "\x9A"
     "BER",
     "k", "d", "v", 1},
    {"SmallYDiaeresisFindsY", "[Y]\r\nk=v\r\n", "\x98", "k", "d", "v", 1},
    {"AccentedANotPlainA", "[\xA0]\r\nk=v\r\n", "A", "k", "d", "d", 0},
    {"EmptyFileGivesDefault", "", "A", "x", "d", "d", 0},
    {"MissingFileGivesDefault", std::nullopt, "A", "x", "d", "d", 0},
    {"SemicolonSectionRefused", "[;A]\r\nx=1\r\n", ";A", "x", "d", "", 0},
    {"SemicolonEntryRefused", "[A]\r\n;x=1\r\n", "A", ";x", "d", "", 0},
    {"HeaderAtEndOfFile", "[A]", "A", "x", "d", "d", 0},

    // Entry names (entry "", default not ""), whole section (both ""), each item + CR.
    {"EntryNamesSkipCommentAndEmptyLine", settings, "Animals", "", "d", "First\rThird\r", 2},
    {"WholeSectionSkipsCommentAndEmptyLine", settings, "Animals", "", "",
     "First=armadillo\rThird=c\r", 2},
    {"WholeFirstSection", settings, "Main", "", "", "Forecolor= 7\rBaud= 9600\r", 2},
    {"ListingSkipsLinesWithoutEquals", "[A]\r\nplain\r\nk=\r\n", "A", "", "d", "k\r", 1},
    {"ListingReadsLastLineWithoutCrLf", "[A]\r\nx=1\r\ny=2", "A", "", "", "x=1\ry=2\r", 2},
    {"ListingStopsAtBracket", "[A]\r\na=1\r\nb=x[y\r\nc=3\r\n", "A", "", "d", "a\rb\r", 2},
    // A line ends at its first CR and the byte after it is skipped, whatever it is.
    {"ListingSkipsOneByteAfterCr", "[A]\r\nx=1\r\r\ny=2\r\n", "A", "", "d", "x\r\ny\r", 2},
    {"ListingKeepsCapitalsAndBlanks", "[A]\r\n Key = v \r\n", "A", "", "", " Key = v \r", 1},
    {"EntryNamesOfMissingSection", settings, "Colours", "", "d", "d", 0},
    {"WholeMissingSection", settings, "Colours", "", "", "", 0},
    {"NothingQualifiesDefaultUnused", "[A]\r\n;c=1\r\n\r\n[B]\r\n", "A", "", "d", "", 0},
    {"EmptyBodyAtEndOfFile", "[A]\r\n", "A", "", "", "", 0},

    // Section names (section ""), in file order, each + CR.
    {"SectionNames", "[Main]\r\nx=1\r\n\r\n[Title Bar]\r\n\r\n[Status Bar]\r\n", "", "", "d",
     "Main\rTitle Bar\rStatus Bar\r", 3},
    {"SectionNamesSkipCommentedHeader", "[Main]\r\n;[Old]\r\n[New]x\r\n", "", "x", "",
     "Main\rNew\r", 2},
    {"SectionNamesFirstNotAtStart", "; top\r\n[A]\r\n[B]\r\n", "", "", "", "A\rB\r", 2},
    {"SectionNamesAfterHeaderInCommentAtStart", ";[Old]\r\n[Main]\r\nk=v\r\n", "", "", "", "Main\r",
     1},
    {"SectionNamesHeaderAfterCrCrLf", "[A]\r\r\n[B]\r\n", "", "", "", "A\rB\r", 2},
    {"SectionNamesPassOverBracketInLine", "x=[y]\r\n[A]\r\n", "", "", "", "A\r", 1},
    {"SectionNamesNeedClosingBracket", "[A\r\n[B]\r\n", "", "", "", "B\r", 1},
    {"SectionNamesAfterEmptyName", "[]\r\n[B]\r\n", "", "", "", "\rB\r", 2},
    {"SectionNamesOfBareLfFile", "[A]\nx=1\n[B]\ny=2\n", "", "", "", "A\r", 1},
    // A "[" at byte 2 left the search for the first line-start header at 0.
    {"SectionNamesAfterBracketAtByteTwo", ";[Main] is below\r\n[Main]\r\nColor=7\r\n", "", "", "",
     "Main\r", 1},
    {"SectionNamesAfterBracketAtByteTwoOnly", "x[A]\r\n", "", "", "", "", 0},
    {"SectionNamesWithoutHeaders", "x=1\r\n", "", "", "d", "", 0},
    {"SectionNamesOfMissingFile", std::nullopt, "", "", "d", "d", 0},
};

class GppsReads : public BlockTest<ReadCase> {};

// Catches wrong modes, matching rules, separators and defaults of the one reader.
TEST_P(GppsReads, GivesTheBufferAndCount) {
    const ReadCase& c = testCase();
    if (c.file) writeFile("test.ini", *c.file);
    std::string buffer = "stale";
    const int result = GPPS(c.section, c.entry, c.defaultText, buffer, "test.ini");
    EXPECT_EQ(visible(buffer), visible(c.buffer));
    EXPECT_EQ(result, c.result);
    // Reading never changes or creates the file.
    EXPECT_EQ(readFile("test.ini"), c.file);
}

INSTANTIATE_TEST_SUITE_P(Cases, GppsReads,
                         ::testing::Combine(::testing::ValuesIn(readCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());

struct IntCase {
    const char* name;
    std::string file;
    std::string section;
    std::string entry;
    std::int16_t defaultValue;
    std::int16_t result;
    std::int16_t flag;
};
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << c.name;
}

const IntCase intCases[] = {
    {"BlankBeforeDigits", "[A]\r\nBaud= 9600\r\n", "A", "Baud", 1, 9600, 0},
    {"Negative", "[A]\r\nx=-5\r\n", "A", "x", 1, -5, 0},
    {"HalfUp", "[A]\r\nx=3.5\r\n", "A", "x", 1, 4, 0},
    {"HalfDown", "[A]\r\nx=2.5\r\n", "A", "x", 1, 2, 0},
    {"NoNumberGivesZero", "[A]\r\nx=abc\r\n", "A", "x", 1, 0, 0},
    {"EmptyStringKeepsDefault", "[A]\r\nx=\r\n", "A", "x", 7, 7, 0},
    {"MissingEntryKeepsDefault", "[A]\r\nx=1\r\n", "A", "y", -7, -7, 0},
    {"OverflowKeepsDefault", "[A]\r\nx=32768\r\n", "A", "x", 7, 7, 6},
    {"LargestValue", "[A]\r\nx=32767\r\n", "A", "x", 7, 32767, 0},
    {"SemicolonKeepsDefault", "[A]\r\nx=1\r\n", "A", ";x", 7, 7, 0},
    // With entry "" the default text is never empty, so the entry names are converted.
    {"EmptyEntryConvertsNames", "[A]\r\n12=x\r\n", "A", "", 7, 12, 0},
};

class GppiReads : public BlockTest<IntCase> {};

// Catches number forms, defaults and the overflow rule of the integer reader.
TEST_P(GppiReads, GivesTheValueOrTheDefault) {
    const IntCase& c = testCase();
    writeFile("test.ini", c.file);
    EXPECT_EQ(GPPI(c.section, c.entry, c.defaultValue, "test.ini"), c.result);
    EXPECT_EQ(errorFlag(), c.flag);
}

INSTANTIATE_TEST_SUITE_P(Cases, GppiReads,
                         ::testing::Combine(::testing::ValuesIn(intCases),
                                            ::testing::Values(allBlocks()[0], allBlocks()[1])),
                         CaseAndBlocksName());

class ReaderFiles : public TempDirTest {};

// A missing file is reported by its default and is not created by reading.
TEST_F(ReaderFiles, MissingFileStaysMissing) {
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "none.ini"), 0);
    EXPECT_EQ(buffer, "d");
    EXPECT_EQ(GPPI("A", "x", 3, "none.ini"), 3);
    EXPECT_FALSE(std::filesystem::exists("none.ini"));
}

// A read-only file is not present for the reader (also for root), nor is a directory.
TEST_F(ReaderFiles, ReadOnlyFileAndDirectoryGiveTheDefault) {
    writeFile("ro.ini", "[A]\r\nx=1\r\n");
    chmod("ro.ini", 0444);
    std::filesystem::create_directory("dir.ini");
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "ro.ini"), 0);
    EXPECT_EQ(buffer, "d");
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "dir.ini"), 0);
    EXPECT_EQ(buffer, "d");
}

// A present file that cannot be opened gives "" and 0, not the default.
TEST_F(ReaderFiles, PresentFileThatCannotBeOpened) {
    writeFile("test.ini", "[A]\r\nx=1\r\n");
    fileio::systemCalls().open = [](const char*, int, mode_t) {
        errno = EIO;
        return -1;
    };
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(errorFlag(), 75);
    EXPECT_EQ(GPPI("A", "x", 4, "test.ini"), 4);
}

// Each call closes the file it opened: 300 reads do not run out of the 255 file numbers.
TEST_F(ReaderFiles, EveryCallReleasesItsFileNumber) {
    writeFile("test.ini", "[A]\r\nx=1\r\n");
    std::string buffer;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 1);
    EXPECT_EQ(fileio::nextFreeFile(), 1);
}

// An entry line past the string limit cannot be read: "" and 0, error 14.
TEST_F(ReaderFiles, EntryLinePastTheLimitFails) {
    writeFile("test.ini", "[A]\r\nx=" + std::string(32766, 'v') + "\r\ny=1\r\n");
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(errorFlag(), 14);
    EXPECT_EQ(GPPS("A", "y", "d", buffer, "test.ini"), 1);
}

// The longest readable entry line, 32767 bytes, comes back whole.
TEST_F(ReaderFiles, EntryLineAtTheLimitIsRead) {
    const std::string value(32765, 'v');
    writeFile("test.ini", "[A]\r\nx=" + value + "\r\n");
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "d", buffer, "test.ini"), 32765);
    EXPECT_EQ(buffer, value);
}

// A listing that would pass 32767 bytes is not handed out cut short: "" and 0, error 14.
TEST_F(ReaderFiles, ListingPastTheLimitFails) {
    std::string file = "[A]\r\n";
    for (int i = 0; i < 4000; ++i)
        file += "entry" + std::to_string(i) + "=1\r\n";
    writeFile("test.ini", file);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(errorFlag(), 14);
}

// Catches a listing that cuts a long line at a block boundary or lets one past the limit
// through: a line of 32767 bytes is read (its name listed, the line after it too), one of
// 32768 fails the listing, also in the list of section names, with every block length.
TEST_F(ReaderFiles, ListedLinesUpToTheLimit) {
    const std::string longest = "x=" + std::string(32765, 'v');
    const std::string tooLong = longest + "v";
    for (const auto& blocks : allBlocks()) {
        useBlocks(blocks);
        std::string buffer;
        writeFile("test.ini", "[A]\r\n" + longest + "\r\nz=2\r\n\r\n[B]\r\n");
        EXPECT_EQ(GPPS("A", "", "d", buffer, "test.ini"), 2) << blocks.name;
        EXPECT_EQ(buffer, "x\rz\r") << blocks.name;
        writeFile("test.ini", "[A]\r\ny=1\r\n" + tooLong + "\r\n\r\n[B]\r\n");
        EXPECT_EQ(GPPS("A", "", "d", buffer, "test.ini"), 0) << blocks.name;
        EXPECT_EQ(buffer, "") << blocks.name;
        EXPECT_EQ(errorFlag(), 14) << blocks.name;
        writeFile("test.ini", "[A]\r\n[" + std::string(32767, 'n') + "]\r\n");
        EXPECT_EQ(GPPS("", "", "", buffer, "test.ini"), 0) << blocks.name;
        EXPECT_EQ(buffer, "") << blocks.name;
        EXPECT_EQ(errorFlag(), 14) << blocks.name;
    }
}

// A 3,000-entry listing that fits the limit counts every name, in file order.
TEST_F(ReaderFiles, LongListingWithinTheLimit) {
    std::string file = "[A]\r\n";
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        file += "e" + std::to_string(i) + "=1\r\n";
        expected += "e" + std::to_string(i) + "\r";
    }
    writeFile("test.ini", file + "\r\n[B]\r\nz=1\r\n");
    std::string buffer;
    EXPECT_EQ(GPPS("A", "", "d", buffer, "test.ini"), 3000);
    EXPECT_EQ(buffer, expected);
}

// Arguments past the string limit are refused before any file is touched.
TEST_F(ReaderFiles, OverlongNameRefused) {
    writeFile("test.ini", "[A]\r\nx=1\r\n");
    std::string buffer;
    EXPECT_EQ(GPPS(std::string(32766, 's'), "x", "d", buffer, "test.ini"), 0);
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(errorFlag(), 14);
}

} // namespace
