// Pages 5 to 15: reading a missing entry, writing and reading strings and integers, and
// reading a whole section or its entry names.
#include <cstdint>
#include <string>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

// The two-line note after the writing calls of pages 6 and 9; its last row ends the page.
void printWriteNote() {
    const ColourPair& main = roles().main;
    say(main, "");
    say(main, "NOTE:  In each of the above function calls, success% = -1 if WPPS was");
    say(main, "       successful, and success% = 0 if not successful.  If the section or");
    say(main, "       entry are not found, they will be created.", End::None);
}

// "If the entry '<entry>' or the section '<section>' could not be found," on one row.
void printNotFoundLine(const std::string& entry, const std::string& section) {
    const ColourPair& main = roles().main;
    say(main, "If the entry '", End::None);
    say(main, entry, End::None);
    say(main, "' or the section '", End::None);
    say(main, section, End::None);
    say(main, "' could not be found,");
}

// The code and results shared by pages 12 and 13: the whole section, or its entry names
// when defaultText is not empty.
void printSectionListing(const std::string& defaultText) {
    const ColourRoles& c = roles();
    say(c.sampleCode, "    entry$ = " + quoted(""));
    say(c.sampleCode, "    default$ = " + quoted(defaultText));
    say(c.sampleCode, "    entrycount% = GPPS%(" + quoted("Animals") +
                          ", entry$, default$, returnbuffer$, " + quoted("test.ini") + ")");
    say(c.sampleCode, "    PRINT " + quoted("entrycount% = ") + "; entrycount%");
    say(c.sampleCode, "    PRINT returnbuffer$;");

    std::string returnbuffer;
    const std::int16_t count =
        kova::GPPS("Animals", "", defaultText, returnbuffer, shell().testFile);

    say(c.highlight, "");
    say(c.highlight, "RESULTS:");
    say(c.sampleCodeOutput, "entrycount% = ", End::None);
    sayNumber(c.sampleCodeOutput, count);
    // Each listed line ends with a carriage return, which ends its row on the screen.
    say(c.sampleCodeOutput, returnbuffer, End::None);
}

} // namespace

void page5() {
    const ColourRoles& c = roles();
    const std::string defaultText = " 3.1415926";
    beginPage(5);
    say(c.main, "Lets start by trying to read information from an INI file that may or may not");
    say(c.main, "exist, which may or may not contain the information we want.");
    say(c.main, "To do this, we'll use the GPPS% (Get Private Profile String) function.");
    say(c.main, "");
    say(c.main, "Get Private Profile String looks like this:");
    say(c.special, "GPPS%(section$, entry$, default$, returnbuffer$, filename$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    say(c.sampleCode, "    filename$ = " + quoted("test.ini"));
    say(c.sampleCode, "    section$ = " + quoted("Main"));
    say(c.sampleCode, "    entry$ = " + quoted("How Many"));
    say(c.sampleCode, "    default$ = " + quoted(defaultText));
    say(c.sampleCode,
        "    charcount% = GPPS%(section$, entry$, default$, returnbuffer$, filename$)");
    say(c.sampleCode, "    PRINT " + quoted("charcount% =") + "; charcount%");
    say(c.sampleCode, "    PRINT " + quoted("returnbuffer$ = ") + "; returnbuffer$");
    say(c.sampleCode, "");
    say(c.main, "If the section or entry are not found (as in this case), or if ", End::None);
    say(c.main, shell().testFile);
    say(c.main, "does not exist, the default value of ", End::None);
    say(c.main, defaultText, End::None);
    say(c.main, " will be returned.");
    say(c.main, "GPPS% will return the number of characters read from the INI file.");

    std::string returnbuffer;
    const std::int16_t count =
        kova::GPPS("Main", "How Many", defaultText, returnbuffer, shell().testFile);

    say(c.highlight, "");
    say(c.highlight, "RESULTS:");
    say(c.sampleCodeOutput, "charcount% =", End::None);
    sayNumber(c.sampleCodeOutput, count);
    say(c.sampleCodeOutput, "returnbuffer$ = ", End::None);
    say(c.sampleCodeOutput, returnbuffer, End::None);
    endPage();
}

void page6() {
    const ColourRoles& c = roles();
    const std::string& file = shell().testFile;
    beginPage(6);
    say(c.main, "Now let's write some information to the INI file, using the WPPS%");
    say(c.main, "(Write Private Profile String) function, which looks like this:");
    say(c.special, "WPPS%(section$, entry$, pstring$, filename$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    printWriteCallSample("WPPS%", "Animals", "First", "armadillo", file, 0);
    const std::int16_t first = kova::WPPS("Animals", "First", "armadillo", file);

    say(c.main, "Literal string constants work just as well.");
    printWriteCallSample("WPPS%", "Animals", "Second", "buffalo", file, 1);
    say(c.highlight, resultsAdvanceHint);
    // The first result is on the screen before the second call is made.
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, first);

    const std::int16_t second = kova::WPPS("Animals", "Second", "buffalo", file);
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, second, End::None);
    say(c.sampleCodeOutput, " ");
    printWriteNote();
    endPage();
}

