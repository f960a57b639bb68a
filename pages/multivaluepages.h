// Pages 16 to 21: several values in one entry.
#pragma once

namespace kovademo {

struct Shell;

void page16(Shell& s);
void page18(Shell& s);
void page19(Shell& s);
void page21(Shell& s);

} // namespace kovademo
