/* The Windows profile functions of the Korvane library, for code ported from Windows: the
 * calls that read and write private profile (.INI) files and win.ini, with their Windows
 * names, arguments and results, over the same in-place core as <kova/kovad.h>. C99 and C++;
 * no Windows header is needed.
 *
 *     #include <kova/winprofile.h>
 *     char path[260];
 *     GetPrivateProfileString("Paths", "Data", "/var/lib/app", path, sizeof path, "app.ini");
 *     WritePrivateProfileString("Paths", "Data", "/srv/app", "app.ini");
 *
 * Unless KOVA_NO_WINDOWS_NAMES is defined before the header, the unsuffixed names
 * (GetPrivateProfileString and so on) are macros for the functions ending in A.
 *
 * The header declares the Windows type names these calls are written with (DWORD, UINT,
 * BOOL, INT, LPCSTR, LPSTR, LPCTSTR, LPTSTR, LPVOID, TRUE and FALSE; TCHAR is char), so that
 * DWORD n = GetPrivateProfileString(...) builds as it stands. It leaves them out when the
 * including code has them already (a Windows header, seen by its guard _WINDEF_, _WINDOWS_
 * or _MINWINDEF_, was included first) or defines KOVA_NO_WINDOWS_TYPES before the header.
 * DWORD is 32 bits wide here, as on Windows (not unsigned long, which is 64 bits on Linux).
 *
 * ---- How the file is read -----------------------------------------------------------------
 * - Lines end in CR LF, LF or CR, mixed as they come. Blanks (spaces and tabs) at the start
 *   and end of a line, around a section name inside its brackets, around a key name and
 *   around the "=" are ignored; a value is trimmed of its blanks at both ends.
 * - A header line is one whose first byte other than blanks is "["; the section name runs to
 *   the first "]" (to the line's end when there is none); the rest of the line is ignored.
 *   "[]" names the section "". A section runs to the next header line.
 * - An entry line is key "=" value; "=value" is the key "". A line whose first byte other
 *   than blanks is ";" is a comment; it is never a key and is never listed. Empty lines are
 *   skipped. A line without "=" is no key for a lookup, but is listed by
 *   GetPrivateProfileSection.
 * - Section and key names match without regard to case, as the classic calls match them
 *   (kova::setCodePage decides which bytes of 128 or more fold). The first of two sections
 *   or keys of one name is the one read and written.
 * - A value enclosed in a pair of double quotes or a pair of single quotes is returned
 *   without them by GetPrivateProfileString (and read so by GetPrivateProfileInt), so
 *   Key = " x " reads " x "; the listing of GetPrivateProfileSection keeps them.
 * - A line longer than 32767 bytes that a call has to look at fails the call (a reader
 *   returns 0 with an empty buffer, or the default for GetPrivateProfileInt).
 *
 * ---- The file name ------------------------------------------------------------------------
 * A name with a "/" is used as it is. A bare name (no "/") is looked up in the directory set
 * by kova_set_windows_directory(), else in $KOVA_WINDOWS_DIR when that is set and not
 * empty, else in the current directory. Backslashes are ordinary bytes and names are
 * case-sensitive, as Linux takes them. These calls always open the file they name: a file
 * held by kova::openProfile() is not used.
 * The empty name "" names no file: a read gives what it gives for a missing file (the
 * default, the empty listing) and a write fails; both leave error 52 (bad file name).
 *
 * ---- win.ini and the Windows directory ----------------------------------------------------
 * GetProfileString, GetProfileInt, GetProfileSection, WriteProfileString and
 * WriteProfileSection, and the private calls given a null file, use win.ini in the Windows
 * directory. On Linux that is the directory set by kova_set_windows_directory(), else
 * $KOVA_WINDOWS_DIR when set and not empty, else $XDG_CONFIG_HOME/kova when XDG_CONFIG_HOME
 * is an absolute path, else $HOME/.config/kova. The last two are the user's own: the first
 * write creates the missing directory (and its parents, mode 0700); a directory that was set
 * or named by $KOVA_WINDOWS_DIR is never created, so a write into a missing one fails with
 * error 76. With none of these (no HOME), reads give the default and writes fail, both
 * leaving error 76.
 *
 * ---- Results ------------------------------------------------------------------------------
 * Strings out go to (buffer, size). A lookup (app and key both given) copies the value and
 * a NUL and returns its length; when it does not fit it copies size - 1 bytes and a NUL and
 * returns size - 1. A listing copies each item and a NUL, then one more NUL, and returns the
 * number of bytes before that last NUL; when it does not fit, the last item is cut so that
 * two NULs still end the buffer, and the result is size - 2. An empty listing writes two
 * NULs (one when size is 1) and returns 0. Size 0 or a null buffer: nothing is written and
 * the result is 0. Size 1 and 2 with a listing that does not fit: NULs only, result 0.
 * Every call leaves the reason for a failure in kova::errorFlag() / kova_error_flag()
 * (<kova/kova.h>); there is no GetLastError.
 *
 * ---- Writing ------------------------------------------------------------------------------
 * A write changes the file in place under the file's exclusive lock, through the rollback
 * journal at the durability level set for the library (see kova/kovad.h): a write that fails
 * leaves the file as it was. New lines end in CR LF. No argument can add a line or change
 * what another line means: a CR or LF in app, key, string or a line of
 * WritePrivateProfileSection, a "]" in app, a "=" in key or a key beginning with "[" or ";",
 * a line beginning with "[" make the write fail (result 0, error 5), and nothing is opened.
 * A read-only file, a missing directory or a failed rewrite give 0 and leave the file as it
 * was.
 * The functions open the file they name, never the one held with kova::openProfile, and
 * never join a batch of writes (kova::beginWrites). While the calling thread runs a batch
 * on a file, a read of that file sees what the batch has written so far, and a write to it,
 * under any name, fails with error 5 and leaves the file and the batch as they were: the
 * batch could neither undo nor commit a write beside it.
 */
