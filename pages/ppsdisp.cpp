// The page catalogue: the title and the routine of every page.
#include "pages/ppsdisp.h"

#include <array>

#include "pages/arraypages.h"
#include "pages/cipherpages.h"
#include "pages/entrypages.h"
#include "pages/multivaluepages.h"
#include "pages/textpages.h"
#include "pages/viewer.h"
#include "shell/ppsdemo.h"

namespace kovademo {
namespace {

constexpr std::array<std::string_view, pageCount> titles = {
    "Welcome to Korvane 1.1 for Microsoft Visual Basic for DOS",
    "Korvane:  Sample INI File",
    "Korvane:  KOVADEMO.INI File",
    "Korvane:  Toolkit Functions",
    "Korvane:  Reading from empty INI file",
    "Korvane:  Writing a string to an INI file",
    "Korvane:  Results of writing string to INI file",
    "Korvane:  Reading a string from an INI file",
    "Korvane:  Writing an integer to an INI file",
    "Korvane:  Results of writing an integer to an INI file",
    "Korvane:  Retrieving an integer",
    "Korvane:  Retrieving an entire section from an INI file",
    "Korvane:  Retrieving entry names",
    "Korvane:  Retrieving entry names and strings",
    "Korvane:  Retrieving entry names and strings",
    "Korvane:  Writing multiple string variables in one entry",
    "Korvane:  Results of writing multiple strings in one entry",
    "Korvane:  Retrieving a multiple string entry",
    "Korvane:  Writing multiple integers in one entry",
    "Korvane:  Results of writing multiple integers in one entry",
    "Korvane:  Retrieving a multiple integer entry",
    "Korvane:  Writing string arrays",
    "Korvane:  Results of writing a string array in one entry",
    "Korvane:  Retrieving a dynamic string array from one entry",
    "Korvane:  Retrieving a static string array from one entry",
    "Korvane:  Writing integer arrays",
    "Korvane:  Results of writing an integer array in one entry",
    "Korvane:  Retrieving a dynamic integer array from one entry",
    "Korvane:  Retrieving a static integer array from one entry",
    "Korvane:  Writing an encrypted string to an INI file",
    "Korvane:  Results of writing encrypted string to INI file",
    "Korvane:  Reading an encrypted string from an INI file",
    "Korvane:  Reading an encrypted string from an INI file",
    "Korvane:  Using the Korvane",
    "Korvane:  Disclaimer of Warranty",
};

} // namespace

namespace {

// Pages 25 and 29 fill the static arrays that live for the whole run.
void page25WithStaticArray(Shell& s) {
    page25(s, s.state.staticStrings);
}
void page29WithStaticArray(Shell& s) {
    page29(s, s.state.staticInts);
}

} // namespace

std::string_view pageTitle(std::int16_t page) {
    if (page < 1 || page > pageCount) return {};
    return titles[static_cast<std::size_t>(page - 1)];
}

const PageTable& pageTable() {
    // Five pages to a row.
    // clang-format off
    static constexpr PageTable pages = {
        nullptr,                                                // no page 0
        page1,  page2,  page3,  page4,  page5,                  // 1-5
        page6,  page7,  page8,  page9,  page10,                 // 6-10
        page11, page12, page13, page14, page15,                 // 11-15
        page16, page17, page18, page19, page20,                 // 16-20
        page21, page22, page23, page24, page25WithStaticArray,  // 21-25
        page26, page27, page28, page29WithStaticArray, page30,  // 26-30
        page31, page32, page33, page34, page35,                 // 31-35
    };
    // clang-format on
    return pages;
}

} // namespace kovademo
