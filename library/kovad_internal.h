// The library's own file layer and its module state, declared here so that the tests can
// drive each routine on its own. Not installed.
//
// All routines take the number of a file opened with fileio::openForUpdate(). Positions
// count from 1. Routines that can fail return a Status, as the file layer does: 0, or the
// error number that the public function records. None of them touches the error flag.
#pragma once

#include "library/common.h"
#include "library/journal.h"
#include "platform/fileio.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::detail {

using fileio::FilePos;

inline constexpr FilePos noLimit = std::numeric_limits<FilePos>::max();
inline const std::string crlf = "\r\n";

// The block lengths: library/settings.h.

// The file that the calling thread holds with openProfile(): its number (0 when none) and
// its name ("" when none).
int heldFile();
const std::string& heldName();
// The held file's name resolved when it was held (absolute, past symbolic links).
const std::string& heldPath();
// Locks the held file as asked. When another program replaced it under its name (a rename
// over it, a removal), the file now under the name is opened in its place, under the same
// number, and locked; when that fails nothing is held any more and the failure is returned.
fileio::Status lockHeldUnderItsName(const fileio::OpenLock& lock);

// Sets found to the position of the first occurrence of text at or after start, compared in
// upper case, or to 0 when there is none, when text is empty, when the file is empty, when
// start is below 1 or beyond the end. Occurrences that begin after last are not looked for.
// A failed read gives its status, found 0. The file position is kept.
Status findText(FilePos start, int file, std::string_view text, FilePos& found,
                FilePos last = noLimit);

// Reads the line at pos (the current position when pos is below 1) into line, without its
// line end: a line ends at its first CR, and the byte after the CR is skipped as its LF; a
// last line without CR runs to the end of the file. The file position then stands behind
// the line. A line longer than 32767 bytes is not read: line stays "", the status is 14 and
// the position moves behind the line all the same.
Status readLineAt(int file, FilePos& pos, std::string& line);

// Bytes of a file from a position on, read block by block into one page-aligned buffer and
// looked at where they lie, so that a listing parses its lines in place: no string and no
// seek per line. Blocks start at searchFirst bytes and double up to searchMax. The buffer
// outlives the window (one window is in use at a time); it grows only as far as the bytes
// that a caller keeps plus one block.
class FileWindow {
  public:
    FileWindow(int file, FilePos start);
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    // The bytes held: positions begin() up to, not including, end().
    FilePos begin() const { return begin_; }
    FilePos end() const { return begin_ + FilePos(held_); }
    // The byte at position, which must be held.
    const char* at(FilePos position) const { return base_ + (position - begin_); }
    // True once a read has found the end of the file (or failed): nothing follows end().
    bool atEnd() const { return atEnd_; }

    // Reads the next block behind end(), dropping the bytes before keepFrom. False when
    // nothing more could be read: at the end of the file, or after a failed read, whose
    // status() is then not 0.
    bool more(FilePos keepFrom);
    // The status of the read that failed, 0 while none has.
    Status status() const { return status_; }

    // Reads on (keeping the bytes from keepFrom on) until position is held; false when the
    // file ends before it or a read fails.
    bool holds(FilePos position, FilePos keepFrom);

    // The position of the first byte c at or after from and before limit, reading on as
    // needed and keeping the bytes from keepFrom on (keepFrom <= from), or 0 when there is
    // none before limit or the end of the file.
    FilePos find(char c, FilePos from, FilePos keepFrom, FilePos limit = noLimit);
    // The same for the first CR or LF.
    FilePos findLineEnd(FilePos from, FilePos keepFrom, FilePos limit = noLimit);

  private:
    char* bytes() const;

    int file_;
    FilePos begin_;
    const char* base_ = nullptr; // bytes(), as the last read left the buffer
    std::size_t held_ = 0;
    std::size_t block_;
    bool atEnd_ = false;
    Status status_ = status::ok;
};

