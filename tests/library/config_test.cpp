// The config dialect through kova::Profile: reads, the exact bytes of each kind of write in
// each kind of line end and under every block length, the refusals, and the guarantees it
// shares with the classic calls (held files, batches, read-only files, missing files).
#include "tests/library/profile_fixture.h"

#include <cstdio>
#include <filesystem>
#include <kova/profile.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kova::Dialect;
using kova::Entry;
using kova::Error;
using kova::Profile;
using kovatest::readFile;
using kovatest::writeFile;

using Strings = std::vector<std::string>;

std::string withEnd(const std::string& text, const char* end) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += end;
        else
            out += c;
    }
    return out;
}

class ConfigTest : public kovatest::TempDirTest {
  protected:
    const std::string file_ = "app.conf";
    const Profile ini_{file_};
};

// ---- Reads.

// A "[" inside a line, "#" comments, blanks around names and values, and lines without "="
// each read as Linux parsers read them.
TEST_F(ConfigTest, ReadsLinesAsLinuxParsersDo) {
    writeFile(file_, "# top comment\n"
                     "  [ Desktop Entry ]  \n"
                     "\tIndented\t=\tyes\t\n"
                     "Name[de] = Hallo\n"
                     "listen = [::1]:80\n"
                     "; a comment\n"
                     "#Hidden=yes\n"
                     "quoted = \"a b\" \n"
                     "bare line\n"
                     "[a] ; not a header\n"
                     "after=1\n"
                     "[remote \"origin\"]\n"
                     "url = x\n");
    EXPECT_EQ(ini_.sections(), (Strings{"Desktop Entry", "remote \"origin\""}));
    EXPECT_EQ(ini_.get("desktop entry", "name[DE]"), "Hallo");
    EXPECT_EQ(ini_.get("Desktop Entry", "listen"), "[::1]:80");
    EXPECT_EQ(ini_.get("Desktop Entry", "quoted"), "\"a b\"");
    EXPECT_EQ(ini_.get("Desktop Entry", "Indented"), "yes");
    EXPECT_EQ(ini_.get("Desktop Entry", "after"), "1");
    std::error_code error;
    EXPECT_EQ(ini_.get("Desktop Entry", "#Hidden", error), std::nullopt);
    EXPECT_EQ(error, Error::badEntryName); // no entry can have that name
    EXPECT_EQ(ini_.get("Desktop Entry", "bare line"), std::nullopt);
    EXPECT_EQ(ini_.get("remote \"origin\"", "url"), "x");
    EXPECT_EQ(ini_.names("Desktop Entry"),
              (Strings{"Indented", "Name[de]", "listen", "quoted", "after"}));
    EXPECT_EQ(ini_.entries("Desktop Entry"), (std::vector<Entry>{{"Indented", "yes"},
                                                                 {"Name[de]", "Hallo"},
                                                                 {"listen", "[::1]:80"},
                                                                 {"quoted", "\"a b\""},
                                                                 {"bare line", ""},
                                                                 {"[a] ; not a header", ""},
                                                                 {"after", "1"}}));
}

// Repeated sections and entries: the last line wins, each name once in order of first
// appearance, as configparser without strict reads them.
TEST_F(ConfigTest, RepeatedSectionsAndEntriesMerge) {
    writeFile(file_, "[s]\na=1\nb=2\n[t]\nx=0\n[S]\nc=3\nA=4\n");
    EXPECT_EQ(ini_.sections(), (Strings{"s", "t"}));
    EXPECT_EQ(ini_.get("s", "a"), "4");
    EXPECT_EQ(ini_.get("s", "c"), "3");
    EXPECT_EQ(ini_.names("s"), (Strings{"a", "b", "c"}));
    EXPECT_EQ(ini_.entries("s"), (std::vector<Entry>{{"a", "4"}, {"b", "2"}, {"c", "3"}}));
}

// Names merge whatever their case, in names of every length and in the code page's own
// letters: "é" and "É" in code page 437, and "ÿ" with the "Y" it folds to.
TEST_F(ConfigTest, RepeatedNamesMergeWhateverTheirCase) {
    writeFile(file_, "[s]\nLongEntryName=1\nshort=1\n\x82t\x82=1\nY=1\n"
                     "[S]\nlongentryNAME=2\nSHORT=2\n\x90t\x90=2\n\x98=2\n");
    EXPECT_EQ(ini_.entries("s"),
              (std::vector<Entry>{
                  {"LongEntryName", "2"}, {"short", "2"}, {"\x82t\x82", "2"}, {"Y", "2"}}));
    EXPECT_EQ(ini_.sections(), Strings{"s"});
}

