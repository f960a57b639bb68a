// Whether a write changed the file, for --verbose: the file's length and a 64-bit FNV-1a
// hash of its bytes, read in blocks (memory stays flat), taken before and after the write
// while the write's lock is held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kova::cli {

struct Fingerprint {
    bool exists = false;
    std::uint64_t length = 0;
    std::uint64_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

// The fingerprint of the file (exists false when it is missing); nullopt when it cannot be
// read.
std::optional<Fingerprint> fingerprintOf(const std::string& file);

} // namespace kova::cli
