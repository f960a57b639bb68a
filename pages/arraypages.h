// Pages 22 to 29: array entries.
#pragma once

#include <cstdint>
#include <string>

#include <kova/kovad.h>

namespace kovademo {

struct Shell;

void page22(Shell& s);
void page24(Shell& s);
void page25(Shell& s, kova::BoundedArray<std::string>& staticpet);
void page26(Shell& s);
void page28(Shell& s);
void page29(Shell& s, kova::BoundedArray<std::int16_t>& staticset);

} // namespace kovademo
