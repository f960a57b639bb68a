// Text forms of what kova prints: shell words and names for eval, JSON strings.
#pragma once

#include <string>
#include <string_view>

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

} // namespace kova::cli
