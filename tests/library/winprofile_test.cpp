// The Windows profile functions against small files, byte for byte: one table of file,
// call, buffer size, result, buffer bytes and file afterwards, each case with every block
// length; then the file name rules, the Windows directory, structs read back, read-only
// files, missing directories and threads.
#include "tests/library/profile_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <kova/winprofile.h>
#include <thread>

using namespace kovatest;

namespace {

const std::string file = "t.ini";

enum class Call {
    string,
    integer,
    section,
    names,
    write,
    writeSection,
    getStruct,
    writeStruct,
    // On win.ini in the Windows directory.
    profileString,
    profileInt,
    profileSection,
    writeProfile,
    writeProfileSection,
};
bool onWinIni(Call call) {
    return call >= Call::profileString;
}

// The file argument of a private call: t.ini, "" or NULL (win.ini).
enum class FileArg { named, empty, null };

// A C string argument: nullopt is the null pointer.
using Arg = std::optional<std::string>;
const Arg null = std::nullopt;

const char* ptr(const Arg& arg) {
    return arg ? arg->c_str() : nullptr;
}

struct WinCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file
    Call call;
    Arg app;
    Arg key;
    Arg text; // def, string, or the NUL-separated lines (with their final NUL) of a section
    std::uint32_t size;
    std::uint32_t result;
    std::string buffer;                // the first bytes of the buffer afterwards
    std::optional<std::string> after = std::nullopt; // nullopt: the file as it was
    std::int32_t intDefault = 0;
    FileArg fileArg = FileArg::named;
};

// The file a case writes before the call and looks at afterwards.
std::string fileOf(const WinCase& c) {
    return onWinIni(c.call) || c.fileArg == FileArg::null ? "win.ini" : file;
}
void PrintTo(const WinCase& c, std::ostream* os) {
    *os << c.name;
}

using namespace std::string_literals;

const std::string crlfFile = "[Sec]\r\nKey=Value\r\n";
const std::string listFile =
    "[Sec]\r\n a = 1 \r\n;c=3\r\n  ; d=4\r\nnoeq\r\n\r\nb=2\r\nk = \" x \"\r\n[Next]\r\nz=9\r\n";
const std::string threeSections = "[A]\r\nx=1\r\n[B]\n[ C ]\r";

