// Pages 22 to 29: whole arrays kept in one entry string, written with WPPSA and WPPIA and
// read back into dynamic and static arrays.
#include <cstdint>
#include <string>
#include <string_view>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

void printItem(const std::string& item) {
    say(roles().sampleCodeOutput, item, End::Zone);
}
void printItem(std::int16_t item) { sayNumber(roles().sampleCodeOutput, item, End::Zone); }

// What every reading page prints, as its sample code does: the count, the items 0 to
// count - 1 in print zones, and on the row where they end the array's upper bound.
template <typename T>
void printArrayResults(std::int16_t count, const kova::BoundedArray<T>& array,
                       std::string_view uboundLabel) {
    const ColourPair& out = roles().sampleCodeOutput;
    say(out, "itemcount% =", End::None);
    sayNumber(out, count);
    // The library never reports more items than the array holds; the bound keeps a
    // faulty count from reading past the end.
    for (std::int16_t x = 0; x < count && x <= array.ubound(); ++x) {
        if (x >= array.lbound()) printItem(array[x]);
    }
    say(out, uboundLabel, End::None);
    sayNumber(out, array.ubound());
}

// The three-row note under the dynamic readers of pages 24 and 28.
void printDynamicNote(std::string_view function) {
    const ColourPair& main = roles().main;
    say(main, "");
    say(main, "Note:  " + std::string(function) +
                  " redims the dynamic array to the number of items read");
    say(main, "       (relative to the array's lower bound), fills the array starting");
    say(main, "       at its lower bound, and returns the number of items read.", End::None);
}

// The three-row note under the static readers of pages 25 and 29.
void printStaticNote(std::string_view function) {
    const ColourPair& main = roles().main;
    say(main, "");
    say(main, "Note:  " + std::string(function) +
                  " does not attempt to redim the static array.  It merely fills");
    say(main, "       the array starting at the array's lower bound, and returns the number");
    say(main, "       of items read.", End::None);
}

// The heading shared by the reading pages: the declaration, then "For example:".
void printDeclaration(std::string_view declaration) {
    say(roles().special, declaration);
    say(roles().main, "");
    say(roles().main, "For example:");
}

// The FOR loop and the UBOUND line of a reading page's sample code.
void printReadLoopSample(std::string_view element, std::string_view uboundLine) {
    const ColourRoles& c = roles();
    say(c.sampleCode, "    PRINT " + quoted("itemcount% =") + "; itemcount%");
    say(c.sampleCode, "    FOR x% = 0 TO itemcount% -1");
    say(c.sampleCode, "        PRINT " + std::string(element) + "(x%),");
    say(c.sampleCode, "    NEXT x%");
    say(c.sampleCode, uboundLine);
}

// The sample code of a writing page: an empty row, the call, the PRINT line, an empty row.
void printWriteArraySample(const std::string& call) {
    const ColourRoles& c = roles();
    say(c.sampleCode, "");
    say(c.sampleCode, call);
    say(c.sampleCode, "    PRINT " + quoted("success% =") + "; success%");
    say(c.sampleCode, "");
}

void printSuccess(std::int16_t success) {
    const ColourPair& out = roles().sampleCodeOutput;
    say(out, "success% =", End::None);
    sayNumber(out, success);
    say(out, "");
}

} // namespace

