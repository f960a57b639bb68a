// The page catalogue: every page of the tutorial, in order, with its title, its routine
// and the shell's steps on entering it. A new page is its routine and one row here.
#include "pages/ppsdisp.h"

#include "pages/arraypages.h"
#include "pages/cipherpages.h"
#include "pages/entrypages.h"
#include "pages/multivaluepages.h"
#include "pages/textpages.h"
#include "pages/viewer.h"
#include "shell/ppsdemo.h"

namespace kovademo {
namespace {

// Page 1 empties the scratch file once it is drawn, so that every pass starts afresh;
// page 3 lists the settings file; from page 5 on the library holds the scratch file.
// clang-format off
constexpr Page pages[] = {
    {"Welcome to Korvane 1.1 for Microsoft Visual Basic for DOS", page1,
     ShellSteps::emptyScratchFile},
    {"Korvane:  Sample INI File", page2},
    {"Korvane:  KOVADEMO.INI File", page3, ShellSteps::holdSettingsFile},
    {"Korvane:  Toolkit Functions", page4},
    {"Korvane:  Reading from empty INI file", page5, ShellSteps::holdScratchFile},
    {"Korvane:  Writing a string to an INI file", page6},
    {"Korvane:  Results of writing string to INI file", page7},
    {"Korvane:  Reading a string from an INI file", page8},
    {"Korvane:  Writing an integer to an INI file", page9},
    {"Korvane:  Results of writing an integer to an INI file", page10},
    {"Korvane:  Retrieving an integer", page11},
    {"Korvane:  Retrieving an entire section from an INI file", page12},
    {"Korvane:  Retrieving entry names", page13},
    {"Korvane:  Retrieving entry names and strings", page14},
    {"Korvane:  Retrieving entry names and strings", page15},
    {"Korvane:  Writing multiple string variables in one entry", page16},
    {"Korvane:  Results of writing multiple strings in one entry", page17},
    {"Korvane:  Retrieving a multiple string entry", page18},
    {"Korvane:  Writing multiple integers in one entry", page19},
    {"Korvane:  Results of writing multiple integers in one entry", page20},
    {"Korvane:  Retrieving a multiple integer entry", page21},
    {"Korvane:  Writing string arrays", page22},
    {"Korvane:  Results of writing a string array in one entry", page23},
    {"Korvane:  Retrieving a dynamic string array from one entry", page24},
    {"Korvane:  Retrieving a static string array from one entry", page25},
    {"Korvane:  Writing integer arrays", page26},
    {"Korvane:  Results of writing an integer array in one entry", page27},
    {"Korvane:  Retrieving a dynamic integer array from one entry", page28},
    {"Korvane:  Retrieving a static integer array from one entry", page29},
    {"Korvane:  Writing an encrypted string to an INI file", page30},
    {"Korvane:  Results of writing encrypted string to INI file", page31},
    {"Korvane:  Reading an encrypted string from an INI file", page32},
    {"Korvane:  Reading an encrypted string from an INI file", page33},
    {"Korvane:  Using the Korvane", page34},
    {"Korvane:  Disclaimer of Warranty", page35},
};
// clang-format on

} // namespace

PageTable pageTable() {
    return pages;
}

std::string_view pageTitle(std::int16_t page) {
    if (page < 1 || static_cast<std::size_t>(page) > std::size(pages)) return {};
    return pages[static_cast<std::size_t>(page - 1)].title;
}

} // namespace kovademo
