// The command line of kova: the command, its operands and the options, checked for the
// combinations that make sense. Parsing is a pure function of the arguments, driven by the
// tables of commands (cli/commands.h) and of options (cli/arguments.cpp), which also give
// the usage lines and --help.
#pragma once

#include <cstdint>
#include <kova/kovad.h>
#include <optional>
#include <string>
#include <vector>

namespace kova::cli {

struct CommandRow;

enum class Format { lines, sh, json, ini };
enum class Encoding { fromLocale, cp437, utf8 };
// How the file is read and written: the tutorial's rules, Windows's, or those of the
// configuration files of Linux.
enum class DialectChoice { classic, windows, config };
// What --existing asks to exist before a write: nothing, the file, the section, the entry
// (for del FILE SECTION, the section).
enum class Existing { nothing, file, section, entry };
// What the run does besides a command.
enum class Show { command, help, version };

struct Arguments {
    Show show = Show::command;
    const CommandRow* command = nullptr;
    // FILE, SECTION, ENTRY and the values, as far as given.
    std::vector<std::string> operands;
    // The long names of the options given, in the order given (each once).
    std::vector<std::string> given;

    std::optional<std::string> defaultText;
    bool integer = false;
    std::optional<std::string> cipher;     // --cipher KEY
    std::optional<std::string> cipherFile; // --cipher-file F
    std::optional<std::string> listDelim;  // --list DELIM
    Format format = Format::lines;
    Existing existing = Existing::nothing;
    bool verbose = false;
    Encoding encoding = Encoding::fromLocale;
    DialectChoice dialect = DialectChoice::config;
    std::optional<kova::Durability> durability; // --durability LEVEL
    std::optional<std::int32_t> lockTimeout;    // --lock-timeout MS

    const std::string& file() const { return operands[0]; }
    bool hasSection() const { return operands.size() > 1; }
    const std::string& section() const { return operands[1]; }
    bool hasEntry() const { return operands.size() > 2; }
    const std::string& entry() const { return operands[2]; }
};

struct ParseResult {
    Arguments arguments;
    std::string error; // not empty: bad usage, in words
};

// Options may stand anywhere; "--" ends them, so that a value may begin with "-".
ParseResult parseArguments(const std::vector<std::string>& words);

// The text of --help.
std::string usageText();

} // namespace kova::cli
