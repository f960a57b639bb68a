// The command line of kova: the command, its operands and the options, checked for the
// combinations that make sense. Parsing is a pure function of the arguments.
#pragma once

#include <cstdint>
#include <kova/kovad.h>
#include <optional>
#include <string>
#include <vector>

namespace kova::cli {

enum class Command { get, names, set, del, merge, help, version };
enum class Format { lines, sh, json, ini };
enum class Encoding { fromLocale, cp437, utf8 };

struct Arguments {
    Command command = Command::help;
    // FILE, SECTION, ENTRY and the values, as far as given.
    std::vector<std::string> operands;
    std::optional<std::string> defaultText;
    bool integer = false;
    std::optional<std::string> cipher;     // --cipher KEY
    std::optional<std::string> cipherFile; // --cipher-file F
    std::optional<std::string> listDelim;  // --list DELIM
    Format format = Format::lines;
    bool formatGiven = false;
    bool existing = false;
    Encoding encoding = Encoding::fromLocale;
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
const char* usageText();

} // namespace kova::cli
