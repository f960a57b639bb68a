/*
 * Small text conversions that use neither the screen nor the shell's state.
 */
#include "shell/textforms.h"

namespace kovademo {

std::string numberText(std::int16_t value) {
    std::string digits = std::to_string(value);
    // The blank stands where a minus sign would: 12 gives " 12" and -5 gives "-5".
    return value < 0 ? digits : " " + digits;
}

// Changes a to z alone; other bytes, accented letters among them, stay as they are.
std::string upperCaseLetters(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

} // namespace kovademo
