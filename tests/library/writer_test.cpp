// WPPS and WPPI against small files, byte for byte, each case with every block length.
#include "tests/library/profile_fixture.h"

using namespace kova;
using namespace kovatest;

namespace {

const std::string nul(1, '\0');
const std::string animals = "[Animals]\r\nFirst=armadillo\r\n\r\n";
const std::string three = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=3\r\n\r\n";

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file at all
    std::string section;
    std::string entry;
    std::string pstring;
    int result;
    std::optional<std::string> after;
    int flag;
};
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

const WriteCase writeCases[] = {
    // New file, new section, new entry.
    {"CreatesFileWithThreeLines", std::nullopt, "Animals", "First", "armadillo", -1, animals, 0},
    {"EmptyFileGetsSection", "", "Animals", "First", "armadillo", -1, animals, 0},
    {"SecondSectionAfterEmptyLine", animals, "Main", "Forecolor", " 7", -1,
     animals + "[Main]\r\nForecolor= 7\r\n\r\n", 0},
    {"EntryBeforeClosingEmptyLine", animals, "Animals", "Second", "buffalo", -1,
     "[Animals]\r\nFirst=armadillo\r\nSecond=buffalo\r\n\r\n", 0},
    {"EntryBeforeEmptyLineOfMiddleSection", three, "b", "w", "0", -1,
     "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nw=0\r\n\r\n[C]\r\nz=3\r\n\r\n", 0},
    {"EntryOfOtherSectionLeftAlone", three, "A", "y", "9", -1,
     "[A]\r\nx=1\r\ny=9\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=3\r\n\r\n", 0},
    {"HeaderInsideLineIsNotTheSection", "[A]\r\nx=[B]\r\n\r\n", "B", "z", "1", -1,
     "[A]\r\nx=[B]\r\n\r\n[B]\r\nz=1\r\n\r\n", 0},

    // Replacing: the line keeps its place; everything behind moves by the difference.
    {"ShorterMovesTheRestLeft", animals + "[Main]\r\nx=1\r\n\r\n", "Animals", "First", "ant", -1,
     "[Animals]\r\nFirst=ant\r\n\r\n[Main]\r\nx=1\r\n\r\n", 0},
    {"LongerMovesTheRestRight", animals + "[Main]\r\nx=1\r\n\r\n", "Animals", "First",
     "armadillo-giant", -1, "[Animals]\r\nFirst=armadillo-giant\r\n\r\n[Main]\r\nx=1\r\n\r\n", 0},
    {"EqualLengthChangesTheLineOnly", animals + "[Main]\r\nx=1\r\n\r\n", "Animals", "First",
     "aardvarks", -1, "[Animals]\r\nFirst=aardvarks\r\n\r\n[Main]\r\nx=1\r\n\r\n", 0},
    {"NameTakesTheCallersCapitals", animals, "ANIMALS", "first", "ant", -1,
     "[Animals]\r\nfirst=ant\r\n\r\n", 0},
    {"EmptyStringLeavesNameAndEquals", animals, "Animals", "First", "", -1,
     "[Animals]\r\nFirst=\r\n\r\n", 0},
    {"FirstOfTwoLinesReplaced", "[A]\r\nx=1\r\nx=2\r\n\r\n", "A", "x", "33", -1,
     "[A]\r\nx=33\r\nx=2\r\n\r\n", 0},
    {"LastLineWithoutCrLfReplaced", "[A]\r\nx=1", "A", "x", "22", -1, "[A]\r\nx=22", 0},
    {"EntryInLastSectionOfThree", three, "C", "z", "three", -1,
     "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nz=three\r\n\r\n", 0},

    // Erasing an entry: its line and CR LF go; erasing what is missing changes nothing.
    {"EraseEntry", "[Animals]\r\nFirst=a\r\nSecond=b\r\n\r\n", "Animals", "first", nul, -1,
     "[Animals]\r\nSecond=b\r\n\r\n", 0},
    {"EraseLastLineWithoutCrLf", "[A]\r\nx=1\r\ny=2", "A", "y", nul, -1, "[A]\r\nx=1\r\n", 0},
    {"EraseMissingEntry", animals, "Animals", "Second", nul, 0, animals, -1},
    {"EraseEntryOfMissingSection", animals, "Main", "First", nul, 0, animals, -1},
    {"EraseInMissingFileLeavesEmptyFile", std::nullopt, "A", "x", nul, 0, "", -1},

    // Erasing a section: from its header up to the next "[" or the end of the file.
    {"EraseFirstSection", three, "A", "", "", -1, "[B]\r\ny=2\r\n\r\n[C]\r\nz=3\r\n\r\n", 0},
    {"EraseMiddleSection", three, "b", "", "ignored", -1, "[A]\r\nx=1\r\n\r\n[C]\r\nz=3\r\n\r\n",
     0},
    {"EraseLastSection", three, "C", nul, "", -1, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n", 0},
    {"EraseOnlySection", animals, "Animals", "", "", -1, "", 0},
    {"EraseMissingSection", three, "D", "", "", 0, three, -1},
    // A "[" inside a line ends the section there; erasing stopped at it and left the rest of
    // the line at a line start: "[evil]" became a header and took the lines behind it.
    {"EraseSectionEndingInsideLine",
     "[Z]\r\nq=0\r\n\r\n[A]\r\nx=v[evil]\r\ny=1\r\n\r\n[B]\r\nz=2\r\n", "A", "", "", -1,
     "[Z]\r\nq=0\r\n\r\n[B]\r\nz=2\r\n", 0},
    {"EraseLastSectionEndingInsideLine", "[Z]\r\nq=0\r\n\r\n[A]\r\nx=v[evil]\r\ny=1\r\n", "A", nul,
     "", -1, "[Z]\r\nq=0\r\n\r\n", 0},
    {"EraseSectionEndingInItsHeaderLine", "[a] ; see [x]\r\nk=1\r\n", "a", "", "", -1, "", 0},
    // The string of an erased section is never written, so its line ends are not refused.
    {"EraseSectionIgnoresLineEndsInString", three, "B", "", "x\r\n[D]", -1,
     "[A]\r\nx=1\r\n\r\n[C]\r\nz=3\r\n\r\n", 0},
    // Brackets that break no line are written: "[" in a section name, "]" or an inner "["
    // in an entry name.
    {"BracketsInsideNamesWritten", std::nullopt, "a[b", "k]x[", "v", -1, "[a[b]\r\nk]x[=v\r\n\r\n",
     0},

    // Refused before anything is opened: no file is created.
    {"EmptySectionRefused", std::nullopt, "", "x", "1", 0, std::nullopt, 0},
    {"SemicolonSectionRefused", std::nullopt, ";A", "x", "1", 0, std::nullopt, 0},
    {"SemicolonEntryRefused", std::nullopt, "A", ";x", "1", 0, std::nullopt, 0},

    // A file that does not end with CR LF gets one before a new header.
    {"NewSectionAfterLastLineWithoutCrLf", "[A]\r\nx=1", "B", "y", "2", -1,
     "[A]\r\nx=1\r\n[B]\r\ny=2\r\n\r\n", 0},
    {"NewSectionAfterBareLf", "[A]\nx=1\n", "B", "y", "2", -1, "[A]\nx=1\n\r\n[B]\r\ny=2\r\n\r\n",
     0},
    {"NewSectionAfterOneByte", "x", "B", "y", "2", -1, "x\r\n[B]\r\ny=2\r\n\r\n", 0},

    // Sections without a closing empty line: a new entry never splits a line.
    {"EntryBeforeNextHeaderWithoutEmptyLine", "[A]\r\nx=1\r\n[B]\r\n", "A", "y", "2", -1,
     "[A]\r\nx=1\r\ny=2\r\n[B]\r\n", 0},
    {"EntryIntoEmptyBodyBeforeHeader", "[A]\r\n[B]\r\n", "A", "y", "2", -1, "[A]\r\ny=2\r\n[B]\r\n",
     0},
    {"EntryAtEndWithoutCrLf", "[A]\r\nx=1", "A", "y", "2", -1, "[A]\r\nx=1\r\ny=2\r\n", 0},
    {"EntryAtEndAfterCrLf", "[A]\r\nx=1\r\n", "A", "y", "2", -1, "[A]\r\nx=1\r\ny=2\r\n", 0},
    {"EntryAfterHeaderAtEndOfFile", "[A]", "A", "y", "2", -1, "[A]\r\ny=2\r\n", 0},
    {"EntryBeforeLineWithBracket", "[A]\r\nx=a[b\r\n\r\n", "A", "y", "2", -1,
     "[A]\r\ny=2\r\nx=a[b\r\n\r\n", 0},
    // A "[" in the header line's trailing text ends the section inside that line: no entry of
    // it can be found, so a new one was written into the header line and did not read back.
    {"SectionEndingInItsHeaderLineRefused", "[a] ; comment [x]\r\nk=1\r\n", "a", "new", "v", 0,
     "[a] ; comment [x]\r\nk=1\r\n", 5},
    {"SectionEndingRightAfterHeaderRefused", "[a]  [x]\r\n", "A", "k", "1", 0, "[a]  [x]\r\n", 5},
    {"TrailingTextWithoutBracketKeepsEntries", "[a] ; comment\r\nk=1\r\n", "a", "new", "v", -1,
     "[a] ; comment\r\nk=1\r\nnew=v\r\n", 0},

    // A comment holding a header text at byte 2 hid the real header: a duplicate was appended.
    {"HeaderTextAtByteTwoReplaced", ";[Main] is below\r\n[Main]\r\nColor=7\r\n", "Main", "Color",
     "9", -1, ";[Main] is below\r\n[Main]\r\nColor=9\r\n", 0},
    {"HeaderTextAtByteTwoGetsEntry", ";[Main] is below\r\n[Main]\r\nColor=7\r\n\r\n", "Main",
     "Depth", "3", -1, ";[Main] is below\r\n[Main]\r\nColor=7\r\nDepth=3\r\n\r\n", 0},
    {"HeaderTextAtByteTwoErased", ";[Main] is below\r\n[Main]\r\nColor=7\r\n", "Main", "", "", -1,
     ";[Main] is below\r\n", 0},
};

class WppsWrites : public BlockTest<WriteCase> {};

// Catches misplaced inserts, moves off by a byte, stale tails and wrong erase extents.
TEST_P(WppsWrites, LeavesTheExpectedFile) {
    const WriteCase& c = testCase();
    if (c.before) writeFile("test.ini", *c.before);
    EXPECT_EQ(WPPS(c.section, c.entry, c.pstring, "test.ini"), c.result);
    EXPECT_EQ(errorFlag(), c.flag);
    const auto after = readFile("test.ini");
    ASSERT_EQ(after.has_value(), c.after.has_value());
    if (after) {
        EXPECT_EQ(visible(*after), visible(*c.after));
    }
    // What a successful write stores, the reader gives back.
    const bool writes = !c.entry.empty() && c.entry != nul && c.pstring != nul;
    if (c.result == -1 && writes) {
        std::string buffer;
        EXPECT_EQ(GPPS(c.section, c.entry, "d", buffer, "test.ini"), int(c.pstring.size()));
        EXPECT_EQ(buffer, c.pstring);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WppsWrites,
                         ::testing::Combine(::testing::ValuesIn(writeCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());

// Arguments that would add lines or break one: every writer refuses them with error 5
// before anything is opened.
struct InjectionCase {
    const char* name;
    std::string section;
    std::string entry;
    std::string pstring;
};
const InjectionCase injectionCases[] = {
    {"StringAddsHeader", "User", "Name", "bob\r\n[Admin]\r\nRoot=yes"},
    {"StringWithBareLf", "User", "Name", "bob\n[Admin]\nRoot=yes"},
    {"StringWithBareCr", "User", "Name", "bob\r[Admin]"},
    {"EntryAddsHeader", "User", "Name\r\n[Admin]\r\nRoot", "yes"},
    {"EntryWithBareLf", "User", "Root\n", "yes"},
    {"EntryBecomesHeader", "User", "[Admin]", "yes"},
    {"EntryHoldsEquals", "User", "Name=mallory", "x"},
    {"SectionAddsHeader", "User]\r\n[Admin", "Root", "yes"},
    {"SectionWithBareCr", "Admin\r", "Root", "yes"},
    {"SectionClosedEarly", "Admin]x", "Root", "yes"},
};

struct Writer {
    const char* name;
    bool takesString; // whether the case's entry string reaches the file
    std::int16_t (*write)(const InjectionCase&);
};
const Writer writers[] = {
    {"WPPS", true,
     [](const InjectionCase& c) { return WPPS(c.section, c.entry, c.pstring, "u.ini"); }},
    {"WPPI", false, [](const InjectionCase& c) { return WPPI(c.section, c.entry, 7, "u.ini"); }},
    {"WPPSA", true,
     [](const InjectionCase& c) {
         BoundedArray<std::string> array(1, 2);
         array[1] = "first";
         array[2] = c.pstring;
         return WPPSA(c.section, c.entry, "/", array, "u.ini");
     }},
    {"WPPIA", false,
     [](const InjectionCase& c) {
         BoundedArray<std::int16_t> array(1, 2);
         return WPPIA(c.section, c.entry, ",", array, "u.ini");
     }},
    {"WPPSE", false,
     [](const InjectionCase& c) { return WPPSE(c.section, c.entry, "key", c.pstring, "u.ini"); }},
};

// Every case with every writer that its text reaches (a string case only with the writers
// that store a caller's string), with the file present and missing.
struct InjectionRun {
    InjectionCase c;
    Writer writer;
    bool fileThere;
};
std::vector<InjectionRun> injectionRuns() {
    std::vector<InjectionRun> runs;
    for (const InjectionCase& c : injectionCases)
        for (const Writer& writer : writers)
            if (writer.takesString || c.section != "User" || c.entry != "Name")
                for (const bool fileThere : {true, false})
                    runs.push_back({c, writer, fileThere});
    return runs;
}

void PrintTo(const InjectionRun& run, std::ostream* os) {
    *os << run.c.name << " by " << run.writer.name << (run.fileThere ? "" : ", no file");
}

class InjectionRefused : public TempDirTest, public ::testing::WithParamInterface<InjectionRun> {};

// Catches a writer that lets a name or a string add a line: the exploit made a readable
// section [Admin] with Root=yes out of one WPPS call on [User].
TEST_P(InjectionRefused, NothingOpenedOrWritten) {
    const auto& [c, writer, fileThere] = GetParam();
    const std::string before = "[User]\r\nName=alice\r\n\r\n";
    if (fileThere) writeFile("u.ini", before);
    EXPECT_EQ(writer.write(c), 0);
    EXPECT_EQ(errorFlag(), 5);
    if (!fileThere) {
        EXPECT_FALSE(fileExists("u.ini"));
        return;
    }
    EXPECT_EQ(visible(readFile("u.ini").value_or("(gone)")), visible(before));
    std::string buffer;
    EXPECT_EQ(GPPS("Admin", "Root", "none", buffer, "u.ini"), 0);
    EXPECT_EQ(buffer, "none");
}

INSTANTIATE_TEST_SUITE_P(Cases, InjectionRefused, ::testing::ValuesIn(injectionRuns()),
                         [](const auto& info) {
                             return std::string(info.param.c.name) + "_" + info.param.writer.name +
                                    (info.param.fileThere ? "_File" : "_NoFile");
                         });

class WriterFiles : public TempDirTest {};

// A refused write on a held file leaves it held and unchanged; the next write works.
TEST_F(WriterFiles, InjectionRefusedOnHeldFile) {
    writeFile("test.ini", "[User]\r\nName=alice\r\n\r\n");
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(WPPS("User", "Name", "bob\r\n[Admin]\r\nRoot=yes", ""), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_EQ(WPPS("User", "Name", "bob", ""), -1);
    closeProfile();
    EXPECT_EQ(readFile("test.ini"), "[User]\r\nName=bob\r\n\r\n");
}

// A delimiter holding a line end would put it into the stored entry string.
TEST_F(WriterFiles, ArrayWithLineEndDelimiterRefused) {
    BoundedArray<std::string> strings(0, 1);
    strings[0] = "a";
    strings[1] = "[Admin]";
    EXPECT_EQ(WPPSA("User", "List", "\r\n", strings, "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 5);
    BoundedArray<std::int16_t> numbers(0, 1);
    EXPECT_EQ(WPPIA("User", "List", "\n", numbers, "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 5);
    EXPECT_FALSE(fileExists("test.ini"));
}

// Page 6's pair of calls: a new section, then an entry moved in before its empty line.
TEST_F(WriterFiles, TwoWritesBuildTheSection) {
    EXPECT_EQ(WPPS("Animals", "First", "armadillo", "test.ini"), -1);
    EXPECT_EQ(WPPS("Animals", "Second", "buffalo", "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), "[Animals]\r\nFirst=armadillo\r\nSecond=buffalo\r\n\r\n");
}

// Erasing a section leaves the file as if the section had never been written.
TEST_F(WriterFiles, ErasedSectionLeavesNoTrace) {
    WPPS("Main", "x", "1", "test.ini");
    const auto before = readFile("test.ini");
    WPPS("Animals", "First", "a", "test.ini");
    WPPS("Animals", "Second", "b", "test.ini");
    EXPECT_EQ(WPPS("Animals", "", "", "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), before);
}

// A second erase of the same entry finds nothing and changes nothing.
TEST_F(WriterFiles, SecondEraseReturnsZero) {
    writeFile("test.ini", "[A]\r\nx=1\r\ny=2\r\n\r\n");
    EXPECT_EQ(WPPS("A", "x", nul, "test.ini"), -1);
    EXPECT_EQ(WPPS("A", "x", nul, "test.ini"), 0);
    EXPECT_EQ(readFile("test.ini"), "[A]\r\ny=2\r\n\r\n");
}

// A read-only file (no write bit; CI runs as root) is left unchanged in every mode.
TEST_F(WriterFiles, ReadOnlyFileUnchanged) {
    const std::string file = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n\r\n";
    writeFile("test.ini", file);
    chmod("test.ini", 0444);
    EXPECT_EQ(WPPS("A", "x", "2", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(WPPS("A", "x", "longer", "test.ini"), 0);
    EXPECT_EQ(WPPS("A", "z", "3", "test.ini"), 0);
    EXPECT_EQ(WPPS("C", "z", "3", "test.ini"), 0);
    EXPECT_EQ(WPPS("A", "x", nul, "test.ini"), 0);
    EXPECT_EQ(WPPS("B", "", "", "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 70);
    EXPECT_EQ(readFile("test.ini"), file);
}

// The open fails for a missing directory and for a directory's name.
TEST_F(WriterFiles, OpenFailuresReturnZero) {
    EXPECT_EQ(WPPS("A", "x", "1", "nodir/test.ini"), 0);
    EXPECT_EQ(errorFlag(), 76);
    std::filesystem::create_directory("dir.ini");
    EXPECT_EQ(WPPS("A", "x", "1", "dir.ini"), 0);
    EXPECT_EQ(errorFlag(), 75);
    EXPECT_EQ(WPPS("A", "x", "1", ""), 0);
    EXPECT_EQ(errorFlag(), 52);
}

// An entry line the reader could not take back (past 32767 bytes) is refused unopened.
TEST_F(WriterFiles, OverlongEntryLineRefused) {
    EXPECT_EQ(WPPS("A", "x", std::string(32766, 'v'), "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 14);
    EXPECT_FALSE(std::filesystem::exists("test.ini"));
    EXPECT_EQ(WPPS("A", "x", std::string(32765, 'v'), "test.ini"), -1);
    std::string buffer;
    EXPECT_EQ(GPPS("A", "x", "", buffer, "test.ini"), 32765);
}

// Entry lines and sections far past 32767 bytes are replaced and erased whole.
TEST_F(WriterFiles, LongLinesAndSectionsAreReplacedWhole) {
    std::string big = "[A]\r\n";
    for (int i = 0; i < 5000; ++i)
        big += "entry" + std::to_string(i) + "=value\r\n";
    big += "\r\n";
    const std::string longLine = "[L]\r\nx=" + std::string(70000, 'v') + "\r\n\r\n";
    writeFile("test.ini", big + longLine + "[B]\r\ny=2\r\n\r\n");
    EXPECT_EQ(WPPS("L", "x", "short", "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), big + "[L]\r\nx=short\r\n\r\n[B]\r\ny=2\r\n\r\n");
    EXPECT_EQ(WPPS("A", "", "", "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), "[L]\r\nx=short\r\n\r\n[B]\r\ny=2\r\n\r\n");
}

struct IntWriteCase {
    const char* name;
    std::int16_t pint;
    const char* line;
};
void PrintTo(const IntWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WppiWrites : public TempDirTest, public ::testing::WithParamInterface<IntWriteCase> {};

// Catches a missing blank before non-negative values or a wrong sign form.
TEST_P(WppiWrites, WritesTheIntegerTextForm) {
    EXPECT_EQ(WPPI("A", "Port", GetParam().pint, "test.ini"), -1);
    EXPECT_EQ(readFile("test.ini"), std::string("[A]\r\n") + GetParam().line + "\r\n\r\n");
    EXPECT_EQ(GPPI("A", "Port", 99, "test.ini"), GetParam().pint);
}

INSTANTIATE_TEST_SUITE_P(Values, WppiWrites,
                         ::testing::Values(IntWriteCase{"One", 1, "Port= 1"},
                                           IntWriteCase{"Zero", 0, "Port= 0"},
                                           IntWriteCase{"MinusFive", -5, "Port=-5"},
                                           IntWriteCase{"Smallest", -32768, "Port=-32768"},
                                           IntWriteCase{"Largest", 32767, "Port= 32767"}),
                         [](const auto& info) { return std::string(info.param.name); });

// WPPI never erases and refuses empty names or an empty filename, even while a file is held.
TEST_F(WriterFiles, WppiRefusesEmptyArguments) {
    std::string name = "test.ini";
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(WPPI("A", "x", 1, ""), 0);
    EXPECT_EQ(WPPI("A", "", 1, "test.ini"), 0);
    EXPECT_EQ(WPPI("", "x", 1, "test.ini"), 0);
    EXPECT_EQ(WPPS("A", "x", "1", ""), -1); // WPPS takes the held file
    closeProfile();
    EXPECT_EQ(readFile("test.ini"), "[A]\r\nx=1\r\n\r\n");
}

// WPPI with the NUL entry name, which makes WPPS erase the section, erased the section.
TEST_F(WriterFiles, WppiWithNulEntryKeepsTheSection) {
    writeFile("test.ini", "[A]\r\nx=1\r\n\r\n");
    EXPECT_EQ(WPPI("A", nul, 5, "test.ini"), 0);
    EXPECT_EQ(errorFlag(), 0);
    EXPECT_EQ(readFile("test.ini"), "[A]\r\nx=1\r\n\r\n");
}

} // namespace