// Reads: S = GetPrivateProfileString, with size 64 unless the size is the point.
const WinCase readCases[] = {
    // Line ends: CR LF, LF, CR and a mixture, with and without a last line end.
    {"CrLf", crlfFile, Call::string, "Sec", "Key", "d", 64, 5, "Value\0"s},
    {"BareLf", "[Sec]\nKey=Value\n", Call::string, "Sec", "Key", "d", 64, 5, "Value\0"s},
    {"BareCr", "[Sec]\rKey=Value\r", Call::string, "Sec", "Key", "d", 64, 5, "Value\0"s},
    {"MixedAndNoLastLineEnd", "[A]\r\nx=1\n[Sec]\rKey=Value", Call::string, "Sec", "Key", "d", 64,
     5, "Value\0"s},
    {"LfCrIsTwoLineEnds", "[Sec]\n\rKey=Value\n\r", Call::string, "Sec", "Key", "d", 64, 5,
     "Value\0"s},

    // Names: without regard to case, blanks around them ignored, in the file and the call.
    {"CaseBlind", "[sEC]\r\nkEY=Value\r\n", Call::string, "SEC", "key", "d", 64, 5, "Value\0"s},
    {"BlanksInFile", "  [  Sec  ]  junk\r\n  Key  =  Value  \r\n", Call::string, "Sec", "Key", "d",
     64, 5, "Value\0"s},
    {"TabsInFile", "\t[Sec]\r\n\tKey\t=\tValue\t\r\n", Call::string, "Sec", "Key", "d", 64, 5,
     "Value\0"s},
    {"BlanksInCall", crlfFile, Call::string, " Sec ", "\tKey ", "d", 64, 5, "Value\0"s},
    {"InnerBlanksCount", "[Sec]\r\nKe y=v\r\nKey=w\r\n", Call::string, "Sec", "Ke y", "d", 64, 1,
     "v\0"s},
    {"BracketInsideTheFirstLineIsNoHeader", "x[Sec]\r\nKey=v\r\n", Call::string, "Sec", "Key",
     "d", 64, 1, "d\0"s},
    {"HeaderWithoutBracket", "[Sec\r\nKey=v\r\n", Call::string, "Sec", "Key", "d", 64, 1, "v\0"s},
    {"EmptySectionName", "[]\r\nKey=v\r\n", Call::string, "", "Key", "d", 64, 1, "v\0"s},
    {"EmptyKeyName", "[Sec]\r\n=v\r\n", Call::string, "Sec", "", "d", 64, 1, "v\0"s},
    {"NameBeginningWithDigit", "[1x]\r\nKey=v\r\n[1y]\r\nKey=w\r\n", Call::string, "1Y", "Key",
     "d", 64, 1, "w\0"s},
    {"AccentedNameFolds", "[\x84x]\r\nKey=v\r\n", Call::string, "\x8EX", "Key", "d", 64, 1,
     "v\0"s},
    {"BracketAsLastByteOpensEmptySection", "[Sec]\r\nKey=v\r\n[", Call::string, "", "Key", "d",
     64, 1, "d\0"s},
    {"BracketAsLastByteEndsSection", "[Sec]\r\n[", Call::section, "Sec", null, null, 64, 0,
     "\0\0"s},
    {"FirstOfTwoKeys", "[Sec]\r\nKey=1\r\nKey=2\r\n", Call::string, "Sec", "Key", "d", 64, 1,
     "1\0"s},
    {"FirstOfTwoSections", "[Sec]\r\nA=1\r\n[Sec]\r\nKey=2\r\n", Call::string, "Sec", "Key", "d",
     64, 1, "d\0"s},
    {"ValueKeepsLaterEquals", "[Sec]\r\nKey=a=b\r\n", Call::string, "Sec", "Key", "d", 64, 3,
     "a=b\0"s},

    // A section runs to the next line that begins with "[", not to any "[".
    {"BracketInValueDoesNotEndSection", "[Sec]\r\nA=[x]\r\nKey=Value\r\n", Call::string, "Sec",
     "Key", "d", 64, 5, "Value\0"s},
    {"NextHeaderEndsSection", "[Sec]\r\n[Other]\r\nKey=Value\r\n", Call::string, "Sec", "Key", "d",
     64, 1, "d\0"s},
    {"IndentedHeaderEndsSection", "[Sec]\r\n  [Other]\r\nKey=Value\r\n", Call::string, "Sec",
     "Key", "d", 64, 1, "d\0"s},
    {"HeaderAsValueIsNoHeader", "[A]\r\nx=[Sec]\r\nKey=v\r\n", Call::string, "Sec", "Key", "d", 64,
     1, "d\0"s},

    // Comments and lines without "=" are no keys.
    {"CommentIsNoKey", "[Sec]\r\n;Key=Value\r\n", Call::string, "Sec", ";Key", "d", 64, 1,
     "d\0"s},
    {"IndentedComment", "[Sec]\r\n  ;Key=Value\r\nKey=w\r\n", Call::string, "Sec", "Key", "d", 64,
     1, "w\0"s},
    {"LineWithoutEqualsIsNoKey", "[Sec]\r\nKey\r\n", Call::string, "Sec", "Key", "d", 64, 1,
     "d\0"s},

    // Quotes: one pair of matching quotes is stripped, the blanks inside it kept.
    {"DoubleQuotes", "[Sec]\r\nKey = \" a b \" \r\n", Call::string, "Sec", "Key", "d", 64, 5,
     " a b \0"s},
    {"SingleQuotes", "[Sec]\r\nKey='x'\r\n", Call::string, "Sec", "Key", "d", 64, 1, "x\0"s},
    {"MismatchedQuotesKept", "[Sec]\r\nKey=\"x'\r\n", Call::string, "Sec", "Key", "d", 64, 3,
     "\"x'\0"s},
    {"LoneQuoteKept", "[Sec]\r\nKey=\"\r\n", Call::string, "Sec", "Key", "d", 64, 1, "\"\0"s},
    {"DoubledQuotesKeepOnePair", "[Sec]\r\nKey=\"\"x\"\"\r\n", Call::string, "Sec", "Key", "d", 64,
     3, "\"x\"\0"s},
    {"EmptyQuotes", "[Sec]\r\nKey=\"\"\r\n", Call::string, "Sec", "Key", "d", 64, 0, "\0"s},

    // The default: for a missing file, section or key, without its trailing blanks; a key
    // with an empty value is present.
    {"EmptyValueIsNotDefault", "[Sec]\r\nKey=\r\n", Call::string, "Sec", "Key", "d", 64, 0,
     "\0"s},
    {"MissingKey", crlfFile, Call::string, "Sec", "Other", "dflt", 64, 4, "dflt\0"s},
    {"MissingSection", crlfFile, Call::string, "Other", "Key", "dflt", 64, 4, "dflt\0"s},
    {"MissingFile", std::nullopt, Call::string, "Sec", "Key", "dflt", 64, 4, "dflt\0"s},
    {"DefaultTrailingBlanksDropped", crlfFile, Call::string, "Sec", "Other", " df  \t ", 64, 3,
     " df\0"s},
    {"NullDefault", crlfFile, Call::string, "Sec", "Other", null, 64, 0, "\0"s},
    {"NameWithLineEndGivesDefault", crlfFile, Call::string, "Sec", "Key\r", "d", 64, 1, "d\0"s},

    // A value that does not fit: size - 1 bytes and a NUL, result size - 1 (need: 6).
    {"ValueSize0", crlfFile, Call::string, "Sec", "Key", "d", 0, 0, ""},
    {"ValueSize1", crlfFile, Call::string, "Sec", "Key", "d", 1, 0, "\0"s},
    {"ValueSize2", crlfFile, Call::string, "Sec", "Key", "d", 2, 1, "V\0"s},
    {"ValueOneShort", crlfFile, Call::string, "Sec", "Key", "d", 5, 4, "Valu\0"s},
    {"ValueExact", crlfFile, Call::string, "Sec", "Key", "d", 6, 5, "Value\0"s},
    {"DefaultOneShort", crlfFile, Call::string, "Sec", "Other", "dflt", 4, 3, "dfl\0"s},
    {"QuotedValueOneShort", "[Sec]\r\nKey=\"abc\"\r\n", Call::string, "Sec", "Key", "d", 3, 2,
     "ab\0"s},

    // Section names: app NULL, or GetPrivateProfileSectionNames (need: 7).
    {"SectionNames", threeSections, Call::names, null, null, null, 64, 6, "A\0B\0C\0\0"s},
    {"SectionNamesThroughString", threeSections, Call::string, null, "ignored", "d", 64, 6,
     "A\0B\0C\0\0"s},
    {"NamesSize0", threeSections, Call::names, null, null, null, 0, 0, ""},
    {"NamesSize1", threeSections, Call::names, null, null, null, 1, 0, "\0"s},
    {"NamesSize2", threeSections, Call::names, null, null, null, 2, 0, "\0\0"s},
    {"NamesOneShort", threeSections, Call::names, null, null, null, 6, 4, "A\0B\0\0\0"s},
    {"NamesCutInsideAName", "[Alpha]\r\n[Beta]\r\n", Call::names, null, null, null, 9, 7,
     "Alpha\0B\0\0"s},
    {"NamesExact", threeSections, Call::names, null, null, null, 7, 6, "A\0B\0C\0\0"s},
    {"NamesOfEmptyFile", "", Call::names, null, null, null, 64, 0, "\0\0"s},
    {"NamesOfMissingFile", std::nullopt, Call::names, null, null, null, 64, 0, "\0\0"s},
    {"NamesSkipBracketsInsideLines", "x=[No]\r\n[Yes]\r\n[]\r\n", Call::names, null, null, null,
     64, 5, "Yes\0\0\0"s},

    // Key names: key NULL. Comments, empty lines and lines without "=" are left out.
    {"KeyNames", listFile, Call::string, "Sec", null, "d", 64, 6, "a\0b\0k\0\0"s},
    {"KeyNamesOneShort", listFile, Call::string, "Sec", null, "d", 6, 4, "a\0b\0\0\0"s},
    {"KeyNamesSize2", listFile, Call::string, "Sec", null, "d", 2, 0, "\0\0"s},
    {"KeyNamesOfMissingSection", listFile, Call::string, "None", null, "d", 64, 0, "\0\0"s},
    {"KeyNamesOfMissingFile", std::nullopt, Call::string, "Sec", null, "d", 64, 0, "\0\0"s},

    // Whole sections: lines without "=" are listed, blanks around the "=" dropped, quotes
    // kept (need: 22).
    {"Section", listFile, Call::section, "Sec", null, null, 64, 21, "a=1\0noeq\0b=2\0k=\" x \"\0\0"s},
    {"SectionOneShort", listFile, Call::section, "Sec", null, null, 21, 19,
     "a=1\0noeq\0b=2\0k=\" x \0\0"s},
    {"SectionSize1", listFile, Call::section, "Sec", null, null, 1, 0, "\0"s},
    {"SectionOfMissingSection", listFile, Call::section, "None", null, null, 64, 0, "\0\0"s},
    {"SectionNullApp", listFile, Call::section, null, null, null, 64, 0, "\0\0"s},
    {"SectionEndsAtNextHeader", "[A]\n1\n[B]\n2\n", Call::section, "a", null, null, 64, 2,
     "1\0\0"s},
};

