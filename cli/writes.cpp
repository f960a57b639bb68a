/*
 * Wraps the writes of one command in an optional batch and turns failures into a message and a
 * status. A caller runs begin(), then its writes, then end(); writeFailed() or readFailed() takes
 * the place of end() when a step fails. running_ is true only while a batch is open, so abandon()
 * may be repeated and the destructor covers early returns.
 */
#include "cli/writes.h"

#include "cli/failures.h"

#include <cerrno>
#include <cstring>
#include <kova/kovad.h>
#include <kova/profile.h>

namespace kova::cli {
WriteRun::WriteRun(const Arguments& a, bool exists, bool batch)
    : a_(a), exists_(exists),
      // The Windows dialect writes the named file alone, never in a batch.
      batch_(a.dialect != DialectChoice::windows &&
             (batch || (exists && (a.existing != Existing::nothing || a.verbose)))) {}

WriteRun::~WriteRun() {
    abandon();
}

int WriteRun::begin() {
    if (batch_) {
        if (kova::beginWrites() != -1) return writeFailure(a_.file());
        running_ = true;
    }
    if (a_.verbose && exists_) {
        before_ = fingerprintOf(a_.file());
        if (!before_) {
            // The message is built before abandon() runs, since the rollback could change errno.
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

int WriteRun::writeFailed(const std::string& where, const std::string* section) {
    // Both values are read before abandon(), because abandonWrites() starts by clearing the
    // library's error.
    const std::int16_t number = kova::errorFlag();
    const int systemReason = kova::errorReason();
    abandon();
    if (section && a_.dialect == DialectChoice::classic &&
        number == static_cast<std::int16_t>(kova::Error::illegalFunctionCall))
        return fail(fileFailure, "cannot write " + a_.file() + ": the header line of section " +
                                     sectionLabel(*section) +
                                     " holds a '[' after its ']', so no entry can be written "
                                     "into it" +
                                     where);
    return writeFailure(a_.file(), where, number, systemReason);
}

int WriteRun::readFailed() {
    const std::int16_t number = kova::errorFlag();
    const int systemReason = kova::errorReason();
    abandon();
    return fail(fileFailure, "cannot read " + a_.file() + ": " + reasonFor(number, systemReason));
}

int WriteRun::end(const std::string& commitFailure) {
    std::optional<Fingerprint> after;
    if (a_.verbose) after = fingerprintOf(a_.file());
    if (running_) {
        // Cleared before the commit because commitWrites() ends the batch even when it fails,
        // leaving the destructor nothing to abandon.
        running_ = false;
        if (kova::commitWrites() != -1) return writeFailure(a_.file(), commitFailure);
    }
    if (const int status = finish(a_.file()); status != done) return status;
    if (a_.verbose) {
        // before_ is empty when the file did not exist at begin(); the comparison is then with a
        // default Fingerprint.
        const Fingerprint before = before_.value_or(Fingerprint{});
        fail(done, std::string(after && *after == before ? "unchanged " : "changed ") + a_.file());
    }
    return done;
}

} // namespace kova::cli