#ifndef KOVA_WINPROFILE_H
#define KOVA_WINPROFILE_H

#include <kova/export.h>
#include <stdint.h>

#if !defined(KOVA_NO_WINDOWS_TYPES) && !defined(_WINDEF_) && !defined(_WINDOWS_) && \
    !defined(_MINWINDEF_) && !defined(KOVA_WINDOWS_TYPES)
#define KOVA_WINDOWS_TYPES
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int BOOL;
typedef int INT;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const char* LPCTSTR;
typedef char* LPTSTR;
typedef void* LPVOID;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* - app NULL: the names of all sections (as GetPrivateProfileSectionNames; key and def are
 *   not used).
 * - key NULL: the key names of section app, in file order (comments and lines without "="
 *   left out); a missing file or section gives the empty listing (def is not used).
 * - both given: the value of key, quotes stripped. A missing file, section or key copies
 *   def (NULL counts as "") without its trailing blanks, and returns its length with the
 *   same rule for a small size. A key present with an empty value returns "" and 0.
 * A name holding CR or LF is in no file: its lookup gives def. */
KOVA_API uint32_t GetPrivateProfileStringA(const char* app, const char* key, const char* def,
                                           char* buffer, uint32_t size, const char* file);

/* The value of key read as an integer: blanks, then an optional "+" or "-", then decimal
 * digits, or hexadecimal digits after "0x" or "0X", up to the first byte that cannot
 * continue the number ("102abc" is 102, "abc" and "" after a sign are 0). A negative value
 * comes back as its two's complement (-5 is 4294967291: cast it to int32_t); digits past 32
 * bits wrap around modulo 2^32. def, converted to uint32_t the same way, for a missing
 * file, section or key, an empty value, a NULL app or key, or a failed read. */
KOVA_API uint32_t GetPrivateProfileIntA(const char* app, const char* key, int32_t def,
                                        const char* file);

/* Every line of section app that is no comment and not empty, as key "=" value with the
 * blanks around both dropped (quotes kept), or the trimmed line itself when it has no "=",
 * as a listing. A missing file or section, or app NULL: the empty listing. */
KOVA_API uint32_t GetPrivateProfileSectionA(const char* app, char* buffer, uint32_t size,
                                            const char* file);

