// Pages 16 to 21: several values in one entry string, written with WPPS and taken apart
// again with getNextStr and getNextInt.
#include <cstdint>
#include <string>
#include <string_view>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

// The note under pages 16 and 19 on the delimiter and the tokenizer that reads it back.
void printDelimiterNote(std::string_view delim, std::string_view tokenizer) {
    const ColourPair& main = roles().main;
    say(main, "Note:  The ", End::None);
    say(main, quoted(delim), End::None);
    say(main, " characters imbedded in pstring$ are called delimiters or tokens.");
    say(main, "       They are used to separate the individual sub-strings and are also used");
    say(main, "       by another function '" + std::string(tokenizer) +
                  "' described later.  The delimiter");
    say(main, "       character can be any character other than carriage return or linefeed.");
}

// Row "<name> looks like this:  " with the declaration set off in the Special colour.
void printLooksLike(std::string_view name, std::string_view declaration) {
    say(roles().main, std::string(name) + " looks like this:  ", End::None);
    say(roles().special, declaration);
}

} // namespace

void page16() {
    const ColourRoles& c = roles();
    beginPage(16);
    say(c.main, "Now let's say you had three variables, 'p1$', 'p2$', and 'p3$', and you");
    say(c.main, "want to store them all under the same entry, 'Pets' under section, 'Animals'. ");
    say(c.main, "This can be done with the WPPS% (Write Private Profile String) function.");
    say(c.main, "");
    say(c.main, "Here's how it's done:");
    say(c.main, "");
    say(c.main, "Let's assume that p1$ = ", End::None);
    say(c.main, quoted("dogs"), End::None);
    say(c.main, ", p2$ = ", End::None);
    say(c.main, quoted("cats"), End::None);
    say(c.main, ", and p3$ = ", End::None);
    say(c.main, quoted("birds"), End::None);
    say(c.main, ".");
    say(c.main, "");
    say(c.sampleCode, "    pstring$ = p1$ + " + quoted("/") + " + p2$ + " + quoted("/") + " + p3$");
    printWriteCallSample("WPPS%", "Animals", "Pets", "", shell().testFile, 0);

    const std::int16_t success = kova::WPPS("Animals", "Pets", "dogs/cats/birds", shell().testFile);

    say(c.highlight, resultsAdvanceHint);
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, success);
    say(c.sampleCodeOutput, "");
    printDelimiterNote("/", "getNextStr$");
    endPage();
}

void page18() {
    const ColourRoles& c = roles();
    const std::string slash = "/";
    beginPage(18);
    say(c.main, "Now that we have written the strings to the entry 'Pets', let's retrieve them.");
    say(c.main, "To accomplish this, we will use the function getNextStr$ after calling GPPS%.");
    printLooksLike("getNextStr$", "getNextStr$(source$, delim$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    say(c.main, "After calling GPPS% and retrieving the entry string in returnbuffer$, call");
    say(c.main, "getNextStr$ with returnbuffer$ as source$.  getNextStr$ returns the first");
    say(c.main, "sub-string of returnbuffer$.  Repeatedly call getNextStr$ with a NULL source$");
    say(c.main, "to return the next and remaining sub-strings.  getNextStr$ will return a NULL");
    say(c.main, "string when no more sub-strings remain.  For example:");
    say(c.main, "");
    say(c.sampleCode, "    charcount% = GPPS%(" + quoted("Animals") + ", " + quoted("Pets") + ", " +
                          quoted("") + ", returnval$, " + quoted("test.ini") + ")");
    say(c.sampleCode, "    p1$ = getNextStr$(returnval$, " + quoted(slash) + ")");
    say(c.sampleCode, "    p2$ = getNextStr$(" + quoted("") + ", " + quoted(slash) + ")");
    say(c.sampleCode, "    p3$ = getNextStr$(" + quoted("") + ", " + quoted(slash) + ")");
    say(c.sampleCode, "    PRINT " + quoted("charcount% =") + "; charcount%");
    say(c.sampleCode, "    PRINT returnval$");
    say(c.sampleCode, "    PRINT p1$, p2$, p3$");
    say(c.sampleCode, "");
    // The heading goes up before the calls, so it stands even when they fail.
    say(c.highlight, "RESULTS:");

    std::string returnval;
    const std::int16_t count = kova::GPPS("Animals", "Pets", "", returnval, shell().testFile);
    const std::string p1 = kova::getNextStr(returnval, slash);
    const std::string p2 = kova::getNextStr("", slash);
    const std::string p3 = kova::getNextStr("", slash);

    say(c.sampleCodeOutput, "charcount% =", End::None);
    sayNumber(c.sampleCodeOutput, count);
    say(c.sampleCodeOutput, returnval);
    say(c.sampleCodeOutput, p1, End::Zone);
    say(c.sampleCodeOutput, p2, End::Zone);
    say(c.sampleCodeOutput, p3, End::None);
    endPage();
}

void page19() {
    const ColourRoles& c = roles();
    const std::string comma = ",";
    beginPage(19);
    say(c.main, "Now let's store four integer variables, 'n1%' through 'n4%', the same");
    say(c.main, "way we did the last strings -- under one entry.  We'll use 'First Set' as the");
    say(c.main, "entry name and place it under the 'Numbers' section.");
    say(c.main, "");
    say(c.main, "Here's how it's done:");
    say(c.main, "");
    say(c.main, "Let's assume that n1% = 1, n2% = 2, n3% = 3, and n4% = 4.");
    say(c.main, "");
    say(c.sampleCode, "    pstring$ = STR$(n1%) + " + quoted(comma) + " + STR$(n2%) + " +
                          quoted(comma) + " + STR$(n3%) + " + quoted(comma) + " + STR$(n4%)");
    printWriteCallSample("WPPS%", "Numbers", "First Set", "", shell().testFile, 0);

    // What the sample's STR$ joins compute: each number keeps its leading blank.
    const std::int16_t success =
        kova::WPPS("Numbers", "First Set", " 1, 2, 3, 4", shell().testFile);

    say(c.highlight, resultsAdvanceHint);
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, success);
    say(c.main, "");
    printDelimiterNote(comma, "getNextInt%");
    endPage();
}

