/* The error numbers of the Korvane profile library, each with its name and its text: the one
 * table that the error flag (errorFlag() in kova/kovad.h, kova_error_flag() in kova/kova.h),
 * kova::Error and kova::errorCategory() (kova/profile.h), kova_error_text() and the kova
 * command read. C99 and C++.
 *
 * The positive numbers are the classic BASIC run-time error numbers; those from 14 to 76
 * are the failures of files (14 is also a string or a line past 32767 bytes, 52 also a bad
 * file number or argument, 70 also a lock not taken within the lock timeout, 75 a directory
 * or another file that is not a regular one, or an input/output error). 80 to 82 are the
 * refusals of the config dialect (kova/dialect.h, through kova::Profile, the C interface and
 * the kova command), with nothing opened; the classic calls never leave them. -1 is not a
 * failure: WPPS was asked to erase a section or an entry that is not there. 0 is no error
 * ("Success" to errorCategory(), "" to kova_error_text()); a number without a row has the
 * text "Unknown error".
 *
 * KOVA_ERRORS(ROW) expands to ROW(number, name, text) for each row, in the order of the
 * numbers. */
#ifndef KOVA_ERRORS_H
#define KOVA_ERRORS_H

#define KOVA_ERRORS(ROW)                                                                           \
    ROW(-1, nothingToErase, "Nothing to erase")                                                    \
    ROW(5, illegalFunctionCall, "Illegal function call")                                           \
    ROW(6, overflow, "Overflow")                                                                   \
    ROW(9, subscriptOutOfRange, "Subscript out of range")                                          \
    ROW(14, outOfStringSpace, "Out of string space")                                               \
    ROW(52, badFileName, "Bad file name or number")                                                \
    ROW(53, fileNotFound, "File not found")                                                        \
    ROW(61, diskFull, "Disk full")                                                                 \
    ROW(67, tooManyFiles, "Too many files")                                                        \
    ROW(70, permissionDenied, "Permission denied")                                                 \
    ROW(75, pathFileAccess, "Path/File access error")                                              \
    ROW(76, pathNotFound, "Path not found")                                                        \
    /* a section name that is empty or holds a CR, an LF or "]" */                                 \
    ROW(80, badSectionName, "Bad section name: empty, or holding a line end or \"]\"")             \
    /* an entry name that is empty, holds a CR, an LF or "=", or begins with "[", "#", ";" */      \
    ROW(81, badEntryName,                                                                          \
        "Bad entry name: empty, holding a line end or \"=\", or beginning with \"[\", \"#\" "      \
        "or \";\"")                                                                                \
    /* a value holding a CR or an LF */                                                            \
    ROW(82, badValue, "Bad entry value: holding a line end")

#endif