// Integers: I = GetPrivateProfileInt, default 9 unless said.
WinCase integer(const char* name, std::optional<std::string> before, Arg app, Arg key,
                std::uint32_t result, std::int32_t def = 9) {
    return {name, std::move(before), Call::integer, app, key, null, 0, result, "", std::nullopt,
            def};
}
std::string value(const std::string& text) {
    return "[Sec]\r\nn=" + text + "\r\n";
}
const WinCase intCases[] = {
    integer("Plain", value("42"), "Sec", "n", 42),
    integer("Negative", value("-5"), "Sec", "n", static_cast<std::uint32_t>(-5)),
    integer("Plus", value("+7"), "Sec", "n", 7),
    integer("LeadingDigits", value("102abc"), "Sec", "n", 102),
    integer("NoDigits", value("abc"), "Sec", "n", 0),
    integer("SignAlone", value("-"), "Sec", "n", 0),
    integer("BlankStopsNumber", value("1 2"), "Sec", "n", 1),
    integer("FractionStops", value("1.5"), "Sec", "n", 1),
    integer("LeadingZeroIsDecimal", value("010"), "Sec", "n", 10),
    integer("Hex", value("0x1F"), "Sec", "n", 31),
    integer("HexCapitals", value("0XfF"), "Sec", "n", 255),
    integer("NegativeHex", value("-0x10"), "Sec", "n", static_cast<std::uint32_t>(-16)),
    integer("HexWithoutDigits", value("0x"), "Sec", "n", 0),
    integer("Largest", value("4294967295"), "Sec", "n", 4294967295u),
    integer("PastInt32", value("2147483648"), "Sec", "n", 2147483648u),
    integer("WrapsPast32Bits", value("4294967296"), "Sec", "n", 0),
    integer("WrapsPast32BitsPlusOne", value("4294967297"), "Sec", "n", 1),
    integer("Quoted", value("\"12\""), "Sec", "n", 12),
    integer("Blanks", "[Sec]\r\nn =   12  \r\n", "Sec", "n", 12),
    integer("EmptyGivesDefault", value(""), "Sec", "n", 9),
    integer("MissingKey", value("1"), "Sec", "m", 9),
    integer("MissingFile", std::nullopt, "Sec", "n", 9),
    integer("NegativeDefault", std::nullopt, "Sec", "n", static_cast<std::uint32_t>(-3), -3),
    integer("NullApp", value("1"), null, "n", 9),
    integer("NullKey", value("1"), "Sec", null, 9),
};