/* The names of all sections, in file order (a name that occurs twice is listed twice). */
KOVA_API uint32_t GetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* file);

/* Sets key of section app to string, creating the file, the section ("[app]" CR LF appended
 * at the end of the file, with no empty line after it) or the key (a new line behind the
 * last line of the section that holds more than blanks) when missing. An existing key's
 * line is rewritten as its name as the file spells it, "=" and string. string NULL erases
 * the key's line; key NULL erases the section, from its header line up to the next header
 * line. Erasing what is not there succeeds, and does not create a missing file. All three
 * NULL succeeds at once (nothing is cached: every write is in the file when the call
 * returns). Result: nonzero on success, 0 on failure (also for app NULL with a key or a
 * string). */
KOVA_API int WritePrivateProfileStringA(const char* app, const char* key, const char* string,
                                        const char* file);

/* Replaces every line of section app, up to its last line that holds more than blanks, by
 * the lines of string: NUL-terminated strings (normally key "=" value) ending with an empty
 * one, each written as given followed by CR LF; a missing section is appended with them,
 * and a missing file created. string NULL erases the section. Result: nonzero on success, 0
 * on failure (app NULL included). */
KOVA_API int WritePrivateProfileSectionA(const char* app, const char* string, const char* file);

/* Writes the size bytes at data as the value of key: two hexadecimal digits (0-9, A-F) for
 * each byte in order, then two more for the checksum, the sum of the bytes modulo 256: the 4
 * bytes 01 02 03 FF are written "010203FF05". data NULL erases the key (key
 * NULL the section) as WritePrivateProfileString does with a NULL string; key NULL with data
 * fails. A size whose digits would pass 32767 bytes fails with error 5. Result: nonzero on
 * success, 0 on failure. */
KOVA_API int WritePrivateProfileStructA(const char* app, const char* key, const void* data,
                                        uint32_t size, const char* file);

/* Reads what WritePrivateProfileStruct wrote into the size bytes at data. The value must
 * hold exactly 2 * size + 2 hexadecimal digits (either case), and its checksum must match;
 * otherwise, and for a missing file, section or key, the result is 0 and data is left as it
 * was (error 5 for a value of the wrong length, a byte that is no digit or a wrong
 * checksum). app, key or data NULL fails. Result: nonzero on success. */
KOVA_API int GetPrivateProfileStructA(const char* app, const char* key, void* data,
                                      uint32_t size, const char* file);

/* The calls on win.ini in the Windows directory (see above), as the private calls with the
 * same arguments. */
KOVA_API uint32_t GetProfileStringA(const char* app, const char* key, const char* def,
                                    char* buffer, uint32_t size);
KOVA_API uint32_t GetProfileIntA(const char* app, const char* key, int32_t def);
KOVA_API uint32_t GetProfileSectionA(const char* app, char* buffer, uint32_t size);
KOVA_API int WriteProfileStringA(const char* app, const char* key, const char* string);
KOVA_API int WriteProfileSectionA(const char* app, const char* string);

/* The Windows directory, for the whole process and every thread: where bare file names are
 * looked up and win.ini lives (copied; NULL or "" goes back to $KOVA_WINDOWS_DIR and the
 * defaults above). Safe to call from any thread at any time: a call already running keeps
 * the directory it started with. */
KOVA_API void kova_set_windows_directory(const char* directory);

#ifdef __cplusplus
}
#endif

#ifndef KOVA_NO_WINDOWS_NAMES
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define GetPrivateProfileSection GetPrivateProfileSectionA
#define GetPrivateProfileSectionNames GetPrivateProfileSectionNamesA
#define WritePrivateProfileString WritePrivateProfileStringA
#define WritePrivateProfileSection WritePrivateProfileSectionA
#define GetPrivateProfileStruct GetPrivateProfileStructA
#define WritePrivateProfileStruct WritePrivateProfileStructA
#define GetProfileString GetProfileStringA
#define GetProfileInt GetProfileIntA
#define GetProfileSection GetProfileSectionA
#define WriteProfileString WriteProfileStringA
#define WriteProfileSection WriteProfileSectionA
#endif

#endif
