// Pages 30, 32 and 33: an entry string stored enciphered with WPPSE, read back with GPPSE
// first with a wrong key, then with the right one.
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
void printReadPage(std::string_view firstRow, std::string_view secondRow,
                   const std::string& cipher, std::string_view resultsHeading) {
    const ColourRoles& c = roles();
    say(c.main, firstRow);
    say(c.main, secondRow);
    say(c.main, "(Get Private Profile String Encrypted) function.");
    say(c.main, "");
    say(c.main, "For example:");
    say(c.sampleCode, "    filename$ = " + quoted("test.ini"));
    say(c.sampleCode, "    section$ = " + quoted(section));
    say(c.sampleCode, "    entry$ = " + quoted(entry));
    say(c.sampleCode, "    default$ = " + quoted(defaultText));
    say(c.sampleCode, "    cipher$ = " + quoted(cipher));
    say(c.sampleCode,
        "    chars% = GPPSE%(section$, entry$, default$, cipher$, returnval$, filename$) ");
    say(c.sampleCode, "    PRINT " + quoted("chars% =") + "; chars%");
    say(c.sampleCode, "    PRINT " + quoted("returnval$ = ") + "; returnval$");

    std::string returnval;
    const std::int16_t chars =
        kova::GPPSE(section, entry, defaultText, cipher, returnval, shell().testFile);

    say(c.sampleCode, "");
    say(c.highlight, resultsHeading);
    say(c.sampleCodeOutput, "chars% =", End::None);
    sayNumber(c.sampleCodeOutput, chars);
    say(c.sampleCodeOutput, "returnval$ = ", End::None);
    say(c.sampleCodeOutput, returnval);
    say(c.sampleCodeOutput, "");
}

// "The value for cipher$ MUST BE EXACTLY the same as the cipher$ ", the warning of
// pages 32 and 33, with its middle set off; the caller prints what follows.
void printExactlyWarning() {
    say(roles().main, "The value for cipher$", End::None);
    say(roles().highlight, " MUST BE EXACTLY ", End::None);
}

} // namespace

void page30() {
    const ColourRoles& c = roles();
    const std::string cipher = "amber:wind";
    const std::string pstring = "Blue fish swim fast.";
    beginPage(30);
    say(c.main, "Now let's write the string 'Blue fish swim fast' using 'amber:wind' as a");
    say(c.main, "cipher code to encrypt the entry string and write it to the INI file.  We'll");
    say(c.main, "use the WPPSE% (Write Private Profile String Encrypted) function, which looks");
    say(c.main, "like this:");
    say(c.special, "WPPSE%(section$, entry$, cipher$, pstring$, filename$)");
    say(c.main, "");
    say(c.main, "Here's how it works:");
    say(c.sampleCode, "  filename$ = " + quoted("test.ini"));
    say(c.sampleCode, "  section$ = " + quoted(section));
    say(c.sampleCode, "  entry$ = " + quoted(entry));
    say(c.sampleCode, "  cipher$ = " + quoted(cipher));
    say(c.sampleCode, "  pstring$ = " + quoted(pstring));
    say(c.sampleCode, "  success% = WPPSE%(section$, entry$, cipher$, pstring$, filename$) ");
    say(c.sampleCode, "  PRINT " + quoted("success% =") + "; success%");

    const std::int16_t success = kova::WPPSE(section, entry, cipher, pstring, shell().testFile);

    say(c.highlight, "");
    say(c.highlight, resultsAdvanceHint);
    say(c.sampleCodeOutput, "success% =", End::None);
    sayNumber(c.sampleCodeOutput, success);
    say(c.main, "");
    say(c.main,
        "NOTE:  In the above function call, success% = -1 if WPPSE was successful, and");
    say(c.main,
        "       success% = 0 if not successful.  If the section or entry are not found, ");
    say(c.main,
        "       they will be created.  Cipher$ can be any combination of characters, but ");
    say(c.main, "       only the first ten characters are significant.", End::None);
    endPage();
}

void page32() {
    beginPage(32);
    printReadPage("Now that we've written an encrypted string to the file, let's see if we can",
                  "retrieve the value for 'Password' under 'Private', using the GPPSE%",
                  "amber;wind",
                  "RESULTS:  Oops!  That was supposed to be 'amber:wind', not 'amber;wind'.");
    printExactlyWarning();
    say(roles().main, "the same as the cipher$ used to write the");
    say(roles().main, "entry string.");
    endPage();
}

void page33() {
    const ColourPair& main = roles().main;
    beginPage(33);
    printReadPage("Now lets try to retrieve the value for 'Password' under 'Private',",
                  "only this time, using the proper cipher$ value with the GPPSE%", "amber:wind",
                  "RESULTS:");
    say(main, "If the entry '", End::None);
    say(main, entry, End::None);
    say(main, "' or the section '", End::None);
    say(main, section, End::None);
    say(main, "' could not be found,");
    say(main, "returnval$ would equal the default$:  '", End::None);
    say(main, defaultText, End::None);
    say(main, "', and charcount% would");
    say(main, "equal zero. ", End::None);
    printExactlyWarning();
    say(main, "the same as the cipher$ ", End::None);
    // Does not fit behind the rest of the row, so it starts the next one.
    say(main, "used to write the entry string.");
    endPage();
}

} // namespace kovademo
