#include "tests/support/shelltest.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

#include <kova/kovad.h>

#include "platform/cp437.h"
#include "shell/textscreen.h"

namespace kovademo::test {
namespace {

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

std::vector<std::string> goldenLines(const std::string& file) {
    std::ifstream in(std::string(KOVA_SHELL_GOLDEN) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in) << "no golden file " << file;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    lines.resize(TextScreen::rows);
    return lines;
}

} // namespace

void ShellTest::SetUp() {
    oldDir_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "kovashell-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);

    kova::closeProfile();
    shell() = ShellState{};
    screen() = TextScreen{};
    shellIo() = ShellIo{};
    shellIo().readKey = [this]() -> std::string {
        if (next_ == script_.size()) {
            ADD_FAILURE() << "the shell read more keys than the test scripted";
            return esc;
        }
        const Step& step = script_[next_++];
        if (step.before) step.before();
        return step.key;
    };
    shellIo().setBorder = [this](int colour) { borderColour = colour; };
    shellIo().fail = [](const std::string& message) { throw FatalError{message}; };
}

void ShellTest::TearDown() {
    kova::closeProfile();
    shellIo() = ShellIo{};
    std::filesystem::current_path(oldDir_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

void ShellTest::press(const std::string& key, std::function<void()> before) {
    script_.push_back({key, std::move(before)});
}

int ShellTest::runScripted() {
    const int status = runDemo();
    EXPECT_TRUE(scriptFinished()) << "the shell quit with scripted keys left";
    return status;
}

std::string ShellTest::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void ShellTest::writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

ColourRoles distinctColours() {
    ColourRoles roles;
    roles.trademarks.fore = 13;
    return roles;
}

void PageBodyTest::SetUp() {
    ShellTest::SetUp();
    shell().colours = distinctColours();
    screen().setTextArea(2, 24);
    useColours(shell().colours.main);
}

std::string screenRow(int row) {
    std::string text;
    for (int column = 1; column <= TextScreen::columns; ++column) {
        const unsigned char ch = screen().cell(row, column).ch;
        text += ch == 0 ? std::string(" ") : toUtf8(cp437ToUnicode(ch));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string colourRow(int row) {
    const ColourRoles& roles = shell().colours;
    const ColourPair swappedStatus{roles.statusBar.back, roles.statusBar.fore};
    const std::pair<char, ColourPair> letters[] = {
        {'M', roles.main},       {'S', roles.special},
        {'C', roles.sampleCode}, {'O', roles.sampleCodeOutput},
        {'H', roles.highlight},  {'T', roles.titleBar},
        {'B', roles.statusBar},  {'Z', swappedStatus},
        {'R', roles.trademarks},
    };
    std::string map;
    for (int column = 1; column <= TextScreen::columns; ++column) {
        const Cell& cell = screen().cell(row, column);
        if (cell.ch == ' ' || cell.ch == 0) {
            map += cell.back == roles.main.back ? '.' : char('0' + cell.back);
            continue;
        }
        char letter = '?';
        for (const auto& [candidate, pair] : letters)
            if (cell.fore == pair.fore && cell.back == pair.back) {
                letter = candidate;
                break;
            }
        map += letter;
    }
    return map;
}

void expectScreen(const std::string& name, bool withColours) {
    const std::vector<std::string> text = goldenLines(name + ".screen");
    for (int row = 1; row <= TextScreen::rows; ++row)
        EXPECT_EQ(screenRow(row), text[row - 1]) << name << ", row " << row;
    if (!withColours) return;
    const std::vector<std::string> colours = goldenLines(name + ".colours");
    for (int row = 1; row <= TextScreen::rows; ++row)
        EXPECT_EQ(colourRow(row), colours[row - 1]) << name << ", colours of row " << row;
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines)
        joined += line + "\r\n";
    return joined;
}

} // namespace kovademo::test
