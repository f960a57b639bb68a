/*
 * Turns the words of the command line into an Arguments value and writes the text of --help, both
 * driven by the option rows below and the table of commands. parseArguments walks the words once:
 * plain words are collected, and an option is found by optionNamed and stored by the apply of its
 * row. The first plain word becomes the command only after that walk, as options may stand before
 * it. Operand count, file name and option combinations are then checked in this order, since the
 * later checks rely on the earlier ones. A failure travels back as text in ParseResult::error.
 */
#include "cli/arguments.h"

#include "cli/commands.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

namespace kova::cli {
namespace {

// One option: its names, its value, the forms it goes with, the options it does not go
// with, its lines of --help and what it sets. A new option is one row.
struct OptionRow {
    // The spelling kept in Arguments::given and used in excludes and messages, even when the alias
    // was typed.
    const char* name;      // "--default"
    const char* alias;     // "-h", or nullptr
    const char* valueName; // "TEXT" for "--default TEXT"; nullptr: the option takes none
    // When true the parser leaves the next word alone: in "kova del --existing a.ini S" the word
    // a.ini stays an operand.
    bool valueOptional;    // the value only as "--name=VALUE" ("--existing" alone is allowed)
    // A mask of Form bits; the run has one form, and its bit must be in the mask.
    unsigned goesWith;     // the forms of the commands it goes with (cli/commands.h)
    // Naming a pair in one of the two rows is enough, because checkCombination looks at the row of
    // each given option.
    const char* excludes;  // the options it does not go with, separated by blanks
    const char* help;      // lines split at '\n'
    // Takes the value (empty for an option without one): the error in words, or empty.
    std::string (*apply)(Arguments& a, const std::string& value);
};

// The word must match exactly, case included; nullopt lets the caller phrase the error.
std::optional<kova::Durability> durabilityNamed(const std::string& name) {
    for (const auto& row : kova::durabilityLevels)
        if (name == row.word) return row.level;
    return std::nullopt;
}

// The words of the levels: "durable, consistent or none".
std::string durabilityWords() {
    std::string words;
    const std::size_t count = std::size(kova::durabilityLevels);
    for (std::size_t i = 0; i < count; ++i) {
        // With three levels, i = 1 puts ", " before the word and i = 2, the last, puts " or ".
        if (i > 0) words += i + 1 == count ? " or " : ", ";
        words += kova::durabilityLevels[i].word;
    }
    return words;
}

// Milliseconds: digits only, at most 2147483647.
std::optional<std::int32_t> millisecondsNamed(const std::string& text) {
    // 2147483647 has ten digits, so longer text is refused, even 00000000005. Ten digits cannot
    // overflow the long long below, which lets the range test wait until after the loop.
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Still needed after the length test: 2147483648 has ten digits too.
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<Format> formatNamed(const std::string& name) {
    if (name == "lines") return Format::lines;
    if (name == "sh") return Format::sh;
    if (name == "json") return Format::json;
    if (name == "ini") return Format::ini;
    return std::nullopt;
}

// The forms that name one entry, for the options that say how its value is read or written.
constexpr unsigned oneEntry = getEntry | setForm;
constexpr unsigned listings = getFile | getSection | namesForm;

// The order of the rows is the order in --help. The lambdas capture nothing, so they convert to
// plain function pointers. An apply runs while the words are still being read, before the command
// is known, so it judges its own value only; what depends on the command or on other options
// belongs in goesWith and excludes.
constexpr OptionRow options[] = {
    {"--default", nullptr, "TEXT", false, getEntry, "",
     "get: print TEXT when the file, section or entry is missing (exit 0)",
     [](Arguments& a, const std::string& value) {
         // An optional, so that an empty TEXT still counts as a default that was given.
         a.defaultText = value;
         return std::string();
     }},
    {"--int", nullptr, nullptr, false, oneEntry, "",
     "get/set a 16-bit integer (-32768..32767); fractions round half to\n"
     "even; a missing, empty or out-of-range value is an error",
     [](Arguments& a, const std::string&) {
         a.integer = true;
         return std::string();
     }},
    {"--cipher", nullptr, "KEY", false, oneEntry, "--cipher-file --int --list",
     "get/set an enciphered entry (hex text in the file); only the first\n"
     "ten characters of KEY count. It hides the text from a casual look\n"
     "but is no encryption: anyone with the file can recover the values.\n"
     "Keep real secrets out of profile files (or encrypt them with a real\n"
     "tool, such as gpg, before writing)",
     [](Arguments& a, const std::string& value) {
         a.cipher = value;
         return std::string();
     }},
    {"--cipher-file", nullptr, "F", false, oneEntry, "--cipher --int --list",
     "the same, with the key read from the first line of file F, so that\n"
     "the key stays out of the process list; the text is no better hidden",
     [](Arguments& a, const std::string& value) {
         a.cipherFile = value;
         return std::string();
     }},
    {"--list", nullptr, "DELIM", false, oneEntry, "",
     "get prints the items of an array entry one a line; set takes the\n"
     "items as the remaining arguments (with --int: integers)",
     [](Arguments& a, const std::string& value) {
         // Both "--list=" and "--list" followed by an empty word arrive here as an empty value.
         if (value.empty()) return std::string("--list needs a delimiter that is not empty");
         a.listDelim = value;
         return std::string();
     }},
    {"--format", nullptr, "FORMAT", false, listings, "",
     "get FILE [SECTION] and names: lines (default), sh, json or ini.\n"
     "sh: a section as name='value' lines for eval (bytes of a name other\n"
     "than letters, digits and _ become _); names as quoted words on one\n"
     "line, for eval \"set -- $(kova names --format sh FILE SECTION)\"",
     [](Arguments& a, const std::string& value) {
         const auto format = formatNamed(value);
         if (!format) return "unknown format '" + value + "' (lines, sh, json or ini)";
         a.format = *format;
         return std::string();
     }},
    {"--existing", nullptr, "WHAT", true, setForm | delForm | mergeForm, "",
     "set/del/merge: fail with status 1, writing nothing, unless WHAT\n"
     "exists: file, section, or entry (the default; for del FILE\n"
     "SECTION, the section). Without it set creates what is missing\n"
     "and del of what is missing does nothing",
     [](Arguments& a, const std::string& value) {
         // A bare --existing arrives as an empty value, so it means entry.
         if (value.empty() || value == "entry") {
             a.existing = Existing::entry;
         } else if (value == "section") {
             a.existing = Existing::section;
         } else if (value == "file") {
             a.existing = Existing::file;
         } else {
             return "unknown --existing '" + value + "' (file, section or entry)";
         }
         return std::string();
     }},
    {"--verbose", nullptr, nullptr, false, setForm | delForm | mergeForm, "",
     "set/del/merge: say on standard error whether the file changed:\n"
     "\"kova: changed FILE\" or \"kova: unchanged FILE\"",
     [](Arguments& a, const std::string&) {
         a.verbose = true;
         return std::string();
     }},
    {"--dialect", nullptr, "DIALECT", false, anyForm, "",
     "how the file is read and written. config (the default): Linux\n"
     "configuration files (systemd, desktop entries, setup.cfg): LF, CR LF\n"
     "or CR lines, names and values trimmed, # and ; comments, [ and ]\n"
     "inside a line ordinary bytes, a repeated section or entry read as one\n"
     "(the last value counts), new lines in the file's own style. classic:\n"
     "the classic calls' rules (CR LF lines, nothing trimmed, a section\n"
     "ends at the next [). windows: the Windows profile functions' rules",
     [](Arguments& a, const std::string& value) {
         if (value == "config") {
             a.dialect = DialectChoice::config;
         } else if (value == "classic") {
             a.dialect = DialectChoice::classic;
         } else if (value == "windows") {
             a.dialect = DialectChoice::windows;
         } else {
             return "unknown dialect '" + value + "' (config, classic or windows)";
         }
         return std::string();
     }},
    {"--encoding", nullptr, "CODEPAGE", false, anyForm, "",
     "how names match without regard to case: utf8 (a-z and the Latin-1\n"
     "letters written in UTF-8) or cp437 (a-z and the accented letters of\n"
     "code page 850). The default is utf8 when the locale's character set\n"
     "is UTF-8 (LC_ALL, LC_CTYPE, LANG) and cp437 otherwise.",
     [](Arguments& a, const std::string& value) {
         if (value == "utf8" || value == "UTF-8" || value == "utf-8") {
             a.encoding = Encoding::utf8;
         } else if (value == "cp437") {
             a.encoding = Encoding::cp437;
         } else {
             return "unknown encoding '" + value + "' (utf8 or cp437)";
         }
         return std::string();
     }},
    {"--durability", nullptr, "LEVEL", false, setForm | delForm | mergeForm, "",
     "set/del/merge: what a write survives. durable (the default): a\n"
     "killed process and a power failure leave the file old or new (the\n"
     "write waits for the disk); consistent: a killed process leaves it\n"
     "old or new, a power failure may tear it; none: no journal, a killed\n"
     "write may tear the file",
     [](Arguments& a, const std::string& value) {
         a.durability = durabilityNamed(value);
         // The words come from the same table that durabilityNamed searches, so the message lists
         // exactly what is accepted.
         if (!a.durability) return "unknown durability '" + value + "' (" + durabilityWords() + ")";
         return std::string();
     }},
    {"--lock-timeout", nullptr, "MS", false, anyForm, "",
     "how long to wait for a lock that another process holds (5000 ms\n"
     "unless given; 0 gives up at once); past it the command fails with\n"
     "status 3",
     [](Arguments& a, const std::string& value) {
         // The parser hands over the next word even if it begins with "-", so "--lock-timeout -5"
         // is refused here, at the "-".
         a.lockTimeout = millisecondsNamed(value);
         if (!a.lockTimeout)
             return "--lock-timeout needs a number of milliseconds, 0 to 2147483647: " + value;
         return std::string();
     }},
    {"--help", "-h", nullptr, false, anyForm, "", "show this help",
     [](Arguments& a, const std::string&) {
         // Any value of show other than command makes parseArguments return at once, so help needs
         // neither a command nor a file.
         a.show = Show::help;
         return std::string();
     }},
    {"--version", nullptr, nullptr, false, anyForm, "", "show the version",
     [](Arguments& a, const std::string&) {
         a.show = Show::version;
         return std::string();
     }},
};

// Finds a row by its long name or alias, matched whole: abbreviations are not recognised. The
// pointer leads into the constant table and stays valid; nullptr means unknown.
const OptionRow* optionNamed(std::string_view name) {
    for (const auto& option : options)
        if (name == option.name || (option.alias && name == option.alias)) return &option;
    return nullptr;
}

// Compares whole words of the list, not parts: "--cipher" is not found in "--cipher-file --int
// --list", although the first word begins with it. An empty list holds nothing.
bool listed(std::string_view list, std::string_view name) {
    for (std::size_t from = 0; from < list.size();) {
        auto end = list.find(' ', from);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(from, end - from) == name) return true;
        // After the last word end is list.size(), so from passes the size and the loop ends.
        from = end + 1;
    }
    return false;
}

// Checks which options go with the command's form and with each other.
std::string checkCombination(const Arguments& a) {
    // formOf reads a.command, so the command must be resolved and the operands filled in before
    // this check.
    const Form form = formOf(a);
    for (const auto& name : a.given) {
        // Dereferenced without a test because given holds only names copied from rows of the
        // table.
        const OptionRow& option = *optionNamed(name);
        if ((option.goesWith & form) == 0)
            return name + " goes with " + formNames(option.goesWith) + " only";
        // For "--int --cipher K" the row of --int excludes nothing, but the row of --cipher lists
        // --int, which gives "--cipher does not go with --int".
        for (const auto& other : a.given)
            if (listed(option.excludes, other)) return name + " does not go with " + other;
    }
    return {};
}

// Looks a command up by its exact name; nullptr when the table has none.
const CommandRow* commandNamed(std::string_view name) {
    for (const auto& command : commandTable())
        if (name == command.name) return &command;
    return nullptr;
}

std::string commandNames() {
    std::string names;
    const auto table = commandTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The last name is joined with " or ", the ones between with ", ".
        if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
        names += table[i].name;
    }
    return names;
}

// A line of --help: the label in a column of width, and the text beside it (on the next
// line when the label is wider), its further lines below.
void addHelpLine(std::string& text, const std::string& label, std::size_t width,
                 std::string_view does) {
    text += "  " + label;
    // Asks for at least two blanks between label and text. With width 19, "--existing[=WHAT]" has
    // 17 characters and just fits, while "--encoding CODEPAGE" has 19 and pushes its text to the
    // next line.
    if (label.size() + 2 > width) {
        text += '\n';
        // Two more than width, for the indent in front of the label, so that further lines start
        // in the same column as the first.
        text.append(width + 2, ' ');
    } else {
        text.append(width - label.size(), ' ');
    }
    for (std::size_t from = 0;;) {
        const auto end = does.find('\n', from);
        // At the last line end is npos; the count is then larger than what is left, and substr
        // stops at the end of the text.
        text += does.substr(from, end - from);
        text += '\n';
        if (end == std::string_view::npos) break;
        text.append(width + 2, ' ');
        from = end + 1;
    }
}

} // namespace

