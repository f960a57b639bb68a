#include "cli/arguments.h"

#include <cstddef>

namespace kova::cli {
namespace {

struct CommandName {
    const char* name;
    Command command;
    std::size_t fewest; // operands, FILE included
    std::size_t most;
};

constexpr CommandName commands[] = {
    {"get", Command::get, 1, 3}, {"names", Command::names, 2, 2}, {"set", Command::set, 4, 4},
    {"del", Command::del, 2, 3}, {"merge", Command::merge, 1, 2},
};

const char* usageOf(Command command) {
    switch (command) {
    case Command::get:
        return "kova get FILE [SECTION [ENTRY]]";
    case Command::names:
        return "kova names FILE SECTION";
    case Command::set:
        return "kova set FILE SECTION ENTRY VALUE";
    case Command::del:
        return "kova del FILE SECTION [ENTRY]";
    case Command::merge:
        return "kova merge FILE [SECTION] < LINES";
    default:
        return "kova COMMAND FILE ...";
    }
}

std::optional<kova::Durability> durabilityNamed(const std::string& name) {
    if (name == "durable") return kova::Durability::durable;
    if (name == "consistent") return kova::Durability::consistent;
    if (name == "none") return kova::Durability::none;
    return std::nullopt;
}

// Milliseconds: digits only, at most 2147483647.
std::optional<std::int32_t> millisecondsNamed(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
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

// Checks which options go with the command and its operands.
std::string checkCombination(const Arguments& a) {
    const bool oneEntry = (a.command == Command::get && a.hasEntry()) || a.command == Command::set;
    const bool listing =
        (a.command == Command::get && !a.hasEntry()) || a.command == Command::names;
    if (a.defaultText && !(a.command == Command::get && a.hasEntry()))
        return "--default goes with get FILE SECTION ENTRY only";
    if (a.integer && !oneEntry) return "--int goes with get FILE SECTION ENTRY and set only";
    if ((a.cipher || a.cipherFile) && !oneEntry)
        return "--cipher goes with get FILE SECTION ENTRY and set only";
    if (a.cipher && a.cipherFile) return "give --cipher or --cipher-file, not both";
    if ((a.cipher || a.cipherFile) && (a.integer || a.listDelim))
        return "--cipher does not go with --int or --list";
    if (a.listDelim && !oneEntry) return "--list goes with get FILE SECTION ENTRY and set only";
    if (a.listDelim && a.listDelim->empty()) return "--list needs a delimiter that is not empty";
    if (a.formatGiven && !listing)
        return "--format goes with get FILE, get FILE SECTION and names only";
    if (a.existing && a.command != Command::set && a.command != Command::del)
        return "--existing goes with set and del only";
    if (a.durability && a.command != Command::set && a.command != Command::del &&
        a.command != Command::merge)
        return "--durability goes with set, del and merge only";
    return {};
}

} // namespace

const char* usageText() {
    return R"usage(Usage: kova COMMAND FILE [SECTION [ENTRY [VALUE]]] [OPTIONS]
Reads and edits profile (.INI) files in place; every other byte of the file is kept.

Commands:
  kova get FILE SECTION ENTRY      print the entry string and a line end
  kova get FILE SECTION            print the section's entry lines, entry=string
  kova get FILE                    print the section names, one a line
  kova names FILE SECTION          print the section's entry names, one a line
  kova set FILE SECTION ENTRY VALUE
                                   set the entry (file, section and entry are created)
  kova del FILE SECTION [ENTRY]    erase the entry, or the whole section
  kova merge FILE [SECTION]        set each entry=string line of standard input; without
                                   SECTION, [section] lines choose the section. All lines
                                   are written as one: a failure or a crash part way
                                   leaves the file as it was (not under --durability none)

Options:
  --default TEXT     get: print TEXT when the file, section or entry is missing (exit 0)
  --int              get/set a 16-bit integer (-32768..32767); fractions round half to
                     even; a missing, empty or out-of-range value is an error
  --cipher KEY       get/set an enciphered entry (hex text in the file); only the first
                     ten characters of KEY count. It hides the text from a casual look
                     but is no encryption: anyone with the file can recover the values.
                     Keep real secrets out of profile files (or encrypt them with a real
                     tool, such as gpg, before writing)
  --cipher-file F    the same, with the key read from the first line of file F, so that
                     the key stays out of the process list; the text is no better hidden
  --list DELIM       get prints the items of an array entry one a line; set takes the
                     items as the remaining arguments (with --int: integers)
  --format FORMAT    get FILE [SECTION] and names: lines (default), sh, json or ini.
                     sh: a section as name='value' lines for eval (bytes of a name other
                     than letters, digits and _ become _); names as quoted words on one
                     line, for eval "set -- $(kova names --format sh FILE SECTION)"
  --existing         set/del: fail with status 1 instead of creating, or when there is
                     nothing to erase
  --encoding CODEPAGE
                     how names match without regard to case: utf8 (a-z and the Latin-1
                     letters written in UTF-8) or cp437 (a-z and the accented letters of
                     code page 437). The default is utf8 when the locale's character set
                     is UTF-8 (LC_ALL, LC_CTYPE, LANG) and cp437 otherwise.
  --durability LEVEL
                     set/del/merge: what a write survives. durable (the default): a
                     killed process and a power failure leave the file old or new (the
                     write waits for the disk); consistent: a killed process leaves it
                     old or new, a power failure may tear it; none: no journal, a killed
                     write may tear the file
  --lock-timeout MS  how long to wait for a lock that another process holds (5000 ms
                     unless given; 0 gives up at once); past it the command fails with
                     status 3
  -h, --help         show this help
  --version          show the version
  --                 end of options: later arguments may begin with "-" (a negative
                     number such as -5 is taken as a value without it)

Exit status: 0 done; 1 the section or entry is missing (get, and set/del with
--existing), or an integer is unusable; 2 bad usage; 3 the file could not be read or
written.
)usage";
}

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
        if (optionsEnded || word.size() < 2 || word[0] != '-' || negativeNumber) {
            plain.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            a.command = Command::help;
            return result;
        }
        if (word == "--version") {
            a.command = Command::version;
            return result;
        }
        // The options that take a value: "--name VALUE" or "--name=VALUE".
        std::string name = word;
        std::optional<std::string> value;
        if (const auto equals = word.find('='); equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        const bool takesValue = name == "--default" || name == "--cipher" ||
                                name == "--cipher-file" || name == "--list" || name == "--format" ||
                                name == "--encoding" || name == "--durability" ||
                                name == "--lock-timeout";
        if (takesValue && !value) {
            if (i + 1 == words.size()) {
                result.error = name + " needs a value";
                return result;
            }
            value = words[++i];
        }
        if (!takesValue && value) {
            result.error = name + " takes no value";
            return result;
        }
        if (name == "--default") {
            a.defaultText = *value;
        } else if (name == "--cipher") {
            a.cipher = *value;
        } else if (name == "--cipher-file") {
            a.cipherFile = *value;
        } else if (name == "--list") {
            a.listDelim = *value;
        } else if (name == "--format") {
            const auto format = formatNamed(*value);
            if (!format) {
                result.error = "unknown format '" + *value + "' (lines, sh, json or ini)";
                return result;
            }
            a.format = *format;
            a.formatGiven = true;
        } else if (name == "--encoding") {
            if (*value == "utf8" || *value == "UTF-8" || *value == "utf-8") {
                a.encoding = Encoding::utf8;
            } else if (*value == "cp437") {
                a.encoding = Encoding::cp437;
            } else {
                result.error = "unknown encoding '" + *value + "' (utf8 or cp437)";
                return result;
            }
        } else if (name == "--durability") {
            a.durability = durabilityNamed(*value);
            if (!a.durability) {
                result.error = "unknown durability '" + *value + "' (durable, consistent or none)";
                return result;
            }
        } else if (name == "--lock-timeout") {
            a.lockTimeout = millisecondsNamed(*value);
            if (!a.lockTimeout) {
                result.error =
                    "--lock-timeout needs a number of milliseconds, 0 to 2147483647: " + *value;
                return result;
            }
        } else if (name == "--int") {
            a.integer = true;
        } else if (name == "--existing") {
            a.existing = true;
        } else {
            result.error = "unknown option '" + word + "' (put -- before values that begin with -)";
            return result;
        }
    }
    if (plain.empty()) {
        result.error = "no command given";
        return result;
    }
    const CommandName* found = nullptr;
    for (const auto& c : commands)
        if (plain[0] == c.name) found = &c;
    if (!found) {
        result.error = "unknown command '" + plain[0] + "' (get, names, set, del or merge)";
        return result;
    }
    a.command = found->command;
    a.operands.assign(plain.begin() + 1, plain.end());
    // set --list takes any number of items after ENTRY.
    const std::size_t most = a.command == Command::set && a.listDelim ? SIZE_MAX : found->most;
    const std::size_t fewest = a.command == Command::set && a.listDelim ? 3 : found->fewest;
    if (a.operands.size() < fewest || a.operands.size() > most) {
        result.error = std::string(a.operands.size() < fewest ? "too few" : "too many") +
                       " arguments; usage: " + usageOf(a.command);
        return result;
    }
    if (a.file().empty()) {
        result.error = "the file name is empty";
        return result;
    }
    result.error = checkCombination(a);
    return result;
}

} // namespace kova::cli