// The rules by which a file's bytes are read as lines, headers and entries. Each call picks
// its own; nothing sets one for the whole library.
// - classic: the rules of kova/kovad.h. A line ends at its first CR (the byte after it is
//   taken as its LF); a header is "[name]" at position 1 or after a CR LF; a section runs to
//   the first "[" after its header, wherever it stands; an entry line is name "=" string with
//   nothing trimmed.
// - windows: the rules of the Windows profile functions (kova/winprofile.h). A line ends at
//   CR LF, at a bare LF or at a bare CR. Blanks (spaces and tabs) at the start of a line are
//   ignored. A header line is one whose first byte other than blanks is "["; its name runs to
//   the first "]" (or to the line end without one) and is trimmed of blanks; the rest of the
//   line is ignored. A section runs to the next header line. An entry line is name "=" value,
//   both trimmed of blanks; a line whose first byte other than blanks is ";" is a comment.
// - config: the rules of Linux configuration files (library/configdialect.h): line ends as
//   under windows; a header line is one whose first and last bytes other than blanks are
//   "[" and "]"; "#" and ";" begin comment lines; repeated sections and entries merge.
// The values are those of kova::Dialect (kova/dialect.h), in the same order.
enum class Dialect { classic, windows, config };

// The line that begins at start, as readLineAt() takes it: text runs from start up to end
// (its first CR, or the end of the file), and after is the position behind the CR and the
// byte taken as its LF. Under Dialect::windows and Dialect::config end is the first CR or LF and after is behind
// it, or behind both bytes of a CR LF.
struct LineSpan {
    FilePos end = 0;
    FilePos after = 0;
};
// Finds the line at start (which must not be before window.begin()), keeping it held in
// window. The status of a failed read, or 14 for a line longer than 32767 bytes.
Status lineAt(FileWindow& window, FilePos start, LineSpan& line,
              Dialect dialect = Dialect::classic);

// Finds header (= "[" + section + "]") at position 1 or directly after a CR LF. Sets at to
// the position of the header line or 0. bodyStart is the header position + length of header
// + 2; sectionEnd is the byte before the first "[" after bodyStart, or the file's last byte.
Status findSection(int file, std::string_view header, FilePos& at, FilePos& bodyStart,
                   FilePos& sectionEnd);

// Finds the section named name under the rules of dialect: the classic call is
// findSection(file, "[" + name + "]", ...). Under Dialect::windows the name matches a header
// line's trimmed name without regard to case; bodyStart is the start of the line after the
// header line (length of file + 1 when there is none) and sectionEnd the byte before the next
// header line, or the file's last byte. Sets at to the position of the header line (its first
// byte, blanks included) or 0. The status of a failed read, or 14 for a line past 32767 bytes.
Status findSection(int file, Dialect dialect, std::string_view name, FilePos& at,
                   FilePos& bodyStart, FilePos& sectionEnd);

// One entry line of a section under Dialect::windows, or, when line is 0, where the search
// for one ended without finding it.
struct EntrySpan {
    FilePos line = 0;       // first byte of the line (blanks included); 0 when not found
    FilePos nameStart = 0;  // the name without the blanks around it: nameStart..nameEnd - 1
    FilePos nameEnd = 0;
    FilePos valueStart = 0; // the value without the blanks around it
    FilePos valueEnd = 0;
    FilePos lineEnd = 0;    // the line's CR or LF, or the length of the file + 1 without one
    FilePos after = 0;      // the start of the next line
    // Behind the last line of the section that holds more than blanks (bodyStart when none
    // does): where a new entry goes. Set only when the entry was not found.
    FilePos contentEnd = 0;
};
// Finds the first entry line of the section whose trimmed name matches name without regard
// to case (Dialect::windows), reading through window, which then holds the line found. The
// status of a failed read, or 14 for a line past 32767 bytes.
Status findEntryLine(FileWindow& window, std::string_view name, FilePos bodyStart,
                     FilePos sectionEnd, EntrySpan& entry);

// What a listing hands on, one item at a time; false from an item ends the listing early.
class ListSink {
  public:
    // name is a section name (listSectionNames) or an entry line's trimmed name, or the
    // whole trimmed line when it has no "=" (equals false); value is the trimmed text after
    // the "=".
    virtual bool item(std::string_view name, std::string_view value, bool equals) = 0;

  protected:
    ~ListSink() = default;
};
// The names of all header lines of the file, in file order, under dialect (Dialect::windows
// only for now: 5 for another). The status of a failed read, or 14 for a line past 32767
// bytes; a sink that ends the listing early is no failure.
Status listSectionNames(int file, Dialect dialect, ListSink& sink);
// Every line of the section from bodyStart up to sectionEnd that holds more than blanks and
// is no comment, in file order (Dialect::windows only: 5 for another). Failures as above.
Status listSection(int file, Dialect dialect, FilePos bodyStart, FilePos sectionEnd,
                   ListSink& sink);

