#include "pages/ppsdisp.h"

namespace kovademo {

void page5() {}
void page6() {}
void page8() {}
void page9() {}
void page11() {}
void page12() {}
void page13() {}
void page14() {}
void page15() {}

} // namespace kovademo
