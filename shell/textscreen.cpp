// The printing rules of the text screen. The cursor always stands on a real cell; after
// column 80 is written the move to the next row waits in pendingWrap_ until the next
// byte (or line end) arrives, so a row of exactly 80 characters and its line end use one
// row, and a full status line on row 25 scrolls nothing.
#include "shell/textscreen.h"

#include <algorithm>
#include <string>

#include "shell/textforms.h"

namespace kovademo {

TextScreen::TextScreen() {
    for (auto& row : cells_)
        row.fill(Cell{' ', 7, 0});
}

void TextScreen::clearScreen() {
    for (int row = 1; row <= screenRows; ++row)
        blankRow(row);
    row_ = 1;
    column_ = 1;
    pendingWrap_ = false;
}

void TextScreen::clearTextArea() {
    for (int row = areaFirst_; row <= areaLast_; ++row)
        blankRow(row);
    row_ = areaFirst_;
    column_ = 1;
    pendingWrap_ = false;
}

void TextScreen::setTextArea(int first, int last) {
    if (first < 1 || last > screenRows || first > last) return;
    areaFirst_ = first;
    areaLast_ = last;
    row_ = first;
    column_ = 1;
    pendingWrap_ = false;
}

void TextScreen::locate(int row, int column) {
    row_ = std::clamp(row, 1, screenRows);
    column_ = std::clamp(column, 1, screenColumns);
    pendingWrap_ = false;
}

void TextScreen::setColours(int fore, int back) {
    // Settings files may hold any number; negative ones wrap like the others.
    fore_ = ((fore % 16) + 16) % 16;
    back_ = ((back % 8) + 8) % 8;
}

void TextScreen::print(std::string_view text, End end) {
    // The whole item must fit in what is left of the row, or it starts on the next one.
    const int left = pendingWrap_ ? 0 : screenColumns - column_ + 1;
    const bool atRowStart = column_ == 1 && !pendingWrap_;
    if (!text.empty() && static_cast<int>(text.size()) > left && !atRowStart) lineEnd();

    for (const char byte : text) {
        if (byte == '\r' || byte == '\n') {
            lineEnd();
            continue;
        }
        if (pendingWrap_) lineEnd();
        put(static_cast<unsigned char>(byte));
    }

    switch (end) {
    case End::Line:
        lineEnd();
        break;
    case End::None:
        break;
    case End::Zone:
        nextZone();
        break;
    }
}

void TextScreen::printNumber(std::int16_t value, End end) {
    print(numberText(value) + ' ', end);
}

const Cell& TextScreen::cell(int row, int column) const {
    return cells_[std::clamp(row, 1, screenRows) - 1][std::clamp(column, 1, screenColumns) - 1];
}

std::string TextScreen::rowText(int row) const {
    const auto& cells = cells_[std::clamp(row, 1, screenRows) - 1];
    std::string text;
    text.reserve(screenColumns);
    for (const Cell& c : cells)
        text += static_cast<char>(c.ch);
    return text;
}

void TextScreen::put(unsigned char byte) {
    cells_[row_ - 1][column_ - 1] =
        Cell{byte, static_cast<std::uint8_t>(fore_), static_cast<std::uint8_t>(back_)};
    if (column_ < screenColumns)
        ++column_;
    else
        pendingWrap_ = true;
}

void TextScreen::lineEnd() {
    pendingWrap_ = false;
    column_ = 1;
    if (row_ == areaLast_)
        scrollTextArea();
    else if (row_ < screenRows)
        ++row_;
    // Below the text area on the last screen row: the row stays, nothing scrolls.
}

void TextScreen::nextZone() {
    // The next zone start strictly right of the cursor; past the last one, a line end.
    const int next =
        pendingWrap_ ? screenColumns + 1 : ((column_ - 1) / zoneWidth + 1) * zoneWidth + 1;
    if (next > screenColumns) {
        lineEnd();
        return;
    }
    while (column_ < next)
        put(' ');
}

void TextScreen::scrollTextArea() {
    std::copy(cells_.begin() + areaFirst_, cells_.begin() + areaLast_,
              cells_.begin() + areaFirst_ - 1);
    blankRow(areaLast_);
}

void TextScreen::blankRow(int row) {
    cells_[row - 1].fill(
        Cell{' ', static_cast<std::uint8_t>(fore_), static_cast<std::uint8_t>(back_)});
}

} // namespace kovademo