void page21() {
    const ColourRoles& c = roles();
    const std::string comma = ",";
    beginPage(21);
    say(c.main, "Now that we have the integers in the entry 'First Set', let's retrieve them.");
    say(c.main, "To accomplish this, we will use the function getNextInt% after calling GPPS%.");
    printLooksLike("getNextInt%", "getNextInt%(source$, delim$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    say(c.main, "After calling GPPS% and retrieving the entry string in returnbuffer$, call");
    say(c.main, "getNextInt% with returnbuffer$ as source$.  getNextInt% returns the integer");
    say(c.main, "value of the first sub-string of returnbuffer$.  Repeatedly call getNextInt%");
    say(c.main, "with a NULL source$ to return the next and remaining integers.");
    say(c.main, "");
    say(c.main, "For example:");
    say(c.sampleCode, "    charcount% = GPPS%(" + quoted("Numbers") + ", " + quoted("First Set") +
                          ", " + quoted("") + ", returnval$, " + quoted("test.ini") + ")");
    say(c.sampleCode, "    n1% = getNextInt%(returnval$, " + quoted(comma) + ")");
    for (const char* name : {"n2%", "n3%", "n4%"}) {
        say(c.sampleCode, "    " + std::string(name) + " = getNextInt%(" + quoted("") + ", " +
                              quoted(comma) + ")");
    }
    say(c.sampleCode, "    PRINT " + quoted("returnval$ = ") + "; returnval$");
    say(c.sampleCode, "    PRINT n1%, n2%, n3%, n4%");
    say(c.sampleCode, "");
    // The heading goes up before the calls, so it stands even when they fail.
    say(c.highlight, "RESULTS:");

    std::string returnval;
    kova::GPPS("Numbers", "First Set", "", returnval, shell().testFile);
    const std::int16_t n1 = kova::getNextInt(returnval, comma);
    const std::int16_t n2 = kova::getNextInt("", comma);
    const std::int16_t n3 = kova::getNextInt("", comma);
    const std::int16_t n4 = kova::getNextInt("", comma);

    say(c.sampleCodeOutput, "returnval$ = ", End::None);
    say(c.sampleCodeOutput, returnval);
    sayNumber(c.sampleCodeOutput, n1, End::Zone);
    sayNumber(c.sampleCodeOutput, n2, End::Zone);
    sayNumber(c.sampleCodeOutput, n3, End::Zone);
    sayNumber(c.sampleCodeOutput, n4, End::None);
    endPage();
}

} // namespace kovademo
