// Pages 22 to 29: whole arrays kept in one entry string, written with WPPSA and WPPIA and
// read back into dynamic and static arrays.
#include "pages/arraypages.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

// printArrayResults picks between this overload and the one below by the array's element type, so
// one template serves the string and the integer pages. End::Zone leaves the row open, and the
// next item follows on it in the next print zone.
void printItem(Shell& s, const std::string& item) {
    say(s, roles(s).sampleCodeOutput, item, End::Zone);
}
// Integers go through sayNumber, so the number formatting is done there and not by each page.
void printItem(Shell& s, std::int16_t item) {
    sayNumber(s, roles(s).sampleCodeOutput, item, End::Zone);
}

// What every reading page prints, as its sample code does: the count, the items 0 to
// count - 1 in print zones, and on the row where they end the array's upper bound.
template <typename T>
void printArrayResults(Shell& s, std::int16_t count, const kova::BoundedArray<T>& array,
                       std::string_view uboundLabel) {
    const ColourPair& out = roles(s).sampleCodeOutput;
    sayWithNumber(s, out, "itemcount% =", count);
    // The library never reports more items than the array holds; the bound keeps a
    // faulty count from reading past the end.
    for (std::int16_t x = 0; x < count && x <= array.ubound(); ++x) {
        // x starts at 0 whatever the array's lower bound is, as in the sample loop on the page, so
        // an index below LBOUND is passed over and not subscripted. With count 3 and bounds 0 to
        // 10 the loop prints items 0, 1 and 2; a count of 0 or less prints none.
        if (x >= array.lbound()) printItem(s, array[x]);
    }
    // This shows the array's bound after the read, which need not be count - 1: an array that
    // keeps its bounds 0 to 10 reports 10 even when three items were read.
    sayWithNumber(s, out, uboundLabel, array.ubound());
}

// The three-row note under the dynamic readers of pages 24 and 28.
void printDynamicNote(Shell& s, std::string_view function) {
    // The note opens with an empty row that sets it off from the row of results. The caller passes
    // the function name with its % sign, as it stands in the sample code.
    const ColourPair& main = roles(s).main;
    say(s, main, "");
    say(s, main,
        "Note:  " + std::string(function) +
            " redims the dynamic array to the number of items read");
    say(s, main, "       (relative to the array's lower bound), fills the array starting");
    // End::None is given on the last row, while the rows before it take the default ending. Both
    // callers go straight on to endPage, so a row added to the note belongs before this one.
    say(s, main, "       at its lower bound, and returns the number of items read.", End::None);
}

// The three-row note under the static readers of pages 25 and 29.
void printStaticNote(Shell& s, std::string_view function) {
    const ColourPair& main = roles(s).main;
    say(s, main, "");
    say(s, main,
        "Note:  " + std::string(function) +
            " does not attempt to redim the static array.  It merely fills");
    say(s, main, "       the array starting at the array's lower bound, and returns the number");
    // As in printDynamicNote, the closing row passes End::None and has to stay the last one before
    // endPage.
    say(s, main, "       of items read.", End::None);
}

// The FOR loop and the UBOUND line of a reading page's sample code.
void printReadLoopSample(Shell& s, std::string_view element, std::string_view uboundLine) {
    // These rows are the BASIC form of what printArrayResults does in C++, so a change to the loop
    // or to the order of output there has to be made here too. The UBOUND row comes in whole
    // because the pages space it differently: two blanks after the semicolon on pages 24 and 28,
    // one on pages 25 and 29.
    const ColourRoles& c = roles(s);
    say(s, c.sampleCode, "    PRINT " + quoted(s, "itemcount% =") + "; itemcount%");
    say(s, c.sampleCode, "    FOR x% = 0 TO itemcount% -1");
    say(s, c.sampleCode, "        PRINT " + std::string(element) + "(x%),");
    say(s, c.sampleCode, "    NEXT x%");
    say(s, c.sampleCode, uboundLine);
}

