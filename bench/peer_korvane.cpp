// Korvane through its public interface, one call per job, each call opening and closing
// the file itself as a caller that holds nothing open does.
#include "peers.h"

#include <kova/kovad.h>

namespace kova_bench {
namespace {

std::optional<std::string> readEntry(const std::string& file, const std::string& section,
                                     const std::string& entry) {
    std::string value;
    if (kova::GPPS(section, entry, "", value, file) <= 0) return std::nullopt;
    return value;
}

std::string listNames(const std::string& file, const std::string& section) {
    // A non-empty default with an empty entry name asks for the entry names.
    std::string names;
    if (kova::GPPS(section, "", "?", names, file) <= 0) return "";
    return names;
}

std::optional<long> readInt(const std::string& file, const std::string& section,
                            const std::string& entry) {
    constexpr std::int16_t missing = -32768;
    const std::int16_t value = kova::GPPI(section, entry, missing, file);
    if (value == missing) return std::nullopt;
    return value;
}

bool writeEntry(const std::string& file, const std::string& section, const std::string& entry,
                const std::string& value) {
    return kova::WPPS(section, entry, value, file) == -1;
}

bool eraseSection(const std::string& file, const std::string& section) {
    return kova::WPPS(section, "", "", file) == -1;
}

} // namespace

Peer korvanePeer() {
    return {"Korvane", false, readEntry, listNames, readInt, writeEntry, eraseSection};
}

} // namespace kova_bench
