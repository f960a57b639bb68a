// Pages 22 to 29: array entries.
#pragma once

#include <cstdint>
#include <string>

#include <kova/kovad.h>

namespace kovademo {

struct Shell;

void page22(Shell& s);
void page24(Shell& s);
// Pages 25 and 29 fill a static array of ten items that lives for the whole run; the
// forms that take an array fill that one instead.
void page25(Shell& s);
void page25(Shell& s, kova::BoundedArray<std::string>& staticpet);
void page26(Shell& s);
void page28(Shell& s);
void page29(Shell& s);
void page29(Shell& s, kova::BoundedArray<std::int16_t>& staticset);

} // namespace kovademo
