/*
 * Builds the output text in memory and prints nothing itself. namesText and sectionText lay out a
 * list for the chosen format and pass names and values to the quoting functions: shellQuoted and
 * shellName for sh, jsonString for JSON. The plain and ini forms copy the bytes unquoted.
 * jsonString relies on utf8SequenceAt to decide which bytes of 128 or more can stay as they are.
 */
#include "cli/output.h"

#include <cstdio>

namespace kova::cli {
namespace {

// The ranges are spelled out because std::isalnum would follow the locale, which main may set from
// the environment.
bool isNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the byte after the lead
    // C0 and C1 could only begin overlong forms, so they give 0, as do a stray continuation byte
    // and F5 or above.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A lower second byte after E0 would be an overlong form of a shorter sequence; F0 below
        // has the same rule with 90.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last code point.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not valid, and the check keeps the loop inside
    // the text.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

} // namespace

std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // The quote is closed, an escaped ' is added and a new quote is opened: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string shellName(std::string_view name) {
    std::string out;
    // "2nd-key" becomes _2nd_key. The mapping is not one to one: "a-b" and "a.b" both give a_b.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) out += '_';
    for (char c : name)
        out += isNameByte(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    char escape[8];
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c >= 0x80) {
            // A valid sequence is copied whole and i moves behind it; the continue skips the
            // single step at the end of the loop.
            if (const std::size_t length = utf8SequenceAt(text, i)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string namesText(const std::vector<std::string>& names, Format format, bool sectionNames) {
    std::string out;
    if (format == Format::json) {
        out += '[';
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ',';
            out += jsonString(names[i]);
        }
        out += "]\n";
    } else if (format == Format::sh) {
        // Words on one line, for eval "set -- $(kova names --format sh ...)".
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ' ';
            out += shellQuoted(names[i]);
        }
        // An empty list prints nothing at all under sh, while JSON still prints [].
        if (!names.empty()) out += '\n';
    } else {
        for (const auto& name : names) {
            out += format == Format::ini && sectionNames ? "[" + name + "]" : name;
            out += '\n';
        }
    }
    return out;
}

std::string sectionText(const std::string& section, const std::vector<std::string>& lines,
                        Format format) {
    std::string out;
    if (format == Format::json) out += '{';
    if (format == Format::ini) out = "[" + section + "]\n";
    bool first = true;
    for (const auto& line : lines) {
        const auto equals = line.find('=');
        // These two formats come before the test for "=", so they keep lines without one.
        if (format == Format::lines || format == Format::ini) {
            out += line + "\n";
            continue;
        }
        if (equals == std::string::npos) continue;
        const std::string_view name = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (format == Format::sh) {
            out += shellName(name);
            out += '=';
            out += shellQuoted(value);
            out += '\n';
        } else {
            // The comma goes before each member but the first. A skipped line leaves first as it
            // is, so "x" and then "a=1" give {"a":"1"} with no stray comma.
            if (!first) out += ',';
            out += jsonString(name);
            out += ':';
            out += jsonString(value);
        }
        first = false;
    }
    if (format == Format::json) out += "}\n";
    return out;
}

} // namespace kova::cli
