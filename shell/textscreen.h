// The 80x25 colour text screen that the shell and every page print on. It is plain data:
// a grid of cells (a code page 437 byte, a foreground 0-15, a background 0-7), the current
// colours, the cursor and the text area, with the printing rules of a BASIC PRINT
// statement. It knows nothing of terminals; the terminal backend reads the grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screencell.h"

namespace kovademo {

// A code page 437 byte with a foreground 0-15 and a background 0-7.
using Cell = kovaterm::Cell;
using kovaterm::screenColumns;
using kovaterm::screenRows;

// How a print ends: with a line end, with the cursor left right behind the text, or as a
// list item followed by a move to the next 14-column print zone.
enum class End { Line, None, Zone };

class TextScreen {
  public:
    static constexpr int zoneWidth = 14;

    TextScreen();

    // All rows in the current background; cursor to row 1, column 1.
    void clearScreen();
    // The text area's rows in the current background; cursor to its first row, column 1.
    void clearTextArea();
    // Makes rows first..last the text area; cursor to row first, column 1. A range that
    // is not within 1..25, or runs backwards, is ignored.
    void setTextArea(int first, int last);
    // Rows and columns count from 1; values off the screen are moved onto its edge.
    void locate(int row, int column);
    // Colours for everything written afterwards; taken modulo 16 (fore) and 8 (back).
    void setColours(int fore, int back);

    // Prints a text. An item longer than what is left of the row (its whole length, line
    // ends included), with the cursor not at column 1, starts on the next row; CR (13)
    // and LF (10) end the row; every other byte is stored as it is; a line end on
    // the text area's last row scrolls the text area (and nothing else) up by one row.
    // A list item (End::Zone) is followed by blanks up to the next print zone (columns 1,
    // 15, 29, 43, 57, 71) strictly right of the cursor, or by a line end after column 71.
    void print(std::string_view text, End end = End::Line);
    // Digits with a leading blank (zero or positive) or minus sign, and one trailing blank.
    void printNumber(std::int16_t value, End end = End::Line);

    // Rows and columns count from 1.
    const Cell& cell(int row, int column) const;
    // The 80 bytes of a row, as they stand.
    std::string rowText(int row) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    int fore() const { return fore_; }
    int back() const { return back_; }
    int textAreaFirst() const { return areaFirst_; }
    int textAreaLast() const { return areaLast_; }

    // All cells, grid[row - 1][column - 1]: what the terminal backend shows.
    const kovaterm::Grid& grid() const { return cells_; }

  private:
    void put(unsigned char byte);
    void lineEnd();
    void nextZone();
    void scrollTextArea();
    void blankRow(int row);

    kovaterm::Grid cells_{};
    int row_ = 1;
    int column_ = 1;
    int fore_ = 7;
    int back_ = 0;
    int areaFirst_ = 1;
    int areaLast_ = screenRows;
    // A row was written up to column 80; the cursor moves on when the next byte comes.
    bool pendingWrap_ = false;
};

} // namespace kovademo
