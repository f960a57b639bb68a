// The string cipher behind WPPSE and GPPSE: a byte-wise exclusive-or with a short key
// text derived from the first ten characters of the caller's key, stored as hex text.
//
// The cipher hides text from a casual look at the file; it is not encryption. Anyone who
// can read the file can recover the values: the key text is at most eleven characters,
// used over and over, so a few known or guessed characters of one value give it away, and
// with it every value enciphered with the same key. Keep real secrets (passwords, tokens)
// out of profile files, or encrypt them with a real tool, such as a key store or gpg,
// before writing them. The cipher stays as it is, since stored files rely on it.
#pragma once

#include <cstdint>
#include <kova/export.h>
#include <string>

namespace kova {

// The key text for cipher: 2 to 11 upper-case hex digits derived from the first ten
// characters of cipher with a fixed base of 5. Characters past the tenth do not count; a
// shorter key counts as padded with blanks to ten, and a NUL among the ten counts as a
// blank too, so "", ten blanks and ten NULs are the same key.
KOVA_API std::string deriveKeyText(const std::string& cipher);

// text XOR the key text of cipher (used from its first character, over and over), each
// byte written as two upper-case hex digits: the result is twice as long as text, and ""
// for "".
KOVA_API std::string encipherHex(const std::string& text, const std::string& cipher);

// Reverses encipherHex: each pair of characters of hex (the last one alone when the length
// is odd) is read by hexValue and XORed with the key text of cipher; a code below 32
// comes back as "." (so tabs, CR and LF do not survive a round trip). The result is half
// as long as hex, rounded up. A wrong key is not detected: it gives other characters.
KOVA_API std::string decipherHex(const std::string& hex, const std::string& cipher);

// The value of one or two hex digits, 0 to 255: small letters count as capitals, and
// blanks before and after are ignored (" 5" and "5 " give 5). A character that is no hex
// digit counts as the digit 0 in its place ("G5" gives 5, "5G" gives 80); of a longer text
// only the last two characters count (the value modulo 256).
KOVA_API std::int16_t hexValue(const std::string& digits);

} // namespace kova
