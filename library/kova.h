/* The C interface of the Korvane profile library, for C programs and for other languages
 * through a C foreign-function interface (Python's ctypes, for example). C99 and C++.
 *
 * Each function here calls the C++ function of <kova/kovad.h> with the same name in upper
 * case (kova_gpps is GPPS, kova_open_profile is openProfile), with its modes, results and
 * failures; that header is the manual. What differs:
 *
 * - Strings in are NUL-terminated; a null pointer counts as "". Where the C++ call gives the
 *   one-byte string "\0" a meaning (an erasing WPPS), a null pointer stands for it.
 * - A string out goes to (char* buffer, size_t size): at most size - 1 bytes and a closing
 *   NUL are stored (nothing when size is 0, or when buffer is null), and *length, when
 *   length is not null, is set to the whole length of the result without its NUL. The
 *   result was cut short when *length >= size. Entry strings may hold NUL bytes; *length
 *   counts them. A buffer of KOVA_MAX_STRING + 1 bytes always suffices.
 * - The error flag, the held file and the tokenizers belong to the calling thread, as in
 *   C++. The settings at the end are the whole process's.
 */
#ifndef KOVA_KOVA_H
#define KOVA_KOVA_H

#include <kova/errors.h>
#include <kova/export.h>
#include <kova/version.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest string the library reads, writes or returns. */
#define KOVA_MAX_STRING 32767

/* The version of the library that is running, "1.1.0"; KOVA_VERSION_STRING is the one these
 * headers came with. */
KOVA_API const char* kova_version(void);

/* ---- Error flag ---- */

/* The calling thread's error flag as its last call left it (see errorFlag()). */
KOVA_API int16_t kova_error_flag(void);
/* The text of an error number's row in <kova/errors.h>: "Disk full" for 61, "Nothing to
 * erase" for -1; "" for 0, "Unknown error" for a number without a row. Never null. */
KOVA_API const char* kova_error_text(int16_t number);
/* The system's reason (an errno value) for the calling thread's last failure, 0 when there
 * is none or it came from no system call (see errorReason()). */
KOVA_API int kova_error_reason(void);

/* ---- Holding a file ---- */

/* openProfile(): holds filename (trimmed of blanks) for the calling thread. -1 or 0; a
 * null filename is refused with 5 and leaves a held file as it is. */
KOVA_API int16_t kova_open_profile(const char* filename);
/* closeProfile(): -1 when a file was held, 0 when none was. */
KOVA_API int16_t kova_close_profile(void);
/* The name of the calling thread's held file ("" when none) into buffer. Returns 1 when a
 * file is held, 0 when none is. */
KOVA_API int kova_held_file(char* buffer, size_t size, size_t* length);

/* beginWrites(), commitWrites(), abandonWrites(): several writes to the held file made or
 * undone as one, under one lock and one journal. Each returns -1 or 0. */
KOVA_API int16_t kova_begin_writes(void);
KOVA_API int16_t kova_commit_writes(void);
KOVA_API int16_t kova_abandon_writes(void);

/* ---- Dialect ---- */

/* The rules by which the calling thread's kova_gpps, kova_gppi, kova_wpps and kova_wppi read
 * and write (kova/dialect.h tells each): KOVA_CLASSIC (the default: the classic calls
 * themselves), KOVA_WINDOWS or KOVA_CONFIG. Another value is refused: the result is 0 with
 * error 5 and the dialect stays as it was; else -1. The enciphered calls, the tokenizers
 * and the classic calls of C++ keep the classic rules. Under KOVA_WINDOWS and KOVA_CONFIG:
 * - kova_gpps gives the value (its length is the result), or default_text with result 0
 *   when the file, the section or the entry is missing; with entry "" the section's lines
 *   ("name=value", or a line without "=" as it stands), or with default_text not "" its
 *   entry names alone; with section "" the names of the sections. Each item of a listing
 *   is followed by a CR, and the result is their count. Under KOVA_CONFIG a repeated
 *   section or entry is listed once, with the value of its last line.
 * - kova_gppi converts the value as GPPI does; default_value for a missing or empty one.
 * - kova_wpps writes the value, or erases the entry (pstring null) or the section (entry
 *   null); -1 when done, 0 on a failure or when there was nothing to erase (error -1).
 *   KOVA_CONFIG refuses, with nothing opened, a bad section name (error 80), a bad entry
 *   name (81) or a value holding a line end (82); KOVA_WINDOWS refuses them with 5.
 * - kova_wppi writes the number in decimal ("8080", no blank before it). */
