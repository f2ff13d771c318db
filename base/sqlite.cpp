/*
 * Ties SQLite handles to C++ scopes and turns engine failures into Result values. A Connection
 * owns the database handle, while the Transaction it begins only borrows that handle and so must
 * end first. A null handle marks a moved-from Connection and a finished or moved-from Transaction,
 * which leaves their destructors nothing to do. Scripts and transaction commands share one
 * execution helper; single statements go through prepare, which refuses text holding more than
 * one.
 */
#include "base/sqlite.h"

#include <utility>

#include <sqlite3.h>

#include "base/sqlite_busy_waits.h"

namespace base::sqlite {

namespace {

int to_sqlite_flags(OpenFlags flags) {
    int result = 0;
    if (has_flag(flags, OpenFlags::ReadOnly)) {
        result |= SQLITE_OPEN_READONLY;
    }
    if (has_flag(flags, OpenFlags::ReadWrite)) {
        result |= SQLITE_OPEN_READWRITE;
    }
    if (has_flag(flags, OpenFlags::Create)) {
        result |= SQLITE_OPEN_CREATE;
    }
    if (has_flag(flags, OpenFlags::Uri)) {
        result |= SQLITE_OPEN_URI;
    }
    if (has_flag(flags, OpenFlags::NoMutex)) {
        result |= SQLITE_OPEN_NOMUTEX;
    }
    return result;
}

Result<void> execute_on(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied before being freed; without one, the
        // connection's last error stands in.
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        return fail(std::move(message));
    }
    return {};
}

} // namespace

Result<Connection> Connection::open(const std::string& path, OpenFlags flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, to_sqlite_flags(flags), nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. It is null when SQLite could not allocate it, and then only the code can be
        // described.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail(std::move(message));
    }
    // From here on codes arrive in extended form, such as SQLITE_BUSY_SNAPSHOT for SQLITE_BUSY, so
    // comparing with a primary code needs the low 8 bits.
    sqlite3_extended_result_codes(db, 1);
    return Connection(db, path);
}

Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

// close_v2 defers the close until every statement of the connection is finalized.
Connection::~Connection() {
    sqlite3_close_v2(m_db);
}

void Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
    set_busy_wait(m_db, timeout);
}

Result<void> Connection::execute(std::string_view script) {
    // The copy supplies the terminating null that sqlite3_exec needs and a string_view does not
    // promise.
    return execute_on(m_db, std::string(script).c_str());
}

Result<Statement> Connection::prepare(std::string_view sql) {
    if (sql.empty()) {
        return fail("no SQL statement to prepare");
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
        return fail(sqlite3_errmsg(m_db));
    }
    // SQLite reports success with a null statement when the text holds only blanks or comments.
    if (!raw) {
        return fail("no SQL statement to prepare");
    }
    Statement statement(raw);
    // A second statement would silently never run; the tail may only hold blanks and comments.
    std::string_view rest = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    if (!rest.empty()) {
        sqlite3_stmt* extra = nullptr;
        // Compiling the rest tells comments from SQL. For "SELECT 1; -- x" the tail gives
        // SQLITE_OK and no statement, so it passes; for "SELECT 1; SELECT 2" it gives a statement
        // and is refused. A tail that does not compile is refused through the code.
        int rc = sqlite3_prepare_v2(m_db, rest.data(), static_cast<int>(rest.size()), &extra, nullptr);
        sqlite3_finalize(extra);
        if (rc != SQLITE_OK || extra) {
            return fail("more than one SQL statement to prepare");
        }
    }
    return statement;
}

std::int64_t Connection::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const {
    return sqlite3_changes(m_db);
}

bool Connection::is_read_only() const {
    // SQLite answers -1 for an unknown database name, so only 1 counts as read-only.
    return sqlite3_db_readonly(m_db, "main") == 1;
}

bool Connection::in_transaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

Result<std::vector<ColumnInfo>> Connection::table_info(std::string_view table) {
    // The table-valued form takes the name as a bound value, so no name can change the SQL.
    auto statement =
        TRY(prepare("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"));
    TRY(statement.bind(1, table));
    return statement.map_rows([](const Statement& row) {
        return ColumnInfo {
            .cid = static_cast<int>(row.column_int64(0)),
            .name = row.column_text(1),
            .type = row.column_text(2),
            .not_null = row.column_int64(3) != 0,
            .default_value = row.column_optional_text(4),
            .pk = static_cast<int>(row.column_int64(5)),
        };
    });
}

Result<bool> Connection::has_column(std::string_view table, std::string_view column) {
    // A missing table has no columns and therefore gives false, not an error.
    auto columns = TRY(table_info(table));
    for (const auto& info : columns) {
        if (info.name == column) {
            return true;
        }
    }
    return false;
}

Result<Transaction> Connection::begin(TransactionMode mode) {
    // IMMEDIATE asks for the write lock now, so a competing writer shows up here; DEFERRED waits
    // until the first read or write, which may then fail instead.
    TRY(execute_on(m_db, mode == TransactionMode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(m_db);
}

Transaction::Transaction(Transaction&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
    if (this != &other) {
        // The transaction this guard still holds is rolled back before it takes over the other
        // one.
        finish_silently();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Transaction::~Transaction() {
    finish_silently();
}

Result<void> Transaction::commit() {
    if (!m_db) {
        return fail("the transaction has already ended");
    }
    // A failure returns before the pointer is cleared, which keeps the guard armed.
    TRY(execute_on(m_db, "COMMIT"));
    m_db = nullptr;
    return {};
}

Result<void> Transaction::rollback() {
    if (!m_db) {
        return fail("the transaction has already ended");
    }
    // Cleared before the attempt, so the guard tries a rollback once even if it fails; a further
    // call reports that the transaction has ended.
    sqlite3* db = std::exchange(m_db, nullptr);
    // Some errors (a full disk, an interrupt) roll the transaction back by themselves.
    if (sqlite3_get_autocommit(db)) {
        return {};
    }
    return execute_on(db, "ROLLBACK");
}

// Serves the destructor and move assignment, which have no way to return an error, so the
// rollback's result is dropped.
void Transaction::finish_silently() {
    if (m_db) {
        (void)rollback();
    }
}

} // namespace base::sqlite
