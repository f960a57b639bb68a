// The reads of the config dialect: the line splitter, the value of an entry across the blocks
// of its section, and the listings that merge repeated sections and entries.
#include "library/common.h"
#include "library/configdialect.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace kova::detail {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The lines of every block of section, in file order; found tells whether there was one.
template <typename Visit>
Status walkLines(int file, std::string_view section, Visit&& visit, bool& found) {
    found = false;
    const std::string upperName = upperCase(trimmedBlanks(section));
    FileWindow window(file, 1);
    return walkSection(
        file, window, upperName, [&](const ConfigHeader&) { found = true; }, visit,
        [](FilePos) {});
}

// Names folded for comparison: upper case under the code page.
std::string keyOf(std::string_view name) {
    return upperCase(name);
}

// Items handed on once each: an entry's first appearance fixes its place, its last its value.
class MergedItems {
  public:
    // An entry, merged with the others of its name.
    void add(std::string_view name, std::string_view value) {
        auto [place, fresh] = index_.try_emplace(keyOf(name), items_.size());
        if (fresh)
            items_.push_back({std::string(name), std::string(value), true});
        else
            items_[place->second].value.assign(value);
    }
    // A section's name, listed once.
    void addName(std::string_view name) {
        if (index_.try_emplace(keyOf(name), items_.size()).second)
            items_.push_back({std::string(name), {}, false});
    }
    // A line without "=", listed as it stands, each time.
    void addLine(std::string_view line) { items_.push_back({std::string(line), {}, false}); }
    void handTo(ListSink& sink) const {
        for (const auto& item : items_)
            if (!sink.item(item.name, item.value, item.equals)) return;
    }

  private:
    struct Item {
        std::string name;
        std::string value;
        bool equals;
    };
    std::vector<Item> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The session of a read: the held file, or filename when it exists (read-only too).
struct ReadTarget {
    ProfileSession session;
    explicit ReadTarget(const std::string& filename)
        : session(filename, Opening::existing, Access::read) {}
};

} // namespace

bool sameFolded(std::string_view name, std::string_view upperName) {
    if (name.size() != upperName.size()) return false;
    unsigned char previous = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (upperByteAfter(previous, c) != static_cast<unsigned char>(upperName[i])) return false;
        previous = c;
    }
    return true;
}

ConfigLine splitConfigLine(std::string_view text) {
    ConfigLine line;
    std::size_t indent = 0;
    while (indent < text.size() && isBlank(text[indent])) ++indent;
    line.indent = indent;
    const std::string_view content = trimmedBlanks(text);
    if (content.empty()) return line;
    using Kind = ConfigLine::Kind;
    if (content.front() == '#' || content.front() == ';') {
        line.kind = Kind::comment;
        return line;
    }
    if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
        line.kind = Kind::header;
        line.name = trimmedBlanks(content.substr(1, content.size() - 2));
        return line;
    }
    const auto equals = content.find('=');
    if (equals == std::string_view::npos) {
        line.kind = Kind::other;
        line.name = content;
        return line;
    }
    line.kind = Kind::entry;
    const std::string_view before = content.substr(0, equals);
    // The rest of the line as it stands, the blanks at its end included: an empty value
    // stands where they end, so that a value written there follows the line's blanks.
    const std::string_view after = text.substr(indent + equals + 1);
    line.name = trimmedBlanks(before);
    line.value = trimmedBlanks(after);
    if (line.value.empty()) line.value = after.substr(after.size());
    line.spaced = (!before.empty() && isBlank(before.back())) ||
                  (!after.empty() && isBlank(after.front()));
    return line;
}

Status readConfigValue(const std::string& filename, std::string_view section,
                       std::string_view entry, std::optional<std::string>& value) {
    value.reset();
    ReadTarget target(filename);
    if (target.session.absent()) return status::ok;
    const int file = target.session.file();
    if (file == 0) return target.session.status();
    const std::string upperEntry = upperCase(trimmedBlanks(entry));
    bool found = false;
    return walkLines(
        file, section,
        [&](const BlockLine& line) {
            if (line.parts.kind == ConfigLine::Kind::entry && !line.continuation &&
                sameFolded(line.parts.name, upperEntry))
                value.emplace(line.parts.value);
        },
        found);
}

Status listConfigSections(const std::string& filename, ListSink& sink) {
    ReadTarget target(filename);
    if (target.session.absent()) return status::ok;
    const int file = target.session.file();
    if (file == 0) return target.session.status();
    MergedItems names;
    FileWindow window(file, 1);
    for (FilePos from = 1;;) {
        ConfigHeader header;
        if (auto failure = nextConfigHeader(file, window, from, nullptr, header)) return failure;
        if (header.line == 0) break;
        names.addName(header.name);
        if (!header.lineEnded) break;
        from = header.bodyStart;
    }
    names.handTo(sink);
    return status::ok;
}

Status listConfigSection(const std::string& filename, std::string_view section, ListSink& sink,
                         bool& found) {
    found = false;
    ReadTarget target(filename);
    if (target.session.absent()) return status::ok;
    const int file = target.session.file();
    if (file == 0) return target.session.status();
    MergedItems items;
    if (auto failure = walkLines(
            file, section,
            [&](const BlockLine& line) {
                using Kind = ConfigLine::Kind;
                if (line.continuation) return;
                if (line.parts.kind == Kind::entry)
                    items.add(line.parts.name, line.parts.value);
                else if (line.parts.kind == Kind::other)
                    items.addLine(line.parts.name);
            },
            found))
        return failure;
    items.handTo(sink);
    return status::ok;
}

} // namespace kova::detail
