// The config dialect against the parsers that Linux programs read these files with: every
// value of each kind of file as Python's configparser (and GLib's GKeyFile for desktop
// entries) reads it, and after each kind of write the change and nothing else, in the file's
// own style and line ends.
#include "tests/library/config_fixtures.h"
#include "tests/library/profile_fixture.h"

#include <algorithm>
#include <cstdio>
#include <kova/profile.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using kova::Dialect;
using kova::Profile;
using kovatest::ConfigFixture;
using kovatest::readFile;
using kovatest::writeFile;

// ---- What a parser reads: sections in order, each with its entries in order.

struct Read {
    std::string name;
    // An entry without a value still counts in comparisons of whole views, but it gets no
    // replacing case and its text is not compared with the library's.
    std::optional<std::string> value; // nullopt: continued over several lines
    // Exact, with case: names must be brought to the parser's case before they are compared.
    bool operator==(const Read&) const = default;
};
// Equality takes the entries in order, so an entry that a write moved fails the test even when its
// value is right.
struct SectionRead {
    std::string name;
    std::vector<Read> entries;
    bool operator==(const SectionRead&) const = default;
};
using View = std::vector<SectionRead>;

// GoogleTest finds these by argument-dependent lookup and uses them in failure messages, where a
// continued value shows as "<lines>".
void PrintTo(const Read& read, std::ostream* os) {
    *os << read.name << "=" << (read.value ? *read.value : "<lines>");
}
void PrintTo(const SectionRead& section, std::ostream* os) {
    *os << "[" << section.name << "]";
    for (const auto& entry : section.entries) {
        *os << " ";
        PrintTo(entry, os);
    }
}

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char of 128 or more can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The keyfile view stays nullopt unless the oracle printed GKeyFile sections for the file, which
// is how the test learns whether the bindings are there.
struct OracleRead {
    View parser;
    std::optional<View> keyfile;
};

// The Python that has the reference parsers: Debian's own first (GLib's bindings live
// there), else the first on the PATH; "" when there is none.
const std::string& python() {
    // The static runs the probe once for the whole process, as each candidate costs a shell and an
    // interpreter start.
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            const std::string probe =
                std::string(candidate) + " -c 'import configparser' >/dev/null 2>&1";
            if (std::system(probe.c_str()) == 0) return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

// Cuts a line at each 0x1F byte and keeps empty fields, so a record whose value is empty still has
// its third part. There is always at least one part, even for an empty line, which makes parts[0]
// valid in oracle().
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (auto at = line.find('\x1f'); at != std::string::npos; at = line.find('\x1f', from)) {
        parts.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(line.substr(from));
    return parts;
}

// One run of the oracle over all files.
std::vector<OracleRead> oracle(const std::vector<std::string>& files, bool keyfile) {
    // KOVA_CONFIG_ORACLE must expand to a string literal, since it is joined to the blank in front
    // of it at compile time.
    std::string command = python() + " " KOVA_CONFIG_ORACLE;
    if (keyfile) command += " --keyfile";
    // The names go to the shell in single quotes, so they may hold blanks but no single quote.
    for (const auto& file : files)
        command += " '" + file + "'";
    std::vector<OracleRead> reads;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty result stands for failure; the callers compare the number of reads with the number
    // of files and stop there.
    if (!pipe) return reads;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // The exit status counts for the whole run: when the script fails, what it printed before is
    // dropped too, so half a result is never compared.
    if (pclose(pipe) != 0) return {};
    View* view = nullptr;
    std::size_t from = 0;
    // One record to a line, the kind first. A last line without a line feed would be passed over.
    for (auto end = output.find('\n'); end != std::string::npos; end = output.find('\n', from)) {
        const auto parts = fields(output.substr(from, end - from));
        from = end + 1;
        const std::string& kind = parts[0];
        if (kind == "F") {
            // Growing the vector can move the earlier elements, so view is set anew right after
            // it.
            reads.emplace_back();
            view = &reads.back().parser;
        } else if (kind == "S" || kind == "G") {
            // The first G record of a file creates the keyfile view and later ones add to it. S
            // and G each choose the view that the records behind them fill.
            if (kind == "G" && !reads.back().keyfile) reads.back().keyfile.emplace();
            view = kind == "S" ? &reads.back().parser : &*reads.back().keyfile;
            view->push_back({parts[1], {}});
        } else if (kind == "K" || kind == "H") {
            // Belongs to the section pushed last, so a section record has to come before its
            // entries.
            view->back().entries.push_back({parts[1], parts[2]});
        } else if (kind == "M") {
            view->back().entries.push_back({parts[1], std::nullopt});
        } else if (kind == "NOKEYFILE") {
            reads.back().keyfile.reset();
        }
    }
    return reads;
}

// ---- The changes a write must make to what the parsers read.

SectionRead* sectionOf(View& view, const std::string& name) {
    // Compares without regard to case and gives the first match. The pointer goes straight into
    // the view, for the caller to change the expected result in place.
    for (auto& section : view)
        if (lower(section.name) == lower(name)) return &section;
    return nullptr;
}
// Gives nullptr for a missing section as well as for a missing entry.
Read* entryOf(View& view, const std::string& section, const std::string& name) {
    SectionRead* found = sectionOf(view, section);
    if (!found) return nullptr;
    for (auto& entry : found->entries)
        if (lower(entry.name) == lower(name)) return &entry;
    return nullptr;
}

// ---- Lines, each with its line end.

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        auto end = text.find_first_of("\r\n", from);
        // A last line without a line end is kept as it is, so the pieces joined together are again
        // the whole text.
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        // CR LF counts as one line end, a lone CR or LF as one too: "a\r\nb\rc" gives "a\r\n",
        // "b\r" and "c".
        end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back(text.substr(from, end - from));
        from = end;
    }
    return lines;
}

