/*
 * Turns the SQLite C calls on one prepared statement into C++ values and Result errors. Values go
 * in through the bind overloads, which share one check of the return code; step then moves to a
 * row, and the column readers take from that row. The helpers that expect a row or run to the end
 * are built on step, so they inherit its rewind when the statement finishes or fails. A row left
 * ready keeps the statement active until it is reset, stepped to the end or destroyed.
 */
#include "base/sqlite_statement.h"

#include <sqlite3.h>

namespace base::sqlite {

namespace {

Result<void> check_bind(sqlite3_stmt* statement, int rc) {
    if (rc != SQLITE_OK) {
        // SQLite keeps the message per connection and a later call there may replace it, so it is
        // read right after the failed bind.
        return fail(sqlite3_errmsg(sqlite3_db_handle(statement)));
    }
    return {};
}

} // namespace

// The source is left with null, which sqlite3_finalize accepts as a no-op when the source is
// destroyed.
Statement::Statement(Statement&& other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, a self-move would finalize the handle and then keep it.
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

Result<void> Statement::bind(int index, std::int64_t value) {
    return check_bind(m_statement, sqlite3_bind_int64(m_statement, index, value));
}

Result<void> Statement::bind(int index, double value) {
    return check_bind(m_statement, sqlite3_bind_double(m_statement, index, value));
}

Result<void> Statement::bind(int index, std::string_view value) {
    // A null data pointer would bind NULL; an empty text must stay an empty text.
    const char* data = value.data() ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes before it returns, and the explicit size keeps
    // embedded NUL bytes.
    return check_bind(m_statement, sqlite3_bind_text64(m_statement, index, data, value.size(),
                                                       SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int index, const char* value) {
    if (!value) {
        return bind(index, std::nullopt);
    }
    return bind(index, std::string_view(value));
}

Result<void> Statement::bind(int index, std::nullopt_t) {
    return check_bind(m_statement, sqlite3_bind_null(m_statement, index));
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_statement);
        return false;
    }
    // Copied before the reset, which may change the connection's message.
    std::string message = sqlite3_errmsg(sqlite3_db_handle(m_statement));
    // Resetting releases the statement's locks, so a busy reader doesn't hold up others.
    sqlite3_reset(m_statement);
    return fail(std::move(message));
}

Result<void> Statement::step_row() {
    // An engine error leaves through TRY, so this message means only that the statement finished
    // without a row.
    if (!TRY(step())) {
        return fail("query returned no rows");
    }
    return {};
}

Result<void> Statement::run() {
    while (TRY(step())) {
    }
    return {};
}

void Statement::reset() {
    sqlite3_reset(m_statement);
}

void Statement::clear_bindings() {
    sqlite3_clear_bindings(m_statement);
}

int Statement::column_count() const {
    return sqlite3_column_count(m_statement);
}

// Ask before a converting read, such as column_text on a number: SQLite leaves the type undefined
// after a conversion.
bool Statement::column_is_null(int index) const {
    return sqlite3_column_type(m_statement, index) == SQLITE_NULL;
}

bool Statement::column_is_text(int index) const {
    return sqlite3_column_type(m_statement, index) == SQLITE_TEXT;
}

// NULL reads as 0; column_optional_int64 tells the two apart.
std::int64_t Statement::column_int64(int index) const {
    return sqlite3_column_int64(m_statement, index);
}

double Statement::column_double(int index) const {
    return sqlite3_column_double(m_statement, index);
}

std::string Statement::column_text(int index) const {
    // Text first, then its size: the size call must see the converted value.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    int size = sqlite3_column_bytes(m_statement, index);
    // NULL gives a null pointer and so an empty string, the same result as an empty text.
    if (!text) {
        return {};
    }
    return std::string(text, static_cast<std::size_t>(size));
}

std::string_view Statement::column_text_view(int index) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
    int size = sqlite3_column_bytes(m_statement, index);
    if (!text) {
        return {};
    }
    return std::string_view(text, static_cast<std::size_t>(size));
}

std::optional<std::int64_t> Statement::column_optional_int64(int index) const {
    if (column_is_null(index)) {
        return std::nullopt;
    }
    return column_int64(index);
}

std::optional<double> Statement::column_optional_double(int index) const {
    if (column_is_null(index)) {
        return std::nullopt;
    }
    return column_double(index);
}

std::optional<std::string> Statement::column_optional_text(int index) const {
    if (column_is_null(index)) {
        return std::nullopt;
    }
    return column_text(index);
}

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(m_statement, index);
    return name ? name : "";
}

} // namespace base::sqlite
