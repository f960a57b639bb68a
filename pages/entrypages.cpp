// Pages 5 to 15: reading a missing entry, writing and reading strings and integers, and
// reading a whole section or its entry names.
#include "pages/entrypages.h"

#include <cstdint>
#include <string>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

// The three-row note after the writing calls of pages 6 and 9 (below an empty row); its
// last row ends the page.
void printWriteNote(Shell& s) {
    // This is a reference into s.state.colours, not a copy, so all the rows below use the colours
    // held in the shell's state.
    const ColourPair& main = roles(s).main;
    // Both callers have ended their last result row by now, so this prints a truly empty row and
    // not just a line end.
    say(s, main, "");
    say(s, main, "NOTE:  In each of the above function calls, success% = -1 if WPPS was");
    say(s, main, "       successful, and success% = 0 if not successful.  If the section or");
    // The row is left open with End::None; both callers go straight on to endPage, so a row added
    // after this call would run on behind this text.
    say(s, main, "       entry are not found, they will be created.", End::None);
}

// The code and results shared by pages 12 and 13: the whole section, or its entry names
// when defaultText is not empty.
void printSectionListing(Shell& s, const std::string& defaultText) {
    const ColourRoles& c = roles(s);
    // The sample rows are plain text with no link to the real call further down. A change to the
    // section, the entry or the default there has to be made here as well.
    say(s, c.sampleCode, "    entry$ = " + quoted(s, ""));
    say(s, c.sampleCode, "    default$ = " + quoted(s, defaultText));
    say(s, c.sampleCode,
        "    entrycount% = GPPS%(" + quoted(s, "Animals") + ", entry$, default$, returnbuffer$, " +
            quoted(s, "test.ini") + ")");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "entrycount% = ") + "; entrycount%");
    say(s, c.sampleCode, "    PRINT returnbuffer$;");

    std::string returnbuffer;
    // The empty entry asks for a listing, so the result counts entries, not characters. An empty
    // defaultText gives whole entries and a non-empty one gives names alone. The sample shows
    // "test.ini", but the file read is s.state.testFile.
    const std::int16_t count =
        kova::GPPS("Animals", "", defaultText, returnbuffer, s.state.testFile);

    sayResultsHeading(s);
    // The label ends in a blank and the number brings its own leading blank, so a count of 2 shows
    // as "entrycount% =  2 " with two blanks after the equals sign.
    sayWithNumber(s, c.sampleCodeOutput, "entrycount% = ", count);
    // Each listed line ends with a carriage return, which ends its row on the screen.
    say(s, c.sampleCodeOutput, returnbuffer, End::None);
}

} // namespace

// Shows the default coming back from a read that finds nothing. The explanation is fixed text
// printed before the call and does not look at the result, so it relies on the file having no "How
// Many" under "Main"; no page in this file writes one.
void page5(Shell& s) {
    const ColourRoles& c = roles(s);
    // The leading blank belongs to the value. In the sentence below it follows "the default value
    // of ", which ends in a blank too, so two blanks appear before 3.1415926.
    const std::string defaultText = " 3.1415926";
    beginPage(s);
    say(s, c.main, "Lets start by trying to read information from an INI file that may or may not");
    say(s, c.main, "exist, which may or may not contain the information we want.");
    say(s, c.main, "To do this, we'll use the GPPS% (Get Private Profile String) function.");
    say(s, c.main, "");
    say(s, c.main, "Get Private Profile String looks like this:");
    printDeclaration(s, "GPPS%(section$, entry$, default$, returnbuffer$, filename$)",
                     "Here's how it works:");
    printArgumentSample(s, "Main", "How Many");
    say(s, c.sampleCode, "    default$ = " + quoted(s, defaultText));
    say(s, c.sampleCode,
        "    charcount% = GPPS%(section$, entry$, default$, returnbuffer$, filename$)");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "charcount% =") + "; charcount%");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "returnbuffer$ = ") + "; returnbuffer$");
    say(s, c.sampleCode, "");
    say(s, c.main, "If the section or entry are not found (as in this case), or if ", End::None);
    // The real file name is shown here, unlike the "test.ini" of the sample. It ends its row, so a
    // long path does not push the rest of the sentence along.
    say(s, c.main, s.state.testFile);
    say(s, c.main, "does not exist, the default value of ", End::None);
    say(s, c.main, defaultText, End::None);
    say(s, c.main, " will be returned.");
    say(s, c.main, "GPPS% will return the number of characters read from the INI file.");

    std::string returnbuffer;
    const std::int16_t count =
        kova::GPPS("Main", "How Many", defaultText, returnbuffer, s.state.testFile);

    sayResultsHeading(s);
    sayWithNumber(s, c.sampleCodeOutput, "charcount% =", count);
    say(s, c.sampleCodeOutput, "returnbuffer$ = ", End::None);
    say(s, c.sampleCodeOutput, returnbuffer, End::None);
    endPage(s);
}

