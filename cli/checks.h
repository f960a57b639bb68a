// The checks of names, values and numbers that kova makes before it opens anything, so that
// no argument can add a line it does not name, and each refusal says what is wrong with
// which argument.
#pragma once

#include "cli/arguments.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::cli {

// text without the blanks (spaces and tabs) at its start and end.
std::string_view trimmed(std::string_view text);

// The problem with a name or value under the dialect, in words; nullopt when it can be
// written and read back. Under config and windows names are trimmed of blanks first.
std::optional<std::string> checkText(const std::string& what, const std::string& text);
std::optional<std::string> checkSection(const std::string& section, DialectChoice dialect);
std::optional<std::string> checkEntry(const std::string& entry, DialectChoice dialect);

// Strictly an integer of -32768..32767: an optional sign and digits.
std::optional<std::int16_t> parseInteger(const std::string& text);

// The key of --cipher, or the first line of the --cipher-file (a CR before its LF dropped);
// nullopt with status set and the line written when the key file cannot be read.
std::optional<std::string> readKey(const Arguments& a, int& status);

// A listing of the library, its items each ended by a CR, as items.
std::vector<std::string> splitAtCr(const std::string& listing);

} // namespace kova::cli
