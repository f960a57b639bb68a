// SQLite as a peer: the entries of a profile file in a table of a database that the caller
// keeps open, as a program that chose SQLite for its settings would. A read is one prepared
// SELECT of one value; a write one prepared UPDATE of one value in its own transaction, under
// the journal mode and synchronous level it was opened with (FULL: durable when the
// statement returns).
//
// Built only when CMake finds SQLite (Debian: libsqlite3-dev): KOVA_BENCH_HAVE_SQLITE.
#pragma once

#include <memory>
#include <string>

namespace kova_bench {

class SqliteProfile {
  public:
    // Makes database afresh from the entries of the profile file (each section's lines
    // name=value; the first of a name given twice wins, as a classic read finds it), then
    // opens it with the journal mode ("DELETE" or "WAL") and synchronous=FULL. Throws
    // std::runtime_error when SQLite fails.
    SqliteProfile(const std::string& database, const std::string& profile,
                  const std::string& journalMode);
    ~SqliteProfile();
    SqliteProfile(const SqliteProfile&) = delete;
    SqliteProfile& operator=(const SqliteProfile&) = delete;

    // Puts the value of entry in section (case-blind names) into value, keeping its storage;
    // false when there is none.
    bool get(const std::string& section, const std::string& entry, std::string& value);
    // Sets an existing entry; true when one row changed and the transaction committed.
    bool set(const std::string& section, const std::string& entry, const std::string& value);

  private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

} // namespace kova_bench
