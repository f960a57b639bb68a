#include "pages/ppsdisp.h"

namespace kovademo {

void page22() {}
void page24() {}
void page26() {}
void page28() {}
void page25(kova::BoundedArray<std::string>&) {}
void page29(kova::BoundedArray<std::int16_t>&) {}

} // namespace kovademo
