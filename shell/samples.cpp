// The common page elements: the title bar, the sample of a write call, keyword lines.
#include <string>

#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

namespace kovademo {
namespace {

void sampleLine(const std::string& text) {
    useColours(shell().colours.sampleCode);
    screen().print(text);
}

} // namespace

void drawTitleBar(std::string_view title) {
    const ShellState& state = shell();
    // No page has a title of more than 80 characters; a longer one is cut to the row.
    title = title.substr(0, TextScreen::columns);
    std::string line((TextScreen::columns - title.size()) / 2, ' ');
    line += title;
    line.resize(TextScreen::columns, ' ');

    useColours(state.colours.titleBar);
    screen().setTextArea(1, 24);
    screen().locate(1, 1);
    screen().print(line, End::None);
    screen().setTextArea(2, 24);
    useColours(state.colours.main);
}

void printWriteCallSample(std::string_view functionName, std::string_view section,
                          std::string_view entry, std::string_view value, std::string_view fileName,
                          std::int16_t form) {
    const ShellState& state = shell();
    const std::string q = state.quoteChar;
    const bool isString = functionName == "WPPS%";
    const std::string name(functionName);

    if (form == 0) {
        if (!fileName.empty()) sampleLine("    filename$ = " + q + std::string(fileName) + q);
        if (!section.empty()) sampleLine("    section$ = " + q + std::string(section) + q);
        if (!entry.empty()) sampleLine("    entry$ = " + q + std::string(entry) + q);
        if (!value.empty()) {
            if (isString)
                sampleLine("    pstring$ = " + q + std::string(value) + q);
            else
                sampleLine("    pint% = " + std::string(value));
        }
        sampleLine("    success% = " + name + " (section$, entry$, " +
                   (isString ? "pstring$" : "pint%") + ", filename$)");
    } else {
        const std::string argument =
            isString ? q + std::string(value) + q + ", " : std::string(value) + ", ";
        sampleLine("    success% = " + name + " (" + q + std::string(section) + q + ", " + q +
                   std::string(entry) + q + ", " + argument + q + std::string(fileName) + q + ")");
    }
    sampleLine("    PRINT " + q + "success% = " + q + "; success% ");
    useColours(state.colours.main);
    screen().print("");
}

void printKeywordLine(std::string_view text) {
    const std::size_t blank = text.find(' ');
    const std::size_t keyword = blank == std::string_view::npos ? 0 : blank + 1;
    useColours(shell().colours.special);
    screen().print(text.substr(0, keyword), End::None);
    useColours(shell().colours.main);
    screen().print(text.substr(keyword));
}

} // namespace kovademo
