// A plain in-memory profile file that GPPS, GPPI, WPPS and WPPI must agree with: the whole
// file is one string, every search looks at all of it at once, and every edit is one
// std::string operation. No blocks, no read-ahead, no moves, so it cannot share the faults
// of the block-wise library. Positions count from 1, as the library's do.
#pragma once

#include "library/common.h"

#include <kova/kovad.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace kovatest::model {

using Pos = long long;
inline const std::string crlf = "\r\n";
inline const std::string nul(1, '\0');

// The first occurrence of text at or after start, compared in upper case; 0 for none.
inline Pos findText(const std::string& file, Pos start, const std::string& text) {
    if (text.empty() || start < 1 || start > Pos(file.size())) return 0;
    // One call of the model searches the same file many times; fold it once.
    static std::string lastFile, lastUpper;
    static kova::CodePage lastPage = kova::CodePage::cp437;
    if (file != lastFile || kova::codePage() != lastPage) {
        lastFile = file;
        lastPage = kova::codePage();
        lastUpper = kova::detail::upperCase(file);
    }
    const auto at = lastUpper.find(kova::detail::upperCase(text), std::size_t(start - 1));
    return at == std::string::npos ? 0 : Pos(at) + 1;
}

inline bool crlfAt(const std::string& file, Pos p) {
    return p >= 1 && p + 1 <= Pos(file.size()) && file.compare(std::size_t(p - 1), 2, crlf) == 0;
}
inline bool endsWithCrlf(const std::string& file) {
    return crlfAt(file, Pos(file.size()) - 1);
}
inline bool beginsWithSemicolon(const std::string& name) {
    return !name.empty() && name[0] == ';';
}

// A line runs to its first CR; the byte after the CR is its LF. next is where the following
// line begins.
struct Line {
    std::string text;
    Pos next;
};
inline Line lineAt(const std::string& file, Pos pos) {
    const Pos length = Pos(file.size());
    if (pos > length) return {"", pos};
    const Pos cr = findText(file, pos, "\r");
    if (cr == 0) return {file.substr(std::size_t(pos - 1)), length + 1};
    return {file.substr(std::size_t(pos - 1), std::size_t(cr - pos)), std::min(cr + 2, length + 1)};
}

// A section: its header line at position 1 or right after a CR LF, its body from the third
// byte after the "]", its end the byte before the next "[" anywhere (or the last byte).
struct Section {
    Pos header = 0;
    Pos bodyStart = 0;
    Pos end = 0;
};
inline Section findSection(const std::string& file, const std::string& name) {
    const std::string header = "[" + name + "]";
    Pos h = findText(file, 1, header);
    if (h > 1) {
        const Pos c = findText(file, 1, crlf + header);
        h = c > 0 ? c + 2 : 0;
    }
    if (h == 0) return {};
    Section s{h, h + Pos(header.size()) + 2, 0};
    const Pos bracket = findText(file, s.bodyStart, "[");
    s.end = bracket > 1 ? bracket - 1 : Pos(file.size());
    return s;
}

// The first line of the section that begins with key (entry + "="): the CR LF in front of it
// lies between the header's CR LF and the section end.
inline Pos findEntry(const std::string& file, const std::string& key, const Section& s) {
    if (key == "=") return 0;
    const Pos c = findText(file, s.bodyStart - 2, crlf + key);
    return c == 0 || c > s.end ? 0 : c + 2;
}

// Where WPPS puts a new entry line of a present section, and the CR LF that must go in front
// of it. In front of the empty line that closes the section; without one, at the start of
// the line that holds the "[" ending the section, or at the end of the file (after a CR LF
// the file may lack) in the last section; never inside a line. 0 when the section ends
// inside its header line: no line of it can be found, so there is no place.
inline Pos insertionPoint(const std::string& file, const Section& s, std::string& prefix) {
    const Pos headerEnd = s.bodyStart - 2;
    const Pos length = Pos(file.size());
    if (s.end - 3 >= headerEnd && crlfAt(file, s.end - 3) && crlfAt(file, s.end - 1))
        return s.end - 1;
    if (s.end >= length) {
        if (!endsWithCrlf(file)) prefix = crlf;
        return length + 1;
    }
    Pos lineStart = 0;
    for (Pos c = headerEnd; c <= s.end - 1; ++c)
        if (crlfAt(file, c)) lineStart = c + 2;
    return lineStart;
}

// A name or an entry string that would add or break a line: a CR or LF anywhere, an entry
// name beginning with "[" or holding "=", a section name holding "]". The string of an
// erased section is not written and not looked at.
inline bool injects(const std::string& section, const std::string& entry,
                    const std::string& pstring, bool write) {
    const auto lineEnd = [](const std::string& text) {
        return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
    };
    return lineEnd(section) || section.find(']') != std::string::npos || lineEnd(entry) ||
           entry.find('=') != std::string::npos || (!entry.empty() && entry[0] == '[') ||
           (write && lineEnd(pstring));
}

// The model proper: the file (nullopt while it does not exist), whether it is held, and the
// error flag as the library must leave it.
class Profile {
  public:
    std::optional<std::string> file;
    bool held = false;
    std::int16_t flag = 0;

    std::int16_t openProfile() {
        flag = 0;
        if (!file) file = "";
        held = true;
        return -1;
    }
    std::int16_t closeProfile() {
        flag = 0;
        const bool was = held;
        held = false;
        return was ? -1 : 0;
    }

