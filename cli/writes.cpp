#include "cli/writes.h"

#include "cli/failures.h"

#include <cerrno>
#include <cstring>
#include <kova/kovad.h>
#include <kova/profile.h>

namespace kova::cli {
namespace {

// A default no entry string can equal: an entry string ends at the first CR.
const std::string absent = "\r";

} // namespace

std::optional<bool> holds(const std::string& section, const std::string* entry) {
    std::string buffer;
    kova::GPPS(section, entry ? *entry : std::string(), absent, buffer, "");
    if (kova::errorFlag() > 0 &&
        (entry || kova::errorFlag() != static_cast<std::int16_t>(kova::Error::outOfStringSpace)))
        return std::nullopt;
    return buffer != absent;
}

std::optional<std::string> missingFor(Existing level, const std::string& section,
                                      const std::string* entry, bool& failed) {
    failed = false;
    if (level == Existing::nothing || level == Existing::file) return std::nullopt;
    const auto sectionThere = holds(section, nullptr);
    if (!sectionThere) {
        failed = true;
        return std::nullopt;
    }
    if (!*sectionThere) return "no section " + sectionLabel(section);
    if (level == Existing::section || !entry) return std::nullopt;
    const auto entryThere = holds(section, entry);
    if (!entryThere) {
        failed = true;
        return std::nullopt;
    }
    if (!*entryThere) return "no entry " + *entry + " in section " + sectionLabel(section);
    return std::nullopt;
}

WriteRun::WriteRun(const Arguments& a, bool exists, bool batch)
    : a_(a), exists_(exists),
      batch_(batch || (exists && (a.existing != Existing::nothing || a.verbose))) {}

WriteRun::~WriteRun() {
    abandon();
}

int WriteRun::begin() {
    if (!batch_) return done;
    if (kova::beginWrites() != -1) return writeFailure(a_.file());
    running_ = true;
    if (a_.verbose && exists_) {
        before_ = fingerprintOf(a_.file());
        if (!before_) {
            const int status =
                fail(fileFailure, "cannot read " + a_.file() + ": " + std::strerror(errno));
            abandon();
            return status;
        }
    }
    return done;
}

void WriteRun::abandon() {
    if (running_) kova::abandonWrites();
    running_ = false;
}

int WriteRun::writeFailed(const std::string& where) {
    const std::int16_t number = kova::errorFlag();
    abandon();
    return writeFailure(a_.file(), where, number);
}

int WriteRun::readFailed() {
    const std::int16_t number = kova::errorFlag();
    abandon();
    return fail(fileFailure, "cannot read " + a_.file() + ": " + reasonFor(number, a_.file()));
}

int WriteRun::end(const std::string& commitFailure) {
    std::optional<Fingerprint> after;
    if (a_.verbose) after = fingerprintOf(a_.file());
    if (running_) {
        running_ = false;
        if (kova::commitWrites() != -1) return writeFailure(a_.file(), commitFailure);
    }
    if (const int status = finish(a_.file()); status != done) return status;
    if (a_.verbose) {
        const Fingerprint before = before_.value_or(Fingerprint{});
        fail(done, std::string(after && *after == before ? "unchanged " : "changed ") + a_.file());
    }
    return done;
}

} // namespace kova::cli