// A line indented deeper than the entry above it continues that entry's value: it is no
// entry of its own, though it holds "=".
TEST_F(ConfigTest, ContinuationLinesAreNoEntries) {
    writeFile(file_, "[options]\ninstall_requires =\n    requests>=2.0\n\n    six\nname = x\n"
                     "\tnested = no\n");
    EXPECT_EQ(ini_.get("options", "install_requires"), "");
    EXPECT_EQ(ini_.get("options", "requests>"), std::nullopt);
    EXPECT_EQ(ini_.get("options", "nested"), std::nullopt);
    EXPECT_EQ(ini_.names("options"), (Strings{"install_requires", "name"}));
}

// A file that is missing, or read-only, reads as configparser reads it: nothing, or its values.
TEST_F(ConfigTest, ReadsMissingAndReadOnlyFiles) {
    EXPECT_EQ(ini_.get("s", "a"), std::nullopt);
    EXPECT_EQ(ini_.get("s", "a", "fallback"), "fallback");
    EXPECT_EQ(ini_.sections(), Strings{});
    EXPECT_FALSE(kovatest::fileExists(file_));
    writeFile(file_, "[s]\na = 12abc\nbig = 70000\n");
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    EXPECT_EQ(ini_.get("s", "a"), "12abc");
    EXPECT_EQ(ini_.getInt("s", "a"), 12);
    EXPECT_EQ(ini_.getInt("s", "missing", 7), 7);
    std::error_code error;
    EXPECT_EQ(ini_.getInt("s", "big", 7, error), 7);
    EXPECT_EQ(error, Error::overflow);
    EXPECT_EQ(ini_.names("s"), (Strings{"a", "big"}));
}

// ---- Writes: the exact bytes.

