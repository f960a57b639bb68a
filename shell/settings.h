// Start-up's half of the settings file (saveSettings, the other half, is in ppsdemo.h).
#pragma once

namespace kovademo {

// Reads the eleven colours and the first page from the settings file into the shell
// state; missing entries take their defaults.
void loadSettings();

} // namespace kovademo
