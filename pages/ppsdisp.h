// The tutorial's 35 pages and the viewer that lists the scratch profile file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <kova/kovad.h>

namespace kovademo {

// The title of page 1..35 exactly as its title bar shows it.
std::string_view pageTitle(std::int16_t page);

// Lists the scratch file in the page body and leaves the library holding it.
void showProfileFile();

// Text pages.
void page1();
void page2();
void page3();
void page4();
void page34();
void page35();

// Result pages: the scratch file after each writing page.
void page7();
void page10();
void page17();
void page20();
void page23();
void page27();
void page31();

// Single entries, sections and entry names.
void page5();
void page6();
void page8();
void page9();
void page11();
void page12();
void page13();
void page14();
void page15();

// Several values in one entry.
void page16();
void page18();
void page19();
void page21();

// Array entries.
void page22();
void page24();
void page25(kova::BoundedArray<std::string>& staticpet);
void page26();
void page28();
void page29(kova::BoundedArray<std::int16_t>& staticset);

// Enciphered entries.
void page30();
void page32();
void page33();

} // namespace kovademo
