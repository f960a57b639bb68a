// Pages 16 to 21: several values in one entry string, written with WPPS and taken apart
// again with getNextStr and getNextInt.
#include "pages/multivaluepages.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

// The note under pages 16 and 19 on the delimiter and the tokenizer that reads it back.
void printDelimiterNote(Shell& s, std::string_view delim, std::string_view tokenizer) {
    const ColourPair& main = roles(s).main;
    // End::None keeps the cursor in the row, so these two pieces and the text after them read as
    // one sentence, with the delimiter in quotes in its middle.
    say(s, main, "Note:  The ", End::None);
    say(s, main, quoted(s, delim), End::None);
    say(s, main, " characters imbedded in pstring$ are called delimiters or tokens.");
    say(s, main, "       They are used to separate the individual sub-strings and are also used");
    // Page 16 passes getNextStr$ here and page 19 passes getNextInt%, so the note names the
    // function that the reader meets two pages later.
    say(s, main,
        "       by another function '" + std::string(tokenizer) +
            "' described later.  The delimiter");
    say(s, main, "       character can be any character other than carriage return or linefeed.");
}

// Row "<name> looks like this:  " with the declaration set off in the Special colour.
void printLooksLike(Shell& s, std::string_view name, std::string_view declaration) {
    say(s, roles(s).main, std::string(name) + " looks like this:  ", End::None);
    say(s, roles(s).special, declaration);
}

} // namespace

// Explains how three strings are joined in BASIC, carries out the same write through the library
// and reports its result. Page 17 lists the file afterwards and page 18 takes the entry apart, so
// both depend on what is written here under Animals and Pets.
void page16(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "Now let's say you had three variables, 'p1$', 'p2$', and 'p3$', and you");
    say(s, c.main,
        "want to store them all under the same entry, 'Pets' under section, 'Animals'. ");
    say(s, c.main, "This can be done with the WPPS% (Write Private Profile String) function.");
    say(s, c.main, "");
    say(s, c.main, "Here's how it's done:");
    say(s, c.main, "");
    // Seven pieces make up this one row, and only the full stop ends it.
    say(s, c.main, "Let's assume that p1$ = ", End::None);
    say(s, c.main, quoted(s, "dogs"), End::None);
    say(s, c.main, ", p2$ = ", End::None);
    say(s, c.main, quoted(s, "cats"), End::None);
    say(s, c.main, ", and p3$ = ", End::None);
    say(s, c.main, quoted(s, "birds"), End::None);
    say(s, c.main, ".");
    say(s, c.main, "");
    say(s, c.sampleCode,
        "    pstring$ = p1$ + " + quoted(s, "/") + " + p2$ + " + quoted(s, "/") + " + p3$");
    printWriteCallSample(s.screen, s.state, "WPPS%", "Animals", "Pets", "", s.state.testFile, 0);

    // The literal is the value of the sample's expression: dogs, cats and birds with two slashes
    // between them, 4 + 1 + 4 + 1 + 5 = 15 characters. Section, entry and file are the ones given
    // to printWriteCallSample, so a change in one call needs the same change in the other.
    const std::int16_t success = kova::WPPS("Animals", "Pets", "dogs/cats/birds", s.state.testFile);

    say(s, c.highlight, resultsAdvanceHint);
    // The result is shown but not tested: the page goes on in the same way after a failed write,
    // which the text of page 34 says is reported as zero.
    sayWithNumber(s, c.sampleCodeOutput, "success% =", success);
    say(s, c.sampleCodeOutput, "");
    // This has to be the character inside the string written above and the one at which page 18
    // splits it.
    printDelimiterNote(s, "/", "getNextStr$");
    endPage(s);
}