#define KOVA_CLASSIC 0
#define KOVA_WINDOWS 1
#define KOVA_CONFIG 2
KOVA_API int16_t kova_set_dialect(int dialect);
KOVA_API int kova_dialect(void);

/* ---- Reading and writing ---- */

/* GPPS(): the result is GPPS's (a length or a count); the text goes to buffer. */
KOVA_API int16_t kova_gpps(const char* section, const char* entry, const char* default_text,
                           char* buffer, size_t size, size_t* length, const char* filename);
KOVA_API int16_t kova_gppi(const char* section, const char* entry, int16_t default_value,
                           const char* filename);
/* WPPS(): entry null erases the section, pstring null erases the entry. */
KOVA_API int16_t kova_wpps(const char* section, const char* entry, const char* pstring,
                           const char* filename);
KOVA_API int16_t kova_wppi(const char* section, const char* entry, int16_t pint,
                           const char* filename);
/* GPPSE(), WPPSE(): entries enciphered with a key. The cipher hides text from a casual look
 * at the file; it is not encryption. Anyone who can read the file can recover the values:
 * a few known or guessed characters of one value are enough to decipher every value
 * enciphered with the same key. Keep real secrets (passwords, tokens) out of profile files,
 * or encrypt them with a real tool, such as a key store or gpg, before writing them. */
KOVA_API int16_t kova_gppse(const char* section, const char* entry, const char* default_text,
                            const char* cipher, char* buffer, size_t size, size_t* length,
                            const char* filename);
KOVA_API int16_t kova_wppse(const char* section, const char* entry, const char* cipher,
                            const char* pstring, const char* filename);

/* ---- Tokenizers ---- */

/* getNextStr(), getNextEntry(): the piece goes to buffer (it is taken from the tokenizer
 * even when it does not fit). kova_get_next_entry returns the entry name in name and the
 * rest of the line in value. */
KOVA_API void kova_get_next_str(const char* source, const char* delim, char* buffer, size_t size,
                                size_t* length);
KOVA_API int16_t kova_get_next_int(const char* source, const char* delim);
KOVA_API void kova_get_next_entry(const char* source, char* name, size_t name_size,
                                  size_t* name_length, char* value, size_t value_size,
                                  size_t* value_length);

/* ---- Settings of the whole process ----
 * Any thread may change them at any time; a call running meanwhile may go on with the old
 * value or the new one. The block lengths and the read-ahead length change only the speed. */

/* The block lengths of the searches and the moves: a search reads a first block of
 * search_first bytes and doubles it up to search_max; a move copies move bytes at a time.
 * 0 counts as 1. The defaults are 128, 262144 and 1048576. */
KOVA_API void kova_set_block_lengths(size_t search_first, size_t search_max, size_t move);
KOVA_API void kova_get_block_lengths(size_t* search_first, size_t* search_max, size_t* move);
/* The length of the block read ahead of small reads (65536 by default; 0 turns it off). */
KOVA_API void kova_set_read_ahead_length(size_t length);
KOVA_API size_t kova_read_ahead_length(void);

/* What survives what (see setDurability): KOVA_DURABLE (the default), KOVA_CONSISTENT or
 * KOVA_NONE, each the place of its level's row in kova::durabilityLevels (kova/kovad.h).
 * Another level is refused: the result is 0 with error 5 and the level stays as it was;
 * else -1. */
#define KOVA_DURABLE 0
#define KOVA_CONSISTENT 1
#define KOVA_NONE 2
KOVA_API int16_t kova_set_durability(int level);
KOVA_API int kova_durability(void);
/* How long a call waits for a lock held elsewhere, in milliseconds (see setLockTimeout). */
KOVA_API void kova_set_lock_timeout(int32_t milliseconds);
KOVA_API int32_t kova_lock_timeout(void);
/* How names match without regard to case (see setCodePage): KOVA_CP437 (the default) or
 * KOVA_UTF8. Another page is refused as a durability level is. */
#define KOVA_CP437 0
#define KOVA_UTF8 1
KOVA_API int16_t kova_set_code_page(int page);
KOVA_API int kova_code_page(void);

#ifdef __cplusplus
}
#endif

#endif
