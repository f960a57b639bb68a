// Pages 30 to 33: enciphered entries.
#pragma once

namespace kovademo {

struct Shell;

void page30(Shell& s);
void page32(Shell& s);
void page33(Shell& s);

} // namespace kovademo
