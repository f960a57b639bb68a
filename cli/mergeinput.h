// The input of merge, read in the chosen dialect into the entries it sets: a pure function
// of the text, so that every line is checked before the file is touched.
#pragma once

#include "cli/arguments.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kova::cli {

struct MergeLine {
    std::size_t number; // the input line, from 1
    std::string section;
    std::string entry;
    std::string value;
};

struct MergeInput {
    std::vector<MergeLine> lines;
    std::string error; // not empty: "merge: line N: what is wrong", and lines is empty
};

// Reads input as a fragment of a profile file. section, when given, is the section of every
// line, and a [section] line is refused. Under classic: lines end at LF (a CR before it is
// dropped), a line beginning with ";" and an empty line are skipped, "[name]" chooses the
// section, and an entry line is split at its first "=", nothing trimmed. Under config and
// windows: lines end at LF, CR LF or CR, blanks around a line, a name and a value are
// trimmed, empty lines and comment lines (";", and under config "#") are skipped, and a
// header is a line that begins with "[" and ends with "]". A NUL byte is refused in every
// dialect.
MergeInput readMergeInput(const std::string& input, DialectChoice dialect,
                          const std::optional<std::string>& section);

} // namespace kova::cli
