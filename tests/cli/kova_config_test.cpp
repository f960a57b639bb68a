// kova in the config dialect (its default) on files in the style of real Linux files: each
// case runs the built program on a fixture with LF, CR LF and CR line ends in turn and
// compares the exit status, standard output, the error line and the file's bytes.
#include "tests/cli/cli_runner.h"
#include "tests/support/temp_directory.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <tuple>

using kovatest::readFile;
using kovatest::runProgram;
using kovatest::TempDirectory;
using kovatest::writeFile;

namespace {

const std::string program = KOVA_CLI_PATH;

// The fixtures, written with LF; each case also runs on their CR LF and CR forms.

// A systemd drop-in: an entry given twice (the last counts), and an emptied ExecStart.
const std::string dropIn = "# /etc/systemd/system/web.service.d/override.conf\n"
                           "[Service]\n"
                           "Environment=LANG=C\n"
                           "Environment = DEBUG=1\n"
                           "ExecStart=\n"
                           "ExecStart=/usr/bin/web --port 80\n";

// A systemd .conf with its defaults commented out: a section with no entry.
const std::string journald = "#  This file is part of systemd.\n"
                             "#\n"
                             "# See journald.conf(5) for details.\n"
                             "\n"
                             "[Journal]\n"
                             "#Storage=auto\n"
                             "#Compress=yes\n";

// A desktop entry with localised keys and a second section.
const std::string desktop = "[Desktop Entry]\n"
                            "Name=Vim\n"
                            "Name[de]=Vim\n"
                            "GenericName=Text Editor\n"
                            "GenericName[de]=Texteditor\n"
                            "Exec=vim %F\n"
                            "Categories=Utility;TextEditor;\n"
                            "\n"
                            "[Desktop Action new]\n"
                            "Name=New Window\n";

// setup.cfg: blanks around "=", values continued over indented lines.
const std::string setupCfg = "[metadata]\n"
                             "name = demo\n"
                             "version = 1.0\n"
                             "\n"
                             "[options]\n"
                             "install_requires =\n"
                             "    requests\n"
                             "    click>=7\n"
                             "python_requires = >=3.8\n"
                             "\n"
                             "[options.extras_require]\n"
                             "dev =\n"
                             "    pytest\n";

// PHP's ini files: ";" comments, quoted values, a "[" inside a value.
const std::string phpIni = "; PHP settings\n"
                           "[PHP]\n"
                           "; Maximum execution time\n"
                           "max_execution_time = 30\n"
                           "error_log = \"/var/log/php errors.log\"\n"
                           "listen = [::1]:9000\n"
                           "memory_limit = 128M\n";

// git's config: tab-indented entries, [section "sub"] headers.
const std::string gitConfig = "[core]\n"
                              "\tbare = false\n"
                              "[remote \"origin\"]\n"
                              "\turl = https://example.org/repo.git\n"
                              "\tfetch = +refs/heads/*:refs/remotes/origin/*\n";

// A section given twice, and an entry given twice in it.
const std::string repeated = "[a]\n"
                             "x=1\n"
                             "[b]\n"
                             "y=1\n"
                             "[a]\n"
                             "x=2\n"
                             "z=3\n";

// A line without "=", numbers and a list.
const std::string loose = "[s]\n"
                          "foo\n"
                          "x = 1\n"
                          "list = 1,2,-3\n"
                          "big = 99999\n";

struct ConfigCase {
    const char* name;
    const std::string* fixture;
    std::vector<std::string> args; // the file is FILE (app.ini)
    int status;
    std::string out;
    std::string err = ""; // a regular expression for the whole of standard error
    // The file afterwards, with LF; nullopt: as it was before.
    std::optional<std::string> after = std::nullopt;
    std::string input = "";
};

std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (const char c : text)
        if (c == '\n')
            out += end;
        else
            out += c;
    return out;
}

const std::string lineEnds[] = {"\n", "\r\n", "\r"};

class KovaConfig : public ::testing::TestWithParam<std::tuple<ConfigCase, std::string>> {};

