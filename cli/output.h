// Text forms of what kova prints: shell words and names for eval, JSON strings.
#pragma once

#include "cli/arguments.h"

#include <string>
#include <string_view>
#include <vector>

namespace kova::cli {

// The text in single quotes, each ' written as '\'' : the shell reads back the same bytes.
std::string shellQuoted(std::string_view text);

// A shell variable name for an entry name: every byte that is not a letter, a digit or "_"
// becomes "_", and a name that is empty or begins with a digit gets a "_" in front.
std::string shellName(std::string_view name);

// The text as a JSON string in double quotes: '"', '\' and the bytes below 32 escaped,
// valid UTF-8 sequences kept as they stand, and every other byte of 128 or more written
// as \u00XX (its Latin-1 reading), so that the output is always valid JSON.
std::string jsonString(std::string_view text);

// A list of names (section names when sectionNames) in the format: one a line, quoted words
// on one line (sh), a JSON array, or [name] lines for section names (ini).
std::string namesText(const std::vector<std::string>& names, Format format, bool sectionNames);

// The lines of a section, each "name=value" split at its first "=", in the format: the lines
// as they stand (ini: under the header line), name='value' lines for eval (sh), or a JSON
// object. sh and JSON leave out a line without "=".
std::string sectionText(const std::string& section, const std::vector<std::string>& lines,
                        Format format);

} // namespace kova::cli
