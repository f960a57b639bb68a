// The jobs every library is timed on, and the check that each one really did its job.
#pragma once

#include "fixture.h"
#include "peers.h"

#include <string>
#include <vector>

namespace kova_bench {

enum class Op {
    ReadEntry,      // one entry in the last section
    ReadInt,        // an integer in the last section
    ListStart,      // the entry names of the 3,000-entry section near the start
    ListMiddle,     // ... of the one in the middle
    ListEnd,        // ... of the one just before the last section
    ListNamesShort, // the entry names of the section a tenth their size, near the start
    HeldRead,       // one entry in the last section, the file held or loaded beforehand
    ReplaceEqual,   // an entry of the first section, by a string of the same length
    ReplaceLonger,  // the same entry, by a longer string
    Insert,         // a new entry in the first section
    EraseSection,   // the whole first section
};

struct OpInfo {
    Op op;
    const char* name; // as it appears in benchmark names and tables
    bool writes;
    bool lists; // the result is a listing of 3,000 names (of the last section when small)
};

const std::vector<OpInfo>& allOperations();
const OpInfo& info(Op op);

// False when the library cannot do the job or the file has no such target.
bool supports(const Peer& peer, Op op, const Layout& layout);

// Runs the job once on file (for HeldRead, held is what peer.hold returned). round alternates the
// value of ReplaceEqual, so that repeated runs on the same file keep changing it without changing
// its length. Returns "" when the result is the one the fixture implies, else what went wrong.
std::string perform(const Peer& peer, Op op, const Layout& layout, const std::string& file,
                    long round = 0, void* held = nullptr);

// Reads back what the write op of the given round left in file, through the same library.
// Returns "" when the file holds what the write should have left, else what is wrong.
std::string verifyWrite(const Peer& peer, Op op, const Layout& layout, const std::string& file,
                        long round);

} // namespace kova_bench
