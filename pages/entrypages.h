// Pages 5 to 15: single entries, sections and entry names.
#pragma once

namespace kovademo {

struct Shell;

void page5(Shell& s);
void page6(Shell& s);
void page8(Shell& s);
void page9(Shell& s);
void page11(Shell& s);
void page12(Shell& s);
void page13(Shell& s);
void page14(Shell& s);
void page15(Shell& s);

} // namespace kovademo
