// Names in UTF-8 files: the two code pages of kova::setCodePage(), in the folding itself and
// in the searches, readers and writers, with block boundaries between every two bytes.
#include "library/common.h"
#include "tests/library/profile_fixture.h"

using namespace kova;
using namespace kovatest;

namespace {

// "ä", "å", "Ä", "Å" and the two signs, as UTF-8.
const std::string smallAUmlaut = "\xC3\xA4";
const std::string smallARing = "\xC3\xA5";
const std::string capitalAUmlaut = "\xC3\x84";
const std::string capitalARing = "\xC3\x85";
const std::string division = "\xC3\xB7";
const std::string multiplication = "\xC3\x97";

class CodePageTest : public ::testing::WithParamInterface<Blocks>, public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        useBlocks(GetParam());
    }
    void TearDown() override {
        setCodePage(CodePage::cp437);
        fileio::closeFile(1); // 52 when it is not open
        TempDirTest::TearDown();
    }
};

struct FoldCase {
    const char* name;
    std::string text;
    std::string cp437;
    std::string utf8;
};

// Catches a byte of 128 or more folded alone under UTF-8, the signs taken for letters, and
// the code page 437 pairs lost.
TEST(CodePageFolding, FoldsByTheChosenCodePage) {
    const FoldCase cases[] = {
        {"ascii", "Title bar", "TITLE BAR", "TITLE BAR"},
        // Code page 437 folds the second bytes by its own table: A4 to A5, A0 to B5.
        {"latin small letters", "b" + smallAUmlaut + "r\xC3\xA0\xC3\xBE",
         "B\xC3\xA5R\xC3\xB5\xC3\xBE", "B" + capitalAUmlaut + "R\xC3\x80\xC3\x9E"},
        {"capitals stay", capitalAUmlaut + capitalARing, "\xC3\x8E\xC3\xB7",
         capitalAUmlaut + capitalARing},
        {"division sign", division, division, division},
        {"y diaeresis is past the range", "\xC3\xBF", "\xC3\xBF", "\xC3\xBF"},
        {"second byte without C3", "\xA4\xE4\xC4\xA4", "\xA5\xE5\xC4\xA5", "\xA4\xE4\xC4\xA4"},
        {"C3 C3 then a letter", "\xC3\xC3\xA4", "\xC3\xC3\xA5", "\xC3\xC3\x84"},
        {"code page 437 pair", "\x81\x84", "\x9A\x8E", "\x81\x84"},
    };
    for (const auto& c : cases) {
        setCodePage(CodePage::cp437);
        EXPECT_EQ(detail::upperCase(c.text), c.cp437) << c.name;
        setCodePage(CodePage::utf8);
        EXPECT_EQ(codePage(), CodePage::utf8);
        EXPECT_EQ(detail::upperCase(c.text), c.utf8) << c.name;
        EXPECT_EQ(detail::upperCase(c.text).size(), c.text.size()) << c.name;
    }
    setCodePage(CodePage::cp437);
}

// Catches a pair split by a block boundary left unfolded (or folded in the wrong block), a
// match found inside another letter, and the byte in front of the start ignored.
TEST_P(CodePageTest, FindTextFoldsPairsAcrossBlocks) {
    setCodePage(CodePage::utf8);
    // Positions: "a" 1, ä 2-3, "x" 4, ÷ 5-6, "Ä" 7-8, "[" 9, "b" 10, ä 11-12, "r" 13, "]" 14.
    writeFile("f.ini",
              "a" + smallAUmlaut + "x" + division + capitalAUmlaut + "[b" + smallAUmlaut + "r]");
    ASSERT_EQ(fileio::openForUpdate(1, "f.ini"), 0);
    EXPECT_EQ(foundText(1, 1, "A" + capitalAUmlaut), 1);
    EXPECT_EQ(foundText(1, 1, smallAUmlaut + "X"), 2);
    EXPECT_EQ(foundText(3, 1, capitalAUmlaut), 7);
    EXPECT_EQ(foundText(1, 1, "[B" + capitalAUmlaut + "R]"), 9);
    EXPECT_EQ(foundText(1, 1, "[b" + smallARing + "r]"), 0);
    EXPECT_EQ(foundText(1, 1, multiplication), 0);
    EXPECT_EQ(foundText(1, 1, division), 5);
    // The second byte of ä at 3 folds because of the C3 at 2, also when the search starts at 3.
    EXPECT_EQ(foundText(3, 1, "\x84"), 3);
    EXPECT_EQ(foundText(3, 1, "\xA4X"), 0);
}

// Catches [Bär] and [Bår] read as one section under UTF-8, and the old folding lost for
// code page 437, where both second bytes fold alike.
TEST_P(CodePageTest, SectionsAndEntriesByCodePage) {
    const std::string file = "[B" + smallAUmlaut + "r]\r\nk=1\r\n\r\n[B" + smallARing +
                             "r]\r\nk=2\r\n" + smallAUmlaut + "=3\r\n\r\n";
    writeFile("f.ini", file);
    std::string value;
    setCodePage(CodePage::utf8);
    EXPECT_EQ(GPPS("b" + capitalAUmlaut + "R", "K", "-", value, "f.ini"), 1);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(GPPS("B" + smallARing + "r", "k", "-", value, "f.ini"), 1);
    EXPECT_EQ(value, "2");
    EXPECT_EQ(GPPS("B" + capitalARing + "R", capitalAUmlaut, "-", value, "f.ini"), 1);
    EXPECT_EQ(value, "3");
    EXPECT_EQ(GPPS("B" + division + "r", "k", "-", value, "f.ini"), 0);
    EXPECT_EQ(value, "-");
    setCodePage(CodePage::cp437);
    EXPECT_EQ(GPPS("B" + smallARing + "r", "k", "-", value, "f.ini"), 1);
    EXPECT_EQ(value, "1"); // code page 437 folds 0xA4 and 0xA5 alike: the first section wins
    EXPECT_EQ(readFile("f.ini"), file);
}

// Catches a write under UTF-8 that misses the section spelt in other capitals and appends
// a second one.
TEST_P(CodePageTest, WriteFindsTheSectionInOtherCapitals) {
    setCodePage(CodePage::utf8);
    writeFile("f.ini", "[" + smallAUmlaut + "pfel]\r\nSorte=Boskoop\r\n\r\n");
    EXPECT_EQ(WPPS(capitalAUmlaut + "PFEL", "sorte", "Elstar", "f.ini"), -1);
    EXPECT_EQ(readFile("f.ini"), "[" + smallAUmlaut + "pfel]\r\nsorte=Elstar\r\n\r\n");
    EXPECT_EQ(WPPS("B" + smallARing + "r", "k", "1", "f.ini"), -1);
    EXPECT_EQ(readFile("f.ini"), "[" + smallAUmlaut + "pfel]\r\nsorte=Elstar\r\n\r\n[B" +
                                     smallARing + "r]\r\nk=1\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Blocks, CodePageTest, ::testing::ValuesIn(allBlocks()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
