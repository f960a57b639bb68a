#include "pages/ppsdisp.h"

namespace kovademo {

void page30() {}
void page32() {}
void page33() {}

} // namespace kovademo
