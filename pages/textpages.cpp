/*
 * Draws the tutorial pages that consist of running text. Each routine calls beginPage, prints its
 * rows from the top down and calls endPage; nothing sets a cursor position, so a row stands where
 * the rows before it leave the cursor. The fixed texts are UTF-8 and are converted on their way to
 * the screen, by printIn or by keywordLine. Page 3 also lists a file from disk, whose bytes are
 * printed as they are, and the program ends there if that file cannot be read.
 */
#include "pages/textpages.h"

#include <string>

#include "pages/pagesteps.h"
#include "pages/ppsdisp.h"
#include "pages/textlines.h"
#include "platform/cp437.h"
#include "shell/samples.h"

namespace kovademo {
namespace {

// Returns a reference into the shell's state rather than a copy, so each call sees the colours as
// they are set at that moment.
const ColourRoles& roles(Shell& s) {
    return s.state.colours;
}

void mainLine(Shell& s, std::string_view text, End end = End::Line) {
    printIn(s, roles(s).main, text, end);
}

// Converts the text itself because this path does not go through printIn. printKeywordLine is
// given the whole set of roles, not a single colour pair.
void keywordLine(Shell& s, std::string_view text) {
    printKeywordLine(s.screen, s.state.colours, kovaterm::toCp437(text));
}

} // namespace

void page1(Shell& s) {
    // beginPage clears the body in whatever background is current, so the Main colours have to be
    // selected before it. The other pages of this file leave this step out.
    useColours(s.screen, roles(s).main);
    beginPage(s);
    printIn(s, roles(s).highlight, "                 NOW INCLUDES BUILT-IN STRING ENCRYPTION!");
    // The rows are views of string literals, which last as long as the program. An empty string
    // prints a blank row.
    for (std::string_view line : {
             "The Korvane is a FAST, EFFICIENT, COMPACT, and EASY TO USE library of",
             "functions designed to enhance your programs in the following ways:",
             "  1.  Simpler program start-up.",
             "  2.  More accurate start-up data.",
             "  3.  No more program faults caused by missing default data.",
             "  4.  All of a program's data kept in one organized file.",
             "  5.  Data compatible with the .INI files used by Microsoft Windows",
             "      programs.",
             "  6.  A configuration that the program, or a user with a text editor, can",
             "      change at run time.",
             "  7.  Data shared between programs in a standard format, without writing",
             "      file code of their own.",
             "  8.  Local variables kept in an INI file instead of shared global",
             "      variables.",
             "",
             "Your programs can now easily store and retrieve the data that they need to",
             "operate: lists of files, window positions, communication port settings,",
             "screen colors and anything else they must remember from one run to the next.",
             "What you keep in your INI files is limited only by your programming",
             "imagination.  Enjoy!",
             "",
         })
        mainLine(s, line);
    // The heading takes row 2 and the 21 rows of the list take rows 3 to 23, so this text lands on
    // row 24, the last of the body. End::None keeps the cursor from moving past it.
    printIn(s, roles(s).trademarks,
            "Microsoft, Windows, and Visual Basic are trademarks of Microsoft Corporation.",
            End::None);
    endPage(s);
}

// The routine holds no title: beginPage looks it up by s.state.currentPage, so that number must be
// 2 when this runs, which picks pages[1] in the catalogue.
void page2(Shell& s) {
    beginPage(s);
    for (std::string_view line : {
             "If you are not familiar with the profile (INI) files of Microsoft Windows,",
             "here is a brief overview of how they are put together.",
             "",
             "Profile files store miscellaneous strings in groups of variables called",
             "entries, which are placed together under a section name.",
             "",
             "Here is an example of an INI file:",
             "",
         })
        mainLine(s, line);
    // The line-drawing characters take three bytes each in UTF-8 and one in code page 437. After
    // the conversion the explanations in these three rows all begin in column 23, so a change to
    // the text on the left needs its filler adjusted.
    keywordLine(s, "[Main] <───────────── Section Name");
    keywordLine(s, "Forecolor=7 <──────── Forecolor is the 'Entry' or 'entry name'");
    keywordLine(s, "Backcolor=1           and 7 is the 'entry string' (data).");
    // This part of the sample file carries no explanations, so it is printed in one colour through
    // printIn instead of keywordLine.
    for (std::string_view line :
         {"", "[Terminal]", "Port= 1", "Baud= 9600", "Word= 8", "Parity=N", "Stop= 1"})
        printIn(s, roles(s).special, line);
    mainLine(s, "");
    mainLine(s, "");
    mainLine(s, "Note:  INI files are text files with a default extension of .INI, and");
    mainLine(s, "       may be edited with a text editor.");
    endPage(s);
}

void page3(Shell& s) {
    const ShellState& state = s.state;
    beginPage(s);
    // The print call in the listing below names no colour, so the role is selected once here and
    // holds until the first mainLine after the listing.
    useColours(s.screen, roles(s).special);
    // A file that cannot be read ends the program inside this call, so the rows below follow only
    // a finished listing. The cast in the test matters where char is signed: byte 196 would
    // otherwise compare as -60 and never reach 128.
    forEachTextLine(s.io, state.settingsFile, [&s](const std::string& line) {
        // A line that begins with a byte of 128 or more is left out of the listing.
        if (!line.empty() && static_cast<unsigned char>(line[0]) >= 128) return;
        // No toCp437 here: the bytes of the file are taken as screen characters already. Only the
        // first byte of a line is tested, so a byte of 128 or more further along is still printed.
        s.screen.print(line);
    });
    mainLine(s, "");
    mainLine(s, "KOVADEMO.INI is used by this demo to keep track of screen colors.");
    mainLine(s, "For your experimentation, quit this demo, and open KOVADEMO.INI in a text");
    mainLine(s, "editor and change some of the entry string values.  Then run the demo again");
    mainLine(s, "to see the results.", End::None);
    endPage(s);
}

void page4(Shell& s) {
    beginPage(s);
    for (std::string_view line : {
             "Your program need not open profile files as text files, since the Korvane",
             "provides functions for reading from and writing to them directly: a call",
             "names the file, the section and the entry, and the Korvane does the rest.",
             "The following is a list of profile file functions",
             "contained in the Korvane.",
             "",
         })
        mainLine(s, line);
    // The introduction takes rows 2 to 7 and these 15 rows take 8 to 22. That leaves two rows of
    // the body for further functions.
    for (std::string_view line : {
             "getNextStr$ - Get Next String (sub-strings from tokenized string)",
             "getNextInt% - Get Next Integer (integers from tokenized string)",
             "getNextEntry$ - Get Next Entry (entry names and strings from tokenized string)",
             "GPPS% - Get Private Profile String",
             "GPPSE% - Get Private Profile String Encrypted",
             "GPPSAD% - Get Private Profile String Array Dynamic",
             "GPPSAS% - Get Private Profile String Array Static",
             "GPPI% - Get Private Profile Integer",
             "GPPIAD% - Get Private Profile Integer Array Dynamic",
             "GPPIAS% - Get Private Profile Integer Array Static",
             "WPPS% - Write Private Profile String",
             "WPPSE% - Write Private Profile String Encrypted",
             "WPPSA% - Write Private Profile String Array",
             "WPPI% - Write Private Profile Integer",
             "WPPIA% - Write Private Profile Integer Array",
         })
        keywordLine(s, line);
    endPage(s);
}

void page34(Shell& s) {
    beginPage(s);
    mainLine(s, "To utilize the KOVA libraries in your program development, you must start the");
    // This row is built from three pieces so that the command can have the sample colour: 59 + 14
    // + 2 = 75 columns, the last piece ending the row.
    mainLine(s, "Visual Basic for DOS environment with the following syntax:", End::None);
    printIn(s, roles(s).sampleCode, " VBDOS /L KOVA", End::None);
    mainLine(s, ". ");
    mainLine(s, "You must also have the following statements in the module level of your code: ");
    printIn(s, roles(s).sampleCode, "REM $INCLUDE: 'VBDOS.BI'");
    printIn(s, roles(s).sampleCode, "REM $INCLUDE: 'KOVA.BI'");
    // The rows above end at row 6, and these 16 fill rows 7 to 22. The rule stated here, zero on
    // an error except for GPPI%, is the key to the success% values shown on the writing pages.
    for (std::string_view line : {
             "",
             "KOVA.QLB and KOVA.LIB contain KOVA functions and the INTERRUPT functions in",
             "VBDOS.QLB and VBDOS.LIB.  KOVA.OBJ is also included if you wish to combine KOVA ",
             "with another library that already contains VBDOS.LIB/VBDOS.QLB.  This, however, ",
             "must be accomplished outside the VBDOS environment.  See Chapter 19, 'Custom",
             "Controls and Quick Libraries' in your 'Microsoft VISUAL BASIC Programmer's ",
             "Guide'.",
             "",
             "Run-time errors in KOVA functions cause the functions to return a zero, except",
             "for GPPI% which returns the value of default%.  Common causes for errors are:",
             "    - Using an invalid path in the filename$ parameter",
             "    - Attempting to read from an INI file that doesn't exist",
             "    - Using invalid section or entry names",
             "    - Attempting to read a string or array that is larger than your programs",
             "      available string space",
             "",
         })
        mainLine(s, line);
    endPage(s);
}

// The last page of the catalogue, so its title is found at pages[34] when currentPage is 35.
void page35(Shell& s) {
    beginPage(s);
    for (std::string_view line : {
             "Users of the Korvane must accept this disclaimer of warranty:",
             "",
             "The Korvane is supplied as is.  Its author disclaims all warranties,",
             "expressed or implied, including without limitation the warranties of",
             "merchantability and of fitness for any purpose.  The author assumes no",
             "liability for damages, direct or consequential, which may result from the",
             "use of the Korvane.",
         })
        mainLine(s, line);
    endPage(s);
}

} // namespace kovademo
