#include "library/readcache.h"
#include "library/settings.h"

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
    Entry* last = nullptr; // the one looked up last, asked first
};
thread_local Cache cache;

// A place remembered in the bytes of a stamp: of a section by its name, or of an entry by
// the names of its section and its own (second).
template <typename Place> struct Remembered {
    fileio::Stamp stamp;
    bool utf8 = false; // the code page the names were folded under
    std::string name;
    std::string second;
    Place place;
};
template <typename Place, std::size_t count> struct Places {
    using Kept = Remembered<Place>;
    std::array<Kept, count> places;
    // For each place, the hash of its names and when it was last taken (0 while it holds
    // nothing): apart from the places, so that a lookup that finds nothing reads these few
    // cache lines alone, not every place.
    std::array<std::uint64_t, count> hashes{};
    std::array<std::uint64_t, count> used{};
    std::uint64_t clock = 0;
    std::uint64_t known = 0;
    // Left by a known() that found nothing, for the remember() after it: the key's hash,
    // the code page it was looked for under and the place to take (a free one, else the one
    // looked at longest ago), count while none.
    std::uint64_t missedHash = 0;
    bool missedUtf8 = false;
    std::size_t free = count;
    std::size_t last = count; // the one taken or remembered last, asked first
};
thread_local Places<SectionPlace, sectionsKept> sections;
thread_local Places<EntryPlace, entriesKept> entries;

// FNV-1a of a section's name: the places are told apart by it before anything else.
std::uint64_t hashOf(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return hash;
}

bool holds(const Entry& entry, const std::string& name, int kind) {
    return entry.valid && entry.kind == kind && entry.name == name;
}

Entry* entryFor(const std::string& name, int kind) {
    if (cache.last && holds(*cache.last, name, kind)) return cache.last;
    for (Entry& entry : cache.entries)
        if (holds(entry, name, kind)) return cache.last = &entry;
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

// Makes entry keep name, read under kind with stamp (the coarse clock read before it), its
// bytes already in place.
void keepAs(Entry& entry, const std::string& name, int kind, const fileio::Stamp& stamp,
            const fileio::CoarseTime& clock) {
    entry.valid = true;
    entry.name = name;
    entry.kind = kind;
    entry.stamp = stamp;
    entry.clock = clock;
    entry.used = ++cache.clock;
}

// Where to keep name: the place it had (which remembers its file system; *named is then
// true), the one looked up last asked first, else a free place, else the one answered
// longest ago; none while every place is lent out.
Entry* placeFor(const std::string& name, bool* named = nullptr) {
    if (named) *named = true;
    if (cache.last && cache.last->lentTo == 0 && cache.last->name == name) return cache.last;
    Entry* chosen = nullptr;
    for (Entry& entry : cache.entries) {
        if (entry.lentTo != 0) continue;
        if (entry.name == name) return &entry;
        if (!chosen || (chosen->valid && (!entry.valid || entry.used < chosen->used)))
            chosen = &entry;
    }
    if (named) *named = false;
    if (chosen) {
        chosen->valid = false;
        chosen->memo = LocalMemo{};
    }
    return chosen;
}

} // namespace

bool LocalMemo::ask(int number, const fileio::Stamp& stamp) {
    return localFor(stamp.device, stamp.inode,
                    [number] { return fileio::onLocalFileSystem(number); });
}

namespace {

// Whether a stat of name, the name entry keeps, shows its bytes still the file's.
bool stillCurrent(const Entry& entry, const std::string& name) {
    fileio::Stamp now;
    return fileio::stampOfName(name, now) && now == entry.stamp && !clockSetBack(entry.clock);
}

// What was kept for name under kind, when a stat of name shows it still the file's; null
// otherwise, and what was kept is dropped when the stat shows a change.
Entry* currentEntry(const std::string& name, int kind) {
    Entry* entry = entryFor(name, kind);
    if (!entry || entry->lentTo != 0) return nullptr;
    if (!stillCurrent(*entry, name)) {
        drop(*entry);
        return nullptr;
    }
    return entry;
}

void countAnswer(Entry& entry) {
    entry.used = ++cache.clock;
    ++cache.answered;
}

} // namespace

bool answer(const std::string& name, int kind, int number, fileio::Stamp& stamp) {
    Entry* entry = currentEntry(name, kind);
    if (!entry || fileio::openInMemory(number, entry->bytes, entry->stamp.size) != 0) return false;
    entry->lentTo = number;
    countAnswer(*entry);
    stamp = entry->stamp;
    return true;
}

