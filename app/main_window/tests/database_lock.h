#pragma once

// Another process's hold on the task database, as an sqlite3 shell kept in BEGIN EXCLUSIVE
// holds it: a connection of its own with the write lock, until released. What the file holds,
// read beside the window's own connection (readers pass the lock). And how often the test's
// thread, the window's, paused for a lock: counted, not timed, so a busy machine passes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/sqlite.h"
#include "base/sqlite_busy_waits.h"

namespace quenza {

class DatabaseLock {
public:
    explicit DatabaseLock(const std::filesystem::path& file)
        : m_connection(base::sqlite::Connection::open(file.string()).value()) {
        EXPECT_TRUE(m_connection.execute("BEGIN EXCLUSIVE"));
    }
    ~DatabaseLock() { release(); }
    void release() {
        if (m_connection.in_transaction()) {
            EXPECT_TRUE(m_connection.execute("ROLLBACK"));
        }
    }

private:
    base::sqlite::Connection m_connection;
};

// The waits this thread began for another connection's lock since this was made.
class LockWaits {
public:
    std::uint64_t count() const { return m_waits.on_this_thread(); }

private:
    base::sqlite::BusyWaits m_waits;
};

// The first column of the first row of `query`, none when there is no row.
inline std::optional<std::string> stored(const std::filesystem::path& file, std::string_view query) {
    auto connection = base::sqlite::Connection::open(file.string());
    EXPECT_TRUE(connection);
    auto statement = connection->prepare(query);
    EXPECT_TRUE(statement) << query;
    if (!statement || !statement->step().value_or(false)) {
        return std::nullopt;
    }
    return statement->column_text(0);
}

} // namespace quenza
