// The string cipher behind WPPSE and GPPSE: a byte-wise exclusive-or with a short key
// text derived from the first ten characters of the caller's key, stored as hex text.
#pragma once

#include <cstdint>
#include <string>

namespace kova {

std::string deriveKeyText(const std::string& cipher);
std::string encipherHex(const std::string& text, const std::string& cipher);
std::string decipherHex(const std::string& hex, const std::string& cipher);
std::int16_t hexValue(const std::string& digits);

} // namespace kova
