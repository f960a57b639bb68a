// libFuzzer target: a profile file and a short sequence of calls on it (GPPS in its four
// modes, GPPI, WPPS writing and erasing, WPPI, holding and releasing the file), run on a real
// file and on the in-memory model of tests/library/profile_model.h side by side.
//
// After every call it checks, and aborts with a report when one fails:
// - the library agrees with the model: result, return buffer, error flag, file bytes;
// - a write that reports success reads back through GPPS;
// - a call that reports failure left the file as it was (a missing file may have been
//   created empty);
// - a successful write changed no other entry: every entry of every section reads as before,
//   except the one written (or those of the section erased). Where a "[" in the written or
//   the replaced text moves a section's end, or the replaced or erased line holds a bare CR
//   (the reader sees more lines in it than the writer takes), other entries may change as
//   the file format has it, and this check is skipped.
//
// Input: one byte of settings (bits 0-2 the block lengths, bit 3 hold the file from the
// start, bit 4 no file at the start), the file's bytes up to the first 0 byte, then the calls:
// one byte for the kind, then the section, the entry and the text, each ended by a 0 byte
// (or the end of the input), and two bytes of number for GPPI and WPPI.
#include "library/kovad_internal.h"
#include "tests/library/model_calls.h"

#include <kova/kovad.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace kova;
namespace model = kovatest::model;
using model::Call;
using model::Kind;
using model::describe;
using model::shown;
using model::literal;
using model::Outcome;
using model::onLibrary;
using model::onModel;

namespace {

// In a directory of its own, made at the start and removed at a normal exit (an input that
// fails aborts and leaves it for a look); the working directory stays as it was, since
// libFuzzer names its inputs relative to it.
std::string scratchDirectory;
const std::string fileName = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kova-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    scratchDirectory = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratchDirectory, ignored);
    });
    return pattern + "/fuzz.ini";
}();
constexpr std::size_t maxFile = 4096;
constexpr std::size_t maxField = 64;
constexpr int maxCalls = 24;