void page8() {
    const ColourRoles& c = roles();
    const std::string section = "Animals";
    const std::string entry = "First";
    const std::string defaultText = "ferrets";
    beginPage(8);
    say(c.main, "Now that we've written to the file, let's see if we can retrieve the value");
    say(c.main, "for 'First' under 'Animals', using GPPS% (Get Private Profile String).");
    say(c.main, "");
    say(c.main, "For example:");
    say(c.sampleCode, "    filename$ = " + quoted("test.ini"));
    say(c.sampleCode, "    section$ = " + quoted(section));
    say(c.sampleCode, "    entry$ = " + quoted(entry));
    say(c.sampleCode, "    default$ = " + quoted(defaultText));
    say(c.sampleCode,
        "    charcount% = GPPS%(section$, entry$, default$, returnval$, filename$) ");
    say(c.sampleCode, "    PRINT " + quoted("charcount% =") + "; charcount%");
    say(c.sampleCode, "    PRINT " + quoted("returnval$ = ") + "; returnval$");

    std::string returnval;
    const std::int16_t count =
        kova::GPPS(section, entry, defaultText, returnval, shell().testFile);

    say(c.sampleCode, "");
    say(c.highlight, "");
    say(c.highlight, "");
    say(c.highlight, "RESULTS:");
    say(c.sampleCodeOutput, "charcount% =", End::None);
    sayNumber(c.sampleCodeOutput, count);
    say(c.sampleCodeOutput, "returnval$ = ", End::None);
    say(c.sampleCodeOutput, returnval);
    say(c.sampleCodeOutput, "");
    printNotFoundLine(entry, section);
    say(c.main, "returnval$ would equal the default$:  '", End::None);
    say(c.main, defaultText, End::None);
    say(c.main, "', and charcount% would");
    say(c.main, "equal zero.");
    say(c.main, "");
    endPage();
}

void page9() {
    const ColourRoles& c = roles();
    const std::string& file = shell().testFile;
    beginPage(9);
    say(c.main,
        "But what if we need to store an integer value?  No problem, we'll use the WPPI%");
    say(c.main, "(Write Private Profile Integer) function, which looks like this:");
    say(c.special, "WPPI%(section$, entry$, pint%, filename$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    printWriteCallSample("WPPI%", "Numbers", "First", std::to_string(25), file, 0);
    const std::int16_t first = kova::WPPI("Numbers", "First", 25, file);

    say(c.main, "or alternatively:");
    printWriteCallSample("WPPI%", "Numbers", "Second", "50", file, 1);
    const std::int16_t second = kova::WPPI("Numbers", "Second", 50, file);

    say(c.highlight, resultsAdvanceHint);
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, first);
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, second);
    printWriteNote();
    endPage();
}

void page11() {
    const ColourRoles& c = roles();
    const std::string section = "Numbers";
    const std::string entry = "First";
    const std::int16_t defaultValue = 75;
    beginPage(11);
    say(c.main, "Now, let's say your program needs the value for 'First' under 'Numbers'.");
    say(c.main,
        "To do this, we'll use the GPPI% (Get Private Profile Integer) function, which");
    say(c.main, "looks like this:");
    say(c.special, "GPPI%(section$, entry$, default%, filename$)");
    say(c.special, "");
    say(c.main, "For example:");
    say(c.sampleCode, "    filename$ = " + quoted("test.ini"));
    say(c.sampleCode, "    section$ = " + quoted(section));
    say(c.sampleCode, "    entry$ = " + quoted(entry));
    say(c.sampleCode, "    default% =", End::None);
    sayNumber(c.sampleCode, defaultValue);
    say(c.sampleCode, "    firstnum% = GPPI% (section$, entry$, default%, filename$) ");
    say(c.sampleCode, "    PRINT " + quoted("firstnum% =") + "; firstnum%");

    const std::int16_t firstnum = kova::GPPI(section, entry, defaultValue, shell().testFile);

    say(c.sampleCode, "");
    say(c.highlight, "");
    say(c.highlight, "");
    say(c.highlight, "RESULTS:");
    say(c.sampleCodeOutput, "firstnum% = ", End::None);
    sayNumber(c.sampleCodeOutput, firstnum);
    say(c.sampleCodeOutput, "");
    printNotFoundLine(entry, section);
    say(c.main, "GPPI% would equal default%:  ", End::None);
    sayNumber(c.main, defaultValue);
    say(c.main, "");
    endPage();
}

