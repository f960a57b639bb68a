// The search routines under the reader and the writer: findText, readLineAt, findSection
// and findEntry, each case with every block length.
#include "tests/library/profile_fixture.h"

using namespace kova;
using namespace kovatest;
using detail::FilePos;

namespace {

// Opens the fixture under file number 1 for the routines to work on.
int openFixture(const std::string& bytes) {
    writeFile("f.ini", bytes);
    EXPECT_EQ(fileio::openForUpdate(1, "f.ini"), 0);
    return 1;
}

class SearchTest : public ::testing::WithParamInterface<Blocks>, public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        useBlocks(GetParam());
    }
    void TearDown() override {
        fileio::closeFile(1); // 52 when it is not open
        TempDirTest::TearDown();
    }
};

struct FindCase {
    const char* text;
    FilePos start;
    FilePos last;
    FilePos found;
};

// Catches matches lost at block boundaries, later matches taken for the first, matches
// before the start, and case folding beyond the 32 pairs.
TEST_P(SearchTest, FindTextGivesTheFirstOccurrenceFromStart) {
    // "abc" at 1, 4 and 10; CR LF at 13; "[Sect]" at 15; 129 154 at 21 and 22; "!" at 23.
    const int f = openFixture("abcABCxyzAbC\r\n[Sect]\x81\x9A!");
    const FindCase cases[] = {
        {"abc", 1, detail::noLimit, 1},
        {"abc", 2, detail::noLimit, 4},
        {"ABC", 5, detail::noLimit, 10},
        {"cab", 1, detail::noLimit, 3},
        {"zabc", 1, detail::noLimit, 9},
        {"\r\n[sect]", 1, detail::noLimit, 13},
        {"]\x9A\x81", 1, detail::noLimit, 20},
        {"!", 1, detail::noLimit, 23},
        {"x", 24, detail::noLimit, 0},
        {"abc", 0, detail::noLimit, 0},
        {"", 1, detail::noLimit, 0},
        {"nothere", 1, detail::noLimit, 0},
        {"abc", 5, 9, 0},
        {"abc", 5, 10, 10},
        {"[Sect]", 15, 15, 15},
        {"abc", 10, 10, 10},
        {"abc!", 1, detail::noLimit, 0},
        {"abcABCxyzAbC\r\n[Sect]\x81\x9A!!", 1, detail::noLimit, 0},
    };
    fileio::seek(f, 5);
    for (const auto& c : cases) {
        EXPECT_EQ(foundText(c.start, f, c.text, c.last), c.found)
            << visible(c.text) << " from " << c.start;
    }
    EXPECT_EQ(fileio::currentPosition(f), 5); // the search keeps the file position
}

// Catches a vector scan that skips a start at a lane boundary or past the first vector, takes
// a candidate whose first and last bytes match for the whole key, or misses a match whose
// bytes need folding: the target lies behind decoys at every offset around 16, 32, 64 and
// 128 (either half of a 64-byte step, and the 32 after the last one).
TEST_P(SearchTest, FindTextFindsTheKeyBehindDecoysAtAnyOffset) {
    const struct {
        const char* key;
        const char* target; // as it stands in the file
        const char* decoys; // repeated in front of and behind it
    } keys[] = {
        {"[Section]", "[section]", "[SECTIOX][Sect]ion]x[SECTION"},
        // No "[" in whole blocks of sixty-four, which the scan passes by that byte alone.
        {"[Q]", "[q]", "Q]x=1\r\n"},
        {"\r\nKey=", "\r\nkEy=", "\r\nKex=\r\nkey \r\nKEY\r=\n"},
        {"]\x9A\x81", "]\x81\x9A", "]\x81 ]\x9A]"},
        // Bytes that differ from the key's only in bit 0x20 but are no case pair: "{" and "["
        // , "}" and "]", "@" and "`", and bytes of 128 or more around a letter.
        {"\r\n[Z]", "\r\n[z]", "\r\n{Z]\r\n[z}\r\n[Z\r\n"},
        {"@K", "@k", "`K`k@\xCB@\xEB"},
        {"K", "k", "\xCB\xEB{[@`J"},
        // Keys longer than a word, with decoys that differ from them only past their first
        // eight bytes, the anchor and the filter byte alike.
        {"\r\nLongName1=", "\r\nlongname1=", "\r\nLongNamX1=\r\nLONGNAMe1 \r\nlongnXme1="},
        {"[LongSection]", "[longsection]", "[LongSectiXn][LONGSECTXON]"},
    };
    for (const auto& k : keys) {
        for (std::size_t offset :
             {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 96, 97, 100, 127, 128, 129, 200}) {
            std::string bytes;
            while (bytes.size() < offset)
                bytes += k.decoys;
            bytes.resize(offset);
            bytes += k.target;
            bytes += std::string(k.decoys) + k.decoys + k.decoys + k.target;
            fileio::closeFile(1); // 52 when it is not open
            const int f = openFixture(bytes);
            EXPECT_EQ(foundText(1, f, k.key), FilePos(offset) + 1)
                << visible(k.key) << " at offset " << offset;
        }
    }
}

