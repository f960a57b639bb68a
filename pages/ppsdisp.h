// The tutorial's pages, as the page loop runs them.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/pageloop.h"

namespace kovademo {

// Every page in its order, for runDemo.
PageTable pageTable();

// The title of page 1..pageTable().size() exactly as its title bar shows it; "" for other
// numbers.
std::string_view pageTitle(std::int16_t page);

} // namespace kovademo