// A header line of the config dialect: a line whose first byte other than blanks is "["
// and whose last is "]"; its name is what lies between, trimmed of blanks.
struct ConfigHeader {
    FilePos line = 0;      // the line's first byte (blanks included); 0 when none was found
    std::string_view name; // held in the window that found it, until it reads on
    FilePos bodyStart = 0; // the start of the next line (behind the end of the file without one)
    bool lineEnded = false; // the header line has a line end
};
// Finds the first header line of the config dialect that begins at or after from (a line
// start, or a position inside a line whose rest is not looked at) and is named upperName
// (the name in upper case), or any header line when upperName is null. The status of a
// failed read, or 14 for a line past 32767 bytes.
Status nextConfigHeader(int file, FileWindow& window, FilePos from, const std::string* upperName,
                        ConfigHeader& header);

// The first CR or LF in [from, stop), or nullptr: the vector scan of FileWindow::findLineEnd,
// for bytes a caller holds.
const char* findLineEndIn(const char* from, const char* stop);

// text without the blanks at its start and end: spaces and tabs, as the Windows and config
// dialects trim section and entry names. (File names are trimmed of spaces alone, tabs
// kept: openProfile()'s trimSpaces in library/kovad.cpp.)
std::string_view trimmedBlanks(std::string_view text);

// The writers of the Windows dialect (kova/winprofile.h), on filename itself, never on a
// held file. Names are trimmed of blanks first. New lines end in CR LF.
// - writeWindowsEntry: entry absent erases the section (its header line and every line up
//   to the next header line); value absent erases the entry's line; otherwise the entry's
//   first line is rewritten as its name (spelled as in the file) "=" value, or a new line
//   entry "=" value goes behind the section's last line that holds more than blanks, or a
//   new section "[section]" CR LF entry "=" value CR LF is appended to the file.
// - writeWindowsSection: lines absent erases the section; otherwise the lines, each followed
//   by CR LF, take the place of every line of the section up to its last one that holds
//   more than blanks (a new section is appended with them).
// Erasing what is missing succeeds and changes nothing; a missing file is then not created.
// A file that this thread's batch (kova::beginWrites) runs on is not written: 5, the batch
// left as it is. The status of the failure: 5 (nothing opened) for a section holding "]",
// an entry holding "=" or beginning with "[" or ";", a line beginning with "[", or a CR or
// LF in any of them or in value; 14 for a header or line past 32767 bytes; 70 for a file
// that cannot be written; any failure of the open or of the rewrite (the file unchanged).
Status writeWindowsEntry(const std::string& filename, std::string_view section,
                         std::optional<std::string_view> entry,
                         std::optional<std::string_view> value);
Status writeWindowsSection(const std::string& filename, std::string_view section,
                           const std::vector<std::string_view>* lines);

// Finds key (= entry + "=") at the start of a line whose preceding CR LF lies between the
// header's CR LF (bodyStart - 2) and sectionEnd. Sets at to the position of the entry line
// and seeks there, or sets it to 0 (also for the key "=").
Status findEntry(int file, std::string_view key, FilePos bodyStart, FilePos sectionEnd,
                 FilePos& at);

// findSection() and findEntry() over the bytes of a whole file in memory, where they stand
// (findEntryIn() sets at and seeks nowhere), by the section's and the entry's names: the
// header "[section]" and the key "entry=" are made from them once and kept for the next
// searches for the same names (the last of each, per thread). False, having found
// nothing, when the search must go through the file instead: no bytes, more than the longest
// search block (BlockLengths::searchMax), or a key whose bytes cannot be told without folding
// the file's. An empty entry is never found.
bool findSectionIn(std::string_view bytes, std::string_view section, FilePos& at,
                   FilePos& bodyStart, FilePos& sectionEnd);
bool findEntryIn(std::string_view bytes, std::string_view entry, FilePos bodyStart,
                 FilePos sectionEnd, FilePos& at);

// Replaces count bytes at pos by text (an empty text removes them), moving everything
// behind them in blocks, and sets the file's length. pos and count are corrected in place
// when they reach past the end of the file. When the journal plan saves (a name, and a
// policy that keeps a journal), what the rewrite overwrites is first saved in that journal
// and a failure part way rolls the file back (see journal.h). Without a journal, when the
// file grows, the bytes that land past its old end are written first, so a full disk leaves
// the file as it was. A failure ends the routine at the failing step and gives its status.
// The file position is kept.
Status replaceBytes(int file, FilePos& pos, FilePos& count, std::string_view text,
                    const JournalPlan& journal = {});

