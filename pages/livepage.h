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
#include "shell/samples.h"

namespace kovademo::livepage {

inline const ColourRoles& roles(Shell& s) {
    return s.state.colours;
}

// The value between the double quotes that sample code prints around string literals.
inline std::string quoted(Shell& s, std::string_view text) {
    const std::string& q = s.state.quoteChar;
    std::string out;
    out.reserve(text.size() + 2 * q.size());
    out.append(q).append(text).append(q);
    return out;
}

// Prints text in the given colour role.
inline void say(Shell& s, const ColourPair& role, std::string_view text, End end = End::Line) {
    useColours(s.screen, role);
    s.screen.print(text, end);
}

// Prints a number in the print format (leading blank or minus, one trailing blank).
inline void sayNumber(Shell& s, const ColourPair& role, std::int16_t value, End end = End::Line) {
    useColours(s.screen, role);
    s.screen.printNumber(value, end);
}

// A function's declaration in the Special colour, an empty row, then the row that leads
// into the sample code ("For example:", "Here's how it works:").
inline void printDeclaration(Shell& s, std::string_view declaration, std::string_view intro) {
    say(s, roles(s).special, declaration);
    say(s, roles(s).main, "");
    say(s, roles(s).main, intro);
}

// A label and the number after it, as PRINT "label"; n% shows them.
inline void sayWithNumber(Shell& s, const ColourPair& role, std::string_view label,
                          std::int16_t value, End end = End::Line) {
    say(s, role, label, End::None);
    sayNumber(s, role, value, end);
}

// The empty row and the "RESULTS:" heading above the results of a reading page.
inline void sayResultsHeading(Shell& s) {
    say(s, roles(s).highlight, "");
    say(s, roles(s).highlight, "RESULTS:");
}

// The sample-code rows that set filename$, section$ and entry$ before a reading call.
inline void printArgumentSample(Shell& s, std::string_view section, std::string_view entry) {
    const ColourPair& code = roles(s).sampleCode;
    say(s, code, "    filename$ = " + quoted(s, "test.ini"));
    say(s, code, "    section$ = " + quoted(s, section));
    say(s, code, "    entry$ = " + quoted(s, entry));
}

// "If the entry '<entry>' or the section '<section>' could not be found," on one row.
inline void printNotFoundLine(Shell& s, std::string_view entry, std::string_view section) {
    const ColourPair& main = roles(s).main;
    say(s, main, "If the entry '", End::None);
    say(s, main, entry, End::None);
    say(s, main, "' or the section '", End::None);
    say(s, main, section, End::None);
    say(s, main, "' could not be found,");
}

// "returnval$ would equal the default$:  '<default>', and charcount% would" on one row,
// after printNotFoundLine on the pages that read a string.
inline void printDefaultReturnedLine(Shell& s, std::string_view defaultText) {
    const ColourPair& main = roles(s).main;
    say(s, main, "returnval$ would equal the default$:  '", End::None);
    say(s, main, defaultText, End::None);
    say(s, main, "', and charcount% would");
}

// The "RESULTS:" heading line of the writing pages, with its hint.
inline constexpr std::string_view resultsAdvanceHint =
    "RESULTS:     (Advance to the next screen to view the results in the INI file.)";

} // namespace kovademo::livepage
