/*
 * Drives a whole shell, or a single page body, without a terminal and turns its screen into text
 * that can be compared. SetUp replaces the shell's input, border and failure hooks; press queues
 * keys, and runScripted lets the shell consume them through the readKey hook. A step's callback
 * runs while the shell waits for that key, which is the moment to inspect an intermediate screen.
 * Whole screens are compared with golden files, page bodies with rows written in the test, and
 * both go through colourRow for their colours.
 */
#include "tests/support/shelltest.h"

#include <fstream>

#include <kova/kovad.h>

#include "pages/ppsdisp.h"
#include "platform/cp437.h"

namespace kovatest {

using namespace kovademo;

namespace {

// Handles code points up to U+FFFF, in one to three bytes. The box line U+2502, for example,
// becomes E2 94 82.
std::string toUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// A missing file is recorded as a failure without stopping the test. The resize then supplies
// empty lines, so callers can index every screen row whatever the file's length; surplus lines are
// dropped.
std::vector<std::string> goldenLines(const std::string& file) {
    std::ifstream in(std::string(KOVA_GOLDEN_DIR) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in) << "no golden file " << file;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    lines.resize(screenRows);
    return lines;
}

std::string padded(std::string text) {
    text.resize(screenColumns, ' ');
    return text;
}

} // namespace

void ShellTest::SetUp() {
    dir_.emplace("kovashell", TempDirectory::Enter::yes);
    kova::closeProfile();
    // When the script runs out, the failure is recorded and Esc is returned, so the shell gets its
    // quit key instead of waiting for input that never comes.
    shell.io.readKey = [this]() -> std::string {
        if (next_ == script_.size()) {
            ADD_FAILURE() << "the shell read more keys than the test scripted";
            return esc;
        }
        // The index moves on before the callback runs, so scriptFinished() is already true inside
        // the callback of the last key.
        const Step& step = script_[next_++];
        if (step.before) step.before();
        return step.key;
    };
    shell.io.setBorder = [this](int colour) { borderColour = colour; };
    shell.io.fail = [](const std::string& message) { throw FatalError{message}; };
}

void ShellTest::TearDown() {
    // The profile is closed while its directory still exists; resetting dir_ then restores the old
    // working directory and deletes this one.
    kova::closeProfile();
    dir_.reset();
}

void ShellTest::press(const std::string& key, std::function<void()> before) {
    script_.push_back({key, std::move(before)});
}

// Checks for leftover keys; a script that is too short is reported by readKey instead. A
// FatalError that leaves runDemo skips the check.
int ShellTest::runScripted() {
    const int status = runDemo(shell, pageTable());
    EXPECT_TRUE(scriptFinished()) << "the shell quit with scripted keys left";
    return status;
}

std::string ShellTest::screenRow(int row) const {
    std::string text;
    for (int column = 1; column <= screenColumns; ++column) {
        const unsigned char ch = shell.screen.cell(row, column).ch;
        // A cell holding 0 counts as a blank.
        text += ch == 0 ? std::string(" ") : toUtf8(kovaterm::cp437ToUnicode(ch));
    }
    // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string ShellTest::colourRow(int row) const {
    const ColourRoles& roles = shell.state.colours;
    // The status bar pair with foreground and background exchanged, shown as Z.
    const ColourPair swappedStatus{roles.statusBar.back, roles.statusBar.fore};
    const std::pair<char, ColourPair> letters[] = {
        {'M', roles.main},       {'S', roles.special},
        {'C', roles.sampleCode}, {'O', roles.sampleCodeOutput},
        {'H', roles.highlight},  {'T', roles.titleBar},
        {'B', roles.statusBar},  {'Z', swappedStatus},
        {'R', roles.trademarks},
    };
    std::string map;
    for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = shell.screen.cell(row, column);
        if (cell.ch == ' ' || cell.ch == 0) {
            // The foreground of a blank cannot be seen, so it is ignored. A blank on background 4
            // gives '4' unless that is Main's background.
            map += cell.back == roles.main.back ? '.' : char('0' + cell.back);
            continue;
        }
        char letter = '?';
        // The first match wins, so roles that share a pair all show the letter listed first;
        // distinctColours() keeps Trademarks apart for this reason.
        for (const auto& [candidate, pair] : letters)
            if (cell.fore == pair.fore && cell.back == pair.back) {
                letter = candidate;
                break;
            }
        map += letter;
    }
    return map;
}

void ShellTest::expectScreen(const std::string& name, bool withColours) const {
    const std::vector<std::string> text = goldenLines(name + ".screen");
    for (int row = 1; row <= screenRows; ++row)
        EXPECT_EQ(screenRow(row), text[row - 1]) << name << ", row " << row;
    if (!withColours) return;
    const std::vector<std::string> colours = goldenLines(name + ".colours");
    for (int row = 1; row <= screenRows; ++row)
        EXPECT_EQ(colourRow(row), colours[row - 1]) << name << ", colours of row " << row;
}

ColourRoles distinctColours() {
    ColourRoles roles;
    roles.trademarks.fore = 13;
    return roles;
}

void PageBodyTest::SetUp() {
    // The base set-up comes first, then the colours, since selecting Main reads them and clearing
    // follows that selection.
    ShellTest::SetUp();
    shell.state.colours = distinctColours();
    useColours(shell.screen, shell.state.colours.main);
    shell.screen.clearScreen();
    shell.screen.setTextArea(2, 24);
}

void PageBodyTest::expectPage(std::string_view title, int leftBlanks,
                              const std::vector<BodyRow>& body) const {
    ASSERT_EQ(body.size(), 23u) << "a picture holds the 23 body rows";
    std::string titleRow(static_cast<std::size_t>(leftBlanks), ' ');
    titleRow += title;
    EXPECT_EQ(shell.screen.rowText(1), padded(titleRow)) << "title bar";
    const ColourPair& bar = shell.state.colours.titleBar;
    for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = shell.screen.cell(1, column);
        EXPECT_TRUE(cell.fore == bar.fore && cell.back == bar.back)
            << "title bar colours at column " << column;
    }
    for (int row = 2; row <= 24; ++row) {
        const BodyRow& want = body[static_cast<std::size_t>(row - 2)];
        const std::string text = padded(want.text);
        EXPECT_EQ(shell.screen.rowText(row), text) << "text of row " << row;
        // Blanks expect '.', so a blank on another background shows up as a digit and fails.
        // Letters stand for foreground and background together, which makes a separate background
        // check unnecessary.
        std::string colours(screenColumns, '.');
        for (int column = 1; column <= screenColumns; ++column) {
            if (text[static_cast<std::size_t>(column - 1)] == ' ') continue;
            char role = '?';
            // The last segment covering a column decides, so a row can start with a full-width 'M'
            // and then override parts of it.
            for (const Segment& s : want.colours)
                if (column >= s.first && column <= s.last) role = s.role;
            colours[static_cast<std::size_t>(column - 1)] = role;
        }
        EXPECT_EQ(colourRow(row), colours) << "colours of row " << row;
    }
    EXPECT_EQ(shell.screen.rowText(25), padded("")) << "the status row is the shell's";
}

// The last line gets its CR LF too: {"a", "b"} gives "a\r\nb\r\n", and an empty list gives an
// empty string.
std::string crlfLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\r\n";
    return joined;
}

} // namespace kovatest