// Writes: W = WritePrivateProfileString, WS = WritePrivateProfileSection. Result 1 or 0.
WinCase write(const char* name, std::optional<std::string> before, Arg app, Arg key, Arg text,
              std::uint32_t result, std::optional<std::string> after) {
    return {name, std::move(before), Call::write, app, key, text, 0, result, "", std::move(after)};
}
WinCase writeSection(const char* name, std::optional<std::string> before, Arg app, Arg lines,
                     std::uint32_t result, std::optional<std::string> after) {
    return {name,   std::move(before), Call::writeSection, app, null, lines, 0,
            result, "",                std::move(after)};
}
const std::string twoSections = "[A]\r\na=1\r\n[Sec]\r\nKey=1\r\n;c\r\n\r\n[B]\r\nb=2\r\n";
const WinCase writeCases[] = {
    // Creating the file, a section, a key; no empty line after a written section.
    write("CreatesFile", std::nullopt, "Sec", "Key", "Value", 1, "[Sec]\r\nKey=Value\r\n"),
    write("EmptyFile", "", "Sec", "Key", "Value", 1, "[Sec]\r\nKey=Value\r\n"),
    write("NewSectionAfterUnendedLine", "[A]\r\nx=1", "Sec", "Key", "V", 1,
          "[A]\r\nx=1\r\n[Sec]\r\nKey=V\r\n"),
    write("NewSectionAfterLfFile", "[A]\nx=1\n", "Sec", "Key", "V", 1,
          "[A]\nx=1\n[Sec]\r\nKey=V\r\n"),
    write("NewKeyBeforeTrailingEmptyLines", "[Sec]\r\na=1\r\n\r\n[B]\r\n", "Sec", "Key", "V", 1,
          "[Sec]\r\na=1\r\nKey=V\r\n\r\n[B]\r\n"),
    write("NewKeyAfterComment", "[Sec]\r\na=1\r\n;note\r\n[B]\r\n", "Sec", "Key", "V", 1,
          "[Sec]\r\na=1\r\n;note\r\nKey=V\r\n[B]\r\n"),
    write("NewKeyAfterUnendedLastLine", "[Sec]\r\na=1", "Sec", "Key", "V", 1,
          "[Sec]\r\na=1\r\nKey=V\r\n"),
    write("NewKeyBehindUnendedHeader", "[Sec]", "Sec", "Key", "V", 1, "[Sec]\r\nKey=V\r\n"),
    write("NewKeyInBareCrFile", "[Sec]\ra=1\r[B]\r", "Sec", "Key", "V", 1,
          "[Sec]\ra=1\rKey=V\r\n[B]\r"),
    write("NewKeyAfterBracketInValue", "[Sec]\r\nA=[x]\r\n", "Sec", "Key", "V", 1,
          "[Sec]\r\nA=[x]\r\nKey=V\r\n"),
    write("CallersBlanksTrimmed", std::nullopt, " Sec ", "\tKey ", "v", 1, "[Sec]\r\nKey=v\r\n"),
    write("ValueWrittenAsGiven", std::nullopt, "S", "K", "  v  ", 1, "[S]\r\nK=  v  \r\n"),
    write("EmptyValue", crlfFile, "Sec", "Key", "", 1, "[Sec]\r\nKey=\r\n"),
    write("EmptySectionName", std::nullopt, "", "k", "v", 1, "[]\r\nk=v\r\n"),
    write("EmptyKeyName", "[Sec]\r\n", "Sec", "", "v", 1, "[Sec]\r\n=v\r\n"),

    // Replacing: the line becomes name (as the file spells it) "=" string; its line end stays.
    write("ReplaceTrimsTheLine", "[Sec]\r\n  kEY = old  \r\nz=1\r\n", "sec", "key", "new", 1,
          "[Sec]\r\nkEY=new\r\nz=1\r\n"),
    write("ReplaceKeepsLf", "[Sec]\nKey=old\nz=1\n", "Sec", "Key", "longer value", 1,
          "[Sec]\nKey=longer value\nz=1\n"),
    write("ReplaceUnendedLastLine", "[Sec]\r\nKey=old", "Sec", "Key", "n", 1, "[Sec]\r\nKey=n"),
    write("ReplaceFirstOfTwo", "[Sec]\r\nKey=1\r\nKey=2\r\n", "Sec", "Key", "3", 1,
          "[Sec]\r\nKey=3\r\nKey=2\r\n"),

    // Erasing: string NULL the key's line, key NULL the section up to the next header line.
    write("EraseKey", "[Sec]\r\nKey=old\r\nz=1\r\n", "Sec", "Key", null, 1, "[Sec]\r\nz=1\r\n"),
    write("EraseKeyWithLf", "[Sec]\nKey=old\nz=1\n", "Sec", "key", null, 1, "[Sec]\nz=1\n"),
    write("EraseMissingKey", crlfFile, "Sec", "Other", null, 1, std::nullopt),
    write("EraseSection", twoSections, "Sec", null, "ignored", 1, "[A]\r\na=1\r\n[B]\r\nb=2\r\n"),
    write("EraseLastSection", "[A]\r\na=1\r\n[Sec]\r\nKey=1", "sec", null, null, 1,
          "[A]\r\na=1\r\n"),
    write("EraseMissingSection", crlfFile, "None", null, null, 1, std::nullopt),
    write("EraseInMissingFileCreatesNothing", std::nullopt, "Sec", "Key", null, 1, std::nullopt),
    write("EraseSectionOfMissingFile", std::nullopt, "Sec", null, null, 1, std::nullopt),
    write("AllNullFlushes", crlfFile, null, null, null, 1, std::nullopt),
    write("NullAppFails", crlfFile, null, "Key", "v", 0, std::nullopt),

    // Refused: nothing is opened, created or changed.
    write("CrInValue", crlfFile, "Sec", "Key", "a\rb", 0, std::nullopt),
    write("LfInValue", std::nullopt, "Sec", "Key", "a\nb", 0, std::nullopt),
    write("LfInKey", crlfFile, "Sec", "K\ney", "v", 0, std::nullopt),
    write("CrInApp", crlfFile, "S\rec", "Key", "v", 0, std::nullopt),
    write("CrInAppWhileErasing", crlfFile, "Sec\r", null, null, 0, std::nullopt),
    write("BracketInApp", crlfFile, "a]b", "Key", "v", 0, std::nullopt),
    write("EqualsInKey", crlfFile, "Sec", "a=b", "v", 0, std::nullopt),
    write("KeyBeginningWithBracket", crlfFile, "Sec", " [x", "v", 0, std::nullopt),
    write("KeyBeginningWithSemicolon", crlfFile, "Sec", ";x", "v", 0, std::nullopt),

    // Whole sections.
    writeSection("CreatesFileWithSection", std::nullopt, "Sec", "a=1\0b=2\0\0"s, 1,
                 "[Sec]\r\na=1\r\nb=2\r\n"),
    writeSection("ReplacesBodyKeepsTrailingEmptyLine", twoSections, "sec", "x=9\0\0"s, 1,
                 "[A]\r\na=1\r\n[Sec]\r\nx=9\r\n\r\n[B]\r\nb=2\r\n"),
    writeSection("EmptyListEmptiesBody", twoSections, "Sec", "\0"s, 1,
                 "[A]\r\na=1\r\n[Sec]\r\n\r\n[B]\r\nb=2\r\n"),
    writeSection("NewSectionWithoutLines", "[A]\r\n", "Sec", "\0"s, 1, "[A]\r\n[Sec]\r\n"),
    writeSection("BehindUnendedHeader", "[Sec]", "Sec", "a=1\0\0"s, 1, "[Sec]\r\na=1\r\n"),
    writeSection("NullStringErases", twoSections, "Sec", null, 1, "[A]\r\na=1\r\n[B]\r\nb=2\r\n"),
    writeSection("NullApp", twoSections, null, "a=1\0\0"s, 0, std::nullopt),
    writeSection("LineWithCr", twoSections, "Sec", "a=1\rb=2\0\0"s, 0, std::nullopt),
    writeSection("LineWithHeader", twoSections, "Sec", "a=1\0 [B]\0\0"s, 0, std::nullopt),
    // "[" name "]" is the longest string: a name of 32765 bytes at most.
    writeSection("LongestSectionName", "", std::string(32765, 's'), "a=1\0\0"s, 1,
                 "[" + std::string(32765, 's') + "]\r\na=1\r\n"),
    writeSection("SectionNamePastTheLimit", "", std::string(32766, 's'), "a=1\0\0"s, 0,
                 std::nullopt),
};