// The sample code of a writing page: an empty row, the call, the PRINT line, an empty row.
void printWriteArraySample(Shell& s, const std::string& call) {
    // The call arrives as a finished row with its own four-blank indent, because the function,
    // names and delimiter differ between pages 22 and 26.
    const ColourRoles& c = roles(s);
    say(s, c.sampleCode, "");
    say(s, c.sampleCode, call);
    say(s, c.sampleCode, "    PRINT " + quoted(s, "success% =") + "; success%");
    say(s, c.sampleCode, "");
}

// Prints the value the write returned and then an empty row. The value is shown and not tested, so
// a failed write does not stop the page.
void printSuccess(Shell& s, std::int16_t success) {
    const ColourPair& out = roles(s).sampleCodeOutput;
    sayWithNumber(s, out, "success% =", success);
    say(s, out, "");
}

} // namespace

// Writes the entry that page 24 reads back: section, entry name, delimiter and file must be the
// same on both pages. The sample rows spell the file as test.ini, while the real call takes
// s.state.testFile, so changing one does not change the other.
void page22(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "Now let's assume you have a string array that you would like to store under");
    say(s, c.main, "a single entry name.  With KOVA, this is a simple task.  Use the WPPSA%");
    say(s, c.main, "(Write Private Profile String Array) function.  WPPSA% looks like this:");
    printDeclaration(s, "WPPSA%(section$, entry$, delim$, array$(), filename$)", "For example:");
    say(s, c.main,
        "Let's say wild$() contains 'lions', 'tigers', and 'bears'.  We'll save them in");
    say(s, c.main, "the entry 'Wild' under the 'Animals' section.");
    printWriteArraySample(s, "    success% = WPPSA%(" + quoted(s, "Animals") + ", " +
                                 quoted(s, "Wild") + ", " + quoted(s, "/") + ", wild$(), " +
                                 quoted(s, "test.ini") + ")");

    // The page's own array; it is released when the routine returns.
    kova::BoundedArray<std::string> wild(0, 2);
    // The three elements fill the bounds 0 to 2 exactly and repeat the words named in the text
    // above. WPPSA covers LBOUND to UBOUND, so a larger bound would put unfilled elements into the
    // entry as well.
    wild[0] = "lions";
    wild[1] = "tigers";
    wild[2] = "bears";
    const std::int16_t success = kova::WPPSA("Animals", "Wild", "/", wild, s.state.testFile);

    say(s, c.highlight, resultsAdvanceHint);
    printSuccess(s, success);
    say(s, c.main, "");
    say(s, c.main, "Note:  The array elements will be separated by the delimiter (token)");
    say(s, c.main, "       character:  /.  You could use any character except carriage return or");
    say(s, c.main,
        "       linefeed.  Discretion should be used with regard to array size as WPPSA%");
    say(s, c.main, "       will write a token character for each array element from LBOUND to");
    say(s, c.main, "       UBOUND.");
    endPage(s);
}

// Shows what page 22 stored if that page has run on the same file; otherwise the items and the
// count reflect whatever the file holds at that moment.
void page24(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "Now that we have successfully written a string array, let's read it back.");
    say(s, c.main, "Data can be read into dynamic or static arrays.  In this example, we'll");
    say(s, c.main, "use the GPPSAD% (Get Private Profile String Array Dynamic) function, which");
    say(s, c.main, "looks like this:");
    printDeclaration(s, "GPPSAD%(section$, entry$, delim$, array$(), filename$)", "For example:");
    say(s, c.sampleCode, "    REDIM wild$(0)");
    say(s, c.sampleCode,
        "    itemcount% = GPPSAD%(" + quoted(s, "Animals") + ", " + quoted(s, "Wild") + ", " +
            quoted(s, "/") + ", wild$(), " + quoted(s, "test.ini") + ")");
    printReadLoopSample(s, "wild$",
                        "    PRINT " + quoted(s, "UBOUND(wild$) =") + ";  UBOUND(wild$)");
    sayResultsHeading(s);

    // Bounds 0 to 0 match the REDIM wild$(0) in the sample. The array is built without
    // ArrayKind::Static, unlike the one on page 25, since GPPSAD has to resize it, and being local
    // it starts afresh on each visit.
    kova::BoundedArray<std::string> wild(0, 0);
    const std::int16_t count = kova::GPPSAD("Animals", "Wild", "/", wild, s.state.testFile);
    printArrayResults(s, count, wild, "UBOUND(wild$) =");
    printDynamicNote(s, "GPPSAD%");
    endPage(s);
}