struct WriteCase {
    const char* name;
    std::string before;
    // entry nullopt erases the section, value nullopt the entry.
    std::string section;
    std::optional<std::string> entry;
    std::optional<std::string> value;
    std::string after;
    bool erased = true;    // for the erasing cases: whether there was something to erase
    bool keepsEnds = true; // the file has line ends of its own for the new lines to take
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<WriteCase>& writeCases() {
    static const std::vector<WriteCase> cases = {
        // Replacing: the value's bytes alone.
        {"ReplaceKeepsNameBlanksAndRest", "[s]\n  a  =  1  \nb=2\n", "s", "A", "22",
         "[s]\n  a  =  22  \nb=2\n"},
        {"ReplaceEmptyValue", "[s]\na = \nb=\n", "s", "a", "1", "[s]\na = 1\nb=\n"},
        {"ReplaceEmptyValueNoBlank", "[s]\nb=\n", "s", "b", "2", "[s]\nb=2\n"},
        {"ReplaceTheLineAReadReturns", "[s]\na=1\n[t]\n[s]\na=2\n", "s", "a", "3",
         "[s]\na=1\n[t]\n[s]\na=3\n"},
        {"ReplaceContinuedValueWhole", "[o]\nreq = a\n    b\n\n    c\nn = 1\n", "o", "req", "x",
         "[o]\nreq = x\nn = 1\n"},
        {"ReplaceLastLineWithoutEnd", "[s]\na=1", "s", "a", "longer", "[s]\na=longer"},
        {"ReplaceInsideBracketedSection", "[d]\nName[de]=x\nlisten = [::1]:80\nport=1\n", "d",
         "port", "2", "[d]\nName[de]=x\nlisten = [::1]:80\nport=2\n"},
        // Adding: behind the last entry line of the last block, in the section's style.
        {"AddBehindLastEntryBeforeEmptyLines", "[s]\na=1\n\n\n[t]\nx=1\n", "s", "b", "2",
         "[s]\na=1\nb=2\n\n\n[t]\nx=1\n"},
        {"AddSpacedStyle", "[s]\na = 1\n", "s", "b", "2", "[s]\na = 1\nb = 2\n"},
        {"AddIndentedStyle", "[core]\n\tbare = false\n[x]\n", "core", "filemode", "true",
         "[core]\n\tbare = false\n\tfilemode = true\n[x]\n"},
        {"AddBehindContinuationLines", "[o]\nreq =\n    a\n    b\n\n[p]\n", "o", "n", "1",
         "[o]\nreq =\n    a\n    b\nn = 1\n\n[p]\n"},
        {"AddBehindLastCommentWithoutEntries",
         "[Journal]\n#Storage=auto\n#Compress=yes\n\n[Other]\n", "Journal", "Storage", "volatile",
         "[Journal]\n#Storage=auto\n#Compress=yes\nStorage=volatile\n\n[Other]\n"},
        {"AddBehindEntryNotTrailingComments", "[s]\na=1\n# b=2\n\n", "s", "b", "3",
         "[s]\na=1\nb=3\n# b=2\n\n"},
        {"AddBehindHeaderOfEmptySection", "[s]\n\n[t]\n", "s", "a", "1", "[s]\na=1\n\n[t]\n"},
        {"AddToLastBlockOfRepeatedSection", "[s]\na=1\n\n[t]\n\n[s]\nb=2\n\n[u]\n", "s", "c", "3",
         "[s]\na=1\n\n[t]\n\n[s]\nb=2\nc=3\n\n[u]\n"},
        {"AddBehindLastLineWithoutEnd", "[s]\na=1", "s", "b", "2", "[s]\na=1\nb=2"},
        {"AddBehindHeaderWithoutEnd", "[s]", "s", "a", "1", "[s]\na=1", true, false},
        {"AddInSectionBehindBracketedValues", "[d]\nName[ca]=x\nlisten = [::1]:80\n", "D", "Icon",
         "vim", "[d]\nName[ca]=x\nlisten = [::1]:80\nIcon = vim\n"},
        // New sections: at the end, after one empty line.
        {"NewSectionAfterOneEmptyLine", "[s]\na=1\n", "t", "b", "2", "[s]\na=1\n\n[t]\nb=2\n"},
        {"NewSectionBehindEmptyLine", "[s]\na=1\n\n", "t", "b", "2", "[s]\na=1\n\n[t]\nb=2\n"},
        {"NewSectionBehindLineWithoutEnd", "[s]\na=1", "t", "b", "2", "[s]\na=1\n\n[t]\nb=2\n"},
        {"NewSectionInFileOfComments", "# only\n", "t", "b", "2", "# only\n\n[t]\nb=2\n"},
        {"NewSectionInEmptyFile", "", "t", "b", "2", "[t]\nb=2\n", true, false},
        {"NewLinesEndAsTheFirstLine", "[s]\r\na=1\n", "s", "b", "2", "[s]\r\na=1\nb=2\r\n", true,
         false},
        {"NewFileOfOneLineWithoutEnd", "[s]", "t", "b", "2", "[s]\n\n[t]\nb=2\n", true, false},
        // Erasing: every line of the entry, every block of the section.
        {"EraseEntryEveryLine", "[s]\na=1\nb=2\n[t]\na=9\n[s]\nA = 3\n", "s", "a", std::nullopt,
         "[s]\nb=2\n[t]\na=9\n[s]\n"},
        {"EraseEntryWithContinuation", "[o]\nreq =\n    a\n\n    b\nname = x\n", "o", "req",
         std::nullopt, "[o]\nname = x\n"},
        {"EraseLastLineWithoutEnd", "[s]\na=1\nb=2", "s", "b", std::nullopt, "[s]\na=1\n"},
        {"EraseSectionEveryBlock", "# top\n[s]\na=1\n\n[t]\nx=1\n\n[S]\nb=2\n", "s", std::nullopt,
         std::nullopt, "# top\n[t]\nx=1\n\n"},
        {"EraseSectionUpToNextHeaderOnly", "[s]\na=1\n[a] ; no header\nb=2\n[t]\n", "s",
         std::nullopt, std::nullopt, "[t]\n"},
        {"EraseMissingEntry", "[s]\na=1\n", "s", "b", std::nullopt, "[s]\na=1\n", false},
        {"EraseEntryOfMissingSection", "[s]\na=1\n", "t", "a", std::nullopt, "[s]\na=1\n", false},
        {"EraseMissingSection", "[s]\na=1\n", "t", std::nullopt, std::nullopt, "[s]\na=1\n", false},
        {"EraseCommentedEntryFindsNothing", "[s]\n#a=1\n", "s", "a", std::nullopt, "[s]\n#a=1\n",
         false},
        // Names are trimmed.
        {"NamesAreTrimmed", "[s]\na=1\n", "  s\t", " a ", "2", "[s]\na=2\n"},
    };
    return cases;
}

class ConfigWriteTest
    : public kovatest::TempDirTest,
      public ::testing::WithParamInterface<std::tuple<WriteCase, const char*, kovatest::Blocks>> {};

TEST_P(ConfigWriteTest, WritesExactlyTheChange) {
    const auto& [c, end, blocks] = GetParam();
    kovatest::useBlocks(blocks);
    const std::string before = withEnd(c.before, end);
    const std::string after = withEnd(c.after, end);
    writeFile("app.conf", before);
    const Profile ini{"app.conf"};
    std::error_code error;
    if (!c.entry) {
        EXPECT_EQ(ini.erase(c.section, error), c.erased);
    } else if (!c.value) {
        EXPECT_EQ(ini.erase(c.section, *c.entry, error), c.erased);
    } else {
        ini.set(c.section, *c.entry, *c.value, error);
    }
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(readFile("app.conf"), after);
    if (c.entry && c.value) {
        EXPECT_EQ(ini.get(c.section, *c.entry), *c.value);
    } else if (c.entry) {
        EXPECT_EQ(ini.get(c.section, *c.entry), std::nullopt);
    } else {
        EXPECT_TRUE(ini.names(c.section).empty());
    }
}

std::string writeCaseName(
    const ::testing::TestParamInfo<std::tuple<WriteCase, const char*, kovatest::Blocks>>& info) {
    const std::string end = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) +
           (end == "\n"     ? "_LF_"
            : end == "\r\n" ? "_CRLF_"
                            : "_CR_") +
           std::get<2>(info.param).name;
}