// Catches a line-end search that looks past its limit: n bytes and a CR right at the limit
// are no line end before it, for every n around the widths of the vector scan.
TEST_P(SearchTest, LineEndSearchStopsAtItsLimit) {
    for (FilePos n = 1; n <= 40; ++n) {
        fileio::closeFile(1); // 52 when it is not open
        const int f = openFixture(std::string(std::size_t(n), 'a') + "\r\n");
        detail::FileWindow window(f, 1);
        EXPECT_EQ(window.findLineEnd(1, 1, n + 1), 0) << n << " bytes before the limit";
        EXPECT_EQ(window.findLineEnd(1, 1, n + 2), n + 1) << n << " bytes before the CR";
    }
}

// An accented small letter folds only to its own capital, not to the plain letter.
TEST_P(SearchTest, FindTextFoldsOnlyThePairs) {
    const int f = openFixture("\xA0 a \x98");
    EXPECT_EQ(foundText(1, f, "A"), 3);
    EXPECT_EQ(foundText(1, f, "\xB5"), 1); // capital of 160
    EXPECT_EQ(foundText(1, f, "y"), 5);    // 152 folds to Y
}

// An empty file holds nothing, not even at position 1.
TEST_P(SearchTest, FindTextInEmptyFile) {
    const int f = openFixture("");
    EXPECT_EQ(foundText(1, f, "a"), 0);
}

struct LineCase {
    FilePos pos;
    const char* line;
    FilePos after;
};

// Catches lines cut at a block boundary, a lost last line, and a wrong position behind.
TEST_P(SearchTest, ReadLineAtReadsToTheFirstCr) {
    // Positions: a1 b2 CR3 LF4 CR5 LF6 c7 d8 CR9 e10 CR11 LF12 l13 a14 s15 t16.
    const int f = openFixture("ab\r\n\r\ncd\re\r\nlast");
    const LineCase cases[] = {
        {1, "ab", 5},  {5, "", 7},       {7, "cd", 11}, // the byte after a CR is skipped as LF
        {10, "e", 13}, {13, "last", 17}, {15, "st", 17},
    };
    for (const auto& c : cases) {
        FilePos pos = c.pos;
        std::string line = "old";
        EXPECT_EQ(detail::readLineAt(f, pos, line), 0) << "at " << c.pos;
        EXPECT_EQ(visible(line), visible(c.line)) << "at " << c.pos;
        EXPECT_EQ(fileio::currentPosition(f), c.after) << "at " << c.pos;
    }
}

