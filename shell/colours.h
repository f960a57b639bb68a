// The colour roles of the tutorial's screen, as the settings file keeps them.
#pragma once

#include <cstdint>

#include "shell/textscreen.h"

namespace kovademo {

struct ColourPair {
    std::int16_t fore = 7;
    std::int16_t back = 0;
};

// The eight colour roles, loaded from the settings file at start-up.
struct ColourRoles {
    ColourPair main{7, 1};
    ColourPair sampleCode{10, 1};
    ColourPair sampleCodeOutput{11, 1};
    ColourPair highlight{15, 1};
    ColourPair titleBar{14, 4};
    ColourPair statusBar{0, 7};
    ColourPair trademarks{11, 1};
    ColourPair special{14, 1};
};

// Selects a colour role for everything printed on the screen afterwards.
inline void useColours(TextScreen& screen, const ColourPair& pair) {
    screen.setColours(pair.fore, pair.back);
}

} // namespace kovademo