// Structs: GS = GetPrivateProfileStruct into the size bytes of the buffer (left as "x" bytes
// when it fails), WS = WritePrivateProfileStruct of text's size bytes. 01 02 03 FF sum to
// 0x105: checksum 05.
const std::string structFile = "[Sec]\r\nKey=010203FF05\r\n";
WinCase getStruct(const char* name, std::optional<std::string> before, Arg key, std::uint32_t size,
                  std::uint32_t result, std::string buffer) {
    return {name, std::move(before), Call::getStruct, "Sec", key, null, size, result,
            std::move(buffer)};
}
WinCase writeStruct(const char* name, std::optional<std::string> before, Arg key, Arg bytes,
                    std::uint32_t result, std::optional<std::string> after) {
    const auto size = static_cast<std::uint32_t>(bytes ? bytes->size() : 4);
    return {name, std::move(before), Call::writeStruct, "Sec", key, std::move(bytes), size,
            result, "", std::move(after)};
}
const WinCase structCases[] = {
    getStruct("Reads", structFile, "Key", 4, 1, "\x01\x02\x03\xFF"s),
    getStruct("SmallDigits", "[Sec]\r\nKey=010203ff05\r\n", "Key", 4, 1, "\x01\x02\x03\xFF"s),
    getStruct("BlanksAroundValue", "[Sec]\r\nKey =  010203FF05  \r\n", "Key", 4, 1,
              "\x01\x02\x03\xFF"s),
    getStruct("ReadsZeroBytes", "[Sec]\r\nKey=00\r\n", "Key", 0, 1, ""),
    getStruct("SizeLarger", structFile, "Key", 5, 0, "xxxxx"),
    getStruct("SizeSmaller", structFile, "Key", 3, 0, "xxx"),
    getStruct("WrongChecksum", "[Sec]\r\nKey=010203FF06\r\n", "Key", 4, 0, "xxxx"),
    getStruct("NotHex", "[Sec]\r\nKey=01020GFF05\r\n", "Key", 4, 0, "xxxx"),
    getStruct("OddLength", "[Sec]\r\nKey=010203FF0\r\n", "Key", 4, 0, "xxxx"),
    getStruct("MissingKeyFails", structFile, "Other", 4, 0, "xxxx"),
    getStruct("MissingFileFails", std::nullopt, "Key", 4, 0, "xxxx"),
    getStruct("NullKey", structFile, null, 4, 0, "xxxx"),

    writeStruct("Writes", crlfFile, "Data", "\x01\x02\x03\xFF"s, 1,
                "[Sec]\r\nKey=Value\r\nData=010203FF05\r\n"),
    writeStruct("ChecksumWraps", std::nullopt, "Data", "\xFF\xFF"s, 1, "[Sec]\r\nData=FFFFFE\r\n"),
    writeStruct("WritesZeroBytes", std::nullopt, "Data", ""s, 1, "[Sec]\r\nData=00\r\n"),
    writeStruct("NulBytes", std::nullopt, "Data", "\0\0"s, 1, "[Sec]\r\nData=000000\r\n"),
    writeStruct("Replaces", structFile, "key", "\x10"s, 1, "[Sec]\r\nKey=1010\r\n"),
    writeStruct("NullDataErasesKey", structFile, "Key", null, 1, "[Sec]\r\n"),
    writeStruct("NullKeyFails", structFile, null, "\x01"s, 0, std::nullopt),
    writeStruct("TooLargeFails", structFile, "Key", std::string(16383, 'a'), 0, std::nullopt),
};

// win.ini: the calls without "Private", and a private call given NULL as its file, on
// win.ini in the Windows directory; "" names no file, whatever is in t.ini.
WinCase withFile(WinCase c, FileArg fileArg) {
    c.fileArg = fileArg;
    return c;
}
const std::string section1 = "[section1]\r\nname1=value\r\n";
const WinCase winIniCases[] = {
    {"ProfileString", crlfFile, Call::profileString, "sec", "key", "d", 64, 5, "Value\0"s},
    {"ProfileStringDefault", std::nullopt, Call::profileString, "Sec", "Key", "dflt", 64, 4,
     "dflt\0"s},
    {"ProfileKeyNames", listFile, Call::profileString, "Sec", null, "d", 64, 6, "a\0b\0k\0\0"s},
    {"ProfileInt", value("0x10"), Call::profileInt, "Sec", "n", null, 0, 16, ""},
    {"ProfileIntDefault", std::nullopt, Call::profileInt, "Sec", "n", null, 0, 9, "", std::nullopt,
     9},
    {"ProfileSection", listFile, Call::profileSection, "Sec", null, null, 64, 21,
     "a=1\0noeq\0b=2\0k=\" x \"\0\0"s},
    {"ProfileSectionOneShort", listFile, Call::profileSection, "Sec", null, null, 21, 19,
     "a=1\0noeq\0b=2\0k=\" x \0\0"s},
    {"WriteProfileCreatesWinIni", std::nullopt, Call::writeProfile, "Sec", "Key", "V", 0, 1, "",
     "[Sec]\r\nKey=V\r\n"},
    {"WriteProfileErasesKey", "[Sec]\r\nKey=V\r\nz=1\r\n", Call::writeProfile, "Sec", "Key", null,
     0, 1, "", "[Sec]\r\nz=1\r\n"},
    {"WriteProfileRefusesLineEnd", crlfFile, Call::writeProfile, "Sec", "Key", "a\nb", 0, 0, ""},
    {"WriteProfileSection", crlfFile, Call::writeProfileSection, "Sec", null, "a=1\0\0"s, 0, 1, "",
     "[Sec]\r\na=1\r\n"},
    withFile({"NullFileReadsWinIni", crlfFile, Call::string, "Sec", "Key", "d", 64, 5,
              "Value\0"s},
             FileArg::null),
    withFile({"NullFileWritesWinIni", std::nullopt, Call::write, "Sec", "Key", "V", 0, 1, "",
              "[Sec]\r\nKey=V\r\n"},
             FileArg::null),
    withFile({"EmptyFileNameGivesDefault", section1, Call::string, "section1", "name1", "default",
              64, 7, "default\0"s},
             FileArg::empty),
    withFile({"EmptyFileNameIntDefault", value("1"), Call::integer, "Sec", "n", null, 0, 9, "",
              std::nullopt, 9},
             FileArg::empty),
    withFile({"EmptyFileNameEmptyListing", listFile, Call::section, "Sec", null, null, 64, 0,
              "\0\0"s},
             FileArg::empty),
    withFile({"EmptyFileNameNoNames", listFile, Call::names, null, null, null, 64, 0, "\0\0"s},
             FileArg::empty),
    withFile({"EmptyFileNameWriteFails", crlfFile, Call::write, "Sec", "Key", "V", 0, 0, ""},
             FileArg::empty),
    withFile({"EmptyFileNameSectionWriteFails", crlfFile, Call::writeSection, "Sec", null,
              "a=1\0\0"s, 0, 0, ""},
             FileArg::empty),
    withFile({"EmptyFileNameStructFails", structFile, Call::getStruct, "Sec", "Key", null, 4, 0,
              "xxxx"},
             FileArg::empty),
};