std::string usageText() {
    std::string text = "Usage: kova COMMAND FILE [SECTION [ENTRY [VALUE]]] [OPTIONS]\n"
                       "Reads and edits INI-style files in place; every other byte of the "
                       "file is kept.\n\nCommands:\n";
    // One line for each form rather than each command, so get takes three. At width 33 only the
    // usage of set is too long to share its line with the text.
    for (const auto& command : commandTable())
        for (const auto& form : command.forms)
            addHelpLine(text, form.usage, 33, form.does);
    text += "\nOptions:\n";
    for (const auto& option : options) {
        std::string label = option.alias ? std::string(option.alias) + ", " : std::string();
        label += option.name;
        // "[=WHAT]" shows that an optional value has to be attached, " TEXT" that the next word
        // may be the value.
        if (option.valueName)
            label += option.valueOptional ? std::string("[=") + option.valueName + "]"
                                          : std::string(" ") + option.valueName;
        addHelpLine(text, label, 19, option.help);
    }
    // Added by hand because "--" is handled in parseArguments and has no row in the table.
    addHelpLine(text, "--", 19,
                "end of options: later arguments may begin with \"-\" (a negative\n"
                "number such as -5 is taken as a value without it)");
    text += "\nExit status: 0 done; 1 the section or entry is missing (get, and set/del/merge\n"
            "with --existing), or an integer is unusable; 2 bad usage; 3 the file could not be\n"
            "read or written.\n";
    return text;
}