// The caller supplies and owns the array, and its bounds decide how many items can be shown. The
// text describes staticpet$(10), so an array with another upper bound would disagree with the
// page.
void page25(Shell& s, kova::BoundedArray<std::string>& staticpet) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main,
        "Now let's assume we have a static string array, staticpet$(10).  We'll use the");
    say(s, c.main,
        "GPPSAS% (Get Private Profile String Array Static) function to fill it with the");
    say(s, c.main, "'Pets' entry string from the INI file.  Remember that the 'Pets' entry was");
    say(s, c.main, "originally filled from three separate string variables, using the token '/'.");
    say(s, c.main, "GPPSAS% looks like this:");
    printDeclaration(s, "GPPSAS%(section$, entry$, delim$, array$(), filename$)", "For example:");
    say(s, c.sampleCode,
        "    itemcount% = GPPSAS%(" + quoted(s, "Animals") + ", " + quoted(s, "Pets") + ", " +
            quoted(s, "/") + ", staticpet$(), " + quoted(s, "test.ini") + ")");
    printReadLoopSample(s, "staticpet$",
                        "    PRINT " + quoted(s, "UBOUND(staticpet$) =") + "; UBOUND(staticpet$)");
    sayResultsHeading(s);

    // The "/" here must be the token the Pets entry was written with, or the string would not
    // split into its separate items.
    const std::int16_t count = kova::GPPSAS("Animals", "Pets", "/", staticpet, s.state.testFile);
    printArrayResults(s, count, staticpet, "UBOUND(staticpet$) =");
    printStaticNote(s, "GPPSAS%");
    endPage(s);
}

// The array lives as long as the process and is shared by every Shell that comes through here, so
// it still exists with its contents on the next visit. printArrayResults stops at the count just
// returned, so what later elements hold is not shown.
void page25(Shell& s) {
    static kova::BoundedArray<std::string> staticpet(0, 10, kova::ArrayKind::Static);
    page25(s, staticpet);
}

// Writes the entry that page 28 reads back, so the names "Numbers" and "Second Set" and the comma
// must stay the same on both pages.
void page26(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "Now let's assume you have an integer array that you would like to store under");
    say(s, c.main,
        "a single entry name.  This is just as easy as writing a string array.  Use the");
    say(s, c.main, "WPPIA% (Write Private Profile Integer Array) function, which looks like this:");
    printDeclaration(s, "WPPIA%(section$, entry$, delim$, array%(), filename$)", "For example:");
    say(s, c.main, "Let's say sset%() contains 5, 6, 7, and 8.  We'll save it in 'Second Set'");
    say(s, c.main, "under the 'Numbers' section.");
    printWriteArraySample(s, "    success% = WPPIA%(" + quoted(s, "Numbers") + ", " +
                                 quoted(s, "Second Set") + ", " + quoted(s, ",") + ", sset%(), " +
                                 quoted(s, "test.ini") + ")");
    say(s, c.highlight, resultsAdvanceHint);

    kova::BoundedArray<std::int16_t> sset(0, 3);
    // Gives 5 at index 0 up to 8 at index 3, the values named in the text. The sum is computed as
    // int, hence the cast back to 16 bits. The loop limit, the array bound and the text have to
    // change together.
    for (std::int16_t x = 0; x <= 3; ++x)
        sset[x] = static_cast<std::int16_t>(5 + x);
    // The write runs after the results hint is printed, but its result appears below that hint
    // because printSuccess comes next.
    const std::int16_t success = kova::WPPIA("Numbers", "Second Set", ",", sset, s.state.testFile);

    printSuccess(s, success);
    say(s, c.main, "Note:  The array elements will be separated by the delimiter (token)");
    say(s, c.main, "       character:  , (comma).  You could use any character except carriage");
    say(s, c.main, "       return or linefeed.  Discretion should be used with regard to array");
    say(s, c.main, "       size as WPPIA% will write a token character for each array element");
    say(s, c.main, "       from LBOUND to UBOUND.");
    endPage(s);
}