std::uint32_t run(const WinCase& c, char* buffer) {
    const char* f = c.fileArg == FileArg::named ? file.c_str()
                    : c.fileArg == FileArg::empty ? ""
                                                  : nullptr;
    const char* text = c.text ? c.text->data() : nullptr;
    switch (c.call) {
    case Call::string:
        return GetPrivateProfileStringA(ptr(c.app), ptr(c.key), ptr(c.text), buffer, c.size, f);
    case Call::integer:
        return GetPrivateProfileIntA(ptr(c.app), ptr(c.key), c.intDefault, f);
    case Call::section:
        return GetPrivateProfileSectionA(ptr(c.app), buffer, c.size, f);
    case Call::names:
        return GetPrivateProfileSectionNamesA(buffer, c.size, f);
    case Call::write:
        return static_cast<std::uint32_t>(
            WritePrivateProfileStringA(ptr(c.app), ptr(c.key), ptr(c.text), f));
    case Call::writeSection:
        return static_cast<std::uint32_t>(WritePrivateProfileSectionA(ptr(c.app), text, f));
    case Call::getStruct:
        return static_cast<std::uint32_t>(
            GetPrivateProfileStructA(ptr(c.app), ptr(c.key), buffer, c.size, f));
    case Call::writeStruct:
        return static_cast<std::uint32_t>(
            WritePrivateProfileStructA(ptr(c.app), ptr(c.key), text, c.size, f));
    case Call::profileString:
        return GetProfileStringA(ptr(c.app), ptr(c.key), ptr(c.text), buffer, c.size);
    case Call::profileInt:
        return GetProfileIntA(ptr(c.app), ptr(c.key), c.intDefault);
    case Call::profileSection:
        return GetProfileSectionA(ptr(c.app), buffer, c.size);
    case Call::writeProfile:
        return static_cast<std::uint32_t>(WriteProfileStringA(ptr(c.app), ptr(c.key), text));
    case Call::writeProfileSection:
        return static_cast<std::uint32_t>(WriteProfileSectionA(ptr(c.app), text));
    }
    return 0;
}

// The table runs in the current directory, which holds both t.ini and win.ini: the
// Windows directory is $KOVA_WINDOWS_DIR, ".".
class WinProfileTable : public BlockTest<WinCase> {
  protected:
    void SetUp() override {
        BlockTest<WinCase>::SetUp();
        setenv("KOVA_WINDOWS_DIR", ".", 1);
        kova_set_windows_directory(nullptr);
    }
    void TearDown() override {
        unsetenv("KOVA_WINDOWS_DIR");
        BlockTest<WinCase>::TearDown();
    }
};

// Each case: the result, the buffer's bytes (and not one byte written past size), the file
// afterwards, no other file made and no journal left beside it.
TEST_P(WinProfileTable, ResultBufferAndFile) {
    const WinCase& c = testCase();
    const std::string name = fileOf(c);
    const std::string other = name == file ? "win.ini" : file;
    if (c.before) writeFile(name, *c.before);
    std::string buffer(c.size + 8, 'x');
    EXPECT_EQ(run(c, buffer.data()), c.result);
    EXPECT_EQ(visible(buffer.substr(0, c.buffer.size())), visible(c.buffer));
    EXPECT_EQ(buffer.substr(c.size), std::string(8, 'x'));
    const std::optional<std::string> expected = c.after ? c.after : c.before;
    const std::optional<std::string> actual = readFile(name);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_EQ(visible(*actual), visible(*expected));
    }
    EXPECT_FALSE(fileExists(other));
    EXPECT_FALSE(liveJournalAt(name + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Reads, WinProfileTable,
                         ::testing::Combine(::testing::ValuesIn(readCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());
INSTANTIATE_TEST_SUITE_P(Integers, WinProfileTable,
                         ::testing::Combine(::testing::ValuesIn(intCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());
INSTANTIATE_TEST_SUITE_P(Writes, WinProfileTable,
                         ::testing::Combine(::testing::ValuesIn(writeCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());
INSTANTIATE_TEST_SUITE_P(Structs, WinProfileTable,
                         ::testing::Combine(::testing::ValuesIn(structCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());
INSTANTIATE_TEST_SUITE_P(WinIni, WinProfileTable,
                         ::testing::Combine(::testing::ValuesIn(winIniCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());

class WinProfileFiles : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        unsetenv("KOVA_WINDOWS_DIR");
        kova_set_windows_directory(nullptr);
    }
    void TearDown() override {
        unsetenv("KOVA_WINDOWS_DIR");
        kova_set_windows_directory(nullptr);
        TempDirTest::TearDown();
    }
    static std::string get(const char* app, const char* key, const char* name) {
        char buffer[64];
        const std::uint32_t n = GetPrivateProfileStringA(app, key, "none", buffer, sizeof buffer, name);
        return std::string(buffer, n);
    }
};

// A bare name goes into the directory that was set, else $KOVA_WINDOWS_DIR, else the
// current directory; a name with "/" is used as it is.
TEST_F(WinProfileFiles, BareNamesFollowTheWindowsDirectory) {
    std::filesystem::create_directory("set");
    std::filesystem::create_directory("env");
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "here", "a.ini"), 1);
    EXPECT_EQ(readFile("a.ini"), "[S]\r\nk=here\r\n");

    setenv("KOVA_WINDOWS_DIR", "env", 1);
    EXPECT_EQ(get("S", "k", "a.ini"), "none");
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "env", "a.ini"), 1);
    EXPECT_EQ(readFile("env/a.ini"), "[S]\r\nk=env\r\n");

    kova_set_windows_directory("set/");
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "set", "a.ini"), 1);
    EXPECT_EQ(readFile("set/a.ini"), "[S]\r\nk=set\r\n");
    EXPECT_EQ(get("S", "k", "./a.ini"), "here");
    // No file name at all is win.ini, looked up the same way.
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "w", nullptr), 1);
    EXPECT_EQ(readFile("set/win.ini"), "[S]\r\nk=w\r\n");

    kova_set_windows_directory("");
    EXPECT_EQ(get("S", "k", "a.ini"), "env");
}

// Sets an environment variable for the life of the object, and puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// win.ini without a directory set: $XDG_CONFIG_HOME/kova when it is absolute, else
// ~/.config/kova, each made (mode 0700) by the first write that needs it and not by a read or
// an erasure; with neither, reads give the default and writes fail, both with 76.
TEST_F(WinProfileFiles, WinIniInTheUsersConfigDirectory) {
    const std::string here = std::filesystem::current_path().string();
    {
        ScopedEnv config("XDG_CONFIG_HOME", (here + "/cfg").c_str());
        char buffer[16];
        EXPECT_EQ(GetProfileStringA("S", "k", "none", buffer, sizeof buffer), 4u);
        EXPECT_EQ(WriteProfileStringA("S", "k", nullptr), 1);
        EXPECT_FALSE(fileExists("cfg"));
        ASSERT_EQ(WriteProfileStringA("S", "k", "xdg"), 1);
        EXPECT_EQ(readFile("cfg/kova/win.ini"), "[S]\r\nk=xdg\r\n");
        const auto perms = std::filesystem::status("cfg/kova").permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        EXPECT_EQ(GetProfileStringA("s", "K", "none", buffer, sizeof buffer), 3u);
        EXPECT_EQ(std::string(buffer), "xdg");
        EXPECT_EQ(GetPrivateProfileIntA("S", "k", 5, nullptr), 0u); // the same win.ini: "xdg" is 0
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "relative");
        ScopedEnv home("HOME", (here + "/home").c_str());
        ASSERT_EQ(WriteProfileSectionA("S", "a=1\0"), 1);
        EXPECT_EQ(readFile("home/.config/kova/win.ini"), "[S]\r\na=1\r\n");
        EXPECT_FALSE(fileExists("relative"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        char buffer[16];
        EXPECT_EQ(GetProfileStringA("S", "k", "none", buffer, sizeof buffer), 4u);
        EXPECT_EQ(kova::errorFlag(), 76);
        EXPECT_EQ(WriteProfileStringA("S", "k", "v"), 0);
        EXPECT_EQ(kova::errorFlag(), 76);
    }
    // A directory that was chosen is never made: the write fails and nothing appears.
    ScopedEnv config("XDG_CONFIG_HOME", (here + "/cfg").c_str());
    kova_set_windows_directory("chosen");
    EXPECT_EQ(WriteProfileStringA("S", "k", "v"), 0);
    EXPECT_EQ(kova::errorFlag(), 76);
    EXPECT_FALSE(fileExists("chosen"));
    setenv("KOVA_WINDOWS_DIR", "env", 1);
    kova_set_windows_directory(nullptr);
    EXPECT_EQ(WriteProfileStringA("S", "k", "v"), 0);
    EXPECT_FALSE(fileExists("env"));
}

// "" names no file: the default, with error 52, even beside a win.ini and a file named in
// the Windows directory; a write fails and makes nothing.
TEST_F(WinProfileFiles, EmptyFileNameIsNoFile) {
    writeFile("win.ini", "[section1]\r\nname1=win\r\n");
    kova_set_windows_directory(".");
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileStringA("section1", "name1", "default", buffer, sizeof buffer, ""),
              7u);
    EXPECT_EQ(std::string(buffer), "default");
    EXPECT_EQ(kova::errorFlag(), 52);
    EXPECT_EQ(WritePrivateProfileStringA("section1", "name1", "v", ""), 0);
    EXPECT_EQ(kova::errorFlag(), 52);
    EXPECT_EQ(WritePrivateProfileStructA("section1", "name1", buffer, 4, ""), 0);
    EXPECT_EQ(readFile("win.ini"), "[section1]\r\nname1=win\r\n");
    EXPECT_EQ(std::filesystem::directory_iterator(".")->path().filename(), "win.ini");
}

// A struct of a ported program written and read back; a value that does not decode is
// refused with 5 and leaves the struct as it was.
TEST_F(WinProfileFiles, StructsReadBack) {
    struct Placement {
        std::int32_t left, top;
        double scale;
    };
    const Placement written{-3, 480, 1.25};
    ASSERT_EQ(WritePrivateProfileStructA("Window", "Placement", &written, sizeof written,
                                         file.c_str()),
              1);
    Placement read{};
    ASSERT_EQ(GetPrivateProfileStructA("Window", "Placement", &read, sizeof read, file.c_str()), 1);
    EXPECT_EQ(read.left, -3);
    EXPECT_EQ(read.top, 480);
    EXPECT_EQ(read.scale, 1.25);

    WritePrivateProfileStringA("Window", "Placement", "0001", file.c_str()); // sum 01, not 00
    Placement kept{7, 8, 9.0};
    EXPECT_EQ(GetPrivateProfileStructA("Window", "Placement", &kept, 1, file.c_str()), 0);
    EXPECT_EQ(kova::errorFlag(), 5);
    EXPECT_EQ(kept.left, 7);
    EXPECT_EQ(GetPrivateProfileStructA("Window", "Placement", nullptr, 1, file.c_str()), 0);
    EXPECT_EQ(kova::errorFlag(), 5);
}

// A read-only file reads as usual; every write fails and leaves it as it was.
TEST_F(WinProfileFiles, ReadOnlyFileIsReadNeverWritten) {
    writeFile(file, crlfFile);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    EXPECT_EQ(get("Sec", "Key", file.c_str()), "Value");
    EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", "new", file.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", nullptr, file.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileSectionA("Sec", "a=1\0", file.c_str()), 0);
    EXPECT_EQ(kova::errorFlag(), 70);
    EXPECT_EQ(readFile(file), crlfFile);
    EXPECT_FALSE(liveJournalAt(file + "-journal"));
}

