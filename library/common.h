// Rules that every part of the library shares: the error flag, case folding and the two
// number forms of entry strings. Internal to the library; not installed.
#pragma once

#include "library/settings.h"
#include "platform/fileio.h"

#include <kova/errors.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova::detail {

// What an internal routine returns: 0 (status::ok) or the error number that the public
// function records.
using fileio::Status;
namespace status = fileio::status;

// The longest string the library builds or returns. Lines are read through the file layer
// with the same limit.
inline constexpr std::size_t maxStringLength = 32767;
static_assert(maxStringLength == fileio::maxTextLine);

// Error numbers left in the error flag, named as in the table of kova/errors.h. The file
// layer numbers its failures by the same rows; its "line too long" is the library's "out of
// string space".
namespace err {
#define KOVA_ERROR_CONSTANT(number, name, text) inline constexpr std::int16_t name = number;
KOVA_ERRORS(KOVA_ERROR_CONSTANT)
#undef KOVA_ERROR_CONSTANT
} // namespace err

// The file layer keeps its own status numbers (it lies below the library); each must be
// the number of the library's row for that failure, since the library reports them as
// they are.
static_assert(status::lineTooLong == err::outOfStringSpace);
static_assert(status::badFileName == err::badFileName);
static_assert(status::fileNotFound == err::fileNotFound);
static_assert(status::diskFull == err::diskFull);
static_assert(status::tooManyFiles == err::tooManyFiles);
static_assert(status::permissionDenied == err::permissionDenied);
static_assert(status::pathFileAccess == err::pathFileAccess);
static_assert(status::pathNotFound == err::pathNotFound);

// The text of the number's row in kova/errors.h ("Illegal function call" for 5, "Nothing to
// erase" for -1), "Unknown error" for a number without a row (0 among them).
const char* errorText(std::int16_t number);

// Every public function starts with clearError() and records the status of its work with
// recordError() once; the internal routines under it return their status instead. 0
// records nothing, so a failure recorded before (a failed close) stays.
void clearError();
void recordError(Status number);

// Whether a section or entry name begins with ";", the mark of a comment line: such names
// are never read nor written.
inline bool beginsWithSemicolon(std::string_view name) {
    return !name.empty() && name.front() == ';';
}

// Upper case of one byte taken alone: a-z, and under code page 437 the small accented
// letters of code page 850 by their fixed table of 32 pairs. Under UTF-8 no byte of 128 or
// more folds alone. Every other byte is returned unchanged.
// The forms with utf8 fold under the code page given (foldsUtf8() read once by a loop); the
// others read the setting.
unsigned char upperByte(unsigned char c, bool utf8);
inline unsigned char upperByte(unsigned char c) {
    return upperByte(c, foldsUtf8());
}
// Upper case of c where previous is the byte in front of it (any byte, 0 at the start).
// Under UTF-8 the second byte of C3 A0..C3 BE (a Latin-1 small letter, but not the
// division sign C3 B7) becomes that of C3 80..C3 9E; otherwise upperByte(c).
inline unsigned char upperByteAfter(unsigned char previous, unsigned char c, bool utf8) {
    if (utf8 && previous == 0xC3 && c >= 0xA0 && c <= 0xBE && c != 0xB7)
        return static_cast<unsigned char>(c - 0x20);
    return upperByte(c, utf8);
}
inline unsigned char upperByteAfter(unsigned char previous, unsigned char c) {
    return upperByteAfter(previous, c, foldsUtf8());
}
// The upper case of a text whose first byte follows the byte previous. The length never
// changes.
std::string upperCase(std::string_view text, unsigned char previous = 0);

// The integer text form: one blank before a value that is zero or positive, "-" before a
// negative one, nothing after the digits (5 -> " 5", -3 -> "-3").
std::string integerText(std::int16_t value);

// The integer conversion of text: blanks, tabs, CR and LF are ignored anywhere; then an
// optional sign, digits, an optional fraction and an optional exponent (E or D, either
// case). Reading stops at the first byte that cannot continue the number; no number gives
// 0. The value is rounded half to even. A rounded value outside the 16-bit range gives no
// value (the caller's overflow error, 6), so the caller keeps what it had.
std::optional<std::int16_t> convertInteger(std::string_view text);

// Appends more to target unless that would pass maxStringLength, in which case target is
// left as it was and false is returned (the caller's out-of-string-space error, 14).
bool appendLimited(std::string& target, std::string_view more);

} // namespace kova::detail