// With a position below 1, line after line is read from the current position.
TEST_P(SearchTest, ReadLineAtContinuesFromTheCurrentPosition) {
    const int f = openFixture("one\r\ntwo\r\n");
    fileio::seek(f, 1);
    std::vector<std::string> lines;
    for (int i = 0; i < 2; ++i) {
        FilePos pos = 0;
        std::string line;
        EXPECT_EQ(detail::readLineAt(f, pos, line), 0);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

// A CR as the very last byte: the line is read and the position stops at the end.
TEST_P(SearchTest, ReadLineAtWithCrAtTheEnd) {
    const int f = openFixture("ab\r");
    FilePos pos = 1;
    std::string line;
    EXPECT_EQ(detail::readLineAt(f, pos, line), 0);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(fileio::currentPosition(f), 4);
}

// A line past the string limit is not read but skipped: status 14, no text, and the next
// read starts behind it.
TEST_P(SearchTest, ReadLineAtSkipsALineTooLong) {
    const int f = openFixture(std::string(detail::maxStringLength + 1, 'x') + "\r\nnext");
    FilePos pos = 1;
    std::string line = "old";
    EXPECT_EQ(detail::readLineAt(f, pos, line), detail::err::outOfStringSpace);
    EXPECT_EQ(line, "");
    EXPECT_EQ(fileio::currentPosition(f), FilePos(detail::maxStringLength) + 4);
    pos = 0;
    EXPECT_EQ(detail::readLineAt(f, pos, line), 0);
    EXPECT_EQ(line, "next");
}

struct SectionCase {
    const char* name;
    std::string file;
    std::string header;
    std::string key;
    FilePos headerAt;
    FilePos bodyStart;
    FilePos sectionEnd;
    FilePos entryAt;
};

// Catches headers taken inside a line, section ends that ignore a "[" in an entry string,
// and entries found in the wrong section.
TEST_P(SearchTest, FindSectionAndFindEntry) {
    const SectionCase cases[] = {
        // The 12-byte example: [A] CR LF x=1 CR LF CR LF.
        {"Example", "[A]\r\nx=1\r\n\r\n", "[A]", "x=", 1, 6, 12, 6},
        {"SecondSection", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "[b]", "Y=", 13, 18, 22, 18},
        {"EntryOfOtherSection", "[A]\r\ny=1\r\n\r\n[B]\r\nx=2\r\n", "[A]", "x=", 1, 6, 12, 0},
        {"HeaderInsideLineFirst", "[A]\r\nx=[B]\r\n[B]\r\nz=9\r\n", "[B]", "z=", 13, 18, 22, 18},
        {"HeaderOnlyInsideLine", "[A]\r\nx=[B]\r\n", "[B]", "x=", 0, 0, 0, 0},
        {"BracketEndsSection", "[A]\r\na=1\r\nb=x[y\r\nc=3\r\n", "[A]", "c=", 1, 6, 13, 0},
        {"EntryBeforeBracket", "[A]\r\na=1\r\nb=x[y\r\nc=3\r\n", "[A]", "b=", 1, 6, 13, 11},
        {"EmptyEntryName", "[A]\r\n=1\r\n", "[A]", "=", 1, 6, 9, 0},
        {"BlankBeforeEquals", "[A]\r\nx =1\r\n", "[A]", "x=", 1, 6, 11, 0},
        {"BareLf", "[A]\nx=1\n[B]\ny=2\n", "[A]", "x=", 1, 6, 8, 0},
        {"BareLfSecond", "[A]\nx=1\n[B]\ny=2\n", "[B]", "y=", 0, 0, 0, 0},
        {"HeaderAtSecondByte", "x[A]\r\n[A]\r\ny=1\r\n", "[a]", "Y=", 7, 12, 16, 12},
        {"HeaderEndsTheFile", "[A]\r\nx=1\r\n[B]", "[B]", "x=", 11, 16, 13, 0},
        {"EntryEndsTheFile", "[A]\r\nx=1", "[A]", "x=", 1, 6, 8, 6},
        {"EntryNameAsLongFirst", "[A]\r\nab=1\r\nxy=2\r\n", "[A]", "XY=", 1, 6, 17, 12},
        {"NamesDifferPastTheFirstWord",
         "[LongSectiXn]\r\nx=1\r\n[LongSection]\r\nLongNamX1=1\r\nLongName1=2\r\n", "[longsection]",
         "LONGNAME1=", 21, 36, 61, 49},
    };
    // Each case on the file as opened, and again with the file read ahead whole first, as
    // a file kept in memory or held is searched.
    for (const bool whole : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (whole ? " (read ahead whole)" : ""));
            const int f = openFixture(c.file);
            if (whole) {
                const char* view = nullptr;
                std::size_t got = 0;
                ASSERT_EQ(fileio::viewAt(f, 1, 1, view, got), 0);
            }
            FilePos headerAt = -1;
            FilePos bodyStart = -1;
            FilePos sectionEnd = -1;
            EXPECT_EQ(detail::findSection(f, c.header, headerAt, bodyStart, sectionEnd), 0);
            EXPECT_EQ(headerAt, c.headerAt);
            if (c.headerAt > 0) {
                EXPECT_EQ(bodyStart, c.bodyStart);
                EXPECT_EQ(sectionEnd, c.sectionEnd);
                FilePos entryAt = -1;
                EXPECT_EQ(detail::findEntry(f, c.key, bodyStart, sectionEnd, entryAt), 0);
                EXPECT_EQ(entryAt, c.entryAt);
                if (c.entryAt > 0) {
                    EXPECT_EQ(fileio::currentPosition(f), c.entryAt);
                }
            }
            fileio::closeFile(f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SearchTest, ::testing::ValuesIn(allBlocks()),
                         [](const auto& info) { return std::string(info.param.name); });

class SearchFailure : public TempDirTest {};

// A read that fails inside a search gives 0 and leaves its error number.
TEST_F(SearchFailure, FindTextReportsAFailedRead) {
    const int f = openFixture("abc");
    fileio::systemCalls().pread = [](int, void*, size_t, off_t) {
        errno = EIO;
        return ssize_t(-1);
    };
    FilePos at = -1;
    EXPECT_EQ(detail::findText(1, f, "b", at), 75);
    EXPECT_EQ(at, 0);
    fileio::resetSystemCalls();
    fileio::closeFile(f);
}

} // namespace
