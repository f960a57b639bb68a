#include "library/readcache.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace kova::detail::readcache {
namespace {

struct Entry {
    bool valid = false;
    std::string name;
    int kind = 0;
    fileio::Stamp stamp;
    fileio::CoarseTime clock; // read before the fstat that gave stamp
    fileio::PageBytes bytes;  // the file: its stamp.size bytes first
    int lentTo = 0;           // the number answer() opened over bytes, 0 while none
    std::uint64_t used = 0;   // when last answered or kept, for the choice of one to drop
    LocalMemo memo;
};

struct Cache {
    std::array<Entry, filesKept> entries;
    std::uint64_t clock = 0;
    std::uint64_t answered = 0;
};
thread_local Cache cache;

Entry* entryFor(const std::string& name, int kind) {
    for (Entry& entry : cache.entries)
        if (entry.valid && entry.kind == kind && entry.name == name) return &entry;
    return nullptr;
}

// The clock set back behind the reading taken with a stamp: a later change could then get
// the change time that the stamp shows.
bool clockSetBack(const fileio::CoarseTime& taken) {
    fileio::CoarseTime now;
    return !fileio::coarseNow(now) || now < taken;
}

void drop(Entry& entry) {
    entry.valid = false;
}

// Where to keep name: the place it had (which remembers its file system), else a free
// place, else the one answered longest ago; none while every place is lent out.
Entry* placeFor(const std::string& name) {
    Entry* chosen = nullptr;
    for (Entry& entry : cache.entries) {
        if (entry.lentTo != 0) continue;
        if (entry.name == name) return &entry;
        if (!chosen || (chosen->valid && (!entry.valid || entry.used < chosen->used)))
            chosen = &entry;
    }
    if (chosen) {
        chosen->valid = false;
        chosen->memo = LocalMemo{};
    }
    return chosen;
}

} // namespace

bool LocalMemo::ask(int number, const fileio::Stamp& stamp) {
    if (!known || device != stamp.device || inode != stamp.inode) {
        local = fileio::onLocalFileSystem(number);
        known = true;
        device = stamp.device;
        inode = stamp.inode;
    }
    return local;
}

bool answer(const std::string& name, int kind, int number) {
    Entry* entry = entryFor(name, kind);
    if (!entry || entry->lentTo != 0) return false;
    fileio::Stamp now;
    if (!fileio::stampOfName(name, now) || now != entry->stamp || clockSetBack(entry->clock)) {
        drop(*entry);
        return false;
    }
    if (fileio::openInMemory(number, entry->bytes, entry->stamp.size) != 0) return false;
    entry->lentTo = number;
    entry->used = ++cache.clock;
    ++cache.answered;
    return true;
}

bool answered(int number) {
    return number != 0 && std::any_of(cache.entries.begin(), cache.entries.end(),
                                      [&](const Entry& entry) { return entry.lentTo == number; });
}

void giveBack(int number) {
    for (Entry& entry : cache.entries)
        if (entry.lentTo == number) {
            fileio::returnMemory(number, entry.bytes);
            entry.lentTo = 0;
        }
}

void keep(const std::string& name, int kind, int number) {
    Entry* entry = entryFor(name, kind);
    if (entry && entry->lentTo != 0) return;
    fileio::Stamp stamp;
    fileio::CoarseTime clock;
    std::string_view bytes;
    if (!fileio::wholeFileStamp(number, stamp, clock, bytes) ||
        static_cast<std::size_t>(stamp.size) > mostBytes) {
        if (entry) drop(*entry);
        return;
    }
    if (!entry) entry = placeFor(name);
    if (!entry) return;
    if (!entry->memo.ask(number, stamp)) {
        // Kept invalid with its memo, so that the next call asks no fstatfs again.
        drop(*entry);
        entry->name = name;
        return;
    }
    // A file that fills half its block or more is taken with the block's storage, and the
    // block gets what the entry held: no copy of up to 64 KiB. A smaller one is copied, so
    // that it keeps no more memory than it needs.
    if (!fileio::tradeWholeBlock(number, entry->bytes, mostBytes))
        entry->bytes.assign(bytes.begin(), bytes.end());
    entry->valid = true;
    entry->name = name;
    entry->kind = kind;
    entry->stamp = stamp;
    entry->clock = clock;
    entry->used = ++cache.clock;
}

void forget(const std::string& name) {
    for (Entry& entry : cache.entries)
        if (entry.valid && entry.lentTo == 0 && entry.name == name) drop(entry);
}

bool heldStillCurrent(int number, const std::string& path, LocalMemo& memo) {
    fileio::Stamp kept;
    fileio::CoarseTime clock;
    std::string_view bytes;
    if (!fileio::wholeFileStamp(number, kept, clock, bytes) || kept.size == 0) return false;
    if (!memo.ask(number, kept)) return false;
    fileio::Stamp now;
    if (!fileio::stampOfName(path, now) || now != kept) return false;
    if (clockSetBack(clock)) {
        fileio::dropReadAhead(number);
        return false;
    }
    return true;
}

std::uint64_t answeredCount() {
    return cache.answered;
}

} // namespace kova::detail::readcache