// A missing directory: reads give the default, writes fail and create nothing.
TEST_F(WinProfileFiles, MissingDirectory) {
    EXPECT_EQ(get("Sec", "Key", "gone/t.ini"), "none");
    EXPECT_EQ(GetPrivateProfileIntA("Sec", "Key", -1, "gone/t.ini"), 0xFFFFFFFFu);
    EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", "v", "gone/t.ini"), 0);
    EXPECT_EQ(kova::errorFlag(), 76);
    EXPECT_EQ(WritePrivateProfileSectionA("Sec", "a=1\0", "gone/t.ini"), 0);
    EXPECT_FALSE(fileExists("gone"));
}

// A null buffer is a buffer of size 0, whatever size says.
TEST_F(WinProfileFiles, NullBufferWritesNothing) {
    writeFile(file, crlfFile);
    EXPECT_EQ(GetPrivateProfileStringA("Sec", "Key", "d", nullptr, 64, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "d", nullptr, 64, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileSectionA("Sec", nullptr, 64, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileSectionNamesA(nullptr, 64, file.c_str()), 0u);
}

// Catches a read of a named file that skips its journal because the held file, read
// before, had none: B is left with a journal beside it (its removal failed), A is held and
// read, then a read of B rolls B back and removes the journal.
TEST_F(WinProfileFiles, NamedFileBesideTheHeldOneIsRolledBack) {
    writeFile(file, crlfFile);
    writeFile("held.ini", "[Sec]\r\nKey=held\r\n");
    // The sequence that removes its journal at the commit.
    kova::detail::overrideSyncPolicy(kova::Durability::durable,
                                     kova::detail::removedJournalPolicy());
    kova::fileio::failCall(kova::fileio::Call::unlink, 1, EIO, true);
    ASSERT_EQ(kova::WPPS("Sec", "Key", "torn", file), 0);
    kova::fileio::resetSystemCalls();
    ASSERT_TRUE(liveJournalAt(file + "-journal"));
    std::string held = "held.ini";
    ASSERT_EQ(kova::openProfile(held), -1);
    std::string value;
    ASSERT_EQ(kova::GPPS("Sec", "Key", "", value, ""), 4);
    ASSERT_EQ(kova::GPPS("Sec", "Key", "", value, ""), 4); // found without a journal
    EXPECT_EQ(get("Sec", "Key", file.c_str()), "Value");
    EXPECT_FALSE(liveJournalAt(file + "-journal"));
    EXPECT_EQ(readFile(file), crlfFile);
}

// Catches a write beside the batch let through when its file cannot be told from the
// batch's: with any fstat of the write failing, it fails at once with the fstat's error
// (not with 70 from waiting for the batch's lock), and the file is as the batch left it.
TEST_F(WinProfileFiles, BatchFileThatCannotBeToldIsNotWritten) {
    writeFile(file, crlfFile);
    std::string held = file;
    ASSERT_EQ(kova::openProfile(held), -1);
    ASSERT_EQ(kova::beginWrites(), -1);
    ASSERT_EQ(kova::WPPS("Sec", "Key", "batch", file), -1);
    const auto batched = readFile(file);
    kova::setLockTimeout(0); // a wait for the batch's lock would fail with 70 at once
    using kova::fileio::Call;
    kova::fileio::failCall(Call::open, 0, 0, false);
    ASSERT_EQ(WritePrivateProfileStringA("Sec", "Key", "face", file.c_str()), 0);
    const long fstats = kova::fileio::callsMade(Call::fstat);
    kova::fileio::resetSystemCalls();
    ASSERT_GT(fstats, 0);
    for (long n = 1; n <= fstats; ++n) {
        kova::fileio::failCall(Call::fstat, n, EIO, false);
        EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", "face", file.c_str()), 0) << n;
        EXPECT_EQ(kova::errorFlag(), 75) << "fstat " << n;
        kova::fileio::resetSystemCalls();
        EXPECT_EQ(readFile(file), batched) << "fstat " << n;
    }
    ASSERT_EQ(kova::commitWrites(), -1);
    EXPECT_EQ(get("Sec", "Key", file.c_str()), "batch");
}

// The face opens the file it names, not the one the thread holds with openProfile().
TEST_F(WinProfileFiles, HeldFileIsNotUsed) {
    writeFile(file, crlfFile);
    writeFile("held.ini", "[Sec]\r\nKey=held\r\n");
    std::string held = "held.ini";
    ASSERT_EQ(kova::openProfile(held), -1);
    EXPECT_EQ(get("Sec", "Key", file.c_str()), "Value");
    ASSERT_EQ(WritePrivateProfileStringA("Sec", "Key", "new", file.c_str()), 1);
    EXPECT_EQ(readFile(file), "[Sec]\r\nKey=new\r\n");
    EXPECT_EQ(readFile("held.ini"), "[Sec]\r\nKey=held\r\n");
}

// A batch runs on the held file: the face, which never joins a batch, reads that file as the
// batch has left it so far (no wait for the batch's lock, and the batch's journal is not
// rolled back as one left behind), refuses to write it whatever name it is given (5, the
// batch intact), and writes other files as usual.
TEST_F(WinProfileFiles, BatchOnTheFileIsReadNeverWritten) {
    writeFile(file, crlfFile);
    std::string held = file;
    ASSERT_EQ(kova::openProfile(held), -1);
    ASSERT_EQ(kova::beginWrites(), -1);
    ASSERT_EQ(kova::WPPS("Sec", "Key", "batch", file), -1);
    const auto batched = readFile(file);
    kova::setLockTimeout(0); // a wait for the batch's lock would fail with 70 at once

    for (const char* name : {"t.ini", "./t.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(get("Sec", "Key", name), "batch");
        EXPECT_EQ(kova::errorFlag(), 0);
        char names[16];
        EXPECT_EQ(GetPrivateProfileSectionNamesA(names, sizeof names, name), 4u);
        EXPECT_EQ(std::string(names, 5), "Sec\0\0"s);
        EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", "face", name), 0);
        EXPECT_EQ(kova::errorFlag(), 5);
        EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", nullptr, name), 0);
        EXPECT_EQ(WritePrivateProfileSectionA("Sec", "a=1\0", name), 0);
        EXPECT_EQ(kova::errorFlag(), 5);
        EXPECT_EQ(readFile(file), batched);
    }
    ASSERT_EQ(WritePrivateProfileStringA("Sec", "Key", "other", "other.ini"), 1);
    EXPECT_EQ(kova::errorFlag(), 0);
    EXPECT_EQ(readFile("other.ini"), "[Sec]\r\nKey=other\r\n");

    ASSERT_EQ(kova::WPPS("Sec", "More", "1", file), -1); // the batch still takes writes
    ASSERT_EQ(kova::commitWrites(), -1);
    EXPECT_EQ(get("Sec", "Key", file.c_str()), "batch");
    EXPECT_EQ(get("Sec", "More", file.c_str()), "1");
    // Once the batch has ended the face writes the file again.
    EXPECT_EQ(WritePrivateProfileStringA("Sec", "Key", "face", file.c_str()), 1);
    EXPECT_EQ(get("Sec", "Key", file.c_str()), "face");
}

// What the face writes, it reads back; and the classic calls read a file the face wrote
// with CR LF line ends the same way.
TEST_F(WinProfileFiles, WritesReadBack) {
    ASSERT_EQ(WritePrivateProfileStringA("Main", "Port", "8080", file.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileStringA("Main", "Name", "\" padded \"", file.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileStringA("Other", "x", "1", file.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileIntA("main", "port", 0, file.c_str()), 8080u);
    EXPECT_EQ(get("Main", "Name", file.c_str()), " padded ");
    std::string value;
    EXPECT_EQ(kova::GPPS("Main", "Port", "", value, file), 4);
    EXPECT_EQ(value, "8080");
}

// Writers of several threads on one file take turns through the file's lock: none loses
// another's key.
TEST_F(WinProfileFiles, ThreadsLoseNoKey) {
    kova::setDurability(kova::Durability::none);
    constexpr int threads = 4;
    constexpr int keys = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int k = 0; k < keys; ++k) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
                WritePrivateProfileStringA(t % 2 ? "Odd" : "Even", key.c_str(), "v", file.c_str());
            }
        });
    for (auto& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t)
        for (int k = 0; k < keys; ++k) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
            EXPECT_EQ(get(t % 2 ? "Odd" : "Even", key.c_str(), file.c_str()), "v") << key;
        }
}

} // namespace