// Several rewrites as one: each replacement puts text in place of count bytes at pos, as
// replaceBytes() does. They are given in file order, none overlapping, and made from the last
// one back, so that each position still holds when its turn comes. Everything from the first
// position on is saved once in the journal (or the thread's batch covers it), so a failure
// part way puts the file back as it was and gives its status (as replaceBytes(), nothing is
// saved when the plan saves nothing).
struct Replacement {
    FilePos pos = 0;
    FilePos count = 0;
    std::string text;
};
Status replaceAll(int file, const std::vector<Replacement>& replacements,
                  const JournalPlan& journal);

// Makes the file end just before endPos (its length becomes endPos - 1).
Status truncateProfile(int file, FilePos endPos);

} // namespace kova::detail

namespace kova::detail {

struct WriteBatch; // library/batch.h

enum class Access { read, write };
// How a call that holds no file opens its own: creating a missing one (the writers), or
// only when it is present (the readers: see fileio::openIfPresent()).
// The two named forms never use a held file: they open filename itself, creating it when
// missing (createNamed) or only when it exists, also when it is read-only (existingNamed:
// a missing file or directory makes the session absent()). Nor do they join this thread's
// batch (kova::beginWrites): when filename is the batch's own file, a read session opens it
// without a lock of its own (the batch holds the exclusive one) and sees the batch's writes
// so far, and a write session fails with 5.
// existing opens like existingNamed but uses the held file (and joins the batch) as create
// and ifPresent do: the config dialect reads read-only files and erases without creating.
enum class Opening { create, ifPresent, createNamed, existingNamed, existing };

// The file that one reading or writing call works on: the held file, or filename opened
// for this call alone and closed when the call ends. For the whole call the file is locked,
// shared for reading and exclusive for writing, and a journal that an unfinished write left
// beside it has been rolled back (under the exclusive lock). file() is 0 when the open, the
// lock or the rollback failed (its status() is then not 0) or when the file is absent(). A
// failed close at the end records its error in the error flag.
class ProfileSession {
  public:
    // A read asks whether bytes kept in memory are still the file's (the read cache's, or
    // the held file's block read ahead) before it opens or locks anything; notCurrent tells
    // a session that its caller has just asked (bytesForRead) and found none, so that no
    // second stat asks again.
    enum class Kept { ask, notCurrent };
    ProfileSession(const std::string& filename, Opening opening, Access access,
                   Kept kept = Kept::ask);
    ~ProfileSession();
    ProfileSession(const ProfileSession&) = delete;
    ProfileSession& operator=(const ProfileSession&) = delete;

    int file() const { return file_; }
    // The failure of the open, the lock or the rollback, 0 when there was none.
    Status status() const { return status_; }
    // True when filename, opened ifPresent, is not present; file() is 0 then, and no error
    // is recorded.
    bool absent() const { return absent_; }
    // The stamp of the bytes the call reads, when they are bytes kept in memory that one
    // stat showed still the file's (the read cache's, or the held file's block read ahead);
    // null when the call reads the file under its lock.
    const fileio::Stamp* trustedStamp() const { return trusted_ ? &stamp_ : nullptr; }
    // The journal's name for the file ("" when writes are not to be journalled) and the
    // sync policy of the write, taken once when the session began (a batch's own).
    const JournalPlan& journal() const { return journal_; }
    // A write that opened a missing file (Opening::create) wrote it under a temporary name
    // beside it: finish() syncs it (as the policy asks) and links it into
    // place, failing with 70 (appeared() true; writeString makes the write again, on that
    // file) when a file appeared under the name meanwhile, which is left as it is. A session
    // that ends without finish() links the file in empty. 0 otherwise.
    Status finish();
    // True when finish() failed because a file appeared under the name meanwhile.
    bool appeared() const { return appeared_; }
    // finish(), and when a file appeared under the name meanwhile, the write made again by
    // redo(), which then works on that file (at most three times in a row on a thread).
    template <typename Redo> Status finishOrRedo(Redo&& redo) {
        const Status failure = finish();
        if (failure == 0 || !appeared_ || redoDepth() >= 3) return failure;
        ++redoDepth();
        const Status again = redo();
        --redoDepth();
        return again;
    }