void page22() {
    const ColourRoles& c = roles();
    beginPage(22);
    say(c.main, "Now let's assume you have a string array that you would like to store under");
    say(c.main, "a single entry name.  With KOVA, this is a simple task.  Use the WPPSA%");
    say(c.main, "(Write Private Profile String Array) function.  WPPSA% looks like this:");
    say(c.special, "WPPSA%(section$, entry$, delim$, array$(), filename$)");
    say(c.main, "");
    say(c.main, "For example:");
    say(c.main, "Let's say wild$() contains 'lions', 'tigers', and 'bears'.  We'll save them in");
    say(c.main, "the entry 'Wild' under the 'Animals' section.");
    printWriteArraySample("    success% = WPPSA%(" + quoted("Animals") + ", " + quoted("Wild") +
                          ", " + quoted("/") + ", wild$(), " + quoted("test.ini") + ")");

    // The page's own array; it is released when the routine returns.
    kova::BoundedArray<std::string> wild(0, 2);
    wild[0] = "lions";
    wild[1] = "tigers";
    wild[2] = "bears";
    const std::int16_t success = kova::WPPSA("Animals", "Wild", "/", wild, shell().testFile);

    say(c.highlight, resultsAdvanceHint);
    printSuccess(success);
    say(c.main, "");
    say(c.main, "Note:  The array elements will be separated by the delimiter (token)");
    say(c.main, "       character:  /.  You could use any character except carriage return or");
    say(c.main, "       linefeed.  Discretion should be used with regard to array size as WPPSA%");
    say(c.main, "       will write a token character for each array element from LBOUND to");
    say(c.main, "       UBOUND.");
    endPage();
}

void page24() {
    const ColourRoles& c = roles();
    beginPage(24);
    say(c.main, "Now that we have successfully written a string array, let's read it back.");
    say(c.main, "Data can be read into dynamic or static arrays.  In this example, we'll");
    say(c.main, "use the GPPSAD% (Get Private Profile String Array Dynamic) function, which");
    say(c.main, "looks like this:");
    printDeclaration("GPPSAD%(section$, entry$, delim$, array$(), filename$)");
    say(c.sampleCode, "    REDIM wild$(0)");
    say(c.sampleCode, "    itemcount% = GPPSAD%(" + quoted("Animals") + ", " + quoted("Wild") +
                          ", " + quoted("/") + ", wild$(), " + quoted("test.ini") + ")");
    printReadLoopSample("wild$", "    PRINT " + quoted("UBOUND(wild$) =") + ";  UBOUND(wild$)");
    say(c.highlight, "");
    say(c.highlight, "RESULTS:");

    kova::BoundedArray<std::string> wild(0, 0);
    const std::int16_t count = kova::GPPSAD("Animals", "Wild", "/", wild, shell().testFile);
    printArrayResults(count, wild, "UBOUND(wild$) =");
    printDynamicNote("GPPSAD%");
    endPage();
}

void page25(kova::BoundedArray<std::string>& staticpet) {
    const ColourRoles& c = roles();
    beginPage(25);
    say(c.main,
        "Now let's assume we have a static string array, staticpet$(10).  We'll use the");
    say(c.main, "GPPSAS% (Get Private Profile String Array Static) function to fill it with the");
    say(c.main, "'Pets' entry string from the INI file.  Remember that the 'Pets' entry was");
    say(c.main, "originally filled from three separate string variables, using the token '/'.");
    say(c.main, "GPPSAS% looks like this:");
    printDeclaration("GPPSAS%(section$, entry$, delim$, array$(), filename$)");
    say(c.sampleCode, "    itemcount% = GPPSAS%(" + quoted("Animals") + ", " + quoted("Pets") +
                          ", " + quoted("/") + ", staticpet$(), " + quoted("test.ini") + ")");
    printReadLoopSample("staticpet$",
                        "    PRINT " + quoted("UBOUND(staticpet$) =") + "; UBOUND(staticpet$)");
    say(c.highlight, "");
    say(c.highlight, "RESULTS:");

    const std::int16_t count = kova::GPPSAS("Animals", "Pets", "/", staticpet, shell().testFile);
    printArrayResults(count, staticpet, "UBOUND(staticpet$) =");
    printStaticNote("GPPSAS%");
    endPage();
}

