// The common page elements: the title bar, the sample of a write call, keyword lines.
// Each leaves the Main colours selected.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/colours.h"
#include "shell/textscreen.h"

namespace kovademo {

struct ShellState;

void drawTitleBar(TextScreen& screen, const ColourRoles& roles, std::string_view title);
// The sample code of a WPPS% or WPPI% call: form 0 sets the variables first, any other
// form passes the values in the call.
void printWriteCallSample(TextScreen& screen, const ShellState& state,
                          std::string_view functionName, std::string_view section,
                          std::string_view entry, std::string_view value, std::string_view fileName,
                          std::int16_t form);
// text is code page 437; its first word and the blank after it go in the Special colour.
void printKeywordLine(TextScreen& screen, const ColourRoles& roles, std::string_view text);

} // namespace kovademo
