// The pages without library calls: welcome, the file format, the settings file, the
// list of functions, building with the library and the disclaimer.
#pragma once

namespace kovademo {

struct Shell;

void page1(Shell& s);
void page2(Shell& s);
void page3(Shell& s);
void page4(Shell& s);
void page34(Shell& s);
void page35(Shell& s);

} // namespace kovademo