// Writes the two "Animals" entries that later pages rely on: page 8 reads "First" back, and pages
// 12, 13 and 15 list the section. If the section or entry names change here, those pages must
// follow.
void page6(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string& file = s.state.testFile;
    beginPage(s);
    say(s, c.main, "Now let's write some information to the INI file, using the WPPS%");
    say(s, c.main, "(Write Private Profile String) function, which looks like this:");
    printDeclaration(s, "WPPS%(section$, entry$, pstring$, filename$)", "Here's how it works:");
    // The sample gets the same section, entry, value and file as the call after it, but as
    // separate literals, so the two must be changed together.
    printWriteCallSample(s.screen, s.state, "WPPS%", "Animals", "First", "armadillo", file, 0);
    const std::int16_t first = kova::WPPS("Animals", "First", "armadillo", file);

    say(s, c.main, "Literal string constants work just as well.");
    printWriteCallSample(s.screen, s.state, "WPPS%", "Animals", "Second", "buffalo", file, 1);
    say(s, c.highlight, resultsAdvanceHint);
    // The first result is on the screen before the second call is made.
    sayWithNumber(s, c.sampleCodeOutput, "success% =", first);

    const std::int16_t second = kova::WPPS("Animals", "Second", "buffalo", file);
    // The number has a minus or a blank in front, so -1 shows as "success% =-1 " and 0 as
    // "success% = 0 ". End::None keeps the row open, and the single blank printed next is what
    // ends it.
    sayWithNumber(s, c.sampleCodeOutput, "success% =", second, End::None);
    say(s, c.sampleCodeOutput, " ");
    printWriteNote(s);
    endPage(s);
}

// Reads back what page 6 wrote, from the same s.state.testFile. The default "ferrets" differs from
// the written "armadillo", so the result on the screen tells a found entry from a missing one.
void page8(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string section = "Animals";
    const std::string entry = "First";
    const std::string defaultText = "ferrets";
    beginPage(s);
    say(s, c.main, "Now that we've written to the file, let's see if we can retrieve the value");
    say(s, c.main, "for 'First' under 'Animals', using GPPS% (Get Private Profile String).");
    say(s, c.main, "");
    say(s, c.main, "For example:");
    printArgumentSample(s, section, entry);
    say(s, c.sampleCode, "    default$ = " + quoted(s, defaultText));
    say(s, c.sampleCode,
        "    charcount% = GPPS%(section$, entry$, default$, returnval$, filename$) ");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "charcount% =") + "; charcount%");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "returnval$ = ") + "; returnval$");

    std::string returnval;
    const std::int16_t count = kova::GPPS(section, entry, defaultText, returnval, s.state.testFile);

    say(s, c.sampleCode, "");
    say(s, c.highlight, "");
    sayResultsHeading(s);
    sayWithNumber(s, c.sampleCodeOutput, "charcount% =", count);
    say(s, c.sampleCodeOutput, "returnval$ = ", End::None);
    say(s, c.sampleCodeOutput, returnval);
    say(s, c.sampleCodeOutput, "");
    // This call, the next one and the "equal zero." row form one sentence: the first ends in a
    // comma and the second in "would", so their order matters and nothing can be printed between
    // them.
    printNotFoundLine(s, entry, section);
    printDefaultReturnedLine(s, defaultText);
    say(s, c.main, "equal zero.");
    say(s, c.main, "");
    endPage(s);
}

