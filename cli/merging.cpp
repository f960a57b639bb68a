// merge: the entries of standard input set as one write.
#include "cli/checks.h"
#include "cli/failures.h"
#include "cli/handlers.h"
#include "cli/lookup.h"
#include "cli/mergeinput.h"
#include "cli/writes.h"

#include <iostream>
#include <iterator>
#include <kova/kovad.h>

namespace kova::cli {

int runMerge(const Arguments& a) {
    const std::string& file = a.file();
    std::optional<std::string> section;
    if (a.hasSection()) {
        if (auto problem = checkSection(a.section(), a.dialect)) return fail(badUsage, *problem);
        section = a.section();
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    const MergeInput parsed = readMergeInput(input, a.dialect, section);
    if (!parsed.error.empty()) return fail(badUsage, parsed.error);
    bool exists = false;
    const bool windows = a.dialect == DialectChoice::windows;
    if (const int status = openForWriting(file, exists, !windows); status != done) return status;
    if (a.existing != Existing::nothing && !exists)
        return fail(missing, "merge " + file + ": the file does not exist");
    if (parsed.lines.empty()) {
        if (a.verbose) fail(done, "unchanged " + file);
        return done;
    }
    const std::string name = *libraryName(file);
    if (!exists && !windows)
        if (auto reason = hold(name))
            return fail(fileFailure, "cannot write " + file + ": " + *reason);
    // All lines under one lock and one journal: other processes see the file before or
    // after the merge, and a failure or a crash part way leaves it as it was. (Not under
    // the Windows dialect, whose writes take no part in a batch: its lines are written one
    // by one.)
    WriteRun run(a, exists, true);
    if (const int status = run.begin(); status != done) return status;
    for (const auto& line : parsed.lines) {
        bool failed = false;
        const auto problem = missingFor(a, line.section, &line.entry, failed);
        if (failed) return run.readFailed();
        if (problem) {
            run.abandon();
            return fail(missing, "merge " + file + ": " + *problem + " (input line " +
                                     std::to_string(line.number) + "; no line was written)");
        }
    }
    const auto profile = profileOf(a);
    for (const auto& line : parsed.lines) {
        std::error_code error;
        if (a.dialect == DialectChoice::classic) {
            if (kova::WPPS(line.section, line.entry, line.value, name) == -1) continue;
        } else {
            profile.set(line.section, line.entry, line.value, error);
            if (!error) continue;
        }
        const bool journalled = run.batched() && kova::durability() != kova::Durability::none;
        return run.writeFailed(
            " (input line " + std::to_string(line.number) +
                (journalled ? "; no line was written)" : "; the lines before it were written)"),
            &line.section);
    }
    return run.end(" (no line was written)");
}

} // namespace kova::cli
