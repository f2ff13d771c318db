#pragma once

// A small RAII layer over SQLite: a Connection opens one database file, runs scripts and
// prepares Statements (base/sqlite_statement.h); a Transaction guard commits explicitly and
// rolls back when dropped unfinished. Errors carry the engine's own message ("database is
// locked", "file is not a database"); callers wrap them in their context ("opening {path}").
// A connection and its statements are used from one thread at a time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/sqlite_statement.h"

struct sqlite3;

namespace base::sqlite {

enum class OpenFlags : unsigned {
    None = 0,
    ReadOnly = 1 << 0,
    ReadWrite = 1 << 1,
    Create = 1 << 2,
    Uri = 1 << 3,
    // The connection is used by one thread at a time, so SQLite skips its own mutex.
    NoMutex = 1 << 4,
};

constexpr OpenFlags operator|(OpenFlags a, OpenFlags b) {
    return static_cast<OpenFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr OpenFlags operator&(OpenFlags a, OpenFlags b) {
    return static_cast<OpenFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool has_flag(OpenFlags flags, OpenFlags flag) {
    return (flags & flag) == flag;
}

enum class TransactionMode {
    Deferred,
    Immediate,
};

// One row of "PRAGMA table_info".
struct ColumnInfo {
    int cid { 0 };
    std::string name;
    std::string type;
    bool not_null { false };
    std::optional<std::string> default_value;
    // 0 when not part of the primary key, else the 1-based position in it.
    int pk { 0 };
};

class Transaction;

class Connection {
public:
    static Result<Connection> open(const std::string& path, OpenFlags flags = OpenFlags::ReadWrite |
                                                                              OpenFlags::Create |
                                                                              OpenFlags::Uri);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // How long a statement waits for another connection's lock before failing with
    // "database is locked"; its waits are counted (base/sqlite_busy_waits.h).
    void set_busy_timeout(std::chrono::milliseconds timeout);

    // Runs one or more ';'-separated statements, ignoring any rows.
    Result<void> execute(std::string_view script);
    // Prepares exactly one statement; trailing whitespace and comments are allowed.
    Result<Statement> prepare(std::string_view sql);
    // Prepares, binds the arguments to ?1..?N and runs one statement.
    template<typename... Args> Result<void> run(std::string_view sql, const Args&... args) {
        auto statement = TRY(prepare(sql));
        TRY(statement.bind_all(args...));
        return statement.run();
    }

    std::int64_t last_insert_rowid() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int changes() const;
    bool in_transaction() const;
    // True when SQLite fell back to reading only (a write-protected file, "mode=ro").
    bool is_read_only() const;

    // The table's columns in order; empty when the table does not exist.
    Result<std::vector<ColumnInfo>> table_info(std::string_view table);
    // Compares names exactly, although SQLite itself ignores their letter case: a migration
    // that tests with it must see "Notes" as a different column from "notes".
    Result<bool> has_column(std::string_view table, std::string_view column);

    Result<Transaction> begin(TransactionMode mode = TransactionMode::Deferred);

    const std::string& path() const { return m_path; }
    // For engine calls this layer does not wrap, such as the online backup API.
    sqlite3* handle() { return m_db; }

private:
    Connection(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}

    sqlite3* m_db { nullptr };
    std::string m_path;
};

// Guards an open transaction: commit() ends it; dropping it unfinished runs "ROLLBACK".
// The connection must outlive the guard.
class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // On failure (e.g. "database is locked") the transaction stays open, so the guard still
    // rolls it back when dropped.
    Result<void> commit();
    Result<void> rollback();

private:
    friend class Connection;
    explicit Transaction(sqlite3* db) : m_db(db) {}
    void finish_silently();

    sqlite3* m_db { nullptr };
};

} // namespace base::sqlite
