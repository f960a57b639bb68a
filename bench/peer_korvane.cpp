// Korvane through its public interface, one call per job, each call opening and closing
// the file itself as a caller that holds nothing open does; for many reads, the file held
// open by openProfile.
#include "peers.h"

#include <kova/kovad.h>

namespace kova_bench {
namespace {

bool readEntry(const std::string& file, const std::string& section, const std::string& entry,
               std::string& value) {
    return kova::GPPS(section, entry, "", value, file) > 0;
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

int heldToken = 0; // hold() hands out its address: Korvane holds one file, by its own state

void* hold(const std::string& file) {
    std::string name = file;
    return kova::openProfile(name) == -1 ? &heldToken : nullptr;
}

bool readHeld(void*, const std::string& section, const std::string& entry, std::string& value) {
    // The name is ignored while a file is held.
    return kova::GPPS(section, entry, "", value, "") > 0;
}

void release(void*) {
    kova::closeProfile();
}

} // namespace

Peer korvanePeer() {
    return {"Korvane",  false,        readEntry, listNames, readInt,
            writeEntry, eraseSection, hold,      readHeld,  release};
}

} // namespace kova_bench
