// A modern C++ face on the profile library: one object per profile file, values as
// std::optional, listings as vectors, failures as std::error_code.
//
//     kova::Profile unit{"/etc/systemd/system/app.service.d/override.conf"};
//     unit.set("Service", "Restart", "on-failure");
//     if (auto name = kova::Profile{"vim.desktop"}.get("Desktop Entry", "Name[de]")) use(*name);
//     for (const auto& [name, value] : unit.entries("Service")) ...
//
// Each object reads and writes its file under one dialect (kova/dialect.h), chosen when it
// is made: Dialect::config, the rules of Linux configuration files, unless another is
// given. Names match without regard to case, strings are bytes of at most 32767, the file
// is opened and closed by each call, and the file a thread holds with openProfile() is used
// in place of any other (under classic and config).
//
// Under Dialect::classic it is a thin layer over the calls of <kova/kovad.h>, which do the
// work and keep their rules:
//
//     get(s, e)              GPPS(s, e, "\r", ...): a missing file, section or entry leaves the
//                            default, which no entry string can equal (a CR ends every line)
//     get(s, e, fallback)    GPPS(s, e, fallback, ...)
//     getInt(s, e)           get(s, e), then GPPI's conversion of the text
//     getInt(s, e, fallback) GPPI(s, e, fallback, ...)
//     set(s, e, text)        WPPS(s, e, text, ...)
//     set(s, e, number)      WPPI(s, e, number, ...)
//     erase(s, e)            WPPS(s, e, "\0", ...)
//     erase(s)               WPPS(s, "", "", ...)
//                            (as every WPPS, the erases create a missing file, empty)
//     sections()             GPPS("", "", "", ...), split at each CR
//     names(s)               GPPS(s, "", "*", ...), split at each CR
//     entries(s)             GPPS(s, "", "", ...), each line split at its first "="
//
// Under Dialect::config the library's config reader and writer do the same work under the
// rules of kova/dialect.h: names are trimmed; get() gives the value of the entry's last
// line in the section's blocks; the listings give each section or entry once, in the order
// of first appearance (entries() also a line without "=" as it stands, with an empty
// value); getInt() converts as GPPI does; set(s, e, number) writes the number in decimal
// ("8080"); the erases create no file. A read-only file is read, a missing one reads as
// empty. Reads and writes refuse, touching no file, a bad section name
// (Error::badSectionName), a bad entry name (Error::badEntryName) and, for set(), a value
// holding a line end (Error::badValue).
//
// Under Dialect::windows the core's Windows dialect does the work, as the functions of
// kova/winprofile.h do: on the named file (never the held one, so never in a batch: a
// write to the batch's file fails with 5), the first block of a repeated section and the
// first line of a repeated entry, quotes around a value taken off; a section name holding
// "]", an entry name holding "=" or beginning with "[" or ";", or a line end anywhere is
// refused with Error::illegalFunctionCall.
//
// Failures: every call comes in two forms. One takes a std::error_code& as its last
// argument, clears it on entry and sets it on failure (and never throws); the other throws
// std::system_error with that same code. The codes belong to kova::errorCategory(): their
// values are the library's error numbers and their messages its error texts ("Disk full"
// for 61); kova::Error names them. Under classic a name that the classic call would take in
// another mode or refuse without an error number (an empty section or entry, one beginning
// with ";", the text "\0") gives Error::illegalFunctionCall and touches no file. Missing
// things are not failures: get() gives std::nullopt, a listing an empty vector, erase()
// false. A write that fails leaves the file as it was.
//
// The object holds only the file name and the dialect; it may be copied and used from any
// thread (each thread's calls then use that thread's error flag and held file). So its
// writes under classic and config also join a batch that the thread began on its held file
// (openProfile() and beginWrites()): they are made or undone with the batch.
#pragma once

#include <cstdint>
#include <kova/dialect.h>
#include <kova/errors.h>
#include <kova/export.h>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kova {

