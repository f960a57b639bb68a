// Korvane profile library: reads and writes Windows-style profile (.INI) files in place.
//
// A profile file is a sequence of CR LF lines: section headers "[name]", entry lines
// "name=string", comment lines beginning with ";" and empty lines. Names match without
// regard to case (ASCII and the accented letters of code page 850) and are never trimmed.
//
// Conventions shared by every function below:
// - Strings are byte strings (code page 437) of at most 32767 bytes.
// - Truth values are -1 (true) and 0 (false); counts of 0 mean nothing was read.
// - No function throws or prints. Each clears the error flag on entry; a failing file or
//   number operation leaves its error number in errorFlag() and the function returns its
//   failure value (0, or the default for GPPI).
// - A file is opened and closed by each call, unless openProfile() holds one: then every
//   call works on the held file and ignores its own filename.
// - Not thread-safe: the library keeps one held file, one error flag and the tokenizer
//   buffers as process-wide state.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

namespace kova {

// ---------------------------------------------------------------------------------------
// Error flag

// The error flag as the last library operation left it: 0 for no failure, a positive
// error number for the last failure caught (6 overflow, 9 subscript out of range, 14 out
// of string space or a string past 32767 bytes, 52 bad file name or number, 53 file not
// found, 61 disk full, 67 too many files, 70 permission denied, 75 path/file access error,
// 76 path not found), or -1 after WPPS was asked to erase a missing section or entry.
std::int16_t errorFlag();

// ---------------------------------------------------------------------------------------
// Holding a file open across calls

// Holds filename open, so that every later call works on it (whatever filename it is
// given) until closeProfile(). Leading and trailing blanks are removed from filename, in the
// caller's string too. A missing file is created empty. A file whose mode has no write bit,
// or that this process may not write, is held for reading only: reads work, every write
// fails. If the name equals the held one without regard to case, nothing happens (also when
// both are ""); otherwise a held file is closed first.
// Result: -1 when the file is held afterwards, 0 when it cannot be opened (52 for "" or a
// bad name, 76 for a missing directory, 75 for a directory or other non-regular file, 67
// when no file number or descriptor is free); nothing is held then.
std::int16_t openProfile(std::string& filename);

// Closes the held file. Result: -1 when one was held, 0 when none was.
std::int16_t closeProfile();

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
std::int16_t GPPS(const std::string& section, const std::string& entry,
                  const std::string& defaultText, std::string& returnbuffer,
                  const std::string& filename);

// Reads an entry through GPPS (with defaultValue in integer text form as the default) and
// converts it: blanks, tabs, CR and LF are ignored anywhere; a sign, digits, a fraction and
// an exponent (E or D) are read up to the first byte that cannot continue the number; the
// value is rounded half to even (2.5 -> 2, 3.5 -> 4). Text without a number gives 0.
// Result: the value, or defaultValue when nothing was read (missing file, section or entry,
// empty entry string, any GPPS failure) or the value lies outside -32768..32767 (the
// overflow error 6 is left in the flag).
std::int16_t GPPI(const std::string& section, const std::string& entry,
                  std::int16_t defaultValue, const std::string& filename);

// ---------------------------------------------------------------------------------------
// Writing

// Writes into filename in place, creating a missing file (in every mode). The mode:
// - entry "" or NUL (the one-byte string "\0"): erases the section, from its header line
//   up to the next "[" or the end of the file.
// - pstring NUL: erases the entry's line with its CR LF.
// - otherwise: sets the entry. An existing line "entry=..." is rewritten in its place as
//   entry "=" pstring (the entry name as given here); a missing entry is inserted as a new
//   line after the last line of the section, in front of the empty line that closes it
//   (where no empty line closes it, at the section's end, never inside a line); a missing
//   section is appended at the end of the file as "[section]" CR LF, the entry line,
//   CR LF and an empty line (after a CR LF first if the file does not end with one).
// pstring is written unchanged: a CR in it ends the entry string for readers, a "[" in it
// ends the section.
// Result: -1 on success, 0 on failure. Failures: section "", section or entry beginning
// with ";" (nothing is opened); a header or entry line past 32767 bytes (14, nothing is
// opened); the open fails; a read-only file (70, the file is unchanged); erasing a missing
// section or entry (the flag is -1); a failure while writing or moving (for example 61 when
// the disk is full: a file that was to grow is left unchanged).
std::int16_t WPPS(const std::string& section, const std::string& entry,
                  const std::string& pstring, const std::string& filename);

// Writes pint through WPPS in integer text form: a blank before a value of zero or more,
// "-" before a negative one ("Port= 1", "Port=-5"). Never erases.
// Result: -1 on success; 0 when section, entry or filename is "" (even while a file is
// held) or WPPS fails.
std::int16_t WPPI(const std::string& section, const std::string& entry, std::int16_t pint,
                  const std::string& filename);

// ---------------------------------------------------------------------------------------
// Tokenizers

std::string getNextStr(const std::string& source, const std::string& delim);
std::int16_t getNextInt(const std::string& source, const std::string& delim);
std::string getNextEntry(const std::string& source, std::string& rbuffer);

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
    // elements "" or 0. An upper bound below lbound() leaves no elements and fails, as
    // does any call on a static array (which is left untouched). True on success.
    bool redimension(std::int16_t upper) {
        if (isStatic()) return false;
        items_.clear();
        return resize(upper);
    }

  private:
    bool resize(std::int16_t upper) {
        if (upper < lower_) return false;
        items_.assign(static_cast<std::size_t>(upper - lower_ + 1), T{});
        return true;
    }

    std::int16_t lower_;
    ArrayKind kind_;
    std::vector<T> items_;
};

std::int16_t WPPSA(const std::string& section, const std::string& entry,
                   const std::string& delim, const BoundedArray<std::string>& array,
                   const std::string& filename);
std::int16_t WPPIA(const std::string& section, const std::string& entry,
                   const std::string& delim, const BoundedArray<std::int16_t>& array,
                   const std::string& filename);
std::int16_t GPPSAD(const std::string& section, const std::string& entry,
                    const std::string& delim, BoundedArray<std::string>& array,
                    const std::string& filename);
std::int16_t GPPSAS(const std::string& section, const std::string& entry,
                    const std::string& delim, BoundedArray<std::string>& array,
                    const std::string& filename);
std::int16_t GPPIAD(const std::string& section, const std::string& entry,
                    const std::string& delim, BoundedArray<std::int16_t>& array,
                    const std::string& filename);
std::int16_t GPPIAS(const std::string& section, const std::string& entry,
                    const std::string& delim, BoundedArray<std::int16_t>& array,
                    const std::string& filename);

// ---------------------------------------------------------------------------------------
// Enciphered entries

std::int16_t WPPSE(const std::string& section, const std::string& entry,
                   const std::string& cipher, const std::string& pstring,
                   const std::string& filename);
std::int16_t GPPSE(const std::string& section, const std::string& entry,
                   const std::string& defaultText, const std::string& cipher,
                   std::string& returnval, const std::string& filename);

} // namespace kova
