// The settings file: twelve entries read at start-up and written back on the way out.
#pragma once

#include <cstdint>
#include <string>

namespace kovademo {

struct ShellState;

// Reads the eleven colours and the first page from the settings file into the state;
// missing entries take their defaults.
void loadSettings(ShellState& state);
// Writes the eleven colours and the number of the last page viewed (previousPage).
void saveSettings(ShellState& state);

// The "Page Number" entry string saved for a page: " 12     This is the number of ...".
std::string pageNumberText(std::int16_t page);

} // namespace kovademo
