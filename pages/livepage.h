// Small printing helpers shared by the pages that make live library calls: each page is a
// list of lines in colour roles, so these keep the page routines close to that list. The
// opening and closing steps (beginPage, endPage) are those of every page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/pagesteps.h"
#include "pages/ppsdisp.h"
#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

namespace kovademo::livepage {

inline const ColourRoles& roles() { return shell().colours; }

// The value between the double quotes that sample code prints around string literals.
inline std::string quoted(std::string_view text) {
    const std::string& q = shell().quoteChar;
    std::string out;
    out.reserve(text.size() + 2 * q.size());
    out.append(q).append(text).append(q);
    return out;
}

// Prints text in the given colour role.
inline void say(const ColourPair& role, std::string_view text, End end = End::Line) {
    useColours(role);
    screen().print(text, end);
}

// Prints a number in the print format (leading blank or minus, one trailing blank).
inline void sayNumber(const ColourPair& role, std::int16_t value, End end = End::Line) {
    useColours(role);
    screen().printNumber(value, end);
}

// The "RESULTS:" heading line of the writing pages, with its hint.
inline constexpr std::string_view resultsAdvanceHint =
    "RESULTS:     (Advance to the next screen to view the results in the INI file.)";

} // namespace kovademo::livepage