// Reads the entry of page 16 back as one string, then splits it with three calls. The BASIC sample
// is printed first and the same steps are then run, so the reader can compare the PRINT rows with
// the rows under the heading.
void page18(Shell& s) {
    const ColourRoles& c = roles(s);
    // One constant feeds both the printed sample and the real calls, so the two cannot disagree
    // about the delimiter.
    const std::string slash = "/";
    beginPage(s);
    say(s, c.main,
        "Now that we have written the strings to the entry 'Pets', let's retrieve them.");
    say(s, c.main, "To accomplish this, we will use the function getNextStr$ after calling GPPS%.");
    printLooksLike(s, "getNextStr$", "getNextStr$(source$, delim$)");
    say(s, c.main, "");
    say(s, c.main, "Here's how it works:");
    say(s, c.main, "After calling GPPS% and retrieving the entry string in returnbuffer$, call");
    say(s, c.main, "getNextStr$ with returnbuffer$ as source$.  getNextStr$ returns the first");
    say(s, c.main, "sub-string of returnbuffer$.  Repeatedly call getNextStr$ with a NULL source$");
    say(s, c.main, "to return the next and remaining sub-strings.  getNextStr$ will return a NULL");
    say(s, c.main, "string when no more sub-strings remain.  For example:");
    say(s, c.main, "");
    // The row shows test.ini as fixed text, while the real call below reads the file named by
    // s.state.testFile.
    say(s, c.sampleCode,
        "    charcount% = GPPS%(" + quoted(s, "Animals") + ", " + quoted(s, "Pets") + ", " +
            quoted(s, "") + ", returnval$, " + quoted(s, "test.ini") + ")");
    say(s, c.sampleCode, "    p1$ = getNextStr$(returnval$, " + quoted(s, slash) + ")");
    say(s, c.sampleCode, "    p2$ = getNextStr$(" + quoted(s, "") + ", " + quoted(s, slash) + ")");
    say(s, c.sampleCode, "    p3$ = getNextStr$(" + quoted(s, "") + ", " + quoted(s, slash) + ")");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "charcount% =") + "; charcount%");
    say(s, c.sampleCode, "    PRINT returnval$");
    say(s, c.sampleCode, "    PRINT p1$, p2$, p3$");
    say(s, c.sampleCode, "");
    // The heading goes up before the calls, so it stands even when they fail.
    say(s, c.highlight, "RESULTS:");

    std::string returnval;
    const std::int16_t count = kova::GPPS("Animals", "Pets", "", returnval, s.state.testFile);
    // The first call hands over the whole string and the next two go on from where the one before
    // stopped: dogs/cats/birds gives dogs, then cats, then birds. The calls stand in statements of
    // their own because their order decides which variable gets which part; as arguments of one
    // call, C++ would leave that order open.
    const std::string p1 = kova::getNextStr(returnval, slash);
    const std::string p2 = kova::getNextStr("", slash);
    const std::string p3 = kova::getNextStr("", slash);

    sayWithNumber(s, c.sampleCodeOutput, "charcount% =", count);
    say(s, c.sampleCodeOutput, returnval);
    // End::Zone stands for the comma in the sample's PRINT p1$, p2$, p3$, which moves on to the
    // next print zone.
    say(s, c.sampleCodeOutput, p1, End::Zone);
    say(s, c.sampleCodeOutput, p2, End::Zone);
    // The rows of this page fill the body from row 2 to row 24. A line end here would take the
    // cursor past the last row, so another row of text needs one taken out elsewhere.
    say(s, c.sampleCodeOutput, p3, End::None);
    endPage(s);
}

// The integer counterpart of page 16. WPPS stores text, so the four numbers go into the entry as
// one string, and page 21 turns them back into integers.
void page19(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string comma = ",";
    beginPage(s);
    say(s, c.main, "Now let's store four integer variables, 'n1%' through 'n4%', the same");
    say(s, c.main, "way we did the last strings -- under one entry.  We'll use 'First Set' as the");
    say(s, c.main, "entry name and place it under the 'Numbers' section.");
    say(s, c.main, "");
    say(s, c.main, "Here's how it's done:");
    say(s, c.main, "");
    say(s, c.main, "Let's assume that n1% = 1, n2% = 2, n3% = 3, and n4% = 4.");
    say(s, c.main, "");
    // STR$ puts a blank where a minus sign would stand, so each of these numbers takes two
    // characters and the joined string has 4 * 2 + 3 = 11.
    say(s, c.sampleCode,
        "    pstring$ = STR$(n1%) + " + quoted(s, comma) + " + STR$(n2%) + " + quoted(s, comma) +
            " + STR$(n3%) + " + quoted(s, comma) + " + STR$(n4%)");
    printWriteCallSample(s.screen, s.state, "WPPS%", "Numbers", "First Set", "", s.state.testFile,
                         0);

    // What the sample's STR$ joins compute: each number keeps its leading blank.
    const std::int16_t success =
        kova::WPPS("Numbers", "First Set", " 1, 2, 3, 4", s.state.testFile);

    say(s, c.highlight, resultsAdvanceHint);
    sayWithNumber(s, c.sampleCodeOutput, "success% =", success);
    say(s, c.main, "");
    printDelimiterNote(s, comma, "getNextInt%");
    endPage(s);
}

