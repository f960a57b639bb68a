// The two text forms the shell and the pages write themselves: a number as PRINT and the
// settings file show it, and names and keys in capitals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovademo {

// A blank before a value that is zero or positive, "-" before a negative one, nothing after
// the digits (5 -> " 5", -3 -> "-3").
std::string numberText(std::int16_t value);

// The text with a-z in capitals; every other byte as it is.
std::string upperCaseLetters(std::string_view text);

} // namespace kovademo
