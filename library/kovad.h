// Korvane profile library: reads and writes Windows-style profile (.INI) files in place.
//
// A profile file is a sequence of CR LF lines: section headers "[name]", entry lines
// "name=string", comment lines beginning with ";" and empty lines. Names match without
// regard to case (ASCII and the accented letters of code page 850, or of Latin-1 in UTF-8
// after setCodePage(CodePage::utf8)) and are never trimmed.
//
// Conventions shared by every function below:
// - Strings are byte strings (code page 437) of at most 32767 bytes.
// - Truth values are -1 (true) and 0 (false); counts of 0 mean nothing was read.
// - No function throws or prints. Each clears the error flag on entry; a failing file or
//   number operation leaves its error number in errorFlag() and the function returns its
//   failure value (0, or the default for GPPI).
// - A file is opened and closed by each call, unless openProfile() holds one: then every
//   call works on the held file and ignores its own filename.
// - Threads: the held file, the error flag, the tokenizers' buffers, the blocks read ahead
//   and the numbered files belong to the calling thread, so every function may be called
//   from any thread and each thread holds a file of its own; a file still held or open
//   when its thread ends is closed then. Threads that read and write one file take turns
//   through the file locks, as processes do (see setLockTimeout), since every call locks a
//   descriptor of its own. The block lengths, the read-ahead length (see kova/kova.h) and
//   the code page (setCodePage) are settings of the whole process that any thread may
//   change at any time: a call running meanwhile may go on with the old value or the new
//   one (so choose the code page before other threads match names).
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <kova/errors.h>
#include <kova/export.h>
#include <string>
#include <vector>

