#include "pages/ppsdisp.h"

namespace kovademo {

void page16() {}
void page18() {}
void page19() {}
void page21() {}

} // namespace kovademo