// Every case under every block length, and with each line end unless it chooses its own.
std::vector<std::tuple<WriteCase, const char*, kovatest::Blocks>> writeRuns() {
    std::vector<std::tuple<WriteCase, const char*, kovatest::Blocks>> runs;
    for (const auto& c : writeCases())
        for (const char* end : {"\n", "\r\n", "\r"})
            if (c.keepsEnds || std::string(end) == "\n")
                for (const auto& blocks : kovatest::allBlocks())
                    runs.emplace_back(c, end, blocks);
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigWriteTest, ::testing::ValuesIn(writeRuns()), writeCaseName);

// A write of the value the file already holds leaves the file alone.
TEST_F(ConfigTest, WritingTheSameValueChangesNothing) {
    writeFile(file_, "[s]\na = 1\n");
    struct stat first {};
    ASSERT_EQ(stat(file_.c_str(), &first), 0);
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0); // a write would now fail
    std::error_code error;
    ini_.set("s", "A", "1", error);
    EXPECT_EQ(error, Error::permissionDenied);
    ASSERT_EQ(chmod(file_.c_str(), 0644), 0);
    ini_.set("s", "A", "1", error);
    EXPECT_FALSE(error);
    EXPECT_EQ(readFile(file_), "[s]\na = 1\n");
}

// Integers are written in decimal, with no blank in front as the classic form has.
TEST_F(ConfigTest, WritesIntegersInDecimal) {
    writeFile(file_, "[s]\nport = 80\n");
    ini_.set("s", "port", std::int16_t{8080});
    ini_.set("s", "low", std::int16_t{-5});
    EXPECT_EQ(readFile(file_), "[s]\nport = 8080\nlow = -5\n");
    EXPECT_EQ(ini_.getInt("s", "low"), -5);
}

// ---- Refusals: each with its error, nothing opened, the file as it was.

