/*
 * Sets the stage for one page routine and then judges the screen it leaves. prepareScreen puts
 * known colour roles into the global shell and clears the global screen; the test runs its
 * routine, and expectPage reads that same screen back cell by cell. Colours are compared as
 * strings of role letters, one for the actual row and one built from the expected segments, so a
 * mismatch prints as two readable rows. The letters depend on the numbers prepareScreen assigns,
 * so it has to run before the routine.
 */
#include "tests/support/pagescreen.h"

#include <gtest/gtest.h>
#include <kova/kovad.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "shell/ppsdemo.h"
#include "shell/textscreen.h"

namespace pagetest {

using kovademo::screen;

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovapages.XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, which is why the string is writable and dir_
    // is taken from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    kova::closeProfile();
}

ScratchDirectory::~ScratchDirectory() {
    kova::closeProfile();
    // The process leaves the directory before it is deleted, and the error code keeps a failed
    // removal from throwing out of the destructor.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string ScratchDirectory::read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ScratchDirectory::write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

constexpr int mainBack = 1;
constexpr int titleFore = 14;
constexpr int titleBack = 4;

// Must stay in step with the foregrounds in prepareScreen. The background plays no part here, so
// expectPage checks it separately.
char roleLetter(int fore) {
    switch (fore) {
    case 7:
        return 'M';
    case 10:
        return 'C';
    case 11:
        return 'O';
    case 15:
        return 'H';
    case 14:
        return 'S';
    case 13:
        return 'K';
    default:
        return '?';
    }
}

// Text longer than a row is cut as well as short text filled up.
std::string padded(std::string text) {
    text.resize(kovademo::TextScreen::columns, ' ');
    return text;
}

// The roles of a row's non-blank cells, blanks where the cell holds a blank.
std::string actualColours(int row) {
    std::string map;
    for (int column = 1; column <= kovademo::TextScreen::columns; ++column) {
        const kovademo::Cell& cell = screen().cell(row, column);
        map += cell.ch == ' ' ? ' ' : roleLetter(cell.fore);
    }
    return map;
}

// Later segments override earlier ones: 'M' followed by {5, 8, 'H'} expects H in columns 5 to 8
// and M elsewhere. A character outside every segment expects '?', which matches no known role.
std::string expectedColours(const BodyRow& row) {
    const std::string text = padded(row.text);
    std::string map(text.size(), ' ');
    for (int column = 1; column <= kovademo::TextScreen::columns; ++column) {
        if (text[static_cast<std::size_t>(column - 1)] == ' ') continue;
        char role = '?';
        for (const Segment& s : row.colours) {
            if (column >= s.first && column <= s.last) role = s.role;
        }
        map[static_cast<std::size_t>(column - 1)] = role;
    }
    return map;
}

} // namespace

void prepareScreen() {
    kovademo::ColourRoles& c = kovademo::shell().colours;
    c.main = {7, mainBack};
    c.sampleCode = {10, mainBack};
    c.sampleCodeOutput = {11, mainBack};
    c.highlight = {15, mainBack};
    c.special = {14, mainBack};
    c.trademarks = {13, mainBack};
    c.titleBar = {titleFore, titleBack};
    c.statusBar = {0, 7};
    // Main is selected before clearing so that the blank cells take its background, which
    // expectPage checks.
    kovademo::useColours(c.main);
    screen().clearScreen();
    screen().setTextArea(2, 24);
}

void expectPage(std::string_view title, int leftBlanks, const std::vector<BodyRow>& body) {
    // Guards the indexing below, where row 2 reads body[0] and row 24 reads body[22].
    ASSERT_EQ(body.size(), 23u) << "a picture holds the 23 body rows";
    std::string titleRow(static_cast<std::size_t>(leftBlanks), ' ');
    titleRow += title;
    EXPECT_EQ(screen().rowText(1), padded(titleRow)) << "title bar";
    for (int column = 1; column <= kovademo::TextScreen::columns; ++column) {
        const kovademo::Cell& cell = screen().cell(1, column);
        EXPECT_TRUE(cell.fore == titleFore && cell.back == titleBack)
            << "title bar colours at column " << column;
    }
    for (int row = 2; row <= 24; ++row) {
        const BodyRow& want = body[static_cast<std::size_t>(row - 2)];
        EXPECT_EQ(screen().rowText(row), padded(want.text)) << "text of row " << row;
        EXPECT_EQ(actualColours(row), expectedColours(want)) << "colours of row " << row;
        for (int column = 1; column <= kovademo::TextScreen::columns; ++column) {
            if (screen().cell(row, column).back != mainBack) {
                ADD_FAILURE() << "background at row " << row << ", column " << column;
                // One failure per row is enough; the remaining columns are skipped.
                break;
            }
        }
    }
    EXPECT_EQ(screen().rowText(25), padded("")) << "the status row is the shell's";
}

} // namespace pagetest