void page28(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "Now that we have successfully written an integer array, let's read it back.");
    say(s, c.main, "Data can be read into dynamic or static arrays.  In this example, we'll");
    say(s, c.main, "use the GPPIAD% (Get Private Profile Integer Array Dynamic) function, which");
    say(s, c.main, "looks like this:");
    printDeclaration(s, "GPPIAD%(section$, entry$, delim$, array%(), filename$)", "For example:");
    say(s, c.sampleCode, "    REDIM sset%(0)");
    say(s, c.sampleCode,
        "    itemcount% = GPPIAD%(" + quoted(s, "Numbers") + ", " + quoted(s, "Second Set") + ", " +
            quoted(s, ",") + ", sset%(), " + quoted(s, "test.ini") + ")");
    printReadLoopSample(s, "sset%",
                        "    PRINT " + quoted(s, "UBOUND(sset%) =") + ";  UBOUND(sset%)");
    sayResultsHeading(s);

    // Starts with one element, as REDIM sset%(0) does in the sample, and leaves the growing to
    // GPPIAD; the UBOUND printed below is therefore read after the call.
    kova::BoundedArray<std::int16_t> sset(0, 0);
    const std::int16_t count = kova::GPPIAD("Numbers", "Second Set", ",", sset, s.state.testFile);
    printArrayResults(s, count, sset, "UBOUND(sset%) =");
    printDynamicNote(s, "GPPIAD%");
    endPage(s);
}

// The integer counterpart of page 25: it fills the caller's array from an entry that was written
// from separate variables, not from an array, which works because both kinds of entry are items
// joined by a token.
void page29(Shell& s, kova::BoundedArray<std::int16_t>& staticset) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main,
        "Now let's assume we have a static integer array, staticset%(10).  We'll use the");
    say(s, c.main,
        "GPPIAS% (Get Private Profile Integer Array Static) function to fill it with the");
    say(s, c.main, "'First Set' entry string from the INI file.  Remember that 'First Set' was");
    say(s, c.main, "originally filled from four separate integer variables, using the token ','.");
    say(s, c.main, "GPPIAS% looks like this:");
    printDeclaration(s, "GPPIAS%(section$, entry$, delim$, array%(), filename$)", "For example:");
    say(s, c.sampleCode,
        "    itemcount% = GPPIAS%(" + quoted(s, "Numbers") + ", " + quoted(s, "First Set") + ", " +
            quoted(s, ",") + ", staticset%(), " + quoted(s, "test.ini") + ")");
    printReadLoopSample(s, "staticset%",
                        "    PRINT " + quoted(s, "UBOUND(staticset%) =") + "; UBOUND(staticset%)");
    sayResultsHeading(s);

    const std::int16_t count =
        kova::GPPIAS("Numbers", "First Set", ",", staticset, s.state.testFile);
    printArrayResults(s, count, staticset, "UBOUND(staticset%) =");
    printStaticNote(s, "GPPIAS%");
    endPage(s);
}

// Keeps one process-wide array with bounds 0 to 10, matching staticset%(10) in the text, and hands
// it to the overload above.
void page29(Shell& s) {
    static kova::BoundedArray<std::int16_t> staticset(0, 10, kova::ArrayKind::Static);
    page29(s, staticset);
}

} // namespace kovademo