// Reads the entry of page 19 back and takes four integers from it, in the same two stages as page
// 18: first the sample as text, then the real calls.
void page21(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string comma = ",";
    beginPage(s);
    say(s, c.main, "Now that we have the integers in the entry 'First Set', let's retrieve them.");
    say(s, c.main, "To accomplish this, we will use the function getNextInt% after calling GPPS%.");
    printLooksLike(s, "getNextInt%", "getNextInt%(source$, delim$)");
    say(s, c.main, "");
    say(s, c.main, "Here's how it works:");
    say(s, c.main, "After calling GPPS% and retrieving the entry string in returnbuffer$, call");
    say(s, c.main, "getNextInt% with returnbuffer$ as source$.  getNextInt% returns the integer");
    say(s, c.main, "value of the first sub-string of returnbuffer$.  Repeatedly call getNextInt%");
    say(s, c.main, "with a NULL source$ to return the next and remaining integers.");
    say(s, c.main, "");
    say(s, c.main, "For example:");
    say(s, c.sampleCode,
        "    charcount% = GPPS%(" + quoted(s, "Numbers") + ", " + quoted(s, "First Set") + ", " +
            quoted(s, "") + ", returnval$, " + quoted(s, "test.ini") + ")");
    say(s, c.sampleCode, "    n1% = getNextInt%(returnval$, " + quoted(s, comma) + ")");
    // These rows differ only in the variable's name. The row for n1% stands apart because it alone
    // passes returnval$ as the source.
    for (const char* name : {"n2%", "n3%", "n4%"}) {
        say(s, c.sampleCode,
            "    " + std::string(name) + " = getNextInt%(" + quoted(s, "") + ", " +
                quoted(s, comma) + ")");
    }
    say(s, c.sampleCode, "    PRINT " + quoted(s, "returnval$ = ") + "; returnval$");
    say(s, c.sampleCode, "    PRINT n1%, n2%, n3%, n4%");
    say(s, c.sampleCode, "");
    // The heading goes up before the calls, so it stands even when they fail.
    say(s, c.highlight, "RESULTS:");

    std::string returnval;
    // The count that GPPS returns is not kept, since this page's sample prints only the string and
    // the four numbers.
    kova::GPPS("Numbers", "First Set", "", returnval, s.state.testFile);
    // As with getNextStr, only the first call names the string, and the order of the calls decides
    // the result: 1, 2, 3 and 4 go to n1 to n4. There are as many calls as page 19 wrote numbers,
    // so a longer list there needs more calls here.
    const std::int16_t n1 = kova::getNextInt(returnval, comma);
    const std::int16_t n2 = kova::getNextInt("", comma);
    const std::int16_t n3 = kova::getNextInt("", comma);
    const std::int16_t n4 = kova::getNextInt("", comma);

    // End::None does the work of the semicolon in the sample's PRINT: the value follows its label
    // in the same row.
    say(s, c.sampleCodeOutput, "returnval$ = ", End::None);
    say(s, c.sampleCodeOutput, returnval);
    sayNumber(s, c.sampleCodeOutput, n1, End::Zone);
    sayNumber(s, c.sampleCodeOutput, n2, End::Zone);
    sayNumber(s, c.sampleCodeOutput, n3, End::Zone);
    sayNumber(s, c.sampleCodeOutput, n4, End::None);
    endPage(s);
}

} // namespace kovademo
