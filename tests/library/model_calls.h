// One call of GPPS, GPPI, WPPS, WPPI, openProfile or closeProfile, made on the library and
// on the in-memory model of profile_model.h alike, and what each answered. The model test
// and the fuzz target build their calls from these and compare the outcomes.
#pragma once

#include "library/common.h"
#include "tests/library/profile_model.h"

#include <kova/kovad.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace kovatest::model {

enum class Kind {
    readEntry,
    listSection,
    sectionNames,
    readInt,
    write,
    eraseEntry,
    eraseSection,
    writeInt,
    hold,
    release,
    holdAgain // openProfile of the name already held
};

struct Call {
    Kind kind = Kind::readEntry;
    std::string section;
    std::string entry;
    std::string text; // the default of a read, the string of a write
    std::int16_t number = 0;
    std::string filename;
};

struct Outcome {
    int result = 0;
    std::string buffer; // the return buffer of a read; empty for the other calls
    int flag = 0;
};

// As a C++ string literal, so that a disagreement can be pasted into a test case.
inline std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (byte < 32 || byte > 126) {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
            out += "\"\""; // ends the escape: a hex digit may follow
        } else
            out += c;
    }
    return out + "\"";
}
inline std::string shown(const std::optional<std::string>& bytes) {
    return bytes ? literal(*bytes) : "(no file)";
}

inline std::string describe(const Call& call) {
    static const char* const names[] = {
        "GPPS",        "GPPS listing",     "GPPS names",         "GPPI",
        "WPPS",        "WPPS erase entry", "WPPS erase section", "WPPI",
        "openProfile", "closeProfile",     "openProfile again"};
    std::ostringstream out;
    out << names[int(call.kind)] << "(section " << literal(call.section) << ", entry "
        << literal(call.entry) << ", text " << literal(call.text) << ", number " << call.number
        << ", file " << literal(call.filename) << ")";
    return out.str();
}

inline bool isRead(Kind kind) {
    return kind == Kind::readEntry || kind == Kind::listSection || kind == Kind::sectionNames;
}

inline Outcome onLibrary(const Call& call) {
    using namespace kova;
    Outcome out;
    std::string name = call.filename;
    switch (call.kind) {
    case Kind::readEntry:
    case Kind::listSection:
    case Kind::sectionNames:
        out.buffer = "stale"; // a read must replace what the buffer held
        out.result = GPPS(call.section, call.entry, call.text, out.buffer, call.filename);
        break;
    case Kind::readInt:
        out.result = GPPI(call.section, call.entry, call.number, call.filename);
        break;
    case Kind::write:
    case Kind::eraseEntry:
    case Kind::eraseSection:
        out.result = WPPS(call.section, call.entry, call.text, call.filename);
        break;
    case Kind::writeInt:
        out.result = WPPI(call.section, call.entry, call.number, call.filename);
        break;
    case Kind::hold:
    case Kind::holdAgain:
        out.result = openProfile(name);
        break;
    case Kind::release:
        out.result = closeProfile();
        break;
    }
    out.flag = errorFlag();
    return out;
}

inline Outcome onModel(Profile& profile, const Call& call) {
    Outcome out;
    switch (call.kind) {
    case Kind::readEntry:
    case Kind::listSection:
    case Kind::sectionNames:
        out.result = profile.GPPS(call.section, call.entry, call.text, out.buffer);
        break;
    case Kind::readInt:
        out.result = profile.GPPI(call.section, call.entry, call.number,
                                  [](const std::string& text) {
                                      return kova::detail::convertInteger(text);
                                  });
        break;
    case Kind::write:
    case Kind::eraseEntry:
    case Kind::eraseSection:
        out.result = profile.WPPS(call.section, call.entry, call.text);
        break;
    case Kind::writeInt:
        out.result = profile.WPPI(call.section, call.entry, call.number, call.filename.empty());
        break;
    case Kind::hold:
    case Kind::holdAgain:
        out.result = profile.openProfile();
        break;
    case Kind::release:
        out.result = profile.closeProfile();
        break;
    }
    out.flag = profile.flag;
    return out;
}

} // namespace kovatest::model
