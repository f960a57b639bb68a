/*
 * Looks up one entry's value in INI text held in memory, walking pointers over the caller's block:
 * first to the section's header, then line by line to the entry. The returned view points into
 * that block, so it is valid only as long as the block's bytes are.
 */
#include "lean_search.h"

#include <cstring>
#include <strings.h>

namespace kova_bench {
namespace {

// The start of the line after the one at line, or end.
const char* nextLine(const char* line, const char* end) {
    const auto* newline =
        static_cast<const char*>(std::memchr(line, '\n', std::size_t(end - line)));
    return newline ? newline + 1 : end;
}

// The strict > leaves room for after: a two-letter name needs at least three bytes before end, so
// at[name.size()] stays inside the block.
bool startsFolded(const char* at, const char* end, std::string_view name, char after) {
    return std::size_t(end - at) > name.size() && strncasecmp(at, name.data(), name.size()) == 0 &&
           at[name.size()] == after;
}

} // namespace

std::optional<std::string_view> leanFind(std::string_view block, std::string_view section,
                                         std::string_view entry) {
    const char* const begin = block.data();
    const char* const end = begin + block.size();
    const char* line = nullptr;
    for (const char* at = begin; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '[', std::size_t(end - at)));
        if (!at) return std::nullopt;
        if ((at == begin || at[-1] == '\n') && startsFolded(at + 1, end, section, ']')) {
            line = nextLine(at, end);
            break;
        }
    }
    if (!line) return std::nullopt;
    for (; line < end && *line != '['; line = nextLine(line, end)) {
        // The "=" must follow the name at once: "Key=5" matches entry "key", "Key =5" does not.
        if (!startsFolded(line, end, entry, '=')) continue;
        const char* value = line + entry.size() + 1;
        const char* stop = value;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        return std::string_view(value, std::size_t(stop - value));
    }
    return std::nullopt;
}

} // namespace kova_bench