void page26() {
    const ColourRoles& c = roles();
    beginPage(26);
    say(c.main,
        "Now let's assume you have an integer array that you would like to store under");
    say(c.main,
        "a single entry name.  This is just as easy as writing a string array.  Use the");
    say(c.main,
        "WPPIA% (Write Private Profile Integer Array) function, which looks like this:");
    say(c.special, "WPPIA%(section$, entry$, delim$, array%(), filename$)");
    say(c.main, "");
    say(c.main, "For example:");
    say(c.main, "Let's say sset%() contains 5, 6, 7, and 8.  We'll save it in 'Second Set'");
    say(c.main, "under the 'Numbers' section.");
    printWriteArraySample("    success% = WPPIA%(" + quoted("Numbers") + ", " +
                          quoted("Second Set") + ", " + quoted(",") + ", sset%(), " +
                          quoted("test.ini") + ")");
    say(c.highlight, resultsAdvanceHint);

    kova::BoundedArray<std::int16_t> sset(0, 3);
    for (std::int16_t x = 0; x <= 3; ++x) sset[x] = static_cast<std::int16_t>(5 + x);
    const std::int16_t success = kova::WPPIA("Numbers", "Second Set", ",", sset, shell().testFile);

    printSuccess(success);
    say(c.main, "Note:  The array elements will be separated by the delimiter (token)");
    say(c.main, "       character:  , (comma).  You could use any character except carriage");
    say(c.main, "       return or linefeed.  Discretion should be used with regard to array");
    say(c.main, "       size as WPPIA% will write a token character for each array element");
    say(c.main, "       from LBOUND to UBOUND.");
    endPage();
}

void page28() {
    const ColourRoles& c = roles();
    beginPage(28);
    say(c.main, "Now that we have successfully written an integer array, let's read it back.");
    say(c.main, "Data can be read into dynamic or static arrays.  In this example, we'll");
    say(c.main, "use the GPPIAD% (Get Private Profile Integer Array Dynamic) function, which");
    say(c.main, "looks like this:");
    printDeclaration("GPPIAD%(section$, entry$, delim$, array%(), filename$)");
    say(c.sampleCode, "    REDIM sset%(0)");
    say(c.sampleCode, "    itemcount% = GPPIAD%(" + quoted("Numbers") + ", " +
                          quoted("Second Set") + ", " + quoted(",") + ", sset%(), " +
                          quoted("test.ini") + ")");
    printReadLoopSample("sset%", "    PRINT " + quoted("UBOUND(sset%) =") + ";  UBOUND(sset%)");
    say(c.highlight, "");
    say(c.highlight, "RESULTS:");

    kova::BoundedArray<std::int16_t> sset(0, 0);
    const std::int16_t count = kova::GPPIAD("Numbers", "Second Set", ",", sset, shell().testFile);
    printArrayResults(count, sset, "UBOUND(sset%) =");
    printDynamicNote("GPPIAD%");
    endPage();
}

void page29(kova::BoundedArray<std::int16_t>& staticset) {
    const ColourRoles& c = roles();
    beginPage(29);
    say(c.main,
        "Now let's assume we have a static integer array, staticset%(10).  We'll use the");
    say(c.main,
        "GPPIAS% (Get Private Profile Integer Array Static) function to fill it with the");
    say(c.main, "'First Set' entry string from the INI file.  Remember that 'First Set' was");
    say(c.main, "originally filled from four separate integer variables, using the token ','.");
    say(c.main, "GPPIAS% looks like this:");
    printDeclaration("GPPIAS%(section$, entry$, delim$, array%(), filename$)");
    say(c.sampleCode, "    itemcount% = GPPIAS%(" + quoted("Numbers") + ", " +
                          quoted("First Set") + ", " + quoted(",") + ", staticset%(), " +
                          quoted("test.ini") + ")");
    printReadLoopSample("staticset%",
                        "    PRINT " + quoted("UBOUND(staticset%) =") + "; UBOUND(staticset%)");
    say(c.highlight, "");
    say(c.highlight, "RESULTS:");

    const std::int16_t count =
        kova::GPPIAS("Numbers", "First Set", ",", staticset, shell().testFile);
    printArrayResults(count, staticset, "UBOUND(staticset%) =");
    printStaticNote("GPPIAS%");
    endPage();
}

} // namespace kovademo
