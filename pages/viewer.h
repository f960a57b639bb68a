// The viewer that lists the scratch profile file, and the result pages built on it:
// the scratch file after each writing page.
#pragma once

namespace kovademo {

struct Shell;

// Lists the scratch file in the page body and leaves the library holding it.
void showProfileFile(Shell& s);

void page7(Shell& s);
void page10(Shell& s);
void page17(Shell& s);
void page20(Shell& s);
void page23(Shell& s);
void page27(Shell& s);
void page31(Shell& s);

} // namespace kovademo