    std::int16_t GPPS(const std::string& section, const std::string& entry,
                      const std::string& defaultText, std::string& buffer) {
        flag = 0;
        buffer.clear();
        if (beginsWithSemicolon(section) || beginsWithSemicolon(entry)) return 0;
        if (!file) {
            buffer = defaultText;
            return 0;
        }
        const std::string& f = *file;
        if (section.empty()) return sectionNames(f, buffer);
        const Section s = findSection(f, section);
        if (s.header == 0) {
            buffer = defaultText;
            return 0;
        }
        if (!entry.empty()) {
            const Pos e = findEntry(f, entry + "=", s);
            if (e == 0) {
                buffer = defaultText;
                return 0;
            }
            const std::string line = lineAt(f, e).text;
            const auto equals = line.find('=');
            if (equals == std::string::npos || line.size() <= equals + 1) return 0;
            buffer = line.substr(equals + 1);
            return std::int16_t(buffer.size());
        }
        const bool namesOnly = !defaultText.empty();
        std::int16_t count = 0;
        Pos pos = s.bodyStart;
        do {
            const Line line = lineAt(f, pos);
            const auto equals = line.text.find('=');
            if (equals != std::string::npos && line.text[0] != ';') {
                buffer += (namesOnly ? line.text.substr(0, equals) : line.text) + "\r";
                ++count;
            }
            pos = line.next;
        } while (pos < s.end);
        return count;
    }

    // conversion stands for the library's integer conversion of text; it is handed in so
    // that the model's own flag, not the library's, records its overflow.
    template <typename Conversion>
    std::int16_t GPPI(const std::string& section, const std::string& entry,
                      std::int16_t defaultValue, Conversion conversion) {
        std::string text;
        const std::int16_t count =
            GPPS(section, entry, kova::detail::integerText(defaultValue), text);
        if (count <= 0) return defaultValue;
        const std::optional<std::int16_t> value = conversion(text);
        if (!value) flag = kova::detail::err::overflow;
        return value.value_or(defaultValue);
    }

    std::int16_t WPPS(const std::string& section, const std::string& entry,
                      const std::string& pstring) {
        flag = 0;
        const bool eraseSection = entry.empty() || entry == nul;
        const bool eraseEntry = !eraseSection && pstring == nul;
        const bool write = !eraseSection && !eraseEntry;
        if (section.empty() || beginsWithSemicolon(section) || beginsWithSemicolon(entry)) return 0;
        if (injects(section, entry, pstring, write)) return refused();
        if (!file) file = "";
        std::string& f = *file;
        const std::string header = "[" + section + "]";
        const std::string key = entry + "=";
        const Section s = findSection(f, section);
        if (s.header == 0) {
            if (!write) return nothingToErase();
            if (!f.empty() && !endsWithCrlf(f)) f += crlf;
            f += header + crlf + key + pstring + crlf + crlf;
            return -1;
        }
        if (eraseSection) {
            // Where the "[" that ends the section stands inside a line, on to the next line
            // that begins with "[" (or the end), so that no rest of a line becomes a header.
            Pos last = s.end;
            if (s.end < Pos(f.size()) && !crlfAt(f, s.end - 1)) {
                const Pos c = findText(f, s.end, crlf + "[");
                last = c > 0 ? c + 1 : Pos(f.size());
            }
            f.erase(std::size_t(s.header - 1), std::size_t(last - s.header + 1));
            return -1;
        }
        const Pos e = findEntry(f, key, s);
        if (e == 0) {
            if (eraseEntry) return nothingToErase();
            std::string prefix;
            const Pos at = insertionPoint(f, s, prefix);
            if (at == 0) return refused();
            f.insert(std::size_t(at - 1), prefix + key + pstring + crlf);
            return -1;
        }
        const Pos c = findText(f, e, crlf);
        const Pos lineLength = c > 0 ? c - e : Pos(f.size()) - e + 1;
        if (write)
            f.replace(std::size_t(e - 1), std::size_t(lineLength), key + pstring);
        else
            f.erase(std::size_t(e - 1), std::size_t(c > 0 ? lineLength + 2 : lineLength));
        return -1;
    }

    // An integer never erases: an entry that would select erasing the section is refused,
    // as the empty one is.
    std::int16_t WPPI(const std::string& section, const std::string& entry, std::int16_t value,
                      bool filenameEmpty) {
        flag = 0;
        if (section.empty() || entry.empty() || entry == nul || filenameEmpty) return 0;
        return WPPS(section, entry, kova::detail::integerText(value));
    }

  private:
    // Illegal function call: the arguments, or the file's layout, allow no such line.
    std::int16_t refused() {
        flag = 5;
        return 0;
    }
    std::int16_t nothingToErase() {
        flag = -1;
        return 0;
    }

    // Every line that begins with "[" (at position 1 or after a CR LF) and holds a "]".
    static std::int16_t sectionNames(const std::string& f, std::string& buffer) {
        std::int16_t count = 0;
        for (Pos q = 1; q <= Pos(f.size()); ++q) {
            if (f[std::size_t(q - 1)] != '[' || (q > 1 && !crlfAt(f, q - 2))) continue;
            const std::string line = lineAt(f, q).text;
            const auto close = line.find(']', 1);
            if (close == std::string::npos) continue;
            buffer += line.substr(1, close - 1) + "\r";
            ++count;
        }
        return count;
    }
};

} // namespace kovatest::model