namespace kova {

// ---------------------------------------------------------------------------------------
// Error flag

// The error flag as the last library operation left it: 0 for no failure, a positive
// error number for the last failure caught, or -1 after WPPS was asked to erase a missing
// section or entry. The numbers, their names and their texts are the rows of
// <kova/errors.h> (5 illegal function call: WPPS refused its arguments, 53 file not found,
// 61 disk full, ...); the classic calls never leave 80 to 82, the refusals of the config
// dialect.
KOVA_API std::int16_t errorFlag();

// The system's reason for the failure in errorFlag(), as an errno value (strerror() gives
// its text), or 0 when the last call did not fail or its failure came from no system call
// (a refused argument, a missing entry). It tells the failures that share a number apart
// without asking the system again: 70 with ETIMEDOUT for a lock not taken within the lock
// timeout, with EACCES or EPERM for a refused permission (EPERM also for a journal that
// was refused as planted, see below); 61 with ENOSPC or EDQUOT; 75 with EISDIR for a
// directory, ENXIO for a socket (or a device without its driver), EIO for a failing disk,
// and 0 for a FIFO, a device or another file that is not a regular one.
KOVA_API int errorReason();

// ---------------------------------------------------------------------------------------
// Code page of names

// How section and entry names match without regard to case, for the whole process.
// - cp437 (the default): each byte folds by itself, a-z and the 32 small accented letters
//   of code page 850 with their capitals.
// - utf8: a-z fold, and the Latin-1 letters written as two bytes: C3 A0..C3 BE (a grave
//   to thorn) match C3 80..C3 9E (A grave to Thorn), except the division sign C3 B7 and
//   the multiplication sign C3 97, which match only themselves. No other byte of 128 or
//   more folds, so "[Bär]" and "[Bår]" are different sections.
// Entry strings are never folded. The code page only decides which names match; what is
// written stays byte for byte as given.
enum class CodePage { cp437, utf8 };
KOVA_API void setCodePage(CodePage page);
KOVA_API CodePage codePage();

// ---------------------------------------------------------------------------------------
// Holding a file open across calls

// Holds filename open, so that every later call works on it (whatever filename it is
// given) until closeProfile(). Leading and trailing blanks are removed from filename, in the
// caller's string too. A missing file is created empty. A file whose mode has no write bit,
// or that this process may not write, is held for reading only: reads work, every write
// fails. If the name equals the held one without regard to case, nothing happens (also when
// both are ""); otherwise a held file is closed first, except while a batch of writes runs
// on it (see beginWrites): then nothing happens and the result is 0 with error 5.
//
// What a held file keeps from one call to the next: the block it read ahead (64 KiB), under
// the rules of "Reads answered from memory" below. A read of an unchanged held file that the
// block holds whole costs one stat of its name; any other call locks the file, makes one
// fstat and keeps the block only when that shows the stamp it was read under.
// - A reading call on an unchanged held file that an earlier call found without a journal
//   does not look for one again: a writer leaves a journal only before it changes the
//   file, so what the file holds is what the journal would restore. After any change the
//   look is made again, and a journal found is rolled back under the exclusive lock.
// - The held file is known by its name as resolved when it was held (absolute, past
//   symbolic links), so a chdir changes nothing. Each call compares the inode under that
//   name (one stat) with the held descriptor's: when another program renamed a file over
//   it or removed it, the call opens the file now under the name (creating it when
//   missing, as openProfile does) and works on that, so a held write never goes to an
//   orphaned file. When that open fails, the call fails and nothing is held any more.
//   beginWrites() looks in the same way; the batch then stays on the file it locked.
// - The cost: a read of an unchanged held file of up to 64 KiB is one stat of its name; a
//   larger one, or one whose stamp is not trusted, costs four system calls (flock, fstat,
//   stat of the name, flock to unlock); a write locks as every write does.
// Result: -1 when the file is held afterwards, 0 when it cannot be opened (52 for "" or a
// bad name, 76 for a missing directory, 75 for a directory or other non-regular file, 67
// when no file number or descriptor is free); nothing is held then.
KOVA_API std::int16_t openProfile(std::string& filename);

// Closes the held file. Result: -1 when one was held, 0 when none was.
KOVA_API std::int16_t closeProfile();

// ---------------------------------------------------------------------------------------
// Reads answered from memory
//
// A read whose file has not changed since this thread last read it is answered from the
// bytes it read then, after one stat of the name and nothing else: no open, no lock, no
// look for a journal, no read. This holds for every reading call of every face (the classic
// calls and what is built on them, kova::Profile, kova/kova.h, kova/winprofile.h, the
// listings); the writes always take the locked path.
// - What is kept: per thread, the held file's block read ahead, and the whole of at most 8
//   files read by name (per call), each of at most 64 KiB (the read-ahead length; a larger
//   file is never kept, so memory stays that of 8 small files however large the files
//   read; every desktop entry and unit file of a Debian desktop fits, and a thread that
//   reads more files keeps those it read last). A file is kept only when one
//   read, under the file's shared lock and after the look for a journal, held all of it.
//   Each thread keeps its own: a thread never answers from another's bytes.
// - Where a section stands in those bytes: the classic calls (GPPS and what is built on it)
//   remember, per thread, where the last 8 sections they looked for stand in the bytes
//   under a stamp, by the section's name as given and the code page, so that a read of the
//   same section while the stamp holds looks for its header no more; the same stamp shows
//   the same bytes, and a read under any other stamp looks again. A read of one entry
//   remembers the same way where the last 16 entries it read stand, and their values, by
//   the section's and the entry's names as given: a read of one of them while the stamp
//   holds looks for neither its header nor its line. A place under an earlier stamp of
//   the same file (its device and inode) is given to the same names under the new one, so
//   that a file that changes again and again keeps one place for each.
// - The stamp: the fstat taken under that lock (device, inode, length, modification and
//   change times, to the nanosecond). A later read stats the name; when any of these
//   differs, or the name leads to no regular file, it takes the locked path (and keeps
//   what it reads then). Every write and truncation, by this process or another, through
//   this library or not, moves the change time; a crashed writer's torn file has a new one
//   and sends the read to the journal; a file renamed over the name has another inode. A
//   write that this thread makes drops what it kept for that name as well.
// - A stamp is trusted only when the coarse clock (CLOCK_REALTIME_COARSE), read just before
//   that fstat, had already passed the change time it shows: a file system that takes its
//   times from that clock could give a second change within the same tick the same change
//   time. A file changed within the current tick is read through the locked path until the
//   tick (a few milliseconds) is over.
// - Only on local file systems, asked once per file (fstatfs): ext2/3/4, XFS, Btrfs, tmpfs,
//   ramfs, F2FS, ZFS, JFS, ReiserFS and overlayfs. NFS, SMB/CIFS, 9p, Ceph, FUSE and every
//   other kind always take the locked path: their times may come from another machine's
//   clock, late, or from a program.
// - A clock set back behind the moment a stamp was taken drops that stamp.
// - A classic read of one entry that finds nothing kept makes the locked path's calls and no
//   more (open, shared lock, fstat, the look for the journal, one read, close) for a file
//   of up to 64 KiB, named through no symbolic link, that no writer holds locked and beside
//   which no journal stands, and searches the bytes read where they stand; anything else
//   takes the full locked path. Each thread keeps the header and the key it last searched
//   for so, folded (by the names as given and the code page), so that a read of the same
//   entry of a file that changed again folds nothing.
// What it cannot see, and what it relies on:
// - A program that changes the file through a shared writable mmap: the kernel need not
//   move the times until the pages are written back, so until then reads are answered from
//   the bytes kept, as they are by a reader that read the file a moment before.
// - It relies on the kernel setting the change time, which no user can set: a program that
//   puts the modification time back (touch -d, utimensat) still moves the change time. A
//   change made while the clock stood set back to before the stamp, in the same tick as a
//   stamp read afterwards, with the same length and times, is not seen; setting the clock
//   back is seen when the next read finds it behind the stamp.
// - The file's permissions are those found when it was kept: a chmod moves the change time,
//   but a process that changes its own user meanwhile is judged as when it read.
// - It sees a file by what its name leads to now: a read through another name (a link) of
//   a file that changed is caught by the change time all the same.

// ---------------------------------------------------------------------------------------
// Crash safety and files shared between processes
//
// Every call locks its file for as long as it runs: shared while it reads, exclusive while
// it writes or rolls back a journal (flock, which belongs to the open file: closing another
// descriptor of the file never drops it). A held file is locked per call, never across
// calls, so several programs can each hold the same file. So concurrent calls of several
// processes on one file take turns, in the order they came: none loses another's entry,
// and a reader sees the file as it was before or after a write, never half moved. The
// locks are advisory: a program that does not use this library (an editor) is not held
// back by them. While a call waits for a lock it sets a timer of its thread that raises
// the signal SIGRTMAX - 1, with a handler of its own; the signal's handler and mask are put
// back before the call returns.
//
// Every write under durable or consistent first saves what it will overwrite in a rollback
// journal beside the file, named as the file with "-journal" after it ("app.ini" gets
// "app.ini-journal"), changes the file in place and then gives the journal up (under
// durable it is kept, idle, see below; under consistent it is removed). The journal
// sits beside the file that the name leads to: symbolic links, of the file and of the
// directories on its way, are followed first, so every name that reaches the file through
// links finds the same journal. The journal holds the file's length and its bytes from the
// first changed position up to the old end (only the replaced bytes when a line keeps its
// length, none for an append), written block by block, so memory stays flat, and what
// identifies the file and the write: the file's inode, its birth time where the file system
// keeps one (statx), and a checksum of the up to 4096 bytes just before the first changed
// position, which the write never touches. Any later call on the file, in any process (a
// read, a write, openProfile), that finds a journal rolls the file back to the saved bytes
// and length before it does anything else, and makes the rollback durable (the file synced,
// the journal removed, the directory synced) whatever the durability level of the process
// that makes it. A write that fails part way (a full disk) rolls itself back at once, so a
// failed write leaves the file as it was, sparse files included. The file keeps its inode,
// owner, mode, links and extended attributes; the journal is created with the file's read
// and write bits for its owner and group, never for others. The directory must let the
// journal be created: where it does not, the write fails with 70 (or the number of what
// failed) and the file is left as it was; a file held for reading only never gets a journal
// (and a call on it that finds one fails with 70 rather than read a torn file). A write that
// creates the file writes it under a temporary name beside it (".app.ini.kova-new-..."),
// syncs it under durable and links it into place, so that a crash or a power failure leaves
// no file or the whole one; link never replaces a file that another process created
// meanwhile: the write is then made on that file.
//
// The kept journal: a durable write leaves its journal beside the file, idle: 8 zero bytes,
// too short to hold a journal's 56-byte header. The next durable write fills it again in
// place and makes it idle again (its magic zeroed and synced, then the journal cut back to 8
// bytes), so it creates and removes no name. A journal shorter than 56 bytes is no journal
// to every call: a read sees that from the one stat it makes of the name, and no call opens,
// applies or removes it; a journal reaches its full length, on the disk, before its write
// touches the file. Removing an idle journal is harmless. A write uses the idle journal only
// when it is the write's own: a regular file (a symbolic link is never followed) of the
// process's user, with one link, exactly 8 bytes long, no permission bit that a new journal
// would lack and the read bits a new one would have; any other (another user's, one whose
// file changed its mode since) is replaced by a new journal, as a journal left by a crash is.
// No journal is kept beside a file that others may write (its owner is another user, or
// its mode lets its group or others write) in a directory that lets only a file's owner
// remove it (the sticky bit, as /tmp has), since they could not remove ours; a batch whose
// journal took a record (a write below the ones before) removes it too; consistent and
// none keep no journal (a journalled write under consistent removes an idle one).
//
// Which journal is applied, and what is done with the others:
// - A journal cut short or half written by a crash fails its checksum and is removed: the
//   file was not touched before the journal was whole. One shorter than 56 bytes (an idle
//   one) is left where it is.
// - A whole journal is applied only when its write could have left the file as it is: the
//   same inode, the same birth time (where the file system keeps one), the file at least as
//   long as the untouched bytes before the first saved position, and those bytes as they
//   were. Any other (the file was replaced under its name, removed and created again on a
//   reused inode, or rewritten by an editor since the crash) is set aside as
//   "app.ini-journal-stale" (replacing one set aside before) and the file is left as it is.
//   An editor that rewrote the file keeping its inode and the bytes before the first changed
//   position cannot be told from the torn file: its later bytes are rolled back.
// - A journal is applied only when its owner could have written the file: root, the
//   file's owner, or the user of the process that finds it (who may write the file
//   anyway). A journal of anyone else, also of a member of the group of a group-writable
//   file, is refused: the call fails with 70 (errorReason() EPERM) and the file and the
//   journal stay as they are, until the file's owner or root removes or applies it (a
//   write of a group member is rolled back by that member's or the owner's next call, and
//   by root's). So a journal planted in a directory that others may write (/tmp) never
//   rewrites the file of a user who did not write it.
// - A FIFO, a device, a socket or a directory under the journal's name is never opened in
//   a way that blocks, never read and never removed: every call on the file fails with 75.
// - Journals of the previous version (KOVAJNL1, which named the file by its device and
//   inode) are still applied when both match, and set aside otherwise.
//
// What survives what, beyond a crash:
// - A remount (a reboot, a loop image mounted on another device, btrfs): the device number
//   may change, the inode and birth time do not: the journal is applied.
// - Symbolic links: the journal is beside the file they lead to, whichever name a write or
//   a later call uses.
// - Hard links: a file reached under two names in different directories has a journal
//   beside each: a crashed write is rolled back by the calls that use a name in the
//   directory it used.
// - An editor that rewrites the file, or removes it and writes a new one, after a crash:
//   see above; the journal is set aside.
// - A held file renamed over or removed by another program: the next call on it notices
//   (see openProfile) and works on the file now under the name.
// - A chdir after openProfile: the held file keeps its resolved name and its journal.
//
// What survives what, by durability level:
// - Durability::durable (the default): a killed or crashed process, and a power failure or
//   a crash of the system, leave the file old or new, byte for byte. Each write costs the
//   journal's bytes and three fdatasyncs (the journal, the file, the journal made idle),
//   and, the first time or when the journal had to be replaced, an fsync of its directory
//   for the new journal's name; when the call returns the new file is on the disk. The
//   syncs are fdatasyncs: the file's bytes and length are durable, its modification and
//   change times may come back older after a power failure. A write that creates its
//   file and a rollback still fsync; a batch whose journal took records removes it at the
//   end and fsyncs its directory.
// - Durability::consistent: a killed or crashed process leaves the file old or new; after
//   a power failure it may be torn. No fsync: the cost is writing the journal's bytes. A
//   line replaced by one of equal length within one 4096-byte page of the file is one write
//   call, which no kill can tear (Linux checks for a fatal signal between the pages of a
//   write only), and has no journal.
// - Durability::none: the file is written in place without a journal: a kill in the middle
//   of a move may tear the file. A growing write that fails on a full disk before it has
//   moved a byte cuts the file back to its old length, but a full disk met while moving
//   bytes into the holes of a sparse file leaves it torn. Locks, and rolling back journals
//   that others left, stay on.
enum class Durability { durable, consistent, none };

// Each level with its word, one row for each: the kova command's --durability takes the
// words, and a level's constant in the C interface (KOVA_DURABLE, KOVA_CONSISTENT and
// KOVA_NONE in kova/kova.h) is the place of its row.
struct DurabilityLevel {
    Durability level;
    const char* word;
};
inline constexpr DurabilityLevel durabilityLevels[] = {
    {Durability::durable, "durable"},
    {Durability::consistent, "consistent"},
    {Durability::none, "none"},
};

// Sets the durability of every later write of this process. Reads are not affected, except
// that a rollback under durable is made durable before the journal is removed.
KOVA_API void setDurability(Durability level);
KOVA_API Durability durability();

// How long a call waits for a lock that another process holds, in milliseconds (5000 unless
// set; a negative value counts as 0, which gives up at once), in all: a call that needs a
// second lock (a read that finds a journal to roll back) waits only for what is left. Past
// it the call fails with 70 (errorReason() ETIMEDOUT) and changes nothing: a write returns 0, a read returns 0 with returnbuffer "" (not
// the default), GPPI its default. openProfile locks only to roll back a journal it finds;
// if it cannot, it returns 0 with error 70 and holds nothing.
KOVA_API void setLockTimeout(std::int32_t milliseconds);
KOVA_API std::int32_t lockTimeout();

// ---------------------------------------------------------------------------------------
// Several writes as one

// A batch makes several writes to the held file one change: other processes (and other
// threads, through their own descriptors) see the file as it was before the batch or after
// it, and a crash or a failure part way leaves it as it was before.
//
//     std::string name = "app.ini";
//     if (openProfile(name) == -1 && beginWrites() == -1) {
//         bool ok = WPPS("a", "x", "1", "") == -1 && WPPS("b", "y", "2", "") == -1;
//         ok ? commitWrites() : abandonWrites();
//     }
//     closeProfile();
//
// beginWrites() locks the held file exclusively (waiting as the calls do, see
// setLockTimeout; a journal left by an unfinished write is rolled back first) and keeps
// it locked until commitWrites() or abandonWrites(). Every write of the calling thread in
// between (WPPS and everything built on it) goes to the held file under that lock, whatever
// file it names, as every call does while a file is held; all of them share one journal:
// the file's length before the batch and its bytes from the lowest position any of them
// changes to the old end. Reads in the batch see its writes.
// - commitWrites(): makes the batch durable as one write is (under durable the file is on
//   the disk on return), gives the journal up as one write does (kept, idle, under durable,
//   unless a write of the batch saved below the ones before it) and unlocks. -1 on success; 0 when no batch
//   runs (5), when a write of the batch failed part way (its error again; the file is as
//   it was before the batch), or when the last steps fail (the batch is undone then).
// - abandonWrites(): puts the file back as it was before the batch and unlocks. -1, or 0
//   when no batch runs (5) or the rollback fails (its error; the journal stays and the
//   next call on the file rolls it back).
// - A write that fails before it changes the file (refused arguments, a missing entry to
//   erase, a journal that cannot be written) fails alone; the batch goes on. A write that
//   fails once it has begun on the file (a full disk, an I/O error) puts the file back as
//   it was before the batch: every later write of the batch fails with 5 and
//   commitWrites() returns 0 with the first failure's error.
// - A process killed in a batch leaves its journal: the next call on the file rolls the
//   whole batch back. closeProfile() abandons the batch; openProfile() of another file is
//   refused while it runs (5), and the batch goes on.
// - The durability in force at beginWrites() counts for the whole batch. Under
//   Durability::none a batch has no journal: it only keeps others out until it ends, and
//   a failure or a crash part way leaves the writes before it.
// The journal's bytes grow with what the batch changes: one save of the tail behind the
// lowest change, however many writes follow.
// beginWrites() returns -1, or 0 when no file is held or a batch already runs (5), the
// held file is read-only (70), or the lock or the rollback fails (70 past the lock wait).
KOVA_API std::int16_t beginWrites();
KOVA_API std::int16_t commitWrites();
KOVA_API std::int16_t abandonWrites();

// ---------------------------------------------------------------------------------------
// Reading

// Reads from filename; never changes or creates a file. The mode follows from the
// arguments:
// - section "": the names of all section headers (a line "[name]..." at the start of the
//   file or after a CR LF), each followed by CR. Result: the number of names.
// - section and entry given: the entry string of the first line "entry=..." of the section,
//   everything after the first "=" up to the line's CR, unchanged. Result: its length. An
//   empty entry string gives "" and 0 (the default is not used).
// - entry "", defaultText not "": the entry names of the section, each followed by CR.
// - entry "", defaultText "": every entry line of the section whole, each followed by CR.
//   Listings skip comment lines (";..."), empty lines and lines without "=". Result: the
//   number of items.
// A section runs from its header to the first "[" after it, wherever that stands.
// returnbuffer receives defaultText when the file is not present (missing, not a regular
// file, or read-only and not held), when the section is missing, and when the entry is
// missing; the result is 0 then.
// Failures, with returnbuffer "" and result 0: section or entry beginning with ";"; the
// open fails; a line or a listing would pass 32767 bytes (14); a read fails.
KOVA_API std::int16_t GPPS(const std::string& section, const std::string& entry,
                           const std::string& defaultText, std::string& returnbuffer,
                           const std::string& filename);

// Reads an entry through GPPS (with defaultValue in integer text form as the default) and
// converts it: blanks, tabs, CR and LF are ignored anywhere; a sign, digits, a fraction and
// an exponent (E or D) are read up to the first byte that cannot continue the number; the
// value is rounded half to even (2.5 -> 2, 3.5 -> 4). Text without a number gives 0.
// Result: the value, or defaultValue when nothing was read (missing file, section or entry,
// empty entry string, any GPPS failure) or the value lies outside -32768..32767 (the
// overflow error 6 is left in the flag).
KOVA_API std::int16_t GPPI(const std::string& section, const std::string& entry,
                           std::int16_t defaultValue, const std::string& filename);

// ---------------------------------------------------------------------------------------
// Writing

// Writes into filename in place, creating a missing file (in every mode). The mode:
// - entry "" or NUL (the one-byte string "\0"): erases the section, from its header line
//   up to the next "[" or the end of the file. Where that "[" stands inside a line (in an
//   entry string, or after the header's "]"), the erasure runs on to the next line that
//   begins with "[", so that the rest of the line never becomes a header.
// - pstring NUL: erases the entry's line with its CR LF.
// - otherwise: sets the entry. An existing line "entry=..." is rewritten in its place as
//   entry "=" pstring (the entry name as given here); a missing entry is inserted as a new
//   line after the last line of the section, in front of the empty line that closes it
//   (where no empty line closes it, at the section's end, never inside a line); a missing
//   section is appended at the end of the file as "[section]" CR LF, the entry line,
//   CR LF and an empty line (after a CR LF first if the file does not end with one).
// pstring is written unchanged otherwise: a "[" in it ends the section for later reads and
// writes. No argument can add a line or change what another line means: text that would
// is refused (see below), in every writer built on WPPS too (WPPI, WPPSA, WPPIA, WPPSE).
// Result: -1 on success, 0 on failure. Failures:
// - section "", section or entry beginning with ";": nothing is opened, the flag stays 0.
// - 5 (illegal function call), nothing is opened: section, entry or pstring holding a CR
//   or an LF; entry beginning with "[" or holding "="; section holding "]". The pstring of
//   an erased section is never written and not looked at; entry "" or NUL still erases the
//   section, pstring NUL the entry, and an empty pstring writes "entry=".
// - 14, nothing is opened: a header or entry line past 32767 bytes.
// - the open fails; a read-only file (70, the file is unchanged).
// - 5, the file unchanged: a new entry in a section whose header line holds a "[" after
//   its "]" (the section ends inside its header line, so no entry of it could be read).
// - erasing a missing section or entry (the flag is -1).
// - a failure while writing or moving (for example 61 when the disk is full: a file that
//   was to grow is left unchanged).
KOVA_API std::int16_t WPPS(const std::string& section, const std::string& entry,
                           const std::string& pstring, const std::string& filename);

// Writes pint through WPPS in integer text form: a blank before a value of zero or more,
// "-" before a negative one ("Port= 1", "Port=-5"). Never erases.
// Result: -1 on success; 0 when section, entry or filename is "" or entry is NUL (even
// while a file is held) or WPPS fails (also with 5 for the names WPPS refuses).
KOVA_API std::int16_t WPPI(const std::string& section, const std::string& entry, std::int16_t pint,
                           const std::string& filename);

// ---------------------------------------------------------------------------------------
// Tokenizers
//
// Each tokenizer walks one text: the first call hands it over as source, every further call
// passes "" as source and gets the next piece. Each keeps the rest of its text in a buffer
// of its own, so the three can be interleaved; a non-empty source replaces whatever was
// left of the tokenizer's previous text. Searches are exact and case-sensitive, and nothing
// is trimmed (a source of one blank is not empty). Each clears the error flag on entry.
// The array readers use the same buffers, so calling one of them in the middle of a walk
// starts the tokenizer that it uses afresh.

// The next piece of a text of values joined by delim ("dogs/cats/birds" by "/" gives
// "dogs", "cats", "birds"): the text before the next occurrence of the whole of delim,
// which is dropped. Without a further delim the rest of the text is returned and the
// buffer emptied, so "" means the end, though an empty piece ("a//b") looks the same.
// An empty delim returns source itself ("" while continuing) and empties the buffer.
KOVA_API std::string getNextStr(const std::string& source, const std::string& delim);

// The next integer of a text of numbers joined by delim (" 1, 2, 3" by "," gives 1, 2, 3),
// read with the integer conversion of GPPI: blanks, tabs, CR and LF are ignored anywhere
// in the number, a fraction is rounded half to even, and reading stops at the first byte
// that cannot continue the number. delim counts as its first character only: the buffer
// resumes one character after the start of each match. A token that does not start (after
// blanks) with a digit or "-" is skipped, at most one per call ("x,5" gives 5; "+5,6"
// gives 6). There is no end marker: when nothing is left the result is 0, so callers must
// know how many values to take. A value outside -32768..32767 gives 0 and leaves error 6
// (overflow); the buffer still moves past the next delim. An empty delim converts source
// itself and empties the buffer.
KOVA_API std::int16_t getNextInt(const std::string& source, const std::string& delim);

// The next line of a section listing (the text GPPS returns for an empty entry and an
// empty default: "name=string" lines, each ended by CR): returns the entry name, the text
// before the line's first "=", and sets rbuffer to the rest of the line (which may hold
// further "="); a line without "=" is the name, with rbuffer "". When no CR is left both
// are "" and the text after the last CR stays unreturned. An LF after a CR is not dropped:
// it begins the next line. An empty line also gives an empty name.
KOVA_API std::string getNextEntry(const std::string& source, std::string& rbuffer);

// ---------------------------------------------------------------------------------------
// Arrays kept in one delimited entry

enum class ArrayKind { Dynamic, Static };

// A caller's one-dimensional array indexed from lbound() to ubound(), both inclusive.
// A dynamic array may be re-dimensioned by the readers (keeping its lower bound) and can
// be left with no elements at all; a static array keeps its bounds for its whole life.
// T is std::string or std::int16_t.
template <typename T> class BoundedArray {
  public:
    // An upper bound below the lower bound gives an array with no elements.
    BoundedArray(std::int16_t lower, std::int16_t upper, ArrayKind kind = ArrayKind::Dynamic)
        : lower_(lower), kind_(kind) {
        resize(upper);
    }

    // False once a dynamic array was left with no elements.
    bool hasElements() const { return !items_.empty(); }
    std::int16_t lbound() const { return lower_; }
    // lbound() - 1 while the array has no elements.
    std::int16_t ubound() const {
        return static_cast<std::int16_t>(lower_ + static_cast<int>(items_.size()) - 1);
    }
    bool isStatic() const { return kind_ == ArrayKind::Static; }
    std::size_t size() const { return items_.size(); }

    // index must lie within lbound()..ubound().
    T& operator[](std::int16_t index) {
        assert(index >= lower_ && index <= ubound());
        return items_[static_cast<std::size_t>(index - lower_)];
    }
    const T& operator[](std::int16_t index) const {
        assert(index >= lower_ && index <= ubound());
        return items_[static_cast<std::size_t>(index - lower_)];
    }

    // Discards every element and gives the array the bounds lbound()..upper, the new
    // elements "" or 0. An upper bound below lbound() or above 32767 leaves no elements
    // and fails, as does any call on a static array (which is left untouched). True on
    // success.
    bool redimension(int upper) {
        if (isStatic()) return false;
        items_.clear();
        return resize(upper);
    }

  private:
    bool resize(int upper) {
        if (upper < lower_ || upper > INT16_MAX) return false;
        items_.assign(static_cast<std::size_t>(upper - lower_ + 1), T{});
        return true;
    }

    std::int16_t lower_;
    ArrayKind kind_;
    std::vector<T> items_;
};

// An array is stored as one entry string: the texts of its elements from lbound() to
// ubound() joined by delim, empty elements included ("a", "", "c" by "/" is "a//c"). An
// integer's text has a blank before a value that is zero or positive (5, 6 by "," is
// " 5, 6"). delim is meant to be one character other than CR or LF; elements that hold
// delim read back as several items, and a CR or LF in delim or in an element makes WPPS
// refuse the write (5).

// WPPSA stores a string array, WPPIA an integer array, through one WPPS call (the section
// and the entry are created when missing, an existing entry string replaced). -1 when
// written. 0, with nothing opened or written, when section, entry, delim or filename is
// empty (also while a file is held), when section or entry begins with ";", when the
// array has no elements (error 9), or when the entry string would pass 32767 bytes
// (error 14); otherwise 0 on any failure of WPPS (which also refuses, with error 14, an
// entry line of name, "=" and entry string past 32767 bytes, and with error 5 a line end
// in the names or the entry string and the other names listed at WPPS).
KOVA_API std::int16_t WPPSA(const std::string& section, const std::string& entry,
                            const std::string& delim, const BoundedArray<std::string>& array,
                            const std::string& filename);
KOVA_API std::int16_t WPPIA(const std::string& section, const std::string& entry,
                            const std::string& delim, const BoundedArray<std::int16_t>& array,
                            const std::string& filename);

// The readers read one entry with one GPPS call and fill the array from its lower bound.
// GPPSAD and GPPIAD re-dimension a dynamic array to the number of items read, keeping its
// lower bound; GPPSAS and GPPIAS keep the array's bounds, fill at most as many elements as
// it has and leave the elements after them unchanged. The result is the number of items
// read (dynamic) or of elements filled (static).
//
// With an entry name, the entry string is cut at each delim: the string readers take the
// pieces as getNextStr gives them, the integer readers as getNextInt gives them (so an item
// that does not start with a digit or "-" is skipped and a later element gets 0; an item
// out of range reads as 0). An empty delim makes the whole entry string one item.
// With an empty entry, the array is filled from the whole section: the string readers
// take the entry names when delim is not empty and the entry strings when it is; the
// integer readers convert each entry string as GPPI does (an out-of-range one leaves its
// element unchanged and error 6 in the flag). Comment lines and lines without "=" do not
// count. With an empty section and an empty entry, the string readers with a non-empty
// delim take the names of all sections of the file, in file order.
//
// Failures: 0 with the array untouched for a name beginning with ";", a file that cannot
// be opened, an empty entry string, a section without entries, or a file without sections
// (for the section names). A missing file, section or entry: the integer readers, and the
// string readers with an empty delim, return 0 with the array untouched; the string readers
// with a non-empty delim read delim itself as the entry string, that is two empty items
// (GPPSAD re-dimensions to two elements "", GPPSAS sets up to two elements to ""). GPPSAD
// asked for the entry names of a missing section is left with no elements, returns 0 and
// leaves error 9. A dynamic reader handed a static array returns 0, reads nothing and
// leaves the array untouched (error 9); a dynamic one that would need bounds past 32767
// returns 0 and leaves it untouched (error 6).
//
// The readers restart the tokenizers they use: the string readers getNextStr's buffer,
// the integer readers getNextInt's, and both getNextEntry's for a whole section.
KOVA_API std::int16_t GPPSAD(const std::string& section, const std::string& entry,
                             const std::string& delim, BoundedArray<std::string>& array,
                             const std::string& filename);
KOVA_API std::int16_t GPPSAS(const std::string& section, const std::string& entry,
                             const std::string& delim, BoundedArray<std::string>& array,
                             const std::string& filename);
KOVA_API std::int16_t GPPIAD(const std::string& section, const std::string& entry,
                             const std::string& delim, BoundedArray<std::int16_t>& array,
                             const std::string& filename);
KOVA_API std::int16_t GPPIAS(const std::string& section, const std::string& entry,
                             const std::string& delim, BoundedArray<std::int16_t>& array,
                             const std::string& filename);

// ---------------------------------------------------------------------------------------
// Enciphered entries
//
// The entry string is pstring enciphered with the key cipher (see kova/crypto.h): two
// upper-case hex digits per character, so the file stays plain text. Only the first ten
// characters of cipher count; a shorter key counts as padded with blanks, a NUL in it as a
// blank. Nothing checks the key: a wrong one gives other text of the same length.
//
// The cipher hides text from a casual look at the file; it is not encryption. Anyone who
// can read the file can recover the values: a few known or guessed characters of one value
// give away the key text, and with it every value enciphered with the same key. Keep real
// secrets (passwords, tokens) out of profile files, or encrypt them with a real tool, such
// as a key store or gpg, before writing them.

// Writes pstring enciphered, as WPPS does (creating the file, section or entry when
// missing). -1 when written; 0 on any failure of WPPS, and 0 without writing, with error
// 14, for a pstring of more than 16383 characters (its hex text would pass 32767 bytes;
// WPPS refuses a little less already, an entry line past 32767 bytes).
KOVA_API std::int16_t WPPSE(const std::string& section, const std::string& entry,
                            const std::string& cipher, const std::string& pstring,
                            const std::string& filename);

// Reads an entry as GPPS does and deciphers it into returnval; the result is the length of
// the deciphered text (half the stored length, rounded up). Characters below code 32 come
// back as ".", so tabs, CR and LF do not survive. Stored text may use small letters and
// blanks around a pair; an odd last digit is read alone, and a character that is no hex
// digit counts as 0. When nothing is read the result is 0 and returnval is what GPPS left:
// defaultText, not deciphered, for a missing file, section or entry; "" for an empty entry
// string or a name beginning with ";".
KOVA_API std::int16_t GPPSE(const std::string& section, const std::string& entry,
                            const std::string& defaultText, const std::string& cipher,
                            std::string& returnval, const std::string& filename);

// ---------------------------------------------------------------------------------------
// Whole files, for programs that show or reset one

// Hands every line of filename to line, in file order, without its line end: a line ends at
// CR LF, at a bare LF or at a bare CR, and a last line without a line end is handed over as
// well (an empty file has no line). The file is read block by block, so memory stays that of
// one block and the longest line, whatever the file's length. Reads filename itself, also
// while another file is held, and never creates it. As GPPS does, the call locks the file
// (shared) for as long as it runs and first rolls back a journal that an unfinished write
// left; line is called under that lock, so it should not call the library on the same file
// (its writes would wait for the lock). An exception that line throws leaves the call, the
// file closed and unlocked.
// Result: -1 when every line was handed over, 0 on failure: 53 for a missing file (also one
// in a missing directory), 52 for "" or a bad name, 75 for a directory or other non-regular
// file (a FIFO is never opened), 70 when reading is refused or the lock's wait runs out, 14
// at a line past 32767 bytes (the lines before it have been handed over), or the error of a
// failed read.
KOVA_API std::int16_t readTextLines(const std::string& filename,
                                    const std::function<void(const std::string&)>& line);

// Empties filename: cuts it to length 0, creating it empty when missing. It is one write as
// WPPS makes them: under the file's exclusive lock, after the rollback of a journal that an
// unfinished write left, with the file's bytes saved in its journal first under durable and
// consistent, so that a failure or a crash leaves the file as it was. While a file is held
// the call empties the held file (whatever filename it is given) and joins the batch that
// runs on it. Result: -1 when the file is empty afterwards, 0 on failure: a read-only file
// (70, unchanged), or the failure of the open (52, 75, 76 as for openProfile), the lock,
// the journal or the cut.
KOVA_API std::int16_t emptyFile(const std::string& filename);

} // namespace kova
