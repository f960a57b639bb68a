// The tutorial's key bindings: one table gives the keys that the wait for the next move
// takes, the zones of the status line that the mouse clicks and the lines of --help.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kovademo {

// Keys as the shell's readKey delivers them: one byte for an ordinary key, or byte 0 and
// the DOS scan code for an extended key.
namespace keys {
inline constexpr std::string_view esc = "\x1b";
inline constexpr std::string_view pageUp{"\0\x49", 2};   // scan code 73
inline constexpr std::string_view pageDown{"\0\x51", 2}; // scan code 81
inline constexpr std::string_view altF2{"\0\x69", 2};    // scan code 105
inline constexpr std::string_view altF10{"\0\x71", 2};   // scan code 113
} // namespace keys

// The page a move goes to from page (of lastPage pages): 0 quits; a number past the last
// page stays on the last.
using MoveAction = std::int16_t (*)(std::int16_t page, std::int16_t lastPage);

// One binding: the keys that choose it, its zone on the status line ("<Esc=Quit>"), and
// how --help names its keys and what it does.
struct KeyBinding {
    std::array<std::string_view, 2> keys; // "" where a binding has one key only
    std::string_view zone;
    std::string_view helpKeys;
    std::string_view help;
    MoveAction action;
};

// The bindings in the order of their zones on the status line (at most five).
std::span<const KeyBinding> keyBindings();

// The index of the binding that key chooses, or -1.
int bindingOfKey(std::string_view key);

// The zones of the status line, each after a blank, and a blank after the last:
// " <Esc=Quit> <PageUp=Previous> <PageDown=Next> ".
std::string zoneLine();

// The "Keys:" and "Mouse:" paragraphs of --help, each line ending in a line feed.
std::string keyHelp();

} // namespace kovademo