// Expects the words without the program's name, since the first plain word is taken as the
// command. Stops at the first error; the caller must look at error before it uses the arguments,
// which may be only partly filled.
ParseResult parseArguments(const std::vector<std::string>& words) {
    ParseResult result;
    Arguments& a = result.arguments;
    std::vector<std::string> plain;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // "-5" is a value (a negative number), not an option.
        const bool negativeNumber =
            word.size() >= 2 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
        // An empty word and a lone "-" are shorter than two characters and count as plain words.
        if (optionsEnded || word.size() < 2 || word[0] != '-' || negativeNumber) {
            plain.push_back(word);
            continue;
        }
        // Only the first "--" is dropped; a later one is caught by the optionsEnded test above and
        // becomes an operand.
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name VALUE" or "--name=VALUE".
        std::string name = word;
        // Keeps "--default=", which has an empty value, apart from "--default", which still has to
        // take the next word.
        std::optional<std::string> value;
        // Splits at the first "=" only, so "--list==" gives the option --list with the delimiter
        // "=".
        if (const auto equals = word.find('='); equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        const OptionRow* option = optionNamed(name);
        if (!option) {
            result.error = "unknown option '" + word + "' (put -- before values that begin with -)";
            return result;
        }
        // Replaces an alias by the long name, so that given, the messages and excludes share one
        // spelling.
        name = option->name;
        if (option->valueName && !value && !option->valueOptional) {
            if (i + 1 == words.size()) {
                result.error = name + " needs a value";
                return result;
            }
            // The next word is taken whatever it looks like: in "--default --int" the text is
            // "--int", and no integer option is set.
            value = words[++i];
        }
        // Catches forms such as "--int=5"; the value can only have come from an "=" here.
        if (!option->valueName && value) {
            result.error = name + " takes no value";
            return result;
        }
        result.error = option->apply(a, value.value_or(""));
        // --help and --version end the parsing too, so the first to come decides: "--help --bogus"
        // shows the help, "--bogus --help" reports the unknown option.
        if (!result.error.empty() || a.show != Show::command) return result;
        // A repeated option is recorded once, but its apply has run each time, so the last value
        // counts.
        if (std::find(a.given.begin(), a.given.end(), name) == a.given.end())
            a.given.push_back(name);
    }
    if (plain.empty()) {
        result.error = "no command given";
        return result;
    }
    a.command = commandNamed(plain[0]);
    if (!a.command) {
        result.error = "unknown command '" + plain[0] + "' (" + commandNames() + ")";
        return result;
    }
    // Dropping the command puts FILE at index 0, as the accessors of Arguments expect.
    a.operands.assign(plain.begin() + 1, plain.end());
    // A checkCount replaces fewest and most altogether. Without one, "kova names a.ini" has one
    // operand where two are needed and gets "too few arguments" with the synopsis.
    if (a.command->checkCount) {
        result.error = a.command->checkCount(a);
    } else if (a.operands.size() < a.command->fewest || a.operands.size() > a.command->most) {
        result.error = std::string(a.operands.size() < a.command->fewest ? "too few" : "too many") +
                       " arguments; usage: " + a.command->synopsis;
    }
    if (!result.error.empty()) return result;
    // file() reads operands[0], which exists only because the count check has passed: each command
    // needs at least one operand.
    if (a.file().empty()) {
        result.error = "the file name is empty";
        return result;
    }
    result.error = checkCombination(a);
    return result;
}

} // namespace kova::cli
