/*
 * Turns each operation into a call on a peer and judges the outcome against the values the layout
 * holds. supports has to be asked first, since perform calls the peer's optional functions without
 * checking them for null. A write is judged in two steps: perform reports whether the library
 * claimed success, and verifyWrite, given the same round, reads back through the same library. An
 * empty string from either means success; other text says what went wrong.
 */
#include "operations.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kova_bench {
namespace {

// Each name in a listing ends with a carriage return, the last one too, so "a\rb\r" counts as 2
// and an empty listing as 0.
long countNames(const std::string& listing) {
    return std::ranges::count(listing, '\r');
}

std::string listed(const std::string& listing, int expected) {
    if (countNames(listing) == expected) return "";
    return "listed " + std::to_string(countNames(listing)) + " names instead of " +
           std::to_string(expected);
}

std::string succeeded(bool ok, const char* what) {
    return ok ? "" : std::string(what) + " failed";
}

// The string every timed read writes its value into, kept from read to read.
std::string& readBuffer() {
    thread_local std::string value;
    return value;
}

} // namespace

// A new operation needs a row here as well as a case in perform: without the row, info throws.
const std::vector<OpInfo>& allOperations() {
    static const std::vector<OpInfo> ops{
        {Op::ReadEntry, "ReadEntry", false, false},
        {Op::ReadInt, "ReadInt", false, false},
        {Op::ListStart, "ListStart", false, true},
        {Op::ListMiddle, "ListMiddle", false, true},
        {Op::ListEnd, "ListEnd", false, true},
        {Op::ListNamesShort, "ListNamesShort", false, true},
        {Op::HeldRead, "HeldRead", false, false},
        {Op::ReplaceEqual, "ReplaceEqual", true, false},
        {Op::ReplaceLonger, "ReplaceLonger", true, false},
        {Op::Insert, "Insert", true, false},
        {Op::EraseSection, "EraseSection", true, false},
    };
    return ops;
}

const OpInfo& info(Op op) {
    for (const auto& candidate : allOperations())
        if (candidate.op == op) return candidate;
    throw std::logic_error("unknown operation");
}

bool supports(const Peer& peer, Op op, const Layout& layout) {
    // With a count of 0, only ListEnd remains of the four list jobs.
    const bool roomy = layout.shortListCount > 0;
    if ((op == Op::ListNamesShort || op == Op::ListStart || op == Op::ListMiddle) && !roomy)
        return false;
    if (op == Op::HeldRead) return peer.hold != nullptr;
    // Erasing is settled before the last line, which looks at writeEntry alone: a library may be
    // able to erase a section but not write an entry, or the reverse.
    if (op == Op::EraseSection) return peer.eraseSection != nullptr;
    return !info(op).writes || peer.writeEntry != nullptr;
}

std::string perform(const Peer& peer, Op op, const Layout& layout, const std::string& file,
                    long round, void* held) {
    switch (op) {
    case Op::ReadEntry: {
        std::string& value = readBuffer();
        // The buffer may still hold the right value from an earlier read, so found has to be
        // checked too: a failed read could otherwise pass on the old string.
        const bool found = peer.readEntry(file, layout.lastSection, layout.readEntry, value);
        return found && value == layout.readValue ? "" : "read the wrong entry string";
    }
    // file is not used here: the library reads from held, which must come from this same peer's
    // hold.
    case Op::HeldRead: {
        std::string& value = readBuffer();
        const bool found = peer.readHeld(held, layout.lastSection, layout.readEntry, value);
        return found && value == layout.readValue ? "" : "read the wrong entry string";
    }
    case Op::ListStart:
        return listed(peer.listNames(file, layout.startList), layout.listCount);
    case Op::ListMiddle:
        return listed(peer.listNames(file, layout.middleList), layout.listCount);
    case Op::ListEnd:
        return listed(peer.listNames(file, layout.endList), layout.listCount);
    case Op::ListNamesShort:
        return listed(peer.listNames(file, layout.shortListSection), layout.shortListCount);
    case Op::ReadInt: {
        const auto value = peer.readInt(file, layout.lastSection, layout.intEntry);
        return value == layout.intValue ? "" : "read the wrong integer";
    }
    case Op::ReplaceEqual: {
        // Round 0 writes equalValue, round 1 replaceValue, round 2 equalValue again; verifyWrite
        // repeats this choice and must change with it.
        const std::string& value = round % 2 == 0 ? layout.equalValue : layout.replaceValue;
        return succeeded(peer.writeEntry(file, layout.firstSection, layout.replaceEntry, value),
                         "equal-length replace");
    }
    case Op::ReplaceLonger:
        return succeeded(
            peer.writeEntry(file, layout.firstSection, layout.replaceEntry, layout.longerValue),
            "longer replace");
    case Op::Insert:
        return succeeded(
            peer.writeEntry(file, layout.firstSection, layout.insertEntry, layout.insertValue),
            "insert");
    case Op::EraseSection:
        return succeeded(peer.eraseSection(file, layout.firstSection), "erase");
    }
    return "unknown operation";
}

std::string verifyWrite(const Peer& peer, Op op, const Layout& layout, const std::string& file,
                        long round) {
    // An empty optional stands for an entry that was not read, which keeps it apart from one whose
    // value is empty.
    const auto now = [&](const std::string& entry) -> std::optional<std::string> {
        std::string value;
        if (!peer.readEntry(file, layout.firstSection, entry, value)) return std::nullopt;
        return value;
    };
    switch (op) {
    case Op::ReplaceEqual: {
        const std::string& value = round % 2 == 0 ? layout.equalValue : layout.replaceValue;
        return now(layout.replaceEntry) == value ? "" : "the replaced entry does not read back";
    }
    case Op::ReplaceLonger:
        return now(layout.replaceEntry) == layout.longerValue
                   ? ""
                   : "the replaced entry does not read back";
    case Op::Insert:
        return now(layout.insertEntry) == layout.insertValue ? ""
                                                             : "the new entry does not read back";
    case Op::EraseSection:
        // Here the read is expected to find nothing, as replaceEntry belonged to the erased
        // section.
        return !now(layout.replaceEntry) ? "" : "the erased section is still there";
    default:
        return "";
    }
}

} // namespace kova_bench
