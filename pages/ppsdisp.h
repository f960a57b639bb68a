// The tutorial's 35 pages, as the page loop runs them.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/pageloop.h"

namespace kovademo {

// The title of page 1..35 exactly as its title bar shows it; "" for other numbers.
std::string_view pageTitle(std::int16_t page);

// The routine of every page by its number, for runDemo.
const PageTable& pageTable();

} // namespace kovademo
