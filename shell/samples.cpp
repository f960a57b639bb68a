/*
 * Draws the parts that tutorial pages have in common: the title row, the sample code of a write
 * call and a line with a coloured first word. The functions keep nothing between calls; colours
 * and the quote character come from the caller's roles or state. Each selects a role before it
 * prints and goes back to Main at the end, so a page can go on printing without choosing colours
 * again.
 */
#include "shell/samples.h"

#include <string>

#include "shell/ppsdemo.h"

namespace kovademo {
namespace {

void sampleLine(TextScreen& screen, const ColourRoles& roles, const std::string& text) {
    useColours(screen, roles.sampleCode);
    screen.print(text);
}

} // namespace

void drawTitleBar(TextScreen& screen, const ColourRoles& roles, std::string_view title) {
    // No page has a title of more than 80 characters; a longer one is cut to the row.
    title = title.substr(0, screenColumns);
    // Half the free columns, rounded down, go before the title: 11 characters leave 69, so 34
    // blanks stand before it and 35 after. The cut above also keeps this unsigned subtraction from
    // wrapping round to a huge length.
    std::string line((screenColumns - title.size()) / 2, ' ');
    line += title;
    line.resize(screenColumns, ' ');

    useColours(screen, roles.titleBar);
    // The text area is widened to take in row 1 for the title, then set back to rows 2 to 24, as
    // start-up chose it.
    screen.setTextArea(1, 24);
    screen.locate(1, 1);
    screen.print(line, End::None);
    screen.setTextArea(2, 24);
    useColours(screen, roles.main);
}

void printWriteCallSample(TextScreen& screen, const ShellState& state,
                          std::string_view functionName, std::string_view section,
                          std::string_view entry, std::string_view value, std::string_view fileName,
                          std::int16_t form) {
    const auto line = [&](const std::string& text) { sampleLine(screen, state.colours, text); };
    const std::string q = state.quoteChar;
    // Any other name takes the integer path: the value is printed without quotes and the variable
    // is pint%.
    const bool isString = functionName == "WPPS%";
    const std::string name(functionName);

    if (form == 0) {
        // An empty argument gets no assignment line, though the call printed below still names its
        // variable.
        if (!fileName.empty()) line("    filename$ = " + q + std::string(fileName) + q);
        if (!section.empty()) line("    section$ = " + q + std::string(section) + q);
        if (!entry.empty()) line("    entry$ = " + q + std::string(entry) + q);
        if (!value.empty()) {
            if (isString)
                line("    pstring$ = " + q + std::string(value) + q);
            else
                line("    pint% = " + std::string(value));
        }
        line("    success% = " + name + " (section$, entry$, " + (isString ? "pstring$" : "pint%") +
             ", filename$)");
    } else {
        // For WPPI% with "Main", "Forecolor", 7 and "test.ini" the line reads success% = WPPI%
        // ("Main", "Forecolor", 7, "test.ini"); for WPPS% the 7 would stand in quotes too.
        const std::string argument =
            isString ? q + std::string(value) + q + ", " : std::string(value) + ", ";
        line("    success% = " + name + " (" + q + std::string(section) + q + ", " + q +
             std::string(entry) + q + ", " + argument + q + std::string(fileName) + q + ")");
    }
    line("    PRINT " + q + "success% = " + q + "; success% ");
    useColours(screen, state.colours.main);
    screen.print("");
}

void printKeywordLine(TextScreen& screen, const ColourRoles& roles, std::string_view text) {
    const std::size_t blank = text.find(' ');
    // The blank stays with the first word: "GPPI% reads" is split at index 6. Without a blank the
    // split is at 0, so nothing goes in the Special colour and the whole text goes in Main.
    const std::size_t keyword = blank == std::string_view::npos ? 0 : blank + 1;
    useColours(screen, roles.special);
    screen.print(text.substr(0, keyword), End::None);
    useColours(screen, roles.main);
    screen.print(text.substr(keyword));
}

} // namespace kovademo