std::string withoutEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// Takes off blanks and tabs but no line ends, which is why the callers below apply withoutEnd()
// first.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The header's name, or nullopt for another line.
std::optional<std::string> headerOf(const std::string& line) {
    const std::string text = trimmed(withoutEnd(line));
    // The length is tested first because front() and back() need a character. "Name[ca]=Vim
    // editor" is no header, as it does not begin with the bracket.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    return trimmed(text.substr(1, text.size() - 2));
}

// The entry's name, or nullopt for another line.
std::optional<std::string> entryNameOf(const std::string& line) {
    const std::string text = trimmed(withoutEnd(line));
    if (text.empty() || text[0] == '#' || text[0] == ';' || headerOf(line)) return std::nullopt;
    // Goes by the first "=" alone, so the continuation line "    requests>=2.0" yields the name
    // "requests>". Callers that must tell the two apart look at the indentation as well.
    const auto equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    return trimmed(text.substr(0, equals));
}

bool indented(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The lines of before that after left out, when after is before with lines taken away;
// nullopt when after holds a line that before does not.
std::optional<std::vector<std::string>> removedLines(const std::vector<std::string>& before,
                                                     const std::vector<std::string>& after) {
    std::vector<std::string> removed;
    std::size_t j = 0;
    for (const auto& line : before) {
        // Walks both lists once: a line equal to the next one of after counts as kept, any other
        // as removed. From a, b, c to a, c the result is b; from a, b, c to a, d the d is never
        // reached, so j stops short of the end and the result is nullopt.
        if (j < after.size() && after[j] == line)
            ++j;
        else
            removed.push_back(line);
    }
    if (j != after.size()) return std::nullopt;
    return removed;
}

// The lines in which two files differ: what lies between their common first and last lines.
struct Difference {
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::size_t at = 0; // the index of the first differing line
};
// Takes equal lines off the front first, then off the back, and what remains in each list is the
// change. A pure insertion leaves before empty.
Difference differenceOf(const std::vector<std::string>& before,
                        const std::vector<std::string>& after) {
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    // The tail may not reach into the head, or equal neighbours would be counted twice: for a, a
    // against a, a, a the head is 2 and the tail 0, which leaves one added line at index 2.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {{before.begin() + long(head), before.end() - long(tail)},
            {after.begin() + long(head), after.end() - long(tail)},
            head};
}

// Counts headers and not sections, so "server" gives 2 for repeated.ini.
std::size_t headersNamed(const std::vector<std::string>& lines, const std::string& name) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        const auto header = headerOf(l);
        return header && lower(*header) == lower(name);
    }));
}

// ---- The cases.

enum class Ends { lf, crlf, cr };
const char* endOf(Ends ends) {
    return ends == Ends::lf ? "\n" : ends == Ends::crlf ? "\r\n" : "\r";
}
// Expects text with LF only; a CR already in it would be copied and stand beside the new line end.
std::string withEnds(std::string text, Ends ends) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += endOf(ends);
        else
            out += c;
    }
    return out;
}

// What one write does and what it must leave.
struct WriteCase {
    // Chooses the library call, the change to the expected view and the rule for the lines that
    // may differ; a new kind needs a branch in all three switches of the test.
    enum class Kind { replace, add, eraseEntry, eraseSection } kind;
    std::string section;
    std::string entry;
    std::string value;
    std::string file;
};