struct Refusal {
    const char* name;
    std::string section;
    std::optional<std::string> entry; // nullopt: erase the section
    std::optional<std::string> value; // nullopt: erase the entry
    Error error;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

class ConfigRefusalTest : public kovatest::TempDirTest,
                          public ::testing::WithParamInterface<Refusal> {};

TEST_P(ConfigRefusalTest, RefusesAndLeavesTheFile) {
    const Refusal& r = GetParam();
    const std::string before = "[s]\na=1\n";
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "file present" : "file missing");
        std::filesystem::remove("app.conf");
        if (present) writeFile("app.conf", before);
        const Profile ini{"app.conf"};
        std::error_code error;
        if (!r.entry)
            ini.erase(r.section, error);
        else if (!r.value)
            ini.erase(r.section, *r.entry, error);
        else
            ini.set(r.section, *r.entry, *r.value, error);
        EXPECT_EQ(error, r.error) << error.message();
        EXPECT_EQ(kova::errorFlag(), static_cast<std::int16_t>(r.error));
        if (present)
            EXPECT_EQ(readFile("app.conf"), before);
        else
            EXPECT_FALSE(kovatest::fileExists("app.conf"));
        EXPECT_THROW(ini.set(r.section, r.entry.value_or("x"), r.value.value_or("y")),
                     std::system_error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRefusalTest,
    ::testing::Values(
        Refusal{"SectionEmpty", "", "a", "1", Error::badSectionName},
        Refusal{"SectionBlank", " \t", "a", "1", Error::badSectionName},
        Refusal{"SectionWithBracket", "s]x", "a", "1", Error::badSectionName},
        Refusal{"SectionWithLf", "s\nx", "a", "1", Error::badSectionName},
        Refusal{"SectionWithCr", "s\rx", "a", "1", Error::badSectionName},
        Refusal{"SectionErasedWithBracket", "s]", std::nullopt, std::nullopt,
                Error::badSectionName},
        Refusal{"EntryEmpty", "s", "", "1", Error::badEntryName},
        Refusal{"EntryWithEquals", "s", "a=b", "1", Error::badEntryName},
        Refusal{"EntryBeginsWithBracket", "s", "[t]", "1", Error::badEntryName},
        Refusal{"EntryBeginsWithHash", "s", " #a", "1", Error::badEntryName},
        Refusal{"EntryBeginsWithSemicolon", "s", ";a", "1", Error::badEntryName},
        Refusal{"EntryWithLf", "s", "a\n[t]", "1", Error::badEntryName},
        Refusal{"EntryErasedWithEquals", "s", "a=", std::nullopt, Error::badEntryName},
        Refusal{"ValueWithLf", "s", "a", "1\n[admin]\nroot=yes", Error::badValue},
        Refusal{"ValueWithCr", "s", "a", "1\r", Error::badValue},
        Refusal{"LineTooLong", "s", "a", std::string(40000, 'x'), Error::outOfStringSpace}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A line past the limit of 32767 bytes is refused as the classic calls refuse it, not cut.
TEST_F(ConfigTest, LineTooLongToReadIsAFailure) {
    writeFile(file_, "[s]\nlong=" + std::string(40000, 'x') + "\nb=1\n");
    std::error_code error;
    EXPECT_EQ(ini_.get("s", "b", error), std::nullopt);
    EXPECT_EQ(error, Error::outOfStringSpace);
    ini_.set("s", "b", "2", error);
    EXPECT_EQ(error, Error::outOfStringSpace);
    EXPECT_EQ(readFile(file_), "[s]\nlong=" + std::string(40000, 'x') + "\nb=1\n");
}

// ---- What the dialect shares with the classic calls.

// Erasing in a missing file creates none.
TEST_F(ConfigTest, EraseCreatesNoFile) {
    EXPECT_FALSE(ini_.erase("s", "a"));
    EXPECT_FALSE(ini_.erase("s"));
    EXPECT_FALSE(kovatest::fileExists(file_));
}

// A write to a missing file creates it with the entry, at every durability level (a durable
// or consistent write builds a new file under a name of its own before linking it in), and
// leaves no other file beside it.
TEST_F(ConfigTest, WriteCreatesTheFileWithTheEntry) {
    using kova::Durability;
    for (const Durability level : {Durability::durable, Durability::consistent, Durability::none}) {
        SCOPED_TRACE(static_cast<int>(level));
        std::filesystem::remove(file_);
        kova::setDurability(level);
        ini_.set("s", "a", "1");
        EXPECT_EQ(readFile(file_), "[s]\na=1\n");
        ini_.set("s", "b", "2");
        EXPECT_EQ(readFile(file_), "[s]\na=1\nb=2\n");
        // No other file but an idle journal, which a durable write keeps.
        std::size_t files = 0;
        for (const auto& item : std::filesystem::directory_iterator("."))
            files += item.path().filename() != file_ + "-journal" ||
                     kovatest::liveJournalAt(file_ + "-journal");
        EXPECT_EQ(files, 1u);
    }
    kova::setDurability(Durability::durable);
}

// Writes to a read-only file fail with 70, the file as it was.
TEST_F(ConfigTest, ReadOnlyFileIsNotWritten) {
    writeFile(file_, "[s]\na=1\n");
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    for (int kind = 0; kind < 3; ++kind) {
        std::error_code error;
        if (kind == 0) ini_.set("s", "b", "2", error);
        if (kind == 1) ini_.erase("s", "a", error);
        if (kind == 2) ini_.erase("s", error);
        EXPECT_EQ(error, Error::permissionDenied) << kind;
    }
    EXPECT_EQ(readFile(file_), "[s]\na=1\n");
}

// While a file is held, Profile works on it whatever its own name; its writes join the
// thread's batch and are undone with it.
TEST_F(ConfigTest, WritesJoinTheBatchOfTheHeldFile) {
    writeFile("held.conf", "[s]\na = 1\n[t]\nx = 1\n[t]\nx = 2\n");
    std::string name = "held.conf";
    ASSERT_EQ(kova::openProfile(name), -1);
    const Profile other{"other.conf"};
    EXPECT_EQ(other.get("s", "a"), "1");
    ASSERT_EQ(kova::beginWrites(), -1);
    other.set("s", "a", "2");
    other.set("s", "b", "3");
    EXPECT_TRUE(other.erase("t", "x")); // two lines, one write
    EXPECT_TRUE(other.erase("t"));
    EXPECT_EQ(other.get("s", "a"), "2");
    EXPECT_EQ(other.sections(), Strings{"s"});
    ASSERT_EQ(kova::abandonWrites(), -1);
    EXPECT_EQ(readFile("held.conf"), "[s]\na = 1\n[t]\nx = 1\n[t]\nx = 2\n");
    ASSERT_EQ(kova::beginWrites(), -1);
    other.set("s", "b", "3");
    EXPECT_TRUE(other.erase("t", "x"));
    ASSERT_EQ(kova::commitWrites(), -1);
    ASSERT_EQ(kova::closeProfile(), -1);
    EXPECT_EQ(readFile("held.conf"), "[s]\na = 1\nb = 3\n[t]\n[t]\n");
    EXPECT_FALSE(kovatest::fileExists("other.conf"));
}

// A rewrite of several lines that fails part way (a full disk while the tail moves) leaves
// the file as it was, through the journal.
TEST_F(ConfigTest, FailedEraseOfRepeatedLinesLeavesTheFile) {
    std::string text = "[s]\na=1\n";
    for (int i = 0; i < 200; ++i)
        text += "k" + std::to_string(i) + "=" + std::string(50, 'v') + "\n";
    text += "[t]\n[s]\na=2\n";
    writeFile(file_, text);
    auto lengths = kova::detail::blockLengths();
    lengths.move = 64;
    kova::detail::setBlockLengths(lengths);
    // The third write to the file itself fails: its tail is then part way moved.
    static int writesToFail = 0;
    writesToFail = 3;
    kova::fileio::systemCalls().pwrite = [](int fd, const void* bytes, size_t count, off_t offset) {
        char path[64];
        char target[4096] = {};
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(path, target, sizeof target - 1);
        const bool profile =
            n > 0 && std::string(target, static_cast<std::size_t>(n)).ends_with("app.conf");
        if (profile && --writesToFail == 0) {
            errno = ENOSPC;
            return ssize_t(-1);
        }
        return kova::fileio::realSystemCalls().pwrite(fd, bytes, count, offset);
    };
    std::error_code error;
    EXPECT_FALSE(ini_.erase("s", "a", error));
    kova::fileio::resetSystemCalls();
    EXPECT_EQ(error, Error::diskFull);
    EXPECT_EQ(readFile(file_), text);
    EXPECT_FALSE(kovatest::liveJournalAt(file_ + "-journal"));
    EXPECT_EQ(ini_.get("s", "a"), "2");
}

// The windows dialect through Profile: the Windows functions' rules, quotes off.
TEST_F(ConfigTest, WindowsDialectReadsAsTheWindowsFunctions) {
    writeFile(file_, "[s]\r\na = \"quoted\"\r\n[s]\r\nb=2\r\n");
    const Profile windows{file_, Dialect::windows};
    EXPECT_EQ(windows.dialect(), Dialect::windows);
    EXPECT_EQ(windows.get("s", "a"), "quoted");
    EXPECT_EQ(windows.get("s", "b"), std::nullopt); // the first block only
    windows.set("s", "c", "3");
    EXPECT_TRUE(windows.erase("s", "a"));
    EXPECT_FALSE(windows.erase("s", "a"));
    EXPECT_EQ(readFile(file_), "[s]\r\nc=3\r\n[s]\r\nb=2\r\n");
    EXPECT_EQ(windows.names("s"), Strings{"c"});
}

// The default dialect is config; classic is there when asked for.
TEST_F(ConfigTest, DialectIsConfigUnlessAnotherIsGiven) {
    EXPECT_EQ(ini_.dialect(), Dialect::config);
    writeFile(file_, "[s]\na = 1\n");
    EXPECT_EQ(Profile(file_, Dialect::classic).get("s", "a"), std::nullopt);
    EXPECT_EQ(ini_.get("s", "a"), "1");
}

} // namespace