void page12() {
    const ColourPair& main = roles().main;
    beginPage(12);
    say(main, "If you want to read an entire section, you can call GPPS% with a NULL entry$");
    say(main, "and a NULL default$.  With a NULL entry$, GPPS% returns the number of");
    say(main, "entries in section$ rather than the number of characters copied from the file.");
    say(main, "Entries are separated by a carriage return.");
    say(main, "");
    say(main, "For example:");
    printSectionListing("");
    endPage();
}

void page13() {
    const ColourPair& main = roles().main;
    beginPage(13);
    say(main, "If you only want the entry names, call GPPS% with NULL entry$ and anything");
    say(main, "other than NULL in default$.  Entries are separated by a carriage return.");
    say(main, "");
    say(main, "For example:");
    printSectionListing("xyz");
    endPage();
}

void page14() {
    const ColourRoles& c = roles();
    beginPage(14);
    say(c.main, "Suppose you wanted just the entry names or strings, but without the carriage");
    say(c.main, "returns?  No problem.  Use getNextEntry$.");
    say(c.main, "getNextEntry$ looks like this:  ", End::None);
    say(c.special, "getNextEntry$(source$, rbuffer$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    say(c.main, "After calling GPPS% and retrieving the section in returnbuffer$, call");
    say(c.main, "getNextEntry$ with returnbuffer$ as source$.  getNextEntry$ returns the first");
    say(c.main, "entry name and rbuffer$ contains the first entry string.  Repeatedly call");
    say(c.main, "getNextEntry$ with a NULL source$ to return the next and remaining entries and");
    say(c.main, "entry strings.  GetNextEntry$ will return a NULL string when no more entries");
    say(c.main, "remain.");
    say(c.main, "");
    say(c.main, "");
    say(c.highlight, "(To view the example code, advance to the next screen.)");
    endPage();
}

void page15() {
    const ColourRoles& c = roles();
    beginPage(15);
    say(c.main, "The following is an example of how to use getNextEntry$ in conjunction with");
    say(c.main, "GPPS% to obtain all entries and entry strings of the 'Animals' section.");
    say(c.main, "");
    say(c.sampleCode, "    entry$ = " + quoted(""));
    say(c.sampleCode, "    default$ = " + quoted(""));
    say(c.sampleCode, "    entrycount% = GPPS%(" + quoted("Animals") +
                          ", entry$, default$, returnbuffer$, " + quoted("test.ini") + ")");
    say(c.sampleCode, "    entryname$ = getNextEntry$(returnbuffer$, rbuffer$)");
    say(c.sampleCode, "    PRINT " + quoted("entrycount% =") + "; entrycount%");
    say(c.sampleCode, "    DO WHILE entryname$ <> " + quoted(""));
    say(c.sampleCode, "        PRINT entryname$, rbuffer$");
    say(c.sampleCode, "        entryname$ = getNextEntry$(" + quoted("") + ", rbuffer$)");
    say(c.sampleCode, "    LOOP");

    std::string returnbuffer;
    const std::int16_t count = kova::GPPS("Animals", "", "", returnbuffer, shell().testFile);

    say(c.highlight, "");
    say(c.highlight, "RESULTS:");
    say(c.sampleCodeOutput, "entrycount% =", End::None);
    sayNumber(c.sampleCodeOutput, count);
    std::string rbuffer;
    std::string entryName = kova::getNextEntry(returnbuffer, rbuffer);
    while (!entryName.empty()) {
        say(c.sampleCodeOutput, entryName, End::Zone);
        say(c.sampleCodeOutput, rbuffer);
        entryName = kova::getNextEntry("", rbuffer);
    }
    endPage();
}

} // namespace kovademo
