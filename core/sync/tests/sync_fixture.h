/*
 * SetUp gives each test an empty database file in its own folder, and the test then chooses its
 * starting state: base tables first, then any earlier rows or older sync tables, then the capture
 * schema. The helpers work on the shared connection db, which TearDown closes before it deletes
 * the folder. A failed ASSERT inside a void helper marks the test as failed but returns from that
 * helper alone, so the test body goes on.
 */
#pragma once

// A task database in a temp folder with the store's base tables, created by the same
// statements the store runs on a fresh file, and helpers to install the capture schema and
// read rows back.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sqlite.h"
#include "base/uuid.h"
#include "core/sync/schema.h"

namespace quenza::sync::testing {

// Run it once per database: the CREATE statements tolerate existing tables, but a repeated ADD
// COLUMN fails with a duplicate column. On a fresh file the two UPDATE statements find no rows.
inline constexpr std::string_view base_schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS tasks ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL CHECK(length(trim(title)) > 0), completed INTEGER );
CREATE TABLE IF NOT EXISTS projects ( id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL CHECK(length(trim(title)) > 0), position INTEGER NOT NULL );
CREATE TABLE IF NOT EXISTS preferences ( key TEXT PRIMARY KEY, value TEXT NOT NULL );
ALTER TABLE tasks ADD COLUMN project_id INTEGER;
ALTER TABLE tasks ADD COLUMN list INTEGER NOT NULL DEFAULT 0 CHECK(list IN (0, 1));
ALTER TABLE tasks ADD COLUMN inbox INTEGER NOT NULL DEFAULT 0 CHECK(inbox IN (0, 1));
ALTER TABLE tasks ADD COLUMN started INTEGER NOT NULL DEFAULT 0 CHECK(started IN (0, 1));
ALTER TABLE tasks ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0, 1));
ALTER TABLE tasks ADD COLUMN pinged INTEGER NOT NULL DEFAULT 0 CHECK(pinged IN (0,1));
ALTER TABLE tasks ADD COLUMN ping_at INTEGER CHECK(ping_at >= 0);
ALTER TABLE tasks ADD COLUMN all_rank INTEGER NOT NULL DEFAULT 0;
UPDATE tasks SET all_rank = id;
ALTER TABLE tasks ADD COLUMN project_rank INTEGER NOT NULL DEFAULT 0;
UPDATE tasks SET project_rank = id;
ALTER TABLE tasks ADD COLUMN notes TEXT NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN deleted INTEGER;
ALTER TABLE tasks ADD COLUMN completed_at INTEGER;
ALTER TABLE tasks ADD COLUMN deleted_at INTEGER;
ALTER TABLE tasks ADD COLUMN deleted_with_project INTEGER;
ALTER TABLE projects ADD COLUMN notes TEXT NOT NULL DEFAULT '';
ALTER TABLE projects ADD COLUMN deleted INTEGER;
ALTER TABLE projects ADD COLUMN deleted_at INTEGER;
ALTER TABLE projects ADD COLUMN parent_id INTEGER;
)sql";

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random part keeps tests that run at the same time in separate folders.
        m_dir = std::filesystem::temp_directory_path() / ("quenza-sync-" + base::uuid_v4());
        std::filesystem::create_directories(m_dir);
        db = open();
    }
    void TearDown() override {
        // Emptying the optional destroys the connection, so SQLite has let go of the file before
        // the folder is removed.
        db = std::nullopt;
        std::filesystem::remove_all(m_dir);
    }

    std::string database_path() const { return (m_dir / "tasks.sqlite3").string(); }

    // Each call makes a separate connection to the same file, which lets a test hold a lock
    // against db.
    base::sqlite::Connection open() const {
        auto connection = base::sqlite::Connection::open(database_path());
        EXPECT_TRUE(connection) << connection.error().chain();
        return std::move(connection).value();
    }

    void create_base_tables() { ASSERT_TRUE(db->execute(base_schema_sql)); }

    // Installs the capture schema the way the store's opening does: inside one transaction.
    void install_schema() {
        // Any early return below leaves the transaction uncommitted, so a failed installation is
        // rolled back when it goes out of scope.
        auto transaction = db->begin();
        ASSERT_TRUE(transaction) << transaction.error().chain();
        auto installed = install(*db);
        ASSERT_TRUE(installed) << installed.error().chain();
        ASSERT_TRUE(transaction->commit());
    }

    void exec(std::string_view sql) {
        auto result = db->execute(sql);
        ASSERT_TRUE(result) << sql << ": " << result.error().chain();
    }

    // Every row of the query, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(std::string_view sql) {
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement) << sql << ": " << statement.error().chain();
        // ASSERT can't be used in a function that returns a value, so the failure is recorded
        // above and the empty result returned here.
        if (!statement) {
            return {};
        }
        auto result = statement->map_rows([](const base::sqlite::Statement& row) {
            std::vector<std::string> values;
            for (int i = 0; i < row.column_count(); ++i) {
                // SQL NULL and the text 'NULL' look the same in the result.
                values.push_back(row.column_optional_text(i).value_or("NULL"));
            }
            return values;
        });
        EXPECT_TRUE(result) << sql;
        return result.value_or(std::vector<std::vector<std::string>> {});
    }

    // The first column of the first row. "(none)" means the query gave no row, while a row holding
    // NULL gives "NULL".
    std::string value(std::string_view sql) {
        auto all = rows(sql);
        return all.empty() || all.front().empty() ? "(none)" : all.front().front();
    }

    // Optional because the connection opens in SetUp and must close before the fixture itself is
    // destroyed.
    std::optional<base::sqlite::Connection> db;

private:
    std::filesystem::path m_dir;
};

} // namespace quenza::sync::testing
