// The reads of the config dialect: the line splitter, the value of an entry across the blocks
// of its section, and the listings that merge repeated sections and entries.
#include "library/common.h"
#include "library/configdialect.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kova::detail {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
std::string_view trimmedEnd(std::string_view text) {
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
std::string_view trimmedStart(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// Sets into to text in upper case, as upperCase() folds it, in storage that into keeps, and
// returns it: a read allocates nothing for the names it looks for.
const std::string& upperInto(std::string& into, std::string_view text) {
    into.assign(text);
    unsigned char previous = 0;
    for (char& byte : into) {
        const auto c = static_cast<unsigned char>(byte);
        byte = static_cast<char>(upperByteAfter(previous, c));
        previous = c;
    }
    return into;
}

// The lines of every block of section, in file order; found tells whether there was one.
template <typename Visit>
Status walkLines(int file, std::string_view section, Visit&& visit, bool& found) {
    found = false;
    static thread_local std::string upperSection;
    const std::string& upperName = upperInto(upperSection, trimmedBlanks(section));
    FileWindow window(file, 1);
    return walkSection(
        file, window, upperName, [&](const ConfigHeader&) { found = true; }, visit, [](FilePos) {});
}

// The upper case of c behind previous, with ASCII, the bytes of nearly every name, at hand.
inline unsigned char folded(unsigned char previous, unsigned char c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
    return upperByteAfter(previous, c);
}

// The hash of a name folded as the code page says: names that match have the same.
std::uint64_t foldedHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    unsigned char previous = 0;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        hash = (hash ^ folded(previous, c)) * 1099511628211ULL;
        previous = c;
    }
    // FNV leaves names that differ in their last digits alike in the low bits, which pick
    // the slot: a finishing mix spreads every bit over all of them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// Whether two names match, folded as the code page says.
bool sameNames(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char beforeA = 0;
    unsigned char beforeB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && folded(beforeA, x) != folded(beforeB, y)) return false;
        beforeA = x;
        beforeB = y;
    }
    return true;
}

// Items listed once each: an entry's first appearance fixes its place, its last its value.
// Names are found again through an open-addressed table that keeps each name's hash beside
// its item number, so that a probe compares names only when their hashes agree; its
// storage is the thread's own and kept from listing to listing, as the window's buffer is,
// so that a listing allocates for its items alone.
class MergedItems {
  public:
    // With namesOnly the values are not kept.
    MergedItems(std::vector<ConfigItem>& items, bool namesOnly)
        : items_(items), namesOnly_(namesOnly), slots_(storage()) {
        slots_.assign(64, 0);
    }

    // An entry, merged with the others of its name.
    void add(std::string_view name, std::string_view value) {
        if (ConfigItem* known = find(name)) {
            if (!namesOnly_) known->value.assign(value);
            return;
        }
        ConfigItem& item = items_.emplace_back();
        item.name.assign(name);
        if (!namesOnly_) item.value.assign(value);
        item.equals = true;
    }
    // A section's name, listed once.
    void addName(std::string_view name) {
        if (!find(name)) items_.emplace_back().name.assign(name);
    }
    // A line without "=", listed as it stands, each time; never merged.
    void addLine(std::string_view line) { items_.emplace_back().name.assign(line); }

  private:
    // A slot: the name's hash in the high half, its item number + 1 in the low one (0 free).
    static std::vector<std::uint64_t>& storage() {
        static thread_local std::vector<std::uint64_t> slots;
        return slots;
    }
    static std::uint32_t hashOf(std::uint64_t slot) {
        return static_cast<std::uint32_t>(slot >> 32);
    }