struct Blocks {
    detail::BlockLengths lengths;
    std::size_t readAhead;
};
const Blocks blockChoices[] = {
    {detail::BlockLengths{}, fileio::defaultReadAheadLength},
    {{1, 1, 1}, 1},
    {{2, 2, 2}, 2},
    {{7, 7, 7}, 7},
    {{1, 64, 3}, 5},
    {detail::BlockLengths{}, 0},
    {{3, 5, 4}, 3},
    {{16, 16, 16}, 16},
};

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Bytes up to the next 0 byte (dropped) or the end, at most limit of them kept.
    std::string field(std::size_t limit) {
        std::string out;
        while (at_ < size_ && data_[at_] != 0) {
            if (out.size() < limit) out += char(data_[at_]);
            ++at_;
        }
        if (at_ < size_) ++at_;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::optional<std::string> readWhole() {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

[[noreturn]] void fail(const char* what, const Call& call, const std::optional<std::string>& before,
                       const std::string& detail) {
    std::fprintf(stderr, "\n*** %s\n  call: %s\n  file before: %s\n  %s\n", what,
                 describe(call).c_str(), shown(before).c_str(), detail.c_str());
    std::abort();
}

// Every entry of every section as the reader sees it, by upper-case section and entry name.
// The names to try are those of both files: sections from the section-names listing, entry
// names from every line start (position 1, or after a CR or an LF) up to its "=". A name that
// reads as missing is no entry.
using Entries = std::map<std::pair<std::string, std::string>, std::string>;
const std::string missing = "\x01missing";
using Names = std::set<std::string>;
void collectNames(const std::optional<std::string>& bytes, Names& sections, Names& entries) {
    if (!bytes) return;
    model::Profile reader;
    reader.file = bytes;
    std::string names;
    reader.GPPS("", "", "", names);
    for (std::size_t from = 0, cr; (cr = names.find('\r', from)) != std::string::npos;
         from = cr + 1) {
        const std::string section = names.substr(from, cr - from);
        if (!section.empty() && section[0] != ';') sections.insert(section);
    }
    const std::string& f = *bytes;
    for (std::size_t p = 0; p < f.size(); ++p) {
        if (p > 0 && f[p - 1] != '\r' && f[p - 1] != '\n') continue;
        const std::size_t stop = f.find_first_of("=\r\n", p);
        if (stop == std::string::npos || f[stop] != '=' || stop == p) continue;
        const std::string entry = f.substr(p, stop - p);
        // A header line right after an empty header line reads as an entry of the empty
        // section ("[a]" CR LF "[b=c]"); the writer takes no such names.
        if (entry[0] != ';' && entry[0] != '[') entries.insert(entry);
    }
}
Entries entriesOf(const std::optional<std::string>& bytes, const Names& sections,
                  const Names& entries) {
    Entries found;
    if (!bytes) return found;
    model::Profile reader;
    reader.file = bytes;
    for (const std::string& section : sections)
        for (const std::string& entry : entries) {
            std::string value;
            const int got = reader.GPPS(section, entry, missing, value);
            if (value == missing) continue;
            found.emplace(std::pair(detail::upperCase(section), detail::upperCase(entry)),
                          std::to_string(got) + ":" + value);
        }
    return found;
}

bool holdsBracket(const std::string& text) {
    return text.find('[') != std::string::npos;
}

// Whether a successful write may change entries other than its own; see the top of the file.
bool mayMoveOtherEntries(const Call& call, const std::optional<std::string>& before) {
    if (!before) return false;
    const model::Section s = model::findSection(*before, call.section);
    if (call.kind == Kind::eraseSection) return false;
    const std::string text =
        call.kind == Kind::writeInt ? detail::integerText(call.number) : call.text;
    if (call.kind != Kind::eraseEntry && (holdsBracket(call.entry) || holdsBracket(text)))
        return true;
    if (s.header == 0) return false;
    // The writer takes the old line up to its CR LF; where a bare CR stands in front of
    // that, the reader sees further lines in those bytes, and they go with it.
    const model::Pos e = model::findEntry(*before, call.entry + "=", s);
    if (e == 0) return false;
    const model::Pos c = model::findText(*before, e, model::crlf);
    const std::string old =
        before->substr(std::size_t(e - 1), c > 0 ? std::size_t(c - e) : std::string::npos);
    return holdsBracket(old) || old.find('\r') != std::string::npos;
}

void checkCall(const Call& call, model::Profile& profile) {
    const std::optional<std::string> before = readWhole();
    const Outcome got = onLibrary(call);
    const Outcome want = onModel(profile, call);
    const std::optional<std::string> after = readWhole();

    if (got.result != want.result || got.buffer != want.buffer || got.flag != want.flag ||
        after != profile.file) {
        std::ostringstream detail;
        detail << "library: result " << got.result << ", buffer " << literal(got.buffer)
               << ", flag " << got.flag << ", file " << shown(after) << "\n  model:   result "
               << want.result << ", buffer " << literal(want.buffer) << ", flag " << want.flag
               << ", file " << shown(profile.file);
        fail("library and model disagree", call, before, detail.str());
    }

    const bool writer = call.kind == Kind::write || call.kind == Kind::eraseEntry ||
                        call.kind == Kind::eraseSection || call.kind == Kind::writeInt;
    if (!writer) return;
    if (got.result == 0) {
        if (after != before && !(!before && after == std::string()))
            fail("a failed write changed the file", call, before, "after: " + shown(after));
        return;
    }
    if (call.kind == Kind::write || call.kind == Kind::writeInt) {
        const std::string stored =
            call.kind == Kind::writeInt ? detail::integerText(call.number) : call.text;
        std::string value;
        const int count = GPPS(call.section, call.entry, missing, value, fileName);
        if (value != stored || count != int(stored.size()))
            fail("a successful write does not read back", call, before,
                 "read " + std::to_string(count) + " " + literal(value) + " from " +
                     shown(after));
    }
    if (mayMoveOtherEntries(call, before)) return;
    const std::string section = detail::upperCase(call.section);
    const std::string entry = detail::upperCase(call.entry);
    const auto untouched = [&](const std::pair<std::string, std::string>& key) {
        if (key.first != section) return true;
        return call.kind != Kind::eraseSection && key.second != entry;
    };
    Names sections, entries;
    collectNames(before, sections, entries);
    collectNames(after, sections, entries);
    if (sections.size() * entries.size() > 4000) return; // too slow to be worth it
    Entries was = entriesOf(before, sections, entries);
    Entries now = entriesOf(after, sections, entries);
    std::erase_if(was, [&](const auto& item) { return !untouched(item.first); });
    std::erase_if(now, [&](const auto& item) { return !untouched(item.first); });
    if (was != now) {
        std::string detail = "after: " + shown(after);
        for (const auto& [key, value] : was)
            if (!now.contains(key) || now[key] != value)
                detail += "\n  [" + key.first + "] " + key.second + ": " + literal(value) + " -> " +
                          (now.contains(key) ? literal(now[key]) : "(gone)");
        for (const auto& [key, value] : now)
            if (!was.contains(key))
                detail += "\n  [" + key.first + "] " + key.second + ": new " + literal(value);
        fail("a write changed other entries", call, before, detail);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    closeProfile();
    std::filesystem::remove(fileName);

    Input input(data, size);
    const std::uint8_t settings = input.byte();
    const Blocks& blocks = blockChoices[settings & 7];
    detail::setBlockLengths(blocks.lengths);
    fileio::setReadAheadLength(blocks.readAhead);

    model::Profile profile;
    const std::string bytes = input.field(maxFile);
    if (!(settings & 16)) {
        std::ofstream(fileName, std::ios::binary) << bytes;
        profile.file = bytes;
    }
    if (settings & 8) {
        std::string name = fileName;
        if (openProfile(name) != -1) std::abort();
        profile.openProfile();
    }

    for (int calls = 0; calls < maxCalls && !input.empty(); ++calls) {
        Call call;
        // Every kind but openProfile again, by the bytes the corpus was made with.
        call.kind = Kind(input.byte() % int(Kind::holdAgain));
        call.filename = fileName;
        call.section = input.field(maxField);
        call.entry = input.field(maxField);
        call.text = input.field(maxField);
        switch (call.kind) {
        case Kind::listSection:
            call.entry.clear();
            break;
        case Kind::sectionNames:
            call.section.clear();
            break;
        case Kind::readInt:
        case Kind::writeInt: {
            const int high = input.byte();
            call.number = std::int16_t((high << 8) | input.byte());
            break;
        }
        case Kind::eraseEntry:
            call.text = std::string(1, '\0');
            if (call.entry.empty()) call.kind = Kind::eraseSection;
            break;
        case Kind::eraseSection:
            if (call.entry.size() == 1)
                call.entry = std::string(1, '\0');
            else
                call.entry.clear();
            break;
        case Kind::write:
            // The same call as WPPS sees it: an empty entry erases the section.
            if (call.entry.empty()) call.kind = Kind::eraseSection;
            break;
        default:
            break;
        }
        checkCall(call, profile);
    }
    closeProfile();
    return 0;
}