  private:
    static int& redoDepth();
    // What the call's locks are: the lock of its kind, and the time its waits end, set by
    // start() once the call knows it locks (a read answered from memory reads no clock).
    struct Locking {
        fileio::OpenLock lock;
        mutable std::chrono::steady_clock::time_point deadline{};
        void start() const { deadline = std::chrono::steady_clock::now() + lock.wait; }
    };
    // The steps of the constructor, in the order they run. Those that return a bool return
    // false when the session is done (failed, absent, or needing no more steps).
    // Works on the batch's file, under its lock and journal.
    void joinBatch(const WriteBatch& batch, Access access);
    // Locks the held file and keeps its block read ahead while it has not changed; a read
    // that one stat shows the whole block still current for takes no lock (false then).
    bool lockHeld(const Locking& locking, Access access, Kept kept, bool& unchanged);
    // Reopens the held file when another one now stands under its name.
    bool followReplacedHeld(const Locking& locking, const fileio::FileIdentity& identity,
                            bool& unchanged);
    // Opens filename for this call alone, as opening asks.
    bool openOwn(const std::string& filename, Opening opening, Access access, Kept kept, bool named,
                 const Locking& locking);
    Status openAs(int number, const std::string& filename, Opening opening,
                  const fileio::OpenLock* wanted, bool& present);
    // Takes the outcome of an open: the file, a failure, or a file that is absent.
    bool opened(int number, Opening opening, Status failure, bool& present);
    // Creates a missing file under a temporary name, to link into place in finish().
    void createWhole(int number, const std::string& filename);
    Status createUnderTemporaryName(int number);
    // A file opened while this thread runs a batch: refused or read unlocked when it is the
    // batch's own, locked as any other otherwise.
    bool besideBatch(int number, const WriteBatch& batch, Access access,
                     const Locking& locking);
    // Rolls back a journal that an unfinished write left, under the exclusive lock.
    void recoverJournal(const std::string& name, bool onHeld, Access access, bool unchanged,
                        const Locking& locking);
    // Trades a shared lock for the exclusive one within what is left of the wait, reopening
    // for writing a file opened for reading.
    bool lockForRollback(const std::string& name, const Locking& locking);

    void fail(fileio::Status failure);
    void release();

    int file_ = 0;
    Status status_ = status::ok;
    bool trusted_ = false;
    fileio::Stamp stamp_;
    bool opened_ = false;
    bool locked_ = false;
    bool absent_ = false;
    JournalPlan journal_;
    bool creating_ = false;
    bool appeared_ = false;
    // The name a read opened its own file by, for the read cache to keep what it read (null
    // for writes and the reads it cannot keep), and its Opening.
    const std::string* keepAs_ = nullptr;
    int keptKind_ = 0;
    std::string final_;     // the file's resolved name, while creating_
    std::string temporary_; // the name it is written under, while creating_
};

// The bytes of filename for a read of one entry that searches them where they stand, with
// no session: those that an Opening::ifPresent session would take from memory when one stat
// shows them still the file's (kept is then true): the held file's block read ahead while a
// file is held (and no batch runs on it), else what the read cache kept for filename. With
// no file held, else, the file read whole the plain way (readcache::bytesInPlace(), with the
// journal's name beside it); trusted tells whether its stamp can be trusted, as there. The
// view holds until this thread's next call that opens, reads or writes a profile file.
// False when the read must go through a session: kept false then tells it that nothing is
// kept (Kept::notCurrent). No file number free gives false, a failure the session reports.
bool bytesForRead(const std::string& filename, std::string_view& bytes, fileio::Stamp& stamp,
                  bool& trusted, bool& kept);

// The work of the public functions of the same names, for the functions built on them: they
// leave the error flag alone and return their failure. count and result are what GPPS and
// WPPS return.
Status readString(const std::string& section, const std::string& entry,
                  const std::string& defaultText, std::string& returnbuffer,
                  const std::string& filename, std::int16_t& count);
Status writeString(const std::string& section, const std::string& entry,
                   const std::string& pstring, const std::string& filename, std::int16_t& result);
std::string nextStr(const std::string& source, const std::string& delim);
Status nextInt(const std::string& source, const std::string& delim, std::int16_t& value);
std::string nextEntry(const std::string& source, std::string& rbuffer);

} // namespace kova::detail
