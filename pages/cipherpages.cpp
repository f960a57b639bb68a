// Pages 30, 32 and 33: an entry string stored enciphered with WPPSE, read back with GPPSE
// first with a wrong key, then with the right one.
#include "pages/cipherpages.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/livepage.h"
#include "pages/ppsdisp.h"

namespace kovademo {

using namespace livepage;

namespace {

const std::string section = "Private";
const std::string entry = "Password";
const std::string defaultText = "invalid password";

// The opening text, the sample code and the first results of pages 32 and 33, which
// differ only in their opening rows, the key and the RESULTS heading.
void printReadPage(Shell& s, std::string_view firstRow, std::string_view secondRow,
                   const std::string& cipher, std::string_view resultsHeading) {
    const ColourRoles& c = roles(s);
    say(s, c.main, firstRow);
    say(s, c.main, secondRow);
    say(s, c.main, "(Get Private Profile String Encrypted) function.");
    say(s, c.main, "");
    say(s, c.main, "For example:");
    printArgumentSample(s, section, entry);
    say(s, c.sampleCode, "    default$ = " + quoted(s, defaultText));
    say(s, c.sampleCode, "    cipher$ = " + quoted(s, cipher));
    say(s, c.sampleCode,
        "    chars% = GPPSE%(section$, entry$, default$, cipher$, returnval$, filename$) ");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "chars% =") + "; chars%");
    say(s, c.sampleCode, "    PRINT " + quoted(s, "returnval$ = ") + "; returnval$");

    std::string returnval;
    const std::int16_t chars =
        kova::GPPSE(section, entry, defaultText, cipher, returnval, s.state.testFile);

    say(s, c.sampleCode, "");
    say(s, c.highlight, resultsHeading);
    sayWithNumber(s, c.sampleCodeOutput, "chars% =", chars);
    say(s, c.sampleCodeOutput, "returnval$ = ", End::None);
    say(s, c.sampleCodeOutput, returnval);
    say(s, c.sampleCodeOutput, "");
}

// "The value for cipher$ MUST BE EXACTLY the same as the cipher$ ", the warning of
// pages 32 and 33, with its middle set off; the caller prints what follows.
void printExactlyWarning(Shell& s) {
    say(s, roles(s).main, "The value for cipher$", End::None);
    say(s, roles(s).highlight, " MUST BE EXACTLY ", End::None);
}

} // namespace

void page30(Shell& s) {
    const ColourRoles& c = roles(s);
    const std::string cipher = "amber:wind";
    const std::string pstring = "Blue fish swim fast.";
    beginPage(s);
    say(s, c.main, "Now let's write the string 'Blue fish swim fast' using 'amber:wind' as a");
    say(s, c.main, "cipher code to encrypt the entry string and write it to the INI file.  We'll");
    say(s, c.main, "use the WPPSE% (Write Private Profile String Encrypted) function, which looks");
    say(s, c.main, "like this:");
    printDeclaration(s, "WPPSE%(section$, entry$, cipher$, pstring$, filename$)",
                     "Here's how it works:");
    say(s, c.sampleCode, "  filename$ = " + quoted(s, "test.ini"));
    say(s, c.sampleCode, "  section$ = " + quoted(s, section));
    say(s, c.sampleCode, "  entry$ = " + quoted(s, entry));
    say(s, c.sampleCode, "  cipher$ = " + quoted(s, cipher));
    say(s, c.sampleCode, "  pstring$ = " + quoted(s, pstring));
    say(s, c.sampleCode, "  success% = WPPSE%(section$, entry$, cipher$, pstring$, filename$) ");
    say(s, c.sampleCode, "  PRINT " + quoted(s, "success% =") + "; success%");

    const std::int16_t success = kova::WPPSE(section, entry, cipher, pstring, s.state.testFile);

    say(s, c.highlight, "");
    say(s, c.highlight, resultsAdvanceHint);
    sayWithNumber(s, c.sampleCodeOutput, "success% =", success);
    say(s, c.main, "");
    say(s, c.main, "NOTE:  In the above function call, success% = -1 if WPPSE was successful, and");
    say(s, c.main,
        "       success% = 0 if not successful.  If the section or entry are not found, ");
    say(s, c.main,
        "       they will be created.  Cipher$ can be any combination of characters, but ");
    say(s, c.main, "       only the first ten characters are significant.", End::None);
    endPage(s);
}

void page32(Shell& s) {
    beginPage(s);
    printReadPage(s, "Now that we've written an encrypted string to the file, let's see if we can",
                  "retrieve the value for 'Password' under 'Private', using the GPPSE%",
                  "amber;wind",
                  "RESULTS:  Oops!  That was supposed to be 'amber:wind', not 'amber;wind'.");
    printExactlyWarning(s);
    say(s, roles(s).main, "the same as the cipher$ used to write the");
    say(s, roles(s).main, "entry string.");
    endPage(s);
}

void page33(Shell& s) {
    const ColourPair& main = roles(s).main;
    beginPage(s);
    printReadPage(s, "Now lets try to retrieve the value for 'Password' under 'Private',",
                  "only this time, using the proper cipher$ value with the GPPSE%", "amber:wind",
                  "RESULTS:");
    printNotFoundLine(s, entry, section);
    printDefaultReturnedLine(s, defaultText);
    say(s, main, "equal zero. ", End::None);
    printExactlyWarning(s);
    say(s, main, "the same as the cipher$ ", End::None);
    // Does not fit behind the rest of the row, so it starts the next one.
    say(s, main, "used to write the entry string.");
    endPage(s);
}

} // namespace kovademo