bool bytesInPlace(const std::string& name, int kind,
                  const std::string& (*besideOf)(const std::string&), fileio::FilePos besideBytes,
                  std::string_view& bytes, fileio::Stamp& stamp, bool& trusted, bool& kept) {
    kept = false;
    // The place that name had, whatever its kind, else a free one or the oldest: asked
    // first, and read into when it holds nothing current.
    bool named = false;
    Entry* entry = placeFor(name, &named);
    if (!entry) return false;
    cache.last = entry;
    if (named && entry->valid && entry->kind == kind && stillCurrent(*entry, name)) {
        countAnswer(*entry);
        stamp = entry->stamp;
        bytes = std::string_view(entry->bytes.data(), static_cast<std::size_t>(stamp.size));
        trusted = kept = true;
        return true;
    }
    // As a session's read keeps a file: one its block read ahead holds whole.
    const std::size_t ahead = fileio::readAheadLength();
    const std::size_t most = ahead == 0 ? 0 : std::min(mostBytes, ahead - 1);
    fileio::WholeRead read;
    drop(*entry); // until the read shows what is to be kept
    if (!named) entry->name = name;
    if (!fileio::readWholeAtOnce(name, besideOf(name), besideBytes, entry->bytes, most, read,
                                 entry->memo))
        return false;
    stamp = read.stamp;
    bytes = std::string_view(entry->bytes.data(), static_cast<std::size_t>(read.stamp.size));
    trusted = read.stamped && entry->memo.local;
    if (trusted) keepAs(*entry, name, kind, read.stamp, read.clock);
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
    keepAs(*entry, name, kind, stamp, clock);
}

void forget(const std::string& name) {
    for (Entry& entry : cache.entries)
        if (entry.valid && entry.lentTo == 0 && entry.name == name) drop(entry);
}

bool heldStillCurrent(int number, const std::string& path, LocalMemo& memo, fileio::Stamp& stamp,
                      std::string_view& bytes) {
    fileio::Stamp kept;
    fileio::CoarseTime clock;
    if (!fileio::wholeFileStamp(number, kept, clock, bytes) || kept.size == 0) return false;
    if (!memo.ask(number, kept)) return false;
    fileio::Stamp now;
    if (!fileio::stampOfName(path, now) || now != kept) return false;
    if (clockSetBack(clock)) {
        fileio::dropReadAhead(number);
        return false;
    }
    stamp = kept;
    return true;
}

namespace {

std::uint64_t keyHash(std::string_view name, std::string_view second) {
    return hashOf(name) ^ (hashOf(second) * 0x9e3779b97f4a7c15ULL);
}

template <typename Place>
bool sameNames(const Remembered<Place>& remembered, bool utf8, std::string_view name,
               std::string_view second) {
    return remembered.utf8 == utf8 && remembered.name == name && remembered.second == second;
}

template <typename Table, typename Place> bool take(Table& table, std::size_t at, Place& place) {
    table.used[at] = ++table.clock;
    ++table.known;
    place = table.places[at].place;
    table.free = table.places.size();
    table.last = at;
    return true;
}

template <typename Table, typename Place>
bool known(Table& table, const fileio::Stamp& stamp, std::string_view name, std::string_view second,
           Place& place) {
    const bool utf8 = foldsUtf8();
    const std::size_t count = table.places.size();
    // The one taken last is compared whole at once; the others are told apart by the hash
    // first.
    if (table.last < count) {
        const auto& last = table.places[table.last];
        if (last.stamp == stamp && sameNames(last, utf8, name, second))
            return take(table, table.last, place);
    }
    const std::uint64_t hash = keyHash(name, second);
    std::size_t oldest = 0; // a free one (used 0) before any other
    // The same names in an earlier version of the same file (its device and inode): no read
    // can take that place again, so that the new one takes it, and a file that changes
    // again and again keeps one place, not all of them.
    std::size_t earlier = count;
    for (std::size_t at = 0; at < count; ++at) {
        if (table.used[at] < table.used[oldest]) oldest = at;
        if (table.used[at] == 0 || table.hashes[at] != hash) continue;
        const auto& remembered = table.places[at];
        if (!sameNames(remembered, utf8, name, second)) continue;
        if (remembered.stamp == stamp) return take(table, at, place);
        if (remembered.stamp.device == stamp.device && remembered.stamp.inode == stamp.inode)
            earlier = at;
    }
    table.missedHash = hash;
    table.missedUtf8 = utf8;
    table.free = earlier < count ? earlier : oldest;
    return false;
}

template <typename Table, typename Place>
void remember(Table& table, const fileio::Stamp& stamp, std::string_view name,
              std::string_view second, const Place& place) {
    const std::uint64_t hash = keyHash(name, second);
    const std::size_t at = table.free;
    if (at >= table.places.size() || table.missedHash != hash)
        return; // not right after a miss for it
    table.free = table.places.size();
    auto& chosen = table.places[at];
    chosen.stamp = stamp;
    chosen.utf8 = table.missedUtf8;
    chosen.name.assign(name);
    chosen.second.assign(second);
    chosen.place = place;
    table.hashes[at] = hash;
    table.used[at] = ++table.clock;
    table.last = at;
}

} // namespace

bool knownSection(const fileio::Stamp& stamp, std::string_view section, SectionPlace& place) {
    return known(sections, stamp, section, {}, place);
}

void rememberSection(const fileio::Stamp& stamp, std::string_view section,
                     const SectionPlace& place) {
    remember(sections, stamp, section, {}, place);
}

bool knownEntry(const fileio::Stamp& stamp, std::string_view section, std::string_view entry,
                EntryPlace& place) {
    return known(entries, stamp, section, entry, place);
}

void rememberEntry(const fileio::Stamp& stamp, std::string_view section, std::string_view entry,
                   const EntryPlace& place) {
    remember(entries, stamp, section, entry, place);
}

std::uint64_t answeredCount() {
    return cache.answered;
}

std::uint64_t knownSectionCount() {
    return sections.known;
}

std::uint64_t knownEntryCount() {
    return entries.known;
}

} // namespace kova::detail::readcache