// The error numbers of the library by their names in kova/errors.h (see errorFlag() in
// kova/kovad.h): Error::diskFull is 61.
enum class Error : std::int16_t {
#define KOVA_ERROR_ENUMERATOR(number, name, text) name = number,
    KOVA_ERRORS(KOVA_ERROR_ENUMERATOR)
#undef KOVA_ERROR_ENUMERATOR
};

// The category named "kova": message(n) is the text of n's row in kova/errors.h ("Disk
// full" for 61), "Success" for 0.
KOVA_API const std::error_category& errorCategory() noexcept;

inline std::error_code make_error_code(Error error) noexcept {
    return {static_cast<int>(error), errorCategory()};
}

// One line of a section: the text before its first "=" and the text after it.
struct Entry {
    std::string name;
    std::string value;
    bool operator==(const Entry&) const = default;
};

class KOVA_API Profile {
  public:
    // The file, read and written under dialect (Dialect::config unless another is given).
    explicit Profile(std::string filename, Dialect dialect = Dialect::config)
        : filename_(std::move(filename)), dialect_(dialect) {}

    const std::string& filename() const noexcept { return filename_; }
    Dialect dialect() const noexcept { return dialect_; }

    // The entry string, or std::nullopt when the file, the section or the entry is missing.
    std::optional<std::string> get(std::string_view section, std::string_view entry,
                                   std::error_code& error) const;
    std::optional<std::string> get(std::string_view section, std::string_view entry) const;
    // The entry string, or fallback when the file, the section or the entry is missing.
    std::string get(std::string_view section, std::string_view entry, std::string_view fallback,
                    std::error_code& error) const;
    std::string get(std::string_view section, std::string_view entry,
                    std::string_view fallback) const;

    // The entry read as an integer (GPPI's conversion: "12abc" is 12, "abc" is 0), or
    // std::nullopt when it is missing or empty. A value outside -32768..32767 fails with
    // Error::overflow.
    std::optional<std::int16_t> getInt(std::string_view section, std::string_view entry,
                                       std::error_code& error) const;
    std::optional<std::int16_t> getInt(std::string_view section, std::string_view entry) const;
    // GPPI itself: fallback for a missing or empty entry; on a failure (also for a value
    // out of range, Error::overflow) fallback, and the error set.
    std::int16_t getInt(std::string_view section, std::string_view entry, std::int16_t fallback,
                        std::error_code& error) const;
    std::int16_t getInt(std::string_view section, std::string_view entry,
                        std::int16_t fallback) const;

    // Sets the entry, creating the file, the section or the entry when missing.
    void set(std::string_view section, std::string_view entry, std::string_view text,
             std::error_code& error) const;
    void set(std::string_view section, std::string_view entry, std::string_view text) const;
    // Writes the number in integer text form ("Port= 8080").
    void set(std::string_view section, std::string_view entry, std::int16_t number,
             std::error_code& error) const;
    void set(std::string_view section, std::string_view entry, std::int16_t number) const;

    // Erases the entry's line, or the whole section; false when there was nothing to erase.
    bool erase(std::string_view section, std::string_view entry, std::error_code& error) const;
    bool erase(std::string_view section, std::string_view entry) const;
    bool erase(std::string_view section, std::error_code& error) const;
    bool erase(std::string_view section) const;

    // The names of all sections, in file order.
    std::vector<std::string> sections(std::error_code& error) const;
    std::vector<std::string> sections() const;
    // The entry names of a section, in file order (comments and lines without "=" left out).
    std::vector<std::string> names(std::string_view section, std::error_code& error) const;
    std::vector<std::string> names(std::string_view section) const;
    // The entries of a section, in file order.
    std::vector<Entry> entries(std::string_view section, std::error_code& error) const;
    std::vector<Entry> entries(std::string_view section) const;

  private:
    std::string filename_;
    Dialect dialect_;
};

} // namespace kova

template <> struct std::is_error_code_enum<kova::Error> : std::true_type {};