    // The item named name, or nullptr once its place in the table is kept for the item
    // about to be added.
    ConfigItem* find(std::string_view name) {
        if ((merged_ + 1) * 2 > slots_.size()) grow();
        const auto hash = static_cast<std::uint32_t>(foldedHash(name));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = (std::uint64_t(hash) << 32) | std::uint64_t(items_.size() + 1);
                ++merged_;
                return nullptr;
            }
            ConfigItem& item = items_[static_cast<std::uint32_t>(slot) - 1];
            if (hashOf(slot) == hash && sameNames(item.name, name)) return &item;
        }
    }
    // Doubles the table and puts the items back where their hashes say.
    void grow() {
        static thread_local std::vector<std::uint64_t> kept;
        kept.assign(slots_.begin(), slots_.end());
        slots_.assign(slots_.size() * 2, 0);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : kept) {
            if (slot == 0) continue;
            std::size_t i = hashOf(slot) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<ConfigItem>& items_;
    bool namesOnly_;
    std::vector<std::uint64_t>& slots_;
    std::size_t merged_ = 0; // the items in the table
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
        if (folded(previous, c) != static_cast<unsigned char>(upperName[i])) return false;
        previous = c;
    }
    return true;
}

ConfigLine splitConfigLine(std::string_view text) {
    ConfigLine line;
    std::size_t indent = 0;
    while (indent < text.size() && isBlank(text[indent]))
        ++indent;
    line.indent = indent;
    std::size_t last = text.size();
    while (last > indent && isBlank(text[last - 1]))
        --last;
    const std::string_view content = text.substr(indent, last - indent);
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
    line.name = trimmedEnd(before);
    line.value = trimmedStart(after.substr(0, after.size() - (text.size() - last)));
    if (line.value.empty()) line.value = after.substr(after.size());
    line.spaced =
        (!before.empty() && isBlank(before.back())) || (!after.empty() && isBlank(after.front()));
    return line;
}

Status readConfigValue(const std::string& filename, std::string_view section,
                       std::string_view entry, std::optional<std::string>& value) {
    value.reset();
    ReadTarget target(filename);
    if (target.session.absent()) return status::ok;
    const int file = target.session.file();
    if (file == 0) return target.session.status();
    static thread_local std::string upperEntryText;
    const std::string& upperEntry = upperInto(upperEntryText, trimmedBlanks(entry));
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

Status listConfigSections(const std::string& filename, std::vector<ConfigItem>& items) {
    items.clear();
    ReadTarget target(filename);
    if (target.session.absent()) return status::ok;
    const int file = target.session.file();
    if (file == 0) return target.session.status();
    MergedItems names(items, true);
    FileWindow window(file, 1);
    for (FilePos from = 1;;) {
        ConfigHeader header;
        if (auto failure = nextConfigHeader(file, window, from, nullptr, header)) return failure;
        if (header.line == 0) return status::ok;
        names.addName(header.name);
        if (!header.lineEnded) return status::ok;
        from = header.bodyStart;
    }
}

Status listConfigSection(const std::string& filename, std::string_view section,
                         std::vector<ConfigItem>& items, bool& found, bool namesOnly) {
    items.clear();
    found = false;
    ReadTarget target(filename);
    if (target.session.absent()) return status::ok;
    const int file = target.session.file();
    if (file == 0) return target.session.status();
    MergedItems merged(items, namesOnly);
    return walkLines(
        file, section,
        [&](const BlockLine& line) {
            using Kind = ConfigLine::Kind;
            if (line.continuation) return;
            if (line.parts.kind == Kind::entry)
                merged.add(line.parts.name, line.parts.value);
            else if (line.parts.kind == Kind::other)
                merged.addLine(line.parts.name);
        },
        found);
}

namespace {

Status handTo(Status status, std::vector<ConfigItem>& items, ListSink& sink) {
    if (status) return status;
    for (const auto& item : items)
        if (!sink.item(item.name, item.value, item.equals)) break;
    return status::ok;
}

} // namespace

Status listConfigSections(const std::string& filename, ListSink& sink) {
    std::vector<ConfigItem> items;
    return handTo(listConfigSections(filename, items), items, sink);
}

Status listConfigSection(const std::string& filename, std::string_view section, ListSink& sink,
                         bool& found) {
    std::vector<ConfigItem> items;
    return handTo(listConfigSection(filename, section, items, found), items, sink);
}

} // namespace kova::detail