// The parameter is a pair: the index of a row in configFixtures() and the line end for its copy.
// TempDirTest already brings the GoogleTest base class, so only the parameter interface is added.
class ConfigOracleTest : public kovatest::TempDirTest,
                         public ::testing::WithParamInterface<std::tuple<std::size_t, Ends>> {
  protected:
    const ConfigFixture& fixture() const {
        return kovatest::configFixtures()[std::get<0>(GetParam())];
    }
    Ends ends() const { return std::get<1>(GetParam()); }
    // GKeyFile takes LF lines only.
    bool keyfile() const { return fixture().keyfile && ends() == Ends::lf; }
};

// What the library reads, in the parsers' terms: entry names in lower case as configparser
// gives them (with the keyfile's case otherwise), a value for every entry.
void expectReadsAsOracle(const std::string& file, const View& oracle, bool lowerNames,
                         const std::string& what) {
    SCOPED_TRACE(what);
    const Profile ini{file};
    std::vector<std::string> sections;
    for (const auto& section : oracle)
        sections.push_back(section.name);
    // Section names must agree in spelling and order, also for the GKeyFile view.
    EXPECT_EQ(ini.sections(), sections);
    for (const auto& section : oracle) {
        std::vector<std::string> names;
        for (const auto& entry : section.entries) {
            names.push_back(entry.name);
            // The parsers and the library need not agree on the text of a continued value, so only
            // entries of one line are read back.
            if (entry.value) {
                EXPECT_EQ(ini.get(section.name, entry.name), entry.value)
                    << "[" << section.name << "] " << entry.name;
            }
        }
        auto ours = ini.names(section.name);
        // The library's names are lowered here because the configparser view has lower-case ones.
        if (lowerNames)
            for (auto& name : ours)
                name = lower(name);
        if (lowerNames) {
            EXPECT_EQ(ours, names) << "[" << section.name << "]";
        }
    }
}

