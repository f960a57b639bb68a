/*
 * Imports the entries of a profile file into a fresh SQLite table, then answers reads and writes
 * with two statements prepared once and kept. The constructor does the whole import inside one
 * transaction and prepares those statements last. After that, get and set each bind their
 * arguments, step once and reset, which leaves the statement ready for the next call. Both work on
 * the one connection held in Handles.
 */
#include "peer_sqlite.h"

#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace kova_bench {

struct SqliteProfile::Handles {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;

    // The statements go before the connection, because sqlite3_close refuses while one is
    // outstanding. Null members are harmless here, as when the constructor throws before select is
    // prepared.
    ~Handles() {
        sqlite3_finalize(select);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("SQLite: " + what + ": " +
                                 (db ? sqlite3_errmsg(db) : "no database"));
    }
    void exec(const char* sql) const {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
    }
    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
            SQLITE_OK)
            fail(sql);
        return statement;
    }
};

namespace {

// SQLITE_STATIC makes SQLite keep the pointer without copying, so text must stay alive and
// unchanged until the statement has been stepped.
void bind(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_STATIC);
}

void strip(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

} // namespace

SqliteProfile::SqliteProfile(const std::string& database, const std::string& profile,
                             const std::string& journalMode)
    : handles_(std::make_unique<Handles>()) {
    // A leftover table would make CREATE TABLE fail, and a leftover journal could be replayed into
    // the new database.
    unlink(database.c_str());
    unlink((database + "-journal").c_str());
    unlink((database + "-wal").c_str());
    unlink((database + "-shm").c_str());
    Handles& h = *handles_;
    if (sqlite3_open(database.c_str(), &h.db) != SQLITE_OK) h.fail("open " + database);
    h.exec(("PRAGMA journal_mode=" + journalMode).c_str());
    h.exec("PRAGMA synchronous=FULL");
    h.exec("CREATE TABLE profile (section TEXT COLLATE NOCASE, name TEXT COLLATE NOCASE, "
           "value TEXT, PRIMARY KEY (section, name))");

    h.exec("BEGIN");
    sqlite3_stmt* insert = h.prepare("INSERT OR IGNORE INTO profile VALUES (?1, ?2, ?3)");
    std::ifstream in(profile, std::ios::binary);
    if (!in) h.fail("cannot read " + profile);
    std::string line, section;
    while (std::getline(in, line)) {
        strip(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // For "[Last]" find gives 5, so substr(1, 4) yields "Last".
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals), value = line.substr(equals + 1);
        bind(insert, 1, section);
        bind(insert, 2, name);
        bind(insert, 3, value);
        // The reset must come before the next bind, which SQLite rejects on a statement stepped
        // but not reset. A duplicate dropped by OR IGNORE still ends in SQLITE_DONE.
        const int status = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (status != SQLITE_DONE) {
            // Handles does not own insert, so it is finalized by hand before the throw.
            sqlite3_finalize(insert);
            h.fail("insert");
        }
    }
    sqlite3_finalize(insert);
    h.exec("COMMIT");
    h.select = h.prepare("SELECT value FROM profile WHERE section = ?1 AND name = ?2");
    h.update = h.prepare("UPDATE profile SET value = ?3 WHERE section = ?1 AND name = ?2");
}

SqliteProfile::~SqliteProfile() = default;

bool SqliteProfile::get(const std::string& section, const std::string& entry, std::string& value) {
    sqlite3_stmt* select = handles_->select;
    bind(select, 1, section);
    bind(select, 2, entry);
    const bool found = sqlite3_step(select) == SQLITE_ROW;
    if (found) {
        // The text belongs to the statement and is gone after the reset, so it is copied first.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        value.assign(text, std::size_t(sqlite3_column_bytes(select, 0)));
    }
    sqlite3_reset(select);
    return found;
}

bool SqliteProfile::set(const std::string& section, const std::string& entry,
                        const std::string& value) {
    sqlite3_stmt* update = handles_->update;
    bind(update, 1, section);
    bind(update, 2, entry);
    bind(update, 3, value);
    const bool done = sqlite3_step(update) == SQLITE_DONE;
    sqlite3_reset(update);
    // An UPDATE that matches no row also ends in SQLITE_DONE; the change count tells that case
    // apart.
    return done && sqlite3_changes(handles_->db) == 1;
}

} // namespace kova_bench
