// One cell of the 80x25 text screen and the grid of them: the plain data that the text
// screen fills and the terminal backend shows. Nothing here touches a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace kovaterm {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;

// A code page 437 byte with a foreground 0-15 and a background 0-7.
struct Cell {
    unsigned char ch = ' ';
    std::uint8_t fore = 7;
    std::uint8_t back = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// grid[row][column], both counted from 0.
using Grid = std::array<std::array<Cell, screenColumns>, screenRows>;

} // namespace kovaterm