// Runs in two rounds. The oracle first reads the untouched file, and from its sections and entries
// the write cases are made; after all writes a second run reads every copy. Each case is then
// judged twice, by what the parsers now see and by which lines of the file changed.
TEST_P(ConfigOracleTest, ReadsAndWritesAsTheParsersRead) {
    if (python().empty()) GTEST_SKIP() << "no python3 to compare with configparser";
    const ConfigFixture& f = fixture();
    const std::string original = withEnds(f.text, ends());
    const std::string base = "original-" + std::string(f.name);
    writeFile(base, original);

    // The untouched file stays at index 0 and the cases follow in order, so case i is found at i +
    // 1 in the second run.
    std::vector<std::string> files{base};
    const auto first = oracle(files, keyfile());
    ASSERT_EQ(first.size(), 1u);
    const View& before = first[0].parser;
    // Without a section there would be almost nothing to compare, and the test could pass for no
    // reason.
    ASSERT_FALSE(before.empty());
    // GKeyFile through GLib's Python bindings (Debian: python3-gi), when they are there.
    const bool withKeyfile = keyfile() && first[0].keyfile.has_value();
    if (keyfile() && !withKeyfile)
        std::printf("GKeyFile left out: no GLib bindings for python3 (python3-gi)\n");

    // The cases: each value replaced, an entry added to each section, one entry and one
    // section erased; each on a copy of its own, so that one oracle run reads them all.
    std::vector<WriteCase> cases;
    // Gives every written value its own number, so a value that landed in the wrong place cannot
    // pass for the right one. In gitconfig the three entries of [core] get 1 to 3 and the entry
    // added to it gets 4.
    int n = 0;
    for (const auto& section : before) {
        for (const auto& entry : section.entries)
            if (entry.value)
                cases.push_back({WriteCase::Kind::replace, section.name, entry.name,
                                 "kova-" + std::to_string(++n) + " x", ""});
        // The name must not occur in a fixture, or set() would replace an entry where a new line
        // is expected. It is in lower case, so both parsers give it back alike.
        cases.push_back(
            {WriteCase::Kind::add, section.name, "kova_added", "added " + std::to_string(++n), ""});
    }
    cases.push_back({WriteCase::Kind::eraseEntry, f.eraseSection, f.eraseEntry, "", ""});
    cases.push_back({WriteCase::Kind::eraseSection, f.erasedSection, "", "", ""});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto& c = cases[i];
        c.file = "case" + std::to_string(i) + "-" + f.name;
        // Every case starts from the original bytes, so its changes can be compared with the
        // original alone.
        writeFile(c.file, original);
        const Profile ini{c.file};
        std::error_code error;
        switch (c.kind) {
        case WriteCase::Kind::replace:
        case WriteCase::Kind::add:
            ini.set(c.section, c.entry, c.value, error);
            break;
        case WriteCase::Kind::eraseEntry:
            EXPECT_TRUE(ini.erase(c.section, c.entry, error)) << c.file;
            break;
        case WriteCase::Kind::eraseSection:
            EXPECT_TRUE(ini.erase(c.section, error)) << c.file;
            break;
        }
        EXPECT_FALSE(error) << c.file << ": " << error.message();
        files.push_back(c.file);
    }
    // Passes withKeyfile and not keyfile(), so GKeyFile is not asked again when the first run
    // found no bindings.
    const auto reads = oracle(files, withKeyfile);
    // Must stop the test on a mismatch, because the checks below index reads by i + 1.
    ASSERT_EQ(reads.size(), files.size());

    // Reads, under every block length.
    for (const auto& blocks : kovatest::allBlocks()) {
        kovatest::useBlocks(blocks);
        expectReadsAsOracle(base, before, true, std::string("configparser, blocks ") + blocks.name);
        if (withKeyfile) {
            expectReadsAsOracle(base, *first[0].keyfile, false,
                                std::string("GKeyFile, blocks ") + blocks.name);
        }
    }
    // Puts the default block lengths back after the loop has gone through the others.
    kovatest::useBlocks(kovatest::Blocks{});

    const auto oldLines = linesOf(original);
    const std::string end = endOf(ends());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.file + ": [" + c.section + "] " + c.entry + " " + c.value);
        // An unreadable file counts as empty text and so fails the comparisons below, with the
        // case named in the trace.
        const std::string written = readFile(c.file).value_or("");
        const auto newLines = linesOf(written);

        // The parsers read the change and every other value as before.
        for (bool gkeyfile : {false, true}) {
            if (gkeyfile && !withKeyfile) continue;
            // A copy, so the change made for one case does not carry over to the next.
            View expected = gkeyfile ? *first[0].keyfile : before;
            // A missing keyfile view becomes an empty one, which shows up as a plain mismatch.
            const View got = gkeyfile ? reads[i + 1].keyfile.value_or(View{}) : reads[i + 1].parser;
            const std::string entryName = gkeyfile ? c.entry : lower(c.entry);
            switch (c.kind) {
            case WriteCase::Kind::replace:
                if (Read* read = entryOf(expected, c.section, c.entry)) read->value = c.value;
                break;
            case WriteCase::Kind::add:
                // Put at the end of the section's entries: as the comparison minds the order, the
                // library has to write the new entry behind the others.
                sectionOf(expected, c.section)->entries.push_back({entryName, c.value});
                break;
            case WriteCase::Kind::eraseEntry: {
                auto& entries = sectionOf(expected, c.section)->entries;
                // Takes out every entry of that name, not just the first, as the erase must leave
                // none for a parser to find.
                std::erase_if(entries,
                              [&](const Read& r) { return lower(r.name) == lower(c.entry); });
                break;
            }
            case WriteCase::Kind::eraseSection:
                std::erase_if(expected, [&](const SectionRead& s) {
                    return lower(s.name) == lower(c.section);
                });
                break;
            }
            EXPECT_EQ(got, expected) << (gkeyfile ? "GKeyFile" : "configparser");
        }

        // Only the expected lines differ.
        const Difference difference = differenceOf(oldLines, newLines);
        switch (c.kind) {
        case WriteCase::Kind::replace: {
            // One line on each side also rules out that the write added or removed a line
            // elsewhere.
            ASSERT_EQ(difference.before.size(), 1u);
            ASSERT_EQ(difference.after.size(), 1u);
            const std::string& old = difference.before[0];
            // The cast is only there because entryOf() takes a changeable view; nothing is written
            // through it. The value is sure to be present, since replacing cases are made from
            // entries that have one.
            const std::string oldValue =
                *entryOf(const_cast<View&>(before), c.section, c.entry)->value;
            // The value's bytes alone: the name, "=" and its blanks, and the line end stay.
            auto at = old.find_first_not_of(" \t", old.find('=') + 1);
            // With an empty value the search would stop at the line end or find nothing, so the
            // value's place is set to the end of the line's content.
            if (oldValue.empty()) at = withoutEnd(old).size();
            // Makes sure that the changed line is the one holding the value the parser had read.
            // In "max_execution_time = 30" the "=" is at index 19 and the value at 21, so the
            // first 21 bytes must come back unchanged with "kova-1 x" behind them.
            EXPECT_EQ(old.compare(at, oldValue.size(), oldValue), 0) << old;
            EXPECT_EQ(difference.after[0],
                      old.substr(0, at) + c.value + old.substr(at + oldValue.size()));
            break;
        }
        case WriteCase::Kind::add: {
            ASSERT_EQ(difference.before.size(), 0u);
            ASSERT_EQ(difference.after.size(), 1u);
            EXPECT_EQ(difference.after[0],
                      std::string(f.indent) + c.entry + (f.spaced ? " = " : "=") + c.value + end);
            // Behind the section's last entry and its continuation lines, before its empty
            // lines: a line with content in front, no entry nor continuation behind it in
            // its block, and no later block of the section.
            ASSERT_GT(difference.at, 0u);
            EXPECT_NE(trimmed(withoutEnd(newLines[difference.at - 1])), "");
            // Goes on to the next header or the end of the file. Empty lines and comments may
            // follow the new entry, other entries and indented lines may not.
            for (std::size_t k = difference.at + 1; k < newLines.size(); ++k) {
                if (headerOf(newLines[k])) {
                    // Looks from that header to the end of the file: in repeated.ini an entry
                    // added to [server] belongs in the second block, so no [server] header may
                    // come after it.
                    EXPECT_EQ(headersNamed({newLines.begin() + long(k), newLines.end()}, c.section),
                              0u);
                    break;
                }
                EXPECT_FALSE(entryNameOf(newLines[k]) || indented(newLines[k])) << newLines[k];
            }
            break;
        }
        case WriteCase::Kind::eraseEntry: {
            const auto removed = removedLines(oldLines, newLines);
            ASSERT_TRUE(removed);
            ASSERT_FALSE(removed->empty());
            // The first line to go must be the entry itself; its continuation lines can only
            // follow it.
            EXPECT_TRUE(entryNameOf(removed->front()) &&
                        lower(*entryNameOf(removed->front())) == lower(c.entry));
            for (const auto& line : *removed) {
                const auto name = entryNameOf(line);
                // A removed line is either an entry of the erased name, which allows for repeats
                // in a second block, or an indented line. An empty line or a comment at the left
                // margin has to stay.
                EXPECT_TRUE((name && lower(*name) == lower(c.entry)) || indented(line)) << line;
            }
            break;
        }
        case WriteCase::Kind::eraseSection: {
            const auto removed = removedLines(oldLines, newLines);
            ASSERT_TRUE(removed);
            // As many headers must have gone as the original had, so both blocks of a repeated
            // section are covered.
            EXPECT_EQ(headersNamed(*removed, c.section), headersNamed(oldLines, c.section));
            EXPECT_EQ(headersNamed(newLines, c.section), 0u);
            for (const auto& line : *removed) {
                const auto header = headerOf(line);
                // Entries, comments and empty lines may go with the section, but no header of
                // another one.
                EXPECT_TRUE(!header || lower(*header) == lower(c.section)) << line;
            }
            break;
        }
        }
        // No foreign line end, no second header.
        if (ends() != Ends::cr) {
            // Would be the trace of a bare LF written behind a CR LF line, as an empty line in
            // such a file reads "\r\n\r\n".
            EXPECT_EQ(written.find("\r\n\n"), std::string::npos);
        }
        if (ends() == Ends::lf) {
            EXPECT_EQ(written.find('\r'), std::string::npos);
        } else if (ends() == Ends::cr) {
            EXPECT_EQ(written.find('\n'), std::string::npos);
        }
        // Compares header counts and not mere presence: after a write to repeated.ini "server"
        // must still be there twice, and a section appended by mistake would raise the count.
        for (const auto& section : before)
            EXPECT_EQ(headersNamed(newLines, section.name),
                      c.kind == WriteCase::Kind::eraseSection &&
                              lower(section.name) == lower(c.section)
                          ? 0u
                          : headersNamed(oldLines, section.name))
                << section.name;
    }
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique, so
// vim.desktop with CR LF becomes "vim_desktop_CRLF".
std::string caseName(const ::testing::TestParamInfo<std::tuple<std::size_t, Ends>>& info) {
    std::string name = kovatest::configFixtures()[std::get<0>(info.param)].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const Ends ends = std::get<1>(info.param);
    return name + (ends == Ends::lf ? "_LF" : ends == Ends::crlf ? "_CRLF" : "_CR");
}

// Range leaves out its end, so the indices run over the whole table and a new row is tested
// without a change here. Eight rows with three line ends make 24 tests.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConfigOracleTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, kovatest::configFixtures().size()),
                       ::testing::Values(Ends::lf, Ends::crlf, Ends::cr)),
    caseName);

} // namespace
