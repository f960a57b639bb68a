// Rows of the kovademo screen put together by hand, to compare with the screen a test
// reads back.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kovatest {

// A row assembled from texts placed at given 1-based columns (the 14-column print zones
// start at 1, 15, 29, ...), blanks in between.
inline std::string rowAt(std::initializer_list<std::pair<int, std::string_view>> pieces) {
    std::string row;
    for (const auto& [column, text] : pieces) {
        row.resize(static_cast<std::size_t>(column - 1), ' ');
        row += text;
    }
    return row;
}

// The status line of page 1..35 as the terminal shows it, as UTF-8 text.
inline std::string statusRow(int page) {
    const std::string counter = (page < 10 ? " " : "") + std::to_string(page);
    return " <Esc=Quit> <PageUp=Previous> <PageDown=Next>" + std::string(22, ' ') + "│ " + counter +
           " of 35";
}

} // namespace kovatest
