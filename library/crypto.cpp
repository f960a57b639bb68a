#include <kova/crypto.h>

#include "library/common.h"

#include <array>
#include <cstdint>

namespace kova {
namespace {

// The cipher base. Every enciphered entry ever written depends on it, so it must never
// change. 5 is the largest base for which 255 * (5^0 + ... + 5^9) = 622558530 stays
// below 2^31, the bound the key derivation's 32-bit sum needs.
constexpr std::int32_t cipherBase = 5;
constexpr std::size_t significantKeyLength = 10;

constexpr char hexDigits[] = "0123456789ABCDEF";

std::string hexWithoutLeadingZeros(std::uint32_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), hexDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    return digits;
}

// The code a key character counts with: blanks pad a short key, and a NUL counts as a
// blank too, since the derivation divides by every character's code.
std::int32_t keyCode(const std::string& cipher, std::size_t index) {
    if (index >= cipher.size()) return ' ';
    const auto c = static_cast<unsigned char>(cipher[index]);
    return c == 0 ? ' ' : c;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace

std::string deriveKeyText(const std::string& cipher) {
    std::array<std::int32_t, significantKeyLength> weights{};
    std::int32_t weight = 1;
    for (auto& w : weights) {
        w = weight;
        weight *= cipherBase;
    }
    std::int32_t sum = 0;
    std::int16_t acc = 0;
    for (std::size_t p = significantKeyLength; p >= 1; --p) {
        const std::int32_t c = keyCode(cipher, p - 1);
        sum += c * weights[p - 1];
        acc = static_cast<std::int16_t>(acc + sum % c);
    }
    return hexWithoutLeadingZeros(static_cast<std::uint32_t>(acc)) +
           hexWithoutLeadingZeros(static_cast<std::uint32_t>(sum ^ acc));
}

std::string encipherHex(const std::string& text, const std::string& cipher) {
    const std::string key = deriveKeyText(cipher);
    std::string hex;
    hex.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i] ^ key[i % key.size()]);
        hex += hexDigits[byte / 16];
        hex += hexDigits[byte % 16];
    }
    return hex;
}

std::string decipherHex(const std::string& hex, const std::string& cipher) {
    const std::string key = deriveKeyText(cipher);
    std::string text;
    text.reserve((hex.size() + 1) / 2);
    for (std::size_t at = 0, k = 0; at < hex.size(); at += 2, ++k) {
        const int value = hexValue(hex.substr(at, 2));
        const int code = value ^ static_cast<unsigned char>(key[k % key.size()]);
        text += code < 32 ? '.' : static_cast<char>(code);
    }
    return text;
}

std::int16_t hexValue(const std::string& digits) {
    const std::string folded = detail::upperCase(digits);
    const auto first = folded.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    const auto last = folded.find_last_not_of(' ');
    // Only the last two digits can change a value taken modulo 256; earlier ones would
    // only overflow.
    const std::size_t from = last - first + 1 > 2 ? last - 1 : first;
    int value = 0;
    for (std::size_t i = from; i <= last; ++i)
        value = value * 16 + hexDigitValue(folded[i]);
    return static_cast<std::int16_t>(value);
}

} // namespace kova
