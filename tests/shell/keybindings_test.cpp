// The key bindings' table as the status line and --help show it.
#include <gtest/gtest.h>

#include "shell/keybindings.h"
#include "shell/navigation.h"

using namespace kovademo;

namespace {

// Catches a zone of the status line that does not stand for the binding of the same
// index (the mouse would then choose another move than the zone says), or a zone lost.
TEST(KeyBindings, ZoneKOfTheStatusLineIsBindingK) {
    const auto bindings = keyBindings();
    ASSERT_LE(bindings.size(), HotZones{}.size());
    const HotZones zones = hotZones(statusText(1, 1));
    for (std::size_t k = 0; k < bindings.size(); ++k) {
        EXPECT_EQ(zones[k].text, bindings[k].zone) << "zone " << k;
        for (std::string_view key : bindings[k].keys) {
            if (!key.empty()) {
                EXPECT_EQ(bindingOfKey(key), int(k)) << bindings[k].zone;
            }
        }
    }
    EXPECT_EQ(zones[bindings.size()].start, 0) << "a zone that no binding gives";
}

// Catches a binding that --help leaves out or words differently from the status line,
// and descriptions out of their column.
TEST(KeyBindings, HelpListsEveryBindingWithItsKeysAndZones) {
    EXPECT_EQ(keyHelp(),
              "Keys:\n"
              "  Esc                 quit (Ctrl-C, SIGTERM and SIGHUP quit the same way)\n"
              "  PageUp, Alt+F2      previous page\n"
              "  PageDown, Alt+F10   next page\n"
              "\n"
              "Mouse: click <Esc=Quit>, <PageUp=Previous> or <PageDown=Next> on the bottom row.\n");
}

// Catches moves past the ends handled here instead of by the page loop, or quitting
// with another page number than 0.
TEST(KeyBindings, ActionsGiveTheNextPage) {
    const struct {
        std::string_view key;
        std::int16_t page, next;
    } cases[] = {
        {keys::esc, 7, 0},      {keys::pageUp, 7, 6},   {keys::pageUp, 1, 1},
        {keys::altF2, 2, 1},    {keys::pageDown, 7, 8}, {keys::pageDown, 35, 36},
        {keys::altF10, 34, 35},
    };
    for (const auto& c : cases) {
        const int binding = bindingOfKey(c.key);
        ASSERT_GE(binding, 0);
        EXPECT_EQ(keyBindings()[std::size_t(binding)].action(c.page, 35), c.next)
            << "page " << c.page;
    }
    EXPECT_EQ(bindingOfKey(""), -1);
    EXPECT_EQ(bindingOfKey("q"), -1);
}

} // namespace
