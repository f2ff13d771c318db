#pragma once

// Another process's hold on the task database, as an sqlite3 shell kept in BEGIN EXCLUSIVE
// holds it: a connection of its own with the write lock, until released. And what the file
// holds, read beside the window's own connection (readers pass the lock).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/sqlite.h"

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