// Writes 25 and 50 under "Numbers"; page 11 reads the 25 back. Unlike page 6, both calls are made
// before either result is printed, so the two results appear together below both samples.
void page9(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string& file = s.state.testFile;
    beginPage(s);
    say(s, c.main,
        "But what if we need to store an integer value?  No problem, we'll use the WPPI%");
    say(s, c.main, "(Write Private Profile Integer) function, which looks like this:");
    printDeclaration(s, "WPPI%(section$, entry$, pint%, filename$)", "Here's how it works:");
    // The sample helper takes the value as text, hence the conversion, while WPPI takes the number
    // itself. The 25 here and the one in the call must stay equal.
    printWriteCallSample(s.screen, s.state, "WPPI%", "Numbers", "First", std::to_string(25), file,
                         0);
    const std::int16_t first = kova::WPPI("Numbers", "First", 25, file);

    say(s, c.main, "or alternatively:");
    printWriteCallSample(s.screen, s.state, "WPPI%", "Numbers", "Second", "50", file, 1);
    const std::int16_t second = kova::WPPI("Numbers", "Second", 50, file);

    say(s, c.highlight, resultsAdvanceHint);
    sayWithNumber(s, c.sampleCodeOutput, "success% =", first);
    sayWithNumber(s, c.sampleCodeOutput, "success% =", second);
    printWriteNote(s);
    endPage(s);
}

// GPPI hands back the value itself, with no buffer and no separate sign of failure, so a missing
// entry can be told just by the default coming back. With page 9's entry in the file the result is
// 25; without it, 75.
void page11(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string section = "Numbers";
    const std::string entry = "First";
    // The sample row, the call and the closing sentence all use this constant, so it can be
    // changed in one place. It should stay different from the 25 written by page 9, or a miss
    // would look like a hit.
    const std::int16_t defaultValue = 75;
    beginPage(s);
    say(s, c.main, "Now, let's say your program needs the value for 'First' under 'Numbers'.");
    say(s, c.main, "To do this, we'll use the GPPI% (Get Private Profile Integer) function, which");
    say(s, c.main, "looks like this:");
    say(s, c.special, "GPPI%(section$, entry$, default%, filename$)");
    say(s, c.special, "");
    say(s, c.main, "For example:");
    printArgumentSample(s, section, entry);
    sayWithNumber(s, c.sampleCode, "    default% =", defaultValue);
    say(s, c.sampleCode, "    firstnum% = GPPI% (section$, entry$, default%, filename$) ");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "firstnum% =") + "; firstnum%");

    const std::int16_t firstnum = kova::GPPI(section, entry, defaultValue, s.state.testFile);

    say(s, c.sampleCode, "");
    say(s, c.highlight, "");
    sayResultsHeading(s);
    sayWithNumber(s, c.sampleCodeOutput, "firstnum% = ", firstnum);
    say(s, c.sampleCodeOutput, "");
    printNotFoundLine(s, entry, section);
    sayWithNumber(s, c.main, "GPPI% would equal default%:  ", defaultValue);
    say(s, c.main, "");
    endPage(s);
}

void page12(Shell& s) {
    const ColourPair& main = roles(s).main;
    beginPage(s);
    say(s, main, "If you want to read an entire section, you can call GPPS% with a NULL entry$");
    say(s, main, "and a NULL default$.  With a NULL entry$, GPPS% returns the number of");
    say(s, main, "entries in section$ rather than the number of characters copied from the file.");
    say(s, main, "Entries are separated by a carriage return.");
    say(s, main, "");
    say(s, main, "For example:");
    // The empty default selects whole entries, name and string together; page 13 makes the same
    // call with a non-empty one.
    printSectionListing(s, "");
    endPage(s);
}

void page13(Shell& s) {
    const ColourPair& main = roles(s).main;
    beginPage(s);
    say(s, main, "If you only want the entry names, call GPPS% with NULL entry$ and anything");
    say(s, main, "other than NULL in default$.  Entries are separated by a carriage return.");
    say(s, main, "");
    say(s, main, "For example:");
    // The text "xyz" has no meaning of its own: being non-empty is what turns the listing into
    // names alone.
    printSectionListing(s, "xyz");
    endPage(s);
}