TEST_P(KovaConfig, StatusOutputErrorAndFile) {
    const auto& [c, end] = GetParam();
    TempDirectory dir("kova-config");
    const auto file = dir.path() / "app.ini";
    const std::string before = withLineEnds(*c.fixture, end);
    writeFile(file, before);
    std::vector<std::string> args = c.args;
    for (auto& arg : args)
        if (arg == "FILE") arg = "app.ini";
    const auto run = runProgram(program, dir.path(), args, c.input, {"LC_ALL=C"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << "stderr: " << run.err;
    EXPECT_EQ(readFile(file), c.after ? withLineEnds(*c.after, end) : before);
    EXPECT_FALSE(kovatest::liveJournalAt(dir.path() / "app.ini-journal")) << "a journal is left";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<ConfigCase, std::string>>& info) {
    const std::string& end = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + (end == "\n"     ? "_Lf"
                                                        : end == "\r\n" ? "_CrLf"
                                                                        : "_Cr");
}

// Catches values not found where the formats' own parsers find them: blanks around "=",
// "[" inside names and values, a repeated entry or section read by its first line, comment
// lines taken for entries, and listings that give a name twice.
const ConfigCase reads[] = {
    {"DropInLastLineCounts", &dropIn, {"get", "FILE", "Service", "Environment"}, 0, "DEBUG=1\n"},
    {"DropInEmptiedThenSet",
     &dropIn,
     {"get", "FILE", "service", "execstart"},
     0,
     "/usr/bin/web --port 80\n"},
    {"DropInListsEachNameOnce",
     &dropIn,
     {"get", "FILE", "Service"},
     0,
     "Environment=DEBUG=1\nExecStart=/usr/bin/web --port 80\n"},
    {"DropInSections", &dropIn, {"get", "FILE"}, 0, "Service\n"},
    {"CommentedDefaultsAreNoEntries",
     &journald,
     {"get", "FILE", "Journal", "Storage"},
     1,
     "",
     "kova: get app\\.ini: no entry Storage in section \\[Journal\\]\n"},
    {"SectionWithoutEntriesExists", &journald, {"get", "FILE", "Journal"}, 0, ""},
    {"NamesOfSectionWithoutEntries", &journald, {"names", "FILE", "journal"}, 0, ""},
    {"MissingSection",
     &journald,
     {"names", "FILE", "Unit"},
     1,
     "",
     "kova: names app\\.ini: no section \\[Unit\\]\n"},
    {"LocalisedKey",
     &desktop,
     {"get", "FILE", "Desktop Entry", "GenericName[de]"},
     0,
     "Texteditor\n"},
    {"EntriesAfterALocalisedKey",
     &desktop,
     {"get", "FILE", "desktop entry", "Categories"},
     0,
     "Utility;TextEditor;\n"},
    {"DesktopSections", &desktop, {"get", "FILE"}, 0, "Desktop Entry\nDesktop Action new\n"},
    {"DesktopNames",
     &desktop,
     {"names", "FILE", "Desktop Entry"},
     0,
     "Name\nName[de]\nGenericName\nGenericName[de]\nExec\nCategories\n"},
    {"BlanksAroundEquals", &setupCfg, {"get", "FILE", "options", "python_requires"}, 0, ">=3.8\n"},
    {"ContinuedValueGivesItsFirstLine",
     &setupCfg,
     {"get", "FILE", "options", "install_requires"},
     0,
     "\n"},
    {"ContinuationLinesAreNoEntries",
     &setupCfg,
     {"names", "FILE", "options"},
     0,
     "install_requires\npython_requires\n"},
    {"QuotesKept",
     &phpIni,
     {"get", "FILE", "PHP", "error_log"},
     0,
     "\"/var/log/php errors.log\"\n"},
    {"BracketInsideAValue", &phpIni, {"get", "FILE", "PHP", "listen"}, 0, "[::1]:9000\n"},
    {"EntryAfterABracketInAValue", &phpIni, {"get", "FILE", "PHP", "memory_limit"}, 0, "128M\n"},
    {"SubsectionHeader",
     &gitConfig,
     {"get", "FILE", "remote \"origin\"", "url"},
     0,
     "https://example.org/repo.git\n"},
    {"TabIndentedEntries",
     &gitConfig,
     {"get", "--format", "sh", "FILE", "core"},
     0,
     "bare='false'\n"},
    {"RepeatedSectionLastValue", &repeated, {"get", "FILE", "a", "x"}, 0, "2\n"},
    {"RepeatedSectionListedOnce", &repeated, {"get", "FILE"}, 0, "a\nb\n"},
    {"RepeatedSectionsMerged",
     &repeated,
     {"get", "--format", "json", "FILE", "a"},
     0,
     "{\"x\":\"2\",\"z\":\"3\"}\n"},
};
INSTANTIATE_TEST_SUITE_P(Reads, KovaConfig,
                         ::testing::Combine(::testing::ValuesIn(reads),
                                            ::testing::ValuesIn(lineEnds)),
                         caseName);

// Catches a second header or a second line written for what exists, a new entry written in
// another style than its section's, inside a continued value, after the section's trailing
// empty line or before its comments, and an erase that leaves a line of a repeated name.
const ConfigCase writes[] = {
    {"ReplaceChangesOnlyTheValue",
     &dropIn,
     {"set", "FILE", "Service", "Environment", "X=2"},
     0,
     "",
     "",
     "# /etc/systemd/system/web.service.d/override.conf\n[Service]\nEnvironment=LANG=C\n"
     "Environment = X=2\nExecStart=\nExecStart=/usr/bin/web --port 80\n"},
    {"NewSectionAfterOneEmptyLine",
     &dropIn,
     {"set", "FILE", "Unit", "After", "network.target"},
     0,
     "",
     "",
     dropIn + "\n[Unit]\nAfter=network.target\n"},
    {"EraseEveryLineOfTheEntry",
     &dropIn,
     {"del", "FILE", "Service", "ExecStart"},
     0,
     "",
     "",
     "# /etc/systemd/system/web.service.d/override.conf\n[Service]\nEnvironment=LANG=C\n"
     "Environment = DEBUG=1\n"},
    {"NewEntryAfterTheCommentedDefaults",
     &journald,
     {"set", "FILE", "Journal", "Storage", "volatile"},
     0,
     "",
     "",
     journald + "Storage=volatile\n"},
    {"ExistingSectionLevelOnACommentedSection",
     &journald,
     {"set", "--existing=section", "FILE", "Journal", "Compress", "no"},
     0,
     "",
     "",
     journald + "Compress=no\n"},
    {"ExistingEntryLevelOnACommentedDefault",
     &journald,
     {"set", "--existing", "FILE", "Journal", "Compress", "no"},
     1,
     "",
     "kova: set app\\.ini: no entry Compress in section \\[Journal\\]\n"},
    {"LocalisedKeyInPlace",
     &desktop,
     {"set", "FILE", "Desktop Entry", "Name[de]", "Vi"},
     0,
     "",
     "",
     "[Desktop Entry]\nName=Vim\nName[de]=Vi\nGenericName=Text Editor\n"
     "GenericName[de]=Texteditor\nExec=vim %F\nCategories=Utility;TextEditor;\n\n"
     "[Desktop Action new]\nName=New Window\n"},
    {"NewKeyBeforeTheEmptyLine",
     &desktop,
     {"set", "FILE", "desktop entry", "Name[fr]", "Vim"},
     0,
     "",
     "",
     "[Desktop Entry]\nName=Vim\nName[de]=Vim\nGenericName=Text Editor\n"
     "GenericName[de]=Texteditor\nExec=vim %F\nCategories=Utility;TextEditor;\nName[fr]=Vim\n\n"
     "[Desktop Action new]\nName=New Window\n"},
    {"EraseTheLastSection",
     &desktop,
     {"del", "FILE", "Desktop Action new"},
     0,
     "",
     "",
     "[Desktop Entry]\nName=Vim\nName[de]=Vim\nGenericName=Text Editor\n"
     "GenericName[de]=Texteditor\nExec=vim %F\nCategories=Utility;TextEditor;\n\n"},
    {"NewEntryInTheSectionsStyle",
     &setupCfg,
     {"set", "FILE", "metadata", "author", "Bob"},
     0,
     "",
     "",
     "[metadata]\nname = demo\nversion = 1.0\nauthor = Bob\n\n[options]\ninstall_requires =\n"
     "    requests\n    click>=7\npython_requires = >=3.8\n\n[options.extras_require]\ndev =\n"
     "    pytest\n"},
    {"NewEntryAfterAContinuedValue",
     &setupCfg,
     {"set", "FILE", "options.extras_require", "docs", "sphinx"},
     0,
     "",
     "",
     setupCfg + "docs = sphinx\n"},
    {"ReplaceAContinuedValueWhole",
     &setupCfg,
     {"set", "FILE", "options", "install_requires", "numpy"},
     0,
     "",
     "",
     "[metadata]\nname = demo\nversion = 1.0\n\n[options]\ninstall_requires =numpy\n"
     "python_requires = >=3.8\n\n[options.extras_require]\ndev =\n    pytest\n"},
    {"EraseAContinuedValueWhole",
     &setupCfg,
     {"del", "FILE", "options", "install_requires"},
     0,
     "",
     "",
     "[metadata]\nname = demo\nversion = 1.0\n\n[options]\npython_requires = >=3.8\n\n"
     "[options.extras_require]\ndev =\n    pytest\n"},
    {"ReplaceAfterABracketInAValue",
     &phpIni,
     {"set", "FILE", "PHP", "memory_limit", "256M"},
     0,
     "",
     "",
     "; PHP settings\n[PHP]\n; Maximum execution time\nmax_execution_time = 30\n"
     "error_log = \"/var/log/php errors.log\"\nlisten = [::1]:9000\nmemory_limit = 256M\n"},
    {"NewEntryKeepsTheIndent",
     &gitConfig,
     {"set", "FILE", "core", "filemode", "true"},
     0,
     "",
     "",
     "[core]\n\tbare = false\n\tfilemode = true\n[remote \"origin\"]\n"
     "\turl = https://example.org/repo.git\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n"},
    {"ReplaceTheLineAReadReturns",
     &repeated,
     {"set", "FILE", "A", "X", "9"},
     0,
     "",
     "",
     "[a]\nx=1\n[b]\ny=1\n[a]\nx=9\nz=3\n"},
    {"NewEntryInTheLastBlock",
     &repeated,
     {"set", "FILE", "a", "w", "4"},
     0,
     "",
     "",
     repeated + "w=4\n"},
    {"EraseAnEntryInEveryBlock",
     &repeated,
     {"del", "FILE", "a", "x"},
     0,
     "",
     "",
     "[a]\n[b]\ny=1\n[a]\nz=3\n"},
    {"EraseASectionInEveryBlock", &repeated, {"del", "FILE", "a"}, 0, "", "", "[b]\ny=1\n"},
    {"EraseWhatIsMissing",
     &repeated,
     {"del", "--verbose", "FILE", "a", "nope"},
     0,
     "",
     "kova: unchanged app\\.ini\n"},
    {"SetTheValueThere",
     &phpIni,
     {"set", "--verbose", "FILE", "PHP", "memory_limit", "128M"},
     0,
     "",
     "kova: unchanged app\\.ini\n"},
};
INSTANTIATE_TEST_SUITE_P(Writes, KovaConfig,
                         ::testing::Combine(::testing::ValuesIn(writes),
                                            ::testing::ValuesIn(lineEnds)),
                         caseName);

// Catches merge input read by the classic rules (comment and indented lines, blanks around
// "=", "[" inside a name) and a merge that adds a second line for an entry that exists.
const ConfigCase merges[] = {
    {"MergeInTheFilesStyle",
     &dropIn,
     {"merge", "FILE"},
     0,
     "",
     "",
     "# /etc/systemd/system/web.service.d/override.conf\n[Service]\nEnvironment=LANG=C\n"
     "Environment = "
     "A=2\nExecStart=\nExecStart=/bin/true\n\n[Install]\nWantedBy=multi-user.target\n",
     "# drop-in\n\n[ Service ]\n  Environment = A=2  \n; "
     "ExecStart=/bin/false\nexecstart=/bin/true\n"
     "[Install]\nWantedBy = multi-user.target\n"},
    {"MergeLocalisedKeys",
     &desktop,
     {"merge", "FILE", "Desktop Entry"},
     0,
     "",
     "",
     "[Desktop Entry]\nName=Vim\nName[de]=Vim (de)\nGenericName=Text Editor\n"
     "GenericName[de]=Texteditor\nExec=vim %F\nCategories=Utility;TextEditor;\nName[fr]=Vim "
     "(fr)\n\n"
     "[Desktop Action new]\nName=New Window\n",
     "Name[de] = Vim (de)\r\nName[fr]=Vim (fr)\r\n"},
    {"MergeRefusesALineWithoutEquals",
     &desktop,
     {"merge", "FILE"},
     2,
     "",
     "kova: merge: line 3: no '=' in the line: Exec\n",
     std::nullopt,
     "[Desktop Entry]\n# a comment\nExec\n"},
    {"MergeRefusesANameBeginningWithBracket",
     &desktop,
     {"merge", "FILE", "Desktop Entry"},
     2,
     "",
     "kova: merge: line 1: the entry name must not begin with '\\[': \\[x\\n",
     std::nullopt,
     "[x=1\n"},
};
INSTANTIATE_TEST_SUITE_P(Merges, KovaConfig,
                         ::testing::Combine(::testing::ValuesIn(merges),
                                            ::testing::ValuesIn(lineEnds)),
                         caseName);

// Catches a line without "=" lost from a listing or taken for an entry, and --int and
// --list not applied to the value's text under config.
const ConfigCase options[] = {
    {"LineWithoutEqualsListedAsItStands",
     &loose,
     {"get", "FILE", "s"},
     0,
     "foo\nx=1\nlist=1,2,-3\nbig=99999\n"},
    {"LineWithoutEqualsIsNoEntry",
     &loose,
     {"get", "FILE", "s", "foo"},
     1,
     "",
     "kova: get app\\.ini: no entry foo in section \\[s\\]\n"},
    {"JsonLeavesOutALineWithoutEquals",
     &loose,
     {"get", "--format", "json", "FILE", "s"},
     0,
     "{\"x\":\"1\",\"list\":\"1,2,-3\",\"big\":\"99999\"}\n"},
    {"IntegerList", &loose, {"get", "--int", "--list", ",", "FILE", "s", "list"}, 0, "1\n2\n-3\n"},
    {"IntegerOutOfRange",
     &loose,
     {"get", "--int", "FILE", "s", "big"},
     1,
     "",
     "kova: get app\\.ini: the value of big in section \\[s\\] is out of the 16-bit range: "
     "99999\n"},
    {"SetInteger",
     &loose,
     {"set", "--int", "FILE", "s", "x", "-7"},
     0,
     "",
     "",
     "[s]\nfoo\nx = -7\nlist = 1,2,-3\nbig = 99999\n"},
    {"SetList",
     &loose,
     {"set", "--list", "/", "FILE", "s", "pets", "dog", "cat"},
     0,
     "",
     "",
     loose + "pets = dog/cat\n"},
};
INSTANTIATE_TEST_SUITE_P(Options, KovaConfig,
                         ::testing::Combine(::testing::ValuesIn(options),
                                            ::testing::ValuesIn(lineEnds)),
                         caseName);

// Catches --cipher under config writing the plain text, or reading back other text.
TEST(KovaConfigCipher, WrittenAsHexAndReadBack) {
    TempDirectory dir("kova-config");
    writeFile(dir.path() / "app.ini", "[s]\nuser = bob\n");
    auto run = runProgram(program, dir.path(),
                          {"set", "--cipher", "s3cret", "app.ini", "s", "pw", "hello world"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = readFile(dir.path() / "app.ini").value_or("");
    EXPECT_TRUE(std::regex_match(bytes, std::regex("\\[s\\]\nuser = bob\npw = [0-9A-F]{22}\n")))
        << bytes;
    run = runProgram(program, dir.path(), {"get", "--cipher", "s3cret", "app.ini", "s", "pw"});
    EXPECT_EQ(run.out, "hello world\n");
}

// Catches names and values that would add a line, or a line that is no entry, written all
// the same (or refused with a number in place of words), and a refusal that touches the file.
const ConfigCase refused[] = {
    {"SectionHoldsBracket",
     &desktop,
     {"set", "FILE", "a]b", "e", "v"},
     2,
     "",
     "kova: the section name must not hold '\\]': a\\]b\n"},
    {"EntryBeginsWithHash",
     &desktop,
     {"set", "FILE", "s", "#e", "v"},
     2,
     "",
     "kova: the entry name must not begin with '#': #e\n"},
    {"EntryBeginsWithSemicolonAfterBlanks",
     &desktop,
     {"set", "FILE", "s", "  ;e", "v"},
     2,
     "",
     "kova: the entry name must not begin with ';':   ;e\n"},
    {"EntryBeginsWithBracket",
     &desktop,
     {"get", "FILE", "s", "[e"},
     2,
     "",
     "kova: the entry name must not begin with '\\[': \\[e\n"},
    {"EntryHoldsEquals",
     &desktop,
     {"del", "FILE", "s", "a=b"},
     2,
     "",
     "kova: the entry name must not hold '=': a=b\n"},
    {"ValueHoldsLineBreak",
     &desktop,
     {"set", "FILE", "s", "e", "a\nb"},
     2,
     "",
     "kova: the value must not hold a line break \\(CR or LF\\)\n"},
    {"SectionOfBlanks",
     &desktop,
     {"set", "FILE", " \t", "e", "v"},
     2,
     "",
     "kova: the section name is empty\n"},
    {"EntryOfBlanks",
     &desktop,
     {"set", "FILE", "s", "  ", "v"},
     2,
     "",
     "kova: the entry name is empty\n"},
    {"UnknownDialect",
     &desktop,
     {"get", "--dialect", "ini", "FILE"},
     2,
     "",
     "kova: unknown dialect 'ini' \\(config, classic or windows\\) \\(see kova --help\\)\n"},
};
INSTANTIATE_TEST_SUITE_P(Refused, KovaConfig,
                         ::testing::Combine(::testing::ValuesIn(refused),
                                            ::testing::ValuesIn(lineEnds)),
                         caseName);

// Catches a --dialect that changes nothing: the same file read by each dialect's rules.
TEST(KovaConfigDialects, EachDialectReadsByItsRules) {
    TempDirectory dir("kova-config");
    writeFile(dir.path() / "app.ini", "[s]\nemail = \"bob@example.org\"\n# x=1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"get", "app.ini", "s", "email"}, 0, "\"bob@example.org\"\n"},
        {{"--dialect=config", "get", "app.ini", "s", "# x"}, 2, ""},
        {{"--dialect", "windows", "get", "app.ini", "s", "email"}, 0, "bob@example.org\n"},
        {{"--dialect", "windows", "get", "app.ini", "s", "# x"}, 0, "1\n"},
        // Under classic the LF file is one line: no entry can be found in it.
        {{"--dialect", "classic", "get", "app.ini", "s", "email"}, 1, ""},
    };
    for (const auto& c : cases) {
        const auto run = runProgram(program, dir.path(), c.args, "", {"LC_ALL=C"});
        EXPECT_EQ(run.status, c.status) << c.args[c.args.size() - 1] << " " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[c.args.size() - 1];
    }
}

// Catches any value that configparser reads otherwise than kova, or a write after which
// configparser reads another change than the one asked, a CR written into an LF file or a
// header written twice: every fixture, in each of its line ends, through
// tests/cli/configparser_check.py.
TEST(KovaConfigParser, AgreesWithConfigparser) {
    if (std::system("python3 -c 'import configparser' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3";
    TempDirectory dir("kova-config");
    std::vector<std::string> args = {KOVA_CONFIGPARSER_CHECK, program};
    const std::pair<const char*, const std::string*> fixtures[] = {
        {"override.conf", &dropIn}, {"journald.conf", &journald}, {"vim.desktop", &desktop},
        {"setup.cfg", &setupCfg},   {"php.ini", &phpIni},         {"repeated.ini", &repeated},
        {"config", &gitConfig},
    };
    for (const auto& [name, text] : fixtures)
        for (const auto& end : lineEnds) {
            const std::string file = std::string(end == "\n"   ? "lf-"
                                                 : end == "\r" ? "cr-"
                                                               : "crlf-") +
                                     name;
            writeFile(dir.path() / file, withLineEnds(*text, end));
            args.push_back(file);
        }
    const auto run = runProgram(
        "/usr/bin/env", dir.path(),
        [&] {
            std::vector<std::string> all = {"python3"};
            all.insert(all.end(), args.begin(), args.end());
            return all;
        }(),
        "", {}, 120);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex("checked 21 files, [0-9]+ cases, 0 mismatches")))
        << run.out;
}

} // namespace
