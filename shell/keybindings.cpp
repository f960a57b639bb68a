/*
 * Keeps the bindings in one table and derives the key lookup, the status line's zones and the help
 * text from it. A binding's index is what ties these together: bindingOfKey returns it, zoneLine
 * prints the zones in the same order, and the caller runs the action at that index. Reordering the
 * table therefore moves keys, zones and help lines together.
 */
#include "shell/keybindings.h"

#include <algorithm>

namespace kovademo {
namespace {

// clang-format off
constexpr KeyBinding bindings[] = {
    {{keys::esc, ""}, "<Esc=Quit>", "Esc",
     "quit (Ctrl-C, SIGTERM and SIGHUP quit the same way)",
     [](std::int16_t, std::int16_t) { return std::int16_t(0); }},
    {{keys::pageUp, keys::altF2}, "<PageUp=Previous>", "PageUp, Alt+F2", "previous page",
     [](std::int16_t page, std::int16_t) { return std::int16_t(page > 1 ? page - 1 : 1); }},
    {{keys::pageDown, keys::altF10}, "<PageDown=Next>", "PageDown, Alt+F10", "next page",
     [](std::int16_t page, std::int16_t) { return std::int16_t(page + 1); }},
};
// clang-format on

// The column where --help's descriptions of the keys begin, counted from 0.
constexpr std::size_t helpColumn = 22;

} // namespace

std::span<const KeyBinding> keyBindings() {
    return bindings;
}

int bindingOfKey(std::string_view key) {
    // "" means that the wait ended for the mouse. The Esc binding holds "" in its unused second
    // slot, so without the tests for empty strings a mouse event would match index 0 and quit.
    if (key.empty()) return -1;
    for (std::size_t index = 0; index < std::size(bindings); ++index)
        for (std::string_view bound : bindings[index].keys)
            if (!bound.empty() && key == bound) return static_cast<int>(index);
    return -1;
}

std::string zoneLine() {
    std::string line;
    for (const KeyBinding& binding : bindings)
        line.append(" ").append(binding.zone);
    return line + " ";
}

std::string keyHelp() {
    std::string text = "Keys:\n";
    for (const KeyBinding& binding : bindings) {
        std::string line = "  " + std::string(binding.helpKeys);
        // Pads to column 22, with at least one blank for longer key names: "  PageUp, Alt+F2" has
        // 16 characters and gets 6 blanks.
        line.resize(std::max(helpColumn, line.size() + 1), ' ');
        text += line + std::string(binding.help) + "\n";
    }
    text += "\nMouse: click ";
    for (std::size_t index = 0; index < std::size(bindings); ++index) {
        // With three bindings, index 1 is preceded by ", " and index 2, the last, by " or ".
        if (index > 0) text += index + 1 == std::size(bindings) ? " or " : ", ";
        text += bindings[index].zone;
    }
    return text + " on the bottom row.\n";
}

} // namespace kovademo