// Explanation only: this page makes no library call, and the example it announces runs on page 15.
void page14(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "Suppose you wanted just the entry names or strings, but without the carriage");
    say(s, c.main, "returns?  No problem.  Use getNextEntry$.");
    // The row stays open, so the declaration that printDeclaration prints first lands behind this
    // text on the same row.
    say(s, c.main, "getNextEntry$ looks like this:  ", End::None);
    printDeclaration(s, "getNextEntry$(source$, rbuffer$)", "Here's how it works:");
    say(s, c.main, "After calling GPPS% and retrieving the section in returnbuffer$, call");
    say(s, c.main, "getNextEntry$ with returnbuffer$ as source$.  getNextEntry$ returns the first");
    say(s, c.main, "entry name and rbuffer$ contains the first entry string.  Repeatedly call");
    say(s, c.main,
        "getNextEntry$ with a NULL source$ to return the next and remaining entries and");
    say(s, c.main, "entry strings.  GetNextEntry$ will return a NULL string when no more entries");
    say(s, c.main, "remain.");
    say(s, c.main, "");
    say(s, c.main, "");
    say(s, c.highlight, "(To view the example code, advance to the next screen.)");
    endPage(s);
}

// Lists the "Animals" section one entry at a time. The sample code and the loop below it follow
// the same steps, so a change to one needs the same change in the other.
void page15(Shell& s) {
    const ColourRoles& c = roles(s);
    beginPage(s);
    say(s, c.main, "The following is an example of how to use getNextEntry$ in conjunction with");
    say(s, c.main, "GPPS% to obtain all entries and entry strings of the 'Animals' section.");
    say(s, c.main, "");
    say(s, c.sampleCode, "    entry$ = " + quoted(s, ""));
    say(s, c.sampleCode, "    default$ = " + quoted(s, ""));
    say(s, c.sampleCode,
        "    entrycount% = GPPS%(" + quoted(s, "Animals") + ", entry$, default$, returnbuffer$, " +
            quoted(s, "test.ini") + ")");
    say(s, c.sampleCode, "    entryname$ = getNextEntry$(returnbuffer$, rbuffer$)");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "entrycount% =") + "; entrycount%");
    say(s, c.sampleCode, "    DO WHILE entryname$ <> " + quoted(s, ""));
    say(s, c.sampleCode, "        PRINT entryname$, rbuffer$");
    say(s, c.sampleCode, "        entryname$ = getNextEntry$(" + quoted(s, "") + ", rbuffer$)");
    say(s, c.sampleCode, "    LOOP");

    std::string returnbuffer;
    // Both the entry and the default are empty, as on page 12, so the buffer holds names with
    // their strings. A non-empty default would leave out the strings that the loop prints from
    // rbuffer.
    const std::int16_t count = kova::GPPS("Animals", "", "", returnbuffer, s.state.testFile);

    sayResultsHeading(s);
    sayWithNumber(s, c.sampleCodeOutput, "entrycount% =", count);
    std::string rbuffer;
    // Passing the buffer starts the walk at the first entry. The calls in the loop pass an empty
    // source to go on from there; passing returnbuffer again would start over and the loop would
    // not end.
    std::string entryName = kova::getNextEntry(returnbuffer, rbuffer);
    // An empty name marks the end, and it is tested before printing, so a section without entries
    // prints no rows. The count is shown but does not control the loop.
    while (!entryName.empty()) {
        // End::Zone stands for the comma in the sample's PRINT entryname$, rbuffer$, which moves
        // to the next print zone. After page 6 the rows pair First with armadillo and Second with
        // buffalo.
        say(s, c.sampleCodeOutput, entryName, End::Zone);
        say(s, c.sampleCodeOutput, rbuffer);
        // This replaces both the name and rbuffer, so the current pair has to be printed before
        // it.
        entryName = kova::getNextEntry("", rbuffer);
    }
    endPage(s);
}

} // namespace kovademo
