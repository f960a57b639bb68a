// kova end to end: each case runs the built program in a directory of its own on a small
// fixture file and compares the exit status, standard output, the error line and the
// file's bytes afterwards.
#include "tests/cli/cli_runner.h"
#include "tests/support/temp_directory.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using kovatest::readFile;
using kovatest::runProgram;
using kovatest::TempDirectory;
using kovatest::writeFile;

namespace {

const std::string program = KOVA_CLI_PATH;

const std::string base = "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n"
                         "[paths]\r\nhome=/srv/app\r\n\r\n";

struct CliCase {
    const char* name;
    std::vector<std::string> args; // the file is app.ini
    int status;
    std::string out;
    std::string err = ""; // a regular expression for the whole of standard error
    // The file afterwards; nullopt: as it was before (or still missing).
    std::optional<std::string> after = std::nullopt;
    std::optional<std::string> start = base; // nullopt: no file
    std::string input = "";
    // Given as --dialect=...; empty: the default. The fixtures in CR LF here test the rules
    // of the classic calls.
    std::string dialect = "classic";
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class KovaCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(KovaCli, StatusOutputErrorAndFile) {
    const CliCase& c = GetParam();
    TempDirectory dir("kova-cli");
    const auto file = dir.path() / "app.ini";
    if (c.start) writeFile(file, *c.start);
    std::vector<std::string> args = c.args;
    if (!c.dialect.empty()) args.insert(args.begin(), "--dialect=" + c.dialect);
    const auto run = runProgram(program, dir.path(), args, c.input, {"LC_ALL=C"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << "stderr: " << run.err;
    const auto expected = c.after ? c.after : c.start;
    if (expected) {
        EXPECT_EQ(readFile(file), *expected);
    } else {
        EXPECT_FALSE(std::filesystem::exists(file)) << "the file was created";
    }
    EXPECT_FALSE(kovatest::liveJournalAt(dir.path() / "app.ini-journal")) << "a journal is left";
}

// Catches wrong entry strings, lost bytes, case-sensitive names and listings in the wrong
// order or form.
const CliCase reads[] = {
    {"GetEntry", {"get", "app.ini", "server", "host"}, 0, "example.org\n"},
    {"GetIsCaseBlind", {"get", "app.ini", "SERVER", "HoSt"}, 0, "example.org\n"},
    {"GetKeepsTheBlank", {"get", "app.ini", "server", "port"}, 0, " 8080\n"},
    {"GetSection", {"get", "app.ini", "server"}, 0, "host=example.org\nport= 8080\n"},
    {"GetSectionNames", {"get", "app.ini"}, 0, "server\npaths\n"},
    {"Names", {"names", "app.ini", "server"}, 0, "host\nport\n"},
    {"GetEmptyValue", {"get", "app.ini", "s", "e"}, 0, "\n", "", std::nullopt, "[s]\r\ne=\r\n"},
    {"OptionsAfterOperands", {"get", "app.ini", "paths", "x", "--default", "-"}, 0, "-\n"},
};
INSTANTIATE_TEST_SUITE_P(Reads, KovaCli, ::testing::ValuesIn(reads),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches a missing file, section or entry reported as success or as a file failure, a
// missing file created by a read, and --default not taking over.
const CliCase missingThings[] = {
    {"MissingEntry",
     {"get", "app.ini", "server", "nope"},
     1,
     "",
     "kova: get app\\.ini: no entry nope in section \\[server\\]\n"},
    {"MissingSection",
     {"get", "app.ini", "nope", "host"},
     1,
     "",
     "kova: get app\\.ini: no section \\[nope\\]\n"},
    {"MissingSectionListing", {"get", "app.ini", "nope"}, 1, "", "kova: get .*no section.*\n"},
    {"MissingSectionNames", {"names", "app.ini", "nope"}, 1, "", "kova: names .*no section.*\n"},
    {"MissingFile",
     {"get", "app.ini", "server", "host"},
     3,
     "",
     "kova: cannot read app\\.ini: No such file or directory\n",
     std::nullopt,
     std::nullopt},
    {"MissingFileListing",
     {"get", "app.ini"},
     3,
     "",
     "kova: cannot read app\\.ini: .*\n",
     std::nullopt,
     std::nullopt},
    {"DefaultForMissingEntry", {"get", "--default", "8", "app.ini", "server", "nope"}, 0, "8\n"},
    {"DefaultForMissingSection", {"get", "--default=", "app.ini", "x", "y"}, 0, "\n"},
    {"DefaultForMissingFile",
     {"get", "--default", "8", "app.ini", "server", "port"},
     0,
     "8\n",
     "",
     std::nullopt,
     std::nullopt},
    {"DefaultNotUsedForPresentEntry",
     {"get", "--default", "8", "app.ini", "server", "port"},
     0,
     " 8080\n"},
};
INSTANTIATE_TEST_SUITE_P(Missing, KovaCli, ::testing::ValuesIn(missingThings),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string numbers = "[n]\r\nport= 8080\r\nbig=99999\r\nhalf=2.5\r\nword=abc\r\nempty=\r\n"
                            "list= 1, 2,-3\r\n\r\n";

// Catches integers read without the library's conversion, out-of-range values silently
// defaulted, and integers written without the blank or with bad input accepted.
const CliCase integers[] = {
    {"GetInt", {"get", "--int", "app.ini", "n", "port"}, 0, "8080\n", "", std::nullopt, numbers},
    {"GetIntHalfToEven",
     {"get", "--int", "app.ini", "n", "half"},
     0,
     "2\n",
     "",
     std::nullopt,
     numbers},
    {"GetIntNoNumber",
     {"get", "--int", "app.ini", "n", "word"},
     0,
     "0\n",
     "",
     std::nullopt,
     numbers},
    {"GetIntOutOfRange",
     {"get", "--int", "--default", "1", "app.ini", "n", "big"},
     1,
     "",
     "kova: get app\\.ini: the value of big in section \\[n\\] is out of the 16-bit range: "
     "99999\n",
     std::nullopt,
     numbers},
    {"GetIntEmpty",
     {"get", "--int", "app.ini", "n", "empty"},
     1,
     "",
     "kova: get .* is empty.*\n",
     std::nullopt,
     numbers},
    {"GetIntEmptyDefault",
     {"get", "--int", "--default", "-4", "app.ini", "n", "empty"},
     0,
     "-4\n",
     "",
     std::nullopt,
     numbers},
    {"GetIntDefaultAsInteger",
     {"get", "--int", "--default", "+7", "app.ini", "n", "nope"},
     0,
     "7\n",
     "",
     std::nullopt,
     numbers},
    {"GetIntMissing",
     {"get", "--int", "app.ini", "n", "nope"},
     1,
     "",
     "kova: get .*no entry.*\n",
     std::nullopt,
     numbers},
    {"GetIntBadDefault",
     {"get", "--int", "--default", "x", "app.ini", "n", "nope"},
     2,
     "",
     "kova: --default is not an integer.*\n",
     std::nullopt,
     numbers},
    {"GetIntList",
     {"get", "--int", "--list", ",", "app.ini", "n", "list"},
     0,
     "1\n2\n-3\n",
     "",
     std::nullopt,
     numbers},
    {"SetInt",
     {"set", "--int", "app.ini", "n", "port", "7"},
     0,
     "",
     "",
     "[n]\r\nport= 7\r\nbig=99999\r\nhalf=2.5\r\nword=abc\r\nempty=\r\nlist= 1, 2,-3\r\n\r\n",
     numbers},
    {"SetIntNegative",
     {"set", "--int", "app.ini", "s", "v", "-5"},
     0,
     "",
     "",
     "[s]\r\nv=-5\r\n\r\n",
     std::nullopt},
    {"SetIntOutOfRange",
     {"set", "--int", "app.ini", "n", "port", "40000"},
     2,
     "",
     "kova: not an integer in -32768\\.\\.32767: 40000\n",
     std::nullopt,
     numbers},
    {"SetIntNotANumber",
     {"set", "--int", "app.ini", "n", "port", "2.5"},
     2,
     "",
     "kova: not an integer.*\n",
     std::nullopt,
     numbers},
    {"SetIntList",
     {"set", "--int", "--list", ",", "app.ini", "s", "v", "5", "-6", "0"},
     0,
     "",
     "",
     "[s]\r\nv= 5,-6, 0\r\n\r\n",
     std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Integers, KovaCli, ::testing::ValuesIn(integers),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string arrays = "[a]\r\npets=dog/cat/bird\r\n\r\n";

// Catches array items cut wrongly, items holding the delimiter accepted, and an empty list
// written as something else than an empty entry string.
const CliCase lists[] = {
    {"GetList",
     {"get", "--list", "/", "app.ini", "a", "pets"},
     0,
     "dog\ncat\nbird\n",
     "",
     std::nullopt,
     arrays},
    {"SetList",
     {"set", "--list", "/", "app.ini", "a", "pets", "ox", "", "emu"},
     0,
     "",
     "",
     "[a]\r\npets=ox//emu\r\n\r\n",
     arrays},
    {"SetEmptyList",
     {"set", "--list", "/", "app.ini", "a", "pets"},
     0,
     "",
     "",
     "[a]\r\npets=\r\n\r\n",
     arrays},
    {"SetListItemHoldsDelimiter",
     {"set", "--list", "/", "app.ini", "a", "pets", "a/b"},
     2,
     "",
     "kova: an item holds the delimiter /: a/b\n",
     std::nullopt,
     arrays},
    {"ListWithoutEntry",
     {"get", "--list", "/", "app.ini", "a"},
     2,
     "",
     "kova: --list goes with .*\n",
     std::nullopt,
     arrays},
};
INSTANTIATE_TEST_SUITE_P(Lists, KovaCli, ::testing::ValuesIn(lists),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches sh, JSON and ini listings in the wrong form (their round trips through a shell and
// a JSON parser are tested below).
const CliCase formats[] = {
    {"SectionSh",
     {"get", "--format", "sh", "app.ini", "server"},
     0,
     "host='example.org'\nport=' 8080'\n"},
    {"SectionJson",
     {"get", "--format=json", "app.ini", "server"},
     0,
     "{\"host\":\"example.org\",\"port\":\" 8080\"}\n"},
    {"SectionIni", {"get", "--format", "ini", "app.ini", "paths"}, 0, "[paths]\nhome=/srv/app\n"},
    {"JsonKeepsAFourByteCharacter",
     {"get", "--format", "json", "app.ini", "s"},
     0,
     "{\"e\":\"a\xF0\x9F\x98\x80" "b\"}\n",
     "",
     std::nullopt,
     "[s]\r\ne=a\xF0\x9F\x98\x80" "b\r\n"},
    {"SectionNamesJson", {"get", "--format", "json", "app.ini"}, 0, "[\"server\",\"paths\"]\n"},
    {"SectionNamesIni", {"get", "--format", "ini", "app.ini"}, 0, "[server]\n[paths]\n"},
    {"NamesSh", {"names", "--format", "sh", "app.ini", "server"}, 0, "'host' 'port'\n"},
    {"NamesJsonEmptySection",
     {"names", "--format", "json", "app.ini", "e"},
     0,
     "[]\n",
     "",
     std::nullopt,
     "[e]\r\n\r\n"},
    {"ShMangledNames",
     {"get", "--format", "sh", "app.ini", "s"},
     0,
     "a_b='1'\n_2x='2'\nx_y='3'\n",
     "",
     std::nullopt,
     "[s]\r\na-b=1\r\n2x=2\r\nx.y=3\r\n"},
    {"UnknownFormat", {"get", "--format", "xml", "app.ini"}, 2, "", "kova: unknown format.*\n"},
    {"FormatWithSet",
     {"set", "--format", "sh", "app.ini", "s", "e", "v"},
     2,
     "",
     "kova: --format goes with.*\n"},
};
INSTANTIATE_TEST_SUITE_P(Formats, KovaCli, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches writes in the wrong place, bytes of the file lost or added, values changed on
// the way, a missing file not created by set, and --existing creating all the same.
const CliCase writes[] = {
    {"SetExisting",
     {"set", "app.ini", "server", "PORT", "9090"},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nPORT=9090\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/"
     "app\r\n\r\n"},
    {"SetNewEntry",
     {"set", "app.ini", "server", "user", "  it's \"me\" $HOME "},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\nuser=  it's \"me\" $HOME "
     "\r\n\r\n[paths]\r\nhome=/srv/app\r\n\r\n"},
    {"SetNewSection",
     {"set", "app.ini", "log", "level", "debug"},
     0,
     "",
     "",
     base + "[log]\r\nlevel=debug\r\n\r\n"},
    {"SetEmptyValue",
     {"set", "app.ini", "paths", "home", ""},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=\r\n\r\n"},
    {"SetCreatesTheFile",
     {"set", "app.ini", "s", "e", "v"},
     0,
     "",
     "",
     "[s]\r\ne=v\r\n\r\n",
     std::nullopt},
    {"SetValueAfterDoubleDash",
     {"set", "app.ini", "s", "e", "--", "--int"},
     0,
     "",
     "",
     base + "[s]\r\ne=--int\r\n\r\n"},
    {"SetExistingPresent",
     {"set", "--existing", "app.ini", "paths", "home", "/"},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/\r\n\r\n"},
    {"SetExistingMissingEntry",
     {"set", "--existing", "app.ini", "paths", "x", "1"},
     1,
     "",
     "kova: set app\\.ini: no entry x in section \\[paths\\]\n"},
    {"SetExistingMissingFile",
     {"set", "--existing", "app.ini", "paths", "x", "1"},
     1,
     "",
     "kova: set app\\.ini: .*does not exist.*\n",
     std::nullopt,
     std::nullopt},
    {"DelEntry",
     {"del", "app.ini", "server", "HOST"},
     0,
     "",
     "",
     "[server]\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/app\r\n\r\n"},
    {"DelSection", {"del", "app.ini", "Server"}, 0, "", "", "[paths]\r\nhome=/srv/app\r\n\r\n"},
    {"DelMissingEntry", {"del", "app.ini", "server", "nope"}, 0, ""},
    {"DelMissingEntryExisting",
     {"del", "--existing", "app.ini", "server", "nope"},
     1,
     "",
     "kova: del app\\.ini: no entry nope in section \\[server\\]\n"},
    {"DelMissingSectionExisting",
     {"del", "--existing", "app.ini", "nope"},
     1,
     "",
     "kova: del app\\.ini: no section \\[nope\\]\n"},
    {"DelInMissingFile", {"del", "app.ini", "s"}, 0, "", "", std::nullopt, std::nullopt},
    {"SetConsistent",
     {"set", "--durability", "consistent", "app.ini", "paths", "home", "/"},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/\r\n\r\n"},
    {"SetNone",
     {"set", "--durability=none", "app.ini", "server", "host", "a.example.org"},
     0,
     "",
     "",
     "[server]\r\nhost=a.example.org\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/"
     "app\r\n\r\n"},
    {"DelDurable",
     {"del", "--durability", "durable", "--lock-timeout", "0", "app.ini", "Server"},
     0,
     "",
     "",
     "[paths]\r\nhome=/srv/app\r\n\r\n"},
    {"SetInMissingDirectory",
     {"set", "no/such.ini", "s", "e", "v"},
     3,
     "",
     "kova: cannot write no/such\\.ini: No such file or directory\n"},
};
INSTANTIATE_TEST_SUITE_P(Writes, KovaCli, ::testing::ValuesIn(writes),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches --existing=WHAT checking another level than asked, a failed check that writes
// all the same or creates the file, and a merge that writes the lines before a missing one.
const CliCase existingLevels[] = {
    {"SetFileLevelMissingFile",
     {"set", "--existing=file", "app.ini", "s", "e", "v"},
     1,
     "",
     "kova: set app\\.ini: the file does not exist\n",
     std::nullopt,
     std::nullopt},
    {"SetFileLevelAddsSection",
     {"set", "--existing=file", "app.ini", "log", "level", "debug"},
     0,
     "",
     "",
     base + "[log]\r\nlevel=debug\r\n\r\n"},
    {"SetSectionLevelMissingSection",
     {"set", "--existing=section", "app.ini", "log", "level", "debug"},
     1,
     "",
     "kova: set app\\.ini: no section \\[log\\]\n"},
    {"SetSectionLevelAddsEntry",
     {"set", "--existing=section", "app.ini", "paths", "tmp", "/tmp"},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/app\r\n"
     "tmp=/tmp\r\n\r\n"},
    {"SetEntryLevelMissingEntry",
     {"set", "--existing=entry", "app.ini", "paths", "tmp", "/tmp"},
     1,
     "",
     "kova: set app\\.ini: no entry tmp in section \\[paths\\]\n"},
    {"SetEntryLevelMissingSection",
     {"set", "--existing", "app.ini", "log", "level", "x"},
     1,
     "",
     "kova: set app\\.ini: no section \\[log\\]\n"},
    {"DelSectionLevelMissingEntryIsFine",
     {"del", "--existing=section", "app.ini", "server", "nope"},
     0,
     ""},
    {"DelSectionLevelMissingSection",
     {"del", "--existing=section", "app.ini", "nope", "x"},
     1,
     "",
     "kova: del app\\.ini: no section \\[nope\\]\n"},
    {"DelFileLevelMissingFile",
     {"del", "--existing=file", "app.ini", "s"},
     1,
     "",
     "kova: del app\\.ini: the file does not exist\n",
     std::nullopt,
     std::nullopt},
    {"DelEntryLevelMissingSection",
     {"del", "--existing=entry", "app.ini", "nope", "x"},
     1,
     "",
     "kova: del app\\.ini: no section \\[nope\\]\n"},
    {"MergeEntryLevelMissingEntry",
     {"merge", "--existing", "app.ini"},
     1,
     "",
     "kova: merge app\\.ini: no entry user in section \\[server\\] \\(input line 3; no line "
     "was written\\)\n",
     std::nullopt,
     base,
     "[server]\nhost=h\nuser=u\n"},
    {"MergeSectionLevel",
     {"merge", "--existing=section", "app.ini"},
     0,
     "",
     "",
     "[server]\r\nhost=h\r\nport= 8080\r\n;note=x\r\nuser=u\r\n\r\n[paths]\r\nhome=/srv/"
     "app\r\n\r\n",
     base,
     "[server]\nhost=h\nuser=u\n"},
    {"MergeSectionLevelMissingSection",
     {"merge", "--existing=section", "app.ini"},
     1,
     "",
     "kova: merge app\\.ini: no section \\[log\\] \\(input line 5.*\n",
     std::nullopt,
     base,
     "[server]\nhost=h\n\n[log]\nlevel=1\n"},
    {"MergeFileLevelMissingFile",
     {"merge", "--existing=file", "app.ini", "s"},
     1,
     "",
     "kova: merge app\\.ini: the file does not exist\n",
     std::nullopt,
     std::nullopt,
     "a=1\n"},
    {"UnknownLevel",
     {"set", "--existing=param", "app.ini", "s", "e", "v"},
     2,
     "",
     "kova: unknown --existing 'param' \\(file, section or entry\\).*\n"},
};
INSTANTIATE_TEST_SUITE_P(ExistingLevels, KovaCli, ::testing::ValuesIn(existingLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches --verbose that says "changed" for a write that left every byte as it was, or
// "unchanged" for one that changed bytes without changing the length.
const CliCase verbose[] = {
    {"SameValue",
     {"set", "--verbose", "app.ini", "server", "host", "example.org"},
     0,
     "",
     "kova: unchanged app\\.ini\n"},
    {"SameLength",
     {"set", "--verbose", "app.ini", "server", "host", "example.com"},
     0,
     "",
     "kova: changed app\\.ini\n",
     "[server]\r\nhost=example.com\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/"
     "app\r\n\r\n"},
    {"CreatesTheFile",
     {"set", "--verbose", "app.ini", "s", "e", "v"},
     0,
     "",
     "kova: changed app\\.ini\n",
     "[s]\r\ne=v\r\n\r\n",
     std::nullopt},
    {"DelNothing",
     {"del", "--verbose", "app.ini", "server", "nope"},
     0,
     "",
     "kova: unchanged app\\.ini\n"},
    {"DelNothingInMissingFile",
     {"del", "--verbose", "app.ini", "server"},
     0,
     "",
     "kova: unchanged app\\.ini\n",
     std::nullopt,
     std::nullopt},
    {"DelSection",
     {"del", "--verbose", "app.ini", "paths"},
     0,
     "",
     "kova: changed app\\.ini\n",
     "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n"},
    {"MergeSameValues",
     {"merge", "--verbose", "app.ini", "paths"},
     0,
     "",
     "kova: unchanged app\\.ini\n",
     std::nullopt,
     base,
     "home=/srv/app\n"},
    {"FailedCheckSaysNothing",
     {"set", "--verbose", "--existing", "app.ini", "server", "nope", "1"},
     1,
     "",
     "kova: set app\\.ini: no entry nope in section \\[server\\]\n"},
    {"NotWithGet",
     {"get", "--verbose", "app.ini"},
     2,
     "",
     "kova: --verbose goes with set, del and merge only.*\n"},
};
INSTANTIATE_TEST_SUITE_P(Verbose, KovaCli, ::testing::ValuesIn(verbose),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches enciphered entries stored as plain text or not read back with the key.
const CliCase ciphers[] = {
    {"SetCipherStoresHex",
     {"set", "--cipher", "k", "app.ini", "c", "pw", "ab"},
     0,
     "",
     "",
     std::nullopt,
     std::nullopt},
    {"CipherWithInt",
     {"get", "--cipher", "k", "--int", "app.ini", "c", "pw"},
     2,
     "",
     "kova: --cipher does not go with.*\n"},
    {"MissingKeyFile",
     {"get", "--cipher-file", "nokey", "app.ini", "server", "host"},
     3,
     "",
     "kova: cannot read the key file nokey: No such file or directory\n"},
};

// Catches names and values that would add lines to the file or could not be read back.
const CliCase refused[] = {
    {"ValueWithLf",
     {"set", "app.ini", "s", "e", "a\nb"},
     2,
     "",
     "kova: the value must not hold a line break \\(CR or LF\\)\n"},
    {"ValueWithCr", {"set", "app.ini", "s", "e", "a\rb"}, 2, "", "kova: the value must not.*\n"},
    {"SectionWithLf", {"set", "app.ini", "s\n[x]", "e", "v"}, 2, "", "kova: the section name.*\n"},
    {"EntryWithCr", {"set", "app.ini", "s", "e\r", "v"}, 2, "", "kova: the entry name.*\n"},
    {"EntryWithEquals",
     {"set", "app.ini", "s", "a=b", "v"},
     2,
     "",
     "kova: the entry name must not hold '=': a=b\n"},
    {"SectionWithBracket",
     {"set", "app.ini", "a]b", "e", "v"},
     2,
     "",
     "kova: the section name must not hold '\\]': a\\]b\n"},
    {"CommentName", {"get", "app.ini", ";x", "e"}, 2, "", "kova: the section name must not.*\n"},
    {"EmptyEntry", {"del", "app.ini", "server", ""}, 2, "", "kova: the entry name is empty\n"},
    // The section ends inside its header line: the library refuses with 5, said in words.
    {"SetIntoAHeaderThatEndsInside",
     {"set", "app.ini", "a", "n", "2"},
     3,
     "",
     "kova: cannot write app\\.ini: the header line of section \\[a\\] holds a '\\[' after "
     "its '\\]', so no entry can be written into it\n",
     std::nullopt,
     "[a] ; see [x]\r\nk=1\r\n"},
    {"MergeIntoAHeaderThatEndsInside",
     {"merge", "app.ini", "a"},
     3,
     "",
     "kova: cannot write app\\.ini: the header line of section \\[a\\] holds a '\\[' after "
     "its '\\]', so no entry can be written into it \\(input line 1; no line was "
     "written\\)\n",
     std::nullopt,
     "[a] ; see [x]\r\nk=1\r\n",
     "n=2\n"},
    {"MergeLfInNothing",
     {"merge", "app.ini"},
     2,
     "",
     "kova: merge: line 2: no '=' in the line: x\n",
     std::nullopt,
     base,
     "[s]\nx\n"},
};
INSTANTIATE_TEST_SUITE_P(Refused, KovaCli, ::testing::ValuesIn(refused),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches merge lines applied to the wrong section, comments and empty lines taken for
// entries, a bad line found only after earlier lines were written, and an empty input
// creating the file.
const CliCase merges[] = {
    {"MergeHeaders",
     {"merge", "app.ini"},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport=1\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/app\r\n\r\n"
     "[new]\r\na=x=y\r\n\r\n",
     base,
     "[server]\nport=1\n; comment\n\n[new]\r\na=x=y\r\n"},
    {"MergeIntoSection",
     {"merge", "app.ini", "paths"},
     0,
     "",
     "",
     "[server]\r\nhost=example.org\r\nport= "
     "8080\r\n;note=x\r\n\r\n[paths]\r\nhome=~\r\ntmp=/tmp\r\n"
     "\r\n",
     base,
     "home=~\ntmp=/tmp"},
    {"MergeHeaderWithSection",
     {"merge", "app.ini", "paths"},
     2,
     "",
     "kova: merge: line 1: a \\[section\\] line, but SECTION was given\n",
     std::nullopt,
     base,
     "[x]\na=1\n"},
    {"MergeEntryBeforeHeader",
     {"merge", "app.ini"},
     2,
     "",
     "kova: merge: line 1: an entry line before any \\[section\\]\n",
     std::nullopt,
     base,
     "a=1\n"},
    {"MergeBadLineLeavesFile",
     {"merge", "app.ini"},
     2,
     "",
     "kova: merge: line 3: .*\n",
     std::nullopt,
     base,
     "[server]\nport=1\n=v\n"},
    // The library takes an entry string of one NUL byte for "erase the entry", and a NUL
    // inside a value would be written into the file.
    {"MergeNulValueIsNotAnErase",
     {"merge", "app.ini", "server"},
     2,
     "",
     "kova: merge: line 2: a NUL byte in the line \\(a name or value cannot hold one\\)\n",
     std::nullopt,
     base,
     std::string("port=1\nhost=\0\n", 14)},
    {"MergeNulInsideAValue",
     {"merge", "app.ini"},
     2,
     "",
     "kova: merge: line 3: a NUL byte in the line.*\n",
     std::nullopt,
     base,
     std::string("[server]\nport=1\nhost=a\0b\n", 25)},
    {"MergeNothing", {"merge", "app.ini"}, 0, "", "", std::nullopt, std::nullopt, "\n; only\n"},
    // As every write that creates a file, a failed merge leaves it created, and empty.
    {"MergeFailingIntoMissingFile",
     {"merge", "app.ini", "s"},
     3,
     "",
     "kova: cannot write app\\.ini: a line or a listing is longer than 32767 bytes \\(input "
     "line 2; no line was written\\)\n",
     "",
     std::nullopt,
     "a=1\nb=" + std::string(40000, 'x') + "\n"},
    {"MergeCreatesTheFile",
     {"merge", "app.ini", "s"},
     0,
     "",
     "",
     "[s]\r\na=1\r\n\r\n",
     std::nullopt,
     "a=1\n"},
};
INSTANTIATE_TEST_SUITE_P(Merges, KovaCli, ::testing::ValuesIn(merges),
                         [](const auto& info) { return std::string(info.param.name); });

// Catches bad usage that crashes, touches the file or exits with another status than 2.
const CliCase usage[] = {
    {"NoArguments", {}, 2, "", "kova: no command given \\(see kova --help\\)\n"},
    {"UnknownCommand", {"list", "app.ini"}, 2, "", "kova: unknown command 'list'.*\n"},
    {"UnknownOption", {"get", "--quiet", "app.ini"}, 2, "", "kova: unknown option '--quiet'.*\n"},
    {"OptionWithoutValue",
     {"get", "app.ini", "s", "e", "--default"},
     2,
     "",
     "kova: --default needs a value.*\n"},
    {"TooManyArguments", {"get", "app.ini", "s", "e", "x"}, 2, "", "kova: too many arguments.*\n"},
    {"TooFewForSet", {"set", "app.ini", "s", "e"}, 2, "", "kova: too few arguments.*\n"},
    {"MergeWithoutFile", {"merge"}, 2, "", "kova: too few arguments.*\n"},
    {"TooManyForMerge", {"merge", "app.ini", "s", "x"}, 2, "", "kova: too many arguments.*\n"},
    {"NamesWithoutSection", {"names", "app.ini"}, 2, "", "kova: too few arguments.*\n"},
    {"DefaultWithListing",
     {"get", "--default", "x", "app.ini", "s"},
     2,
     "",
     "kova: --default goes with.*\n"},
    {"ExistingWithGet",
     {"get", "--existing", "app.ini", "s", "e"},
     2,
     "",
     "kova: --existing goes with.*\n"},
    {"UnknownEncoding",
     {"get", "--encoding", "latin1", "app.ini"},
     2,
     "",
     "kova: unknown encoding.*\n"},
    {"EmptyFileName", {"get", ""}, 2, "", "kova: the file name is empty.*\n"},
    {"UnknownDurability",
     {"set", "--durability", "safe", "app.ini", "s", "e", "v"},
     2,
     "",
     "kova: unknown durability 'safe' \\(durable, consistent or none\\).*\n"},
    {"DurabilityWithGet",
     {"get", "--durability", "none", "app.ini", "s", "e"},
     2,
     "",
     "kova: --durability goes with set, del and merge only.*\n"},
    {"NegativeLockTimeout",
     {"get", "--lock-timeout", "-1", "app.ini"},
     2,
     "",
     "kova: --lock-timeout needs a number of milliseconds.*\n"},
    {"LockTimeoutNotANumber",
     {"get", "--lock-timeout=5s", "app.ini"},
     2,
     "",
     "kova: --lock-timeout needs a number of milliseconds.*\n"},
    {"LockTimeoutTooLarge",
     {"get", "--lock-timeout", "2147483648", "app.ini"},
     2,
     "",
     "kova: --lock-timeout needs a number of milliseconds.*\n"},
};
INSTANTIATE_TEST_SUITE_P(Usage, KovaCli, ::testing::ValuesIn(usage),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Cases with more than one run or a file that is not a plain fixture

struct Dir {
    TempDirectory dir{"kova-cli"};
    std::string dialect = "classic"; // given as --dialect=...; empty: the default
    std::filesystem::path file() const { return dir.path() / "app.ini"; }
    kovatest::Run kova(std::vector<std::string> args, const std::string& input = "",
                       const std::vector<std::string>& env = {"LC_ALL=C"}) const {
        if (!dialect.empty()) args.insert(args.begin(), "--dialect=" + dialect);
        return runProgram(program, dir.path(), args, input, env);
    }
};

// Catches a value enciphered with one key read back with another form of the same key
// (the key file), and the plain text left in the file.
TEST(KovaCliCipher, WrittenWithKeyReadWithKeyFile) {
    Dir d;
    writeFile(d.dir.path() / "key", "s3cret\n");
    EXPECT_EQ(d.kova({"set", "--cipher", "s3cret", "app.ini", "c", "pw", "hello world"}).status, 0);
    const std::string bytes = readFile(d.file()).value_or("");
    EXPECT_EQ(bytes.find("hello"), std::string::npos);
    EXPECT_TRUE(std::regex_match(bytes, std::regex("\\[c\\]\r\npw=[0-9A-F]{22}\r\n\r\n"))) << bytes;
    const auto run = d.kova({"get", "--cipher-file", "key", "app.ini", "c", "pw"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "hello world\n");
}

// Catches a file this user may only read treated as missing, and a write to it reported as
// success or changing it. (A file without write bits is read-only also for root.)
TEST(KovaCliReadOnly, ReadsWorkWritesFailWithStatus3) {
    Dir d;
    writeFile(d.file(), base);
    chmod(d.file().c_str(), 0444);
    auto run = d.kova({"get", "app.ini", "server", "host"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "example.org\n");
    EXPECT_EQ(d.kova({"names", "app.ini", "paths"}).out, "home\n");
    const std::vector<std::vector<std::string>> writes = {
        {"set", "app.ini", "server", "host", "x"},
        {"set", "app.ini", "new", "e", "v"},
        {"del", "app.ini", "server"},
        {"del", "app.ini", "server", "port"},
        {"merge", "app.ini"},
    };
    for (const auto& args : writes) {
        run = d.kova(args, "[s]\na=1\n");
        EXPECT_EQ(run.status, 3) << args[0];
        EXPECT_EQ(run.err, "kova: cannot write app.ini: Permission denied\n") << args[0];
        EXPECT_EQ(readFile(d.file()), base) << args[0];
    }
}

// Catches output lost without a word: a value longer than the output's buffer, printed to
// a full device, fails with status 3 and says why.
TEST(KovaCliOutput, FullDeviceFailsWithStatus3) {
    Dir d;
    writeFile(d.file(), "[s]\r\ne=" + std::string(30000, 'x') + "\r\n");
    const auto run =
        runProgram("/bin/sh", d.dir.path(), {"-c", program + " get app.ini s e > /dev/full"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kova: cannot write the output: No space left on device\n");
}

// Catches a refusal without its reason, for a user whom the mode bits hold back (root is
// never refused).
TEST(KovaCliUnreadable, FailsWithStatus3AndTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root is never refused";
    Dir d;
    writeFile(d.file(), base);
    chmod(d.file().c_str(), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "app.ini", "server", "host"},
          std::vector<std::string>{"set", "app.ini", "server", "host", "x"}}) {
        const auto run = d.kova(args);
        EXPECT_EQ(run.status, 3) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_TRUE(std::regex_match(run.err, std::regex("kova: cannot (read|write) app.ini: "
                                                         "Permission denied\n")))
            << run.err;
    }
    chmod(d.file().c_str(), 0600);
    EXPECT_EQ(readFile(d.file()), base);
}

// Catches a directory or a FIFO given as FILE that hangs the tool, is read as empty or is
// written to: every command fails at once with status 3 and says why.
TEST(KovaCliNotAFile, DirectoryAndFifoFailAtOnce) {
    Dir d;
    std::filesystem::create_directory(d.dir.path() / "dir.ini");
    ASSERT_EQ(mkfifo((d.dir.path() / "fifo.ini").c_str(), 0644), 0);
    const std::pair<const char*, const char*> files[] = {{"dir.ini", "Is a directory"},
                                                         {"fifo.ini", "Not a regular file"}};
    for (const auto& [name, reason] : files) {
        const std::vector<std::vector<std::string>> commands = {
            {"get", name, "s", "e"},
            {"get", "--default", "x", name, "s", "e"},
            {"get", name},
            {"names", name, "s"},
            {"set", name, "s", "e", "v"},
            {"del", name, "s"},
            {"merge", name},
        };
        for (const auto& args : commands) {
            const auto run = runProgram(program, d.dir.path(), args, "[s]\na=1\n", {}, 10);
            EXPECT_EQ(run.status, 3) << name << " " << args[0];
            const std::string action = args[0] == "get" || args[0] == "names" ? "read" : "write";
            EXPECT_EQ(run.err, "kova: cannot " + action + " " + name + ": " + reason + "\n")
                << args[0];
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(d.dir.path() / "dir.ini"));
}

// Catches a merge whose failing line goes unreported, is reported without its number or as
// success, or that keeps the lines before it: line 2 is longer than a line may be (line 3
// adds a section, so that the batch has grown the file before the failure). Under
// --durability none there is no journal, and line 1 stays written.
TEST(KovaCliMerge, FailureNamesItsLineAndLeavesTheFile) {
    const std::string input = "a=1\nb=" + std::string(40000, 'x') + "\n";
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::string said;
        std::string after;
    } cases[] = {
        {{}, "[paths]\n" + input, "no line was written", base},
        {{"--durability", "consistent"},
         "[new]\nn=1\n[paths]\n" + input,
         "no line was written",
         base},
        {{"--durability", "none"},
         "[paths]\n" + input,
         "the lines before it were written",
         "[server]\r\nhost=example.org\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/"
         "app\r\na=1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        Dir d;
        writeFile(d.file(), base);
        std::vector<std::string> args = {"merge", "app.ini"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = d.kova(args, c.input);
        const std::string line = std::to_string(std::count(c.input.begin(), c.input.end(), '\n'));
        EXPECT_EQ(run.status, 3) << c.said;
        EXPECT_EQ(run.err, "kova: cannot write app.ini: a line or a listing is longer than 32767 "
                           "bytes (input line " +
                               line + "; " + c.said + ")\n");
        EXPECT_EQ(readFile(d.file()), c.after) << c.said;
        EXPECT_FALSE(kovatest::liveJournalAt(d.dir.path() / "app.ini-journal"));
    }
}

// Catches a merge that lets a reader in between its lines: a reader that cannot get the
// lock says so, and the file it then reads has all the lines.
TEST(KovaCliLock, LockedFileFailsAfterTheWait) {
    Dir d;
    writeFile(d.file(), base);
    const int fd = open(d.file().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    auto run = d.kova({"get", "--lock-timeout", "50", "app.ini", "server", "host"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kova: cannot read app.ini: the file is locked by another process "
                       "(waited 50 ms)\n");
    run = d.kova({"merge", "--lock-timeout=0", "app.ini", "server"}, "host=x\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kova: cannot write app.ini: the file is locked by another process "
                       "(waited 0 ms)\n");
    EXPECT_EQ(readFile(d.file()), base);
    close(fd);
    run = d.kova({"merge", "--lock-timeout=0", "app.ini", "server"}, "host=x\nport=1\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(d.kova({"get", "app.ini", "server"}).out, "host=x\nport=1\n");
}

// kova with the kill shim preloaded, which at its system call number `at` that changes a
// file or makes it durable sends it SIGKILL (KOVA_KILL_AT) or fails the call (KOVA_FAIL_AT).
kovatest::Run withShim(const Dir& d, const std::string& variable, int at,
                       const std::vector<std::string>& args, const std::string& input) {
    // Under AddressSanitizer the shim comes before the runtime in the list of libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return d.kova(args, input,
                  {"LC_ALL=C", "LD_PRELOAD=" KOVA_KILL_SHIM, variable + "=" + std::to_string(at),
                   std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0"});
}
kovatest::Run killedAt(const Dir& d, int at, const std::vector<std::string>& args,
                       const std::string& input = "") {
    return withShim(d, "KOVA_KILL_AT", at, args, input);
}

// What a command killed at every one of its steps in turn left: counts of the files that
// the next kova get found old or new, and of those where it had a journal to roll back.
struct KilledRuns {
    int old = 0;
    int whole = 0;
    int rolledBack = 0;
    bool finished = false;
    int steps = 0; // the system calls that change a file, of the run that finished
};

KilledRuns killAtEveryStep(const std::vector<std::string>& args, const std::string& input,
                           const std::string& after, const std::vector<std::string>& read,
                           const std::string& oldOut, const std::string& newOut) {
    KilledRuns runs;
    for (int at = 1; at < 500; ++at, ++runs.steps) {
        SCOPED_TRACE("killed before call " + std::to_string(at));
        Dir d;
        writeFile(d.file(), base);
        const auto run = killedAt(d, at, args, input);
        if (run.signal != SIGKILL) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readFile(d.file()), after);
            runs.finished = true;
            break;
        }
        const auto journal = d.dir.path() / "app.ini-journal";
        const bool unfinished = kovatest::liveJournalAt(journal) && readFile(d.file()) != base;
        const auto get = d.kova(read);
        EXPECT_EQ(get.status, 0) << get.err;
        const auto now = readFile(d.file());
        EXPECT_FALSE(kovatest::liveJournalAt(journal));
        if (now == base) {
            ++runs.old;
            EXPECT_EQ(get.out, oldOut);
        } else {
            EXPECT_EQ(now, after) << "torn";
            EXPECT_FALSE(unfinished) << "a write with its journal left is rolled back";
            ++runs.whole;
            EXPECT_EQ(get.out, newOut);
        }
        runs.rolledBack += unfinished;
    }
    return runs;
}

// Catches a reader that reads a torn file or leaves the journal for later: kova set,
// killed at each of its steps in turn, is rolled back by the next kova get, which prints
// the old value, or has finished and the get prints the new one.
TEST(KovaCliKilled, SetIsRolledBackByTheNextGet) {
    const std::string value = "a host name long enough to move the rest of the file";
    const std::string after = "[server]\r\nhost=" + value +
                              "\r\nport= 8080\r\n;note=x\r\n\r\n[paths]\r\nhome=/srv/app\r\n\r\n";
    const auto runs =
        killAtEveryStep({"set", "app.ini", "server", "host", value}, "", after,
                        {"get", "app.ini", "server", "host"}, "example.org\n", value + "\n");
    EXPECT_TRUE(runs.finished);
    EXPECT_GT(runs.rolledBack, 0);
    EXPECT_GT(runs.whole, 0);
}

// The merge of the killed and failing runs below, as each dialect writes it into base: the
// classic calls end a new section with an empty line, config puts one before it.
const std::pair<std::string, std::string> mergedUnder[] = {
    {"classic", "[server]\r\nhost=h\r\nport= 8080\r\n;note=x\r\n\r\n"
                "[paths]\r\nhome=/elsewhere/and/longer\r\n\r\n[new]\r\nn=1\r\n\r\n"},
    {"config", "[server]\r\nhost=h\r\nport= 8080\r\n;note=x\r\n\r\n"
               "[paths]\r\nhome=/elsewhere/and/longer\r\n\r\n[new]\r\nn=1\r\n"},
};

// Catches a merge that a kill leaves half applied: killed at each step of its batch in
// turn (three writes, each lower in the file than the one before, so that the journal
// grows twice), it leaves the old file or the whole merge, at both levels with a journal.
// (The last step under consistent is the journal's removal: killed at any step, it is old.)
TEST(KovaCliKilled, MergeLeavesTheOldFileOrTheWholeMerge) {
    const std::string input = "[paths]\nhome=/elsewhere/and/longer\n[server]\nhost=h\n"
                              "[new]\nn=1\n";
    for (const auto& [dialect, after] : mergedUnder) {
        for (const std::string level : {"durable", "consistent"}) {
            SCOPED_TRACE(dialect + " " + level);
            const auto runs = killAtEveryStep(
                {"merge", "--dialect", dialect, "--durability", level, "app.ini"}, input, after,
                {"get", "app.ini"}, "server\npaths\n", "server\npaths\nnew\n");
            EXPECT_TRUE(runs.finished);
            EXPECT_GT(runs.rolledBack, 0);
            EXPECT_GT(runs.old, 0);
            // Only durable has a step after the journal's removal (the directory's fsync).
            if (level == "durable") {
                EXPECT_GT(runs.whole, 0);
            }
        }
    }
}

// Catches a merge that a failure part way leaves half applied, or that reports success
// after a failure: each step of its batch in turn fails once (a write of the journal or of
// the file with ENOSPC, a cut, an fsync or the journal's removal with EIO). The merge then
// fails with status 3 and the file byte for byte as it was, or, where the step cannot
// matter any more (the directory's fsync after the journal is gone), succeeds whole.
TEST(KovaCliFailing, MergeFailingAtAnyStepLeavesTheFile) {
    const std::string input = "[paths]\nhome=/elsewhere/and/longer\n[server]\nhost=h\n"
                              "[new]\nn=1\n";
    const std::regex said("kova: cannot write app\\.ini: [^(]+ \\((input line [246]; )?no line "
                          "was written\\)\n");
    for (const auto& [dialect, after] : mergedUnder) {
        for (const std::string level : {"durable", "consistent"}) {
            const std::vector<std::string> args = {"merge",        "--dialect", dialect,
                                                   "--durability", level,       "app.ini"};
            const int steps = killAtEveryStep(args, input, after, {"get", "app.ini"},
                                              "server\npaths\n", "server\npaths\nnew\n")
                                  .steps;
            ASSERT_GT(steps, 4) << dialect << " " << level;
            int failed = 0;
            for (int at = 1; at <= steps; ++at) {
                SCOPED_TRACE(dialect + " " + level + ": call " + std::to_string(at) + " of " +
                             std::to_string(steps));
                Dir d;
                writeFile(d.file(), base);
                const auto run = withShim(d, "KOVA_FAIL_AT", at, args, input);
                if (run.status == 0) {
                    EXPECT_EQ(readFile(d.file()), after);
                } else {
                    ++failed;
                    EXPECT_EQ(run.status, 3);
                    EXPECT_TRUE(std::regex_match(run.err, said)) << run.err;
                    EXPECT_EQ(readFile(d.file()), base);
                }
                EXPECT_FALSE(kovatest::liveJournalAt(d.dir.path() / "app.ini-journal"));
            }
            EXPECT_GE(failed, steps - 1) << dialect << " " << level;
        }
    }
}

// Catches a listing past the library's 32767-byte limit printed cut short or as empty with
// status 0: it is a read failure, said in words.
TEST(KovaCliListing, TooLongIsAFailure) {
    Dir d;
    std::string fixture = "[big]\r\n";
    for (int i = 0; i < 3000; ++i)
        fixture += "entry" + std::to_string(i) + "=some value\r\n";
    writeFile(d.file(), fixture);
    auto run = d.kova({"get", "app.ini", "big"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kova: cannot read app.ini: a line or a listing is longer than 32767 "
                       "bytes\n");
    run = d.kova({"get", "app.ini", "big", "entry2999"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "some value\n");
}

// Catches sh output that a shell reads back as other bytes: quotes, blanks, "$", "\",
// backquotes and glob characters must all survive eval.
TEST(KovaCliShell, EvalGivesBackTheValues) {
    Dir d;
    const std::string values[] = {"it's", "  two  blanks ", "$HOME `id` \\n *", "", "'''"};
    std::string fixture = "[s]\r\n";
    for (std::size_t i = 0; i < std::size(values); ++i)
        fixture += "v" + std::to_string(i) + "=" + values[i] + "\r\n";
    writeFile(d.file(), fixture);
    const std::string script =
        "eval \"$(\"$0\" --dialect=classic get --format sh app.ini s)\" || exit 9\n"
        "printf '%s|' \"$v0\" \"$v1\" \"$v2\" \"$v3\" \"$v4\"\n"
        "eval \"set -- $(\"$0\" --dialect=classic names --format sh app.ini s)\"; printf '%s|' "
        "\"$#\" \"$1\"";
    const auto run = runProgram("/bin/sh", d.dir.path(), {"-c", script, program});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (const auto& v : values)
        expected += v + "|";
    EXPECT_EQ(run.out, expected + "5|v0|");
}

// Catches JSON that a parser rejects or reads as other text: quotes, backslashes, control
// bytes, UTF-8 and a byte that is not UTF-8.
TEST(KovaCliJson, PythonReadsBackTheValues) {
    if (std::system("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    Dir d;
    writeFile(d.file(), "[s]\r\nq=say \"hi\"\\now\r\nt=a\tb\x01\r\nu=B\xC3\xA4r\r\nx=\xFF!\r\n");
    const std::string script =
        "\"$0\" --dialect=classic get --format json app.ini s | python3 -c '"
        "import json, sys; d = json.load(sys.stdin); "
        "print(d == {\"q\": \"say \\\"hi\\\"\\\\now\", \"t\": \"a\\tb\\x01\", "
        "\"u\": \"B\\u00e4r\", \"x\": \"\\u00ff!\"})' && "
        "\"$0\" --dialect=classic get --format json app.ini | python3 -c '"
        "import json, sys; print(json.load(sys.stdin) == [\"s\"])'";
    const auto run = runProgram("/bin/sh", d.dir.path(), {"-c", script, program});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "True\nTrue\n");
}

// Catches UTF-8 names folded by the code page 437 table ([Bär] and [Bår] taken for one
// section) when the locale or --encoding asks for UTF-8, and the choice of the locale
// ignored.
TEST(KovaCliEncoding, Utf8NamesInBothCodePages) {
    Dir d;
    const std::string fixture = "[B\xC3\xA4r]\r\nk=1\r\n\r\n[B\xC3\xA5r]\r\nk=2\r\n\r\n";
    writeFile(d.file(), fixture);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string out;
    };
    const std::string capitalAUmlaut = "B\xC3\x84R", smallARing = "B\xC3\xA5r";
    const Case cases[] = {
        {{"--encoding", "utf8", "get", "app.ini", capitalAUmlaut, "K"}, {"LC_ALL=C"}, 0, "1\n"},
        {{"--encoding", "utf8", "get", "app.ini", smallARing, "k"}, {"LC_ALL=C"}, 0, "2\n"},
        {{"get", "app.ini", capitalAUmlaut, "k"}, {"LC_ALL=C.UTF-8"}, 0, "1\n"},
        {{"get", "app.ini", smallARing, "k"}, {"LC_ALL=C.UTF-8"}, 0, "2\n"},
        // Code page 437 folds the second bytes A4 and A5 alike, and 84 not to A4's capital.
        {{"--encoding", "cp437", "get", "app.ini", smallARing, "k"}, {"LC_ALL=C.UTF-8"}, 0, "1\n"},
        {{"get", "app.ini", smallARing, "k"}, {"LC_ALL=C"}, 0, "1\n"},
        {{"get", "app.ini", capitalAUmlaut, "k"}, {"LC_ALL=C"}, 1, ""},
    };
    for (const auto& c : cases) {
        const auto run = d.kova(c.args, "", c.env);
        EXPECT_EQ(run.status, c.status) << c.args[c.args.size() - 2] << " " << c.env[0];
        EXPECT_EQ(run.out, c.out) << c.args[c.args.size() - 2] << " " << c.env[0];
    }
    EXPECT_EQ(d.kova({"--encoding", "utf8", "set", "app.ini", "B\xC3\x85R", "k", "3"}).status, 0);
    EXPECT_EQ(readFile(d.file()), "[B\xC3\xA4r]\r\nk=1\r\n\r\n[B\xC3\xA5r]\r\nk=3\r\n\r\n");
}

// Catches a help text that does not say how the code page is chosen, and a version or help
// that exits with another status than 0.
TEST(KovaCliHelp, HelpAndVersion) {
    Dir d;
    auto run = d.kova({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("utf8 when the locale's character set"), std::string::npos);
    EXPECT_NE(run.out.find("kova merge FILE [SECTION]"), std::string::npos);
    EXPECT_NE(run.out.find("--durability LEVEL"), std::string::npos);
    EXPECT_NE(run.out.find("--lock-timeout MS"), std::string::npos);
    run = d.kova({"get", "-h"});
    EXPECT_EQ(run.status, 0);
    run = d.kova({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("kova [0-9]+\\.[0-9]+\\.[0-9]+\n")));
}

} // namespace
