// The faces' calls under the windows and config dialects.
#include "library/dialects.h"

#include "library/common.h"
#include "library/configdialect.h"

namespace kova::detail {
namespace {

// Takes off one matching outer pair and nothing more: "a b" in double quotes gives a b, while a
// value opening with ' and closing with " comes back whole. The result is a view into the
// argument, so it lives only as long as those bytes.
std::string_view withoutQuotes(std::string_view value) {
    // Without the size test a lone quote would count as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The positions mean something only when header is not 0, so callers test header before they use
// the other two.
struct WindowsSection {
    FilePos header = 0;
    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
};

// The first block of the section under the Windows rules (header 0 when there is none).
Status findWindowsSection(int file, std::string_view section, WindowsSection& found) {
    return findSection(file, Dialect::windows, trimmedBlanks(section), found.header,
                       found.bodyStart, found.sectionEnd);
}

// A missing file, section or entry returns ok and leaves value as it came, so the caller must pass
// it in empty.
Status windowsValue(const std::string& filename, std::string_view section, std::string_view entry,
                    std::optional<std::string>& value) {
    // A name holding a line end counts as missing, and the file is not even opened.
    if (section.find_first_of("\r\n") != std::string_view::npos ||
        entry.find_first_of("\r\n") != std::string_view::npos)
        return status::ok;
    ProfileSession session(filename, Opening::existingNamed, Access::read);
    // Asked before file() is tested, so that a missing file reads as a missing value and not as a
    // failure.
    if (session.absent()) return status::ok;
    if (session.file() == 0) return session.status();
    WindowsSection found;
    if (auto failure = findWindowsSection(session.file(), section, found)) return failure;
    if (found.header == 0) return status::ok;
    FileWindow window(session.file(), found.bodyStart);
    EntrySpan line;
    // The search gets the bounds of this one section, so a later block of the same name is not
    // consulted.
    if (auto failure =
            findEntryLine(window, trimmedBlanks(entry), found.bodyStart, found.sectionEnd, line))
        return failure;
    if (line.line == 0) return status::ok;
    // valueEnd is exclusive: from 10 to 15 is 5 bytes, and if these are 'abc' with its quotes, 3
    // are stored. emplace copies them into the string while the window still exists.
    value.emplace(withoutQuotes(std::string_view(
        window.at(line.valueStart), static_cast<std::size_t>(line.valueEnd - line.valueStart))));
    return status::ok;
}

Status windowsSection(const std::string& filename, std::string_view section, ListSink& sink,
                      bool& found) {
    found = false;
    if (section.find_first_of("\r\n") != std::string_view::npos) return status::ok;
    ProfileSession session(filename, Opening::existingNamed, Access::read);
    if (session.absent()) return status::ok;
    if (session.file() == 0) return session.status();
    WindowsSection place;
    if (auto failure = findWindowsSection(session.file(), section, place)) return failure;
    if (place.header == 0) return status::ok;
    // Set before the listing, so a section without entries is found too, and found stays true when
    // the listing fails.
    found = true;
    return listSection(session.file(), Dialect::windows, place.bodyStart, place.sectionEnd, sink);
}

// Whether the Windows functions would find something to erase.
Status windowsErasable(const std::string& filename, std::string_view section,
                       std::optional<std::string_view> entry, bool& erasable) {
    erasable = false;
    if (entry) {
        std::optional<std::string> value;
        if (auto failure = windowsValue(filename, section, *entry, value)) return failure;
        // Presence decides, not content: an entry with an empty value can be erased.
        erasable = value.has_value();
        return status::ok;
    }
    // Only found matters here, and windowsSection sets it from the header alone, so the sink
    // ignores what it is handed.
    class Nothing final : public ListSink {
      public:
        bool item(std::string_view, std::string_view, bool) override { return false; }
    } nothing;
    return windowsSection(filename, section, nothing, erasable);
}

} // namespace

Status dialectValue(Dialect dialect, const std::string& filename, std::string_view section,
                    std::string_view entry, std::optional<std::string>& value) {
    // Clears a value left from an earlier call, on which windowsValue relies.
    value.reset();
    switch (dialect) {
    case Dialect::config:
        return readConfigValue(filename, section, entry, value);
    case Dialect::windows:
        return windowsValue(filename, section, entry, value);
    case Dialect::classic:
        break;
    }
    return err::illegalFunctionCall;
}

Status dialectSections(Dialect dialect, const std::string& filename, ListSink& sink) {
    switch (dialect) {
    case Dialect::config:
        return listConfigSections(filename, sink);
    case Dialect::windows: {
        ProfileSession session(filename, Opening::existingNamed, Access::read);
        // A missing file lists nothing and succeeds, just like a file without sections.
        if (session.absent()) return status::ok;
        if (session.file() == 0) return session.status();
        return listSectionNames(session.file(), Dialect::windows, sink);
    }
    case Dialect::classic:
        break;
    }
    return err::illegalFunctionCall;
}

Status dialectSection(Dialect dialect, const std::string& filename, std::string_view section,
                      ListSink& sink, bool& found) {
    // Set here as well, so that the refusal of the classic dialect also leaves it false.
    found = false;
    switch (dialect) {
    case Dialect::config:
        return listConfigSection(filename, section, sink, found);
    case Dialect::windows:
        return windowsSection(filename, section, sink, found);
    case Dialect::classic:
        break;
    }
    return err::illegalFunctionCall;
}

Status dialectWrite(Dialect dialect, const std::string& filename, std::string_view section,
                    std::optional<std::string_view> entry, std::optional<std::string_view> value) {
    switch (dialect) {
    case Dialect::config:
        return writeConfigEntry(filename, section, entry, value);
    case Dialect::windows: {
        // Only erasures are looked up first. A missing entry means the whole section, even when a
        // value is given.
        if (!entry || !value) {
            bool erasable = false;
            if (auto failure = windowsErasable(filename, section, entry, erasable)) return failure;
            // Returned before the writer is called, so an erasure with nothing to remove never
            // reaches it.
            if (!erasable) return err::nothingToErase;
        }
        return writeWindowsEntry(filename, section, entry, value);
    }
    case Dialect::classic:
        break;
    }
    return err::illegalFunctionCall;
}

} // namespace kova::detail
