/*
 * Sets up a fresh database before each test and offers short helpers to write rows, read them back
 * as text and open a Replica on the same file. Test writes go through `main`, while each Replica
 * opens the file by path, so the two meet only in the database. ScriptedTransport takes the place
 * of the network: it records each request, then gives the next queued answer, or a plain success
 * once its queue is empty. Answers must be queued before the call that is to receive them.
 */
#pragma once

// A task database in a temp folder with the store's tables and the capture schema, owned by
// account 42, plus a second connection standing in for the store's (main thread) writes.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sqlite.h"
#include "core/replica/replica.h"
#include "core/sync/schema.h"
#include "tests/support/temp_dir.h"

namespace quenza::replica::testing {

inline constexpr const char* store_tables_sql = R"sql(
CREATE TABLE IF NOT EXISTS tasks (id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL CHECK(length(trim(title)) > 0), completed INTEGER, project_id INTEGER,
  list INTEGER NOT NULL DEFAULT 0, inbox INTEGER NOT NULL DEFAULT 0,
  started INTEGER NOT NULL DEFAULT 0 CHECK(started IN (0,1)), flagged INTEGER NOT NULL DEFAULT 0 CHECK(flagged IN (0,1)),
  pinged INTEGER NOT NULL DEFAULT 0 CHECK(pinged IN (0,1)), ping_at INTEGER CHECK(ping_at >= 0),
  notes TEXT NOT NULL DEFAULT '', all_rank INTEGER NOT NULL DEFAULT 0, project_rank INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER, completed_at INTEGER, deleted_at INTEGER, deleted_with_project INTEGER);
CREATE TABLE IF NOT EXISTS projects (id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL CHECK(length(trim(title)) > 0), position INTEGER NOT NULL, notes TEXT NOT NULL DEFAULT '',
  deleted INTEGER, deleted_at INTEGER, parent_id INTEGER);
CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

class ReplicaTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = base::sqlite::Connection::open(path());
        ASSERT_TRUE(opened) << opened.error().chain();
        main.emplace(std::move(*opened));
        // In WAL mode a reader on one connection is not blocked by a writer on another, which
        // matters with `main` and a Replica open on one file.
        exec("PRAGMA journal_mode=WAL");
        exec(store_tables_sql);
        {
            // The inner block ends the transaction's lifetime before the scope update below runs
            // on the same connection.
            auto transaction = main->begin().value();
            auto installed = sync::install(*main);
            ASSERT_TRUE(installed) << installed.error().chain();
            ASSERT_TRUE(transaction.commit());
        }
        // Replica::open compares this scope with the account it is given, so the update must come
        // before any call to replica().
        exec("UPDATE sync_control SET scope='account:42'");
    }

    std::string path() const { return dir.file("tasks.sqlite3"); }

    Replica replica() {
        auto opened = Replica::open(path(), "42");
        EXPECT_TRUE(opened) << opened.error().chain();
        return std::move(*opened);
    }

    // A failed ASSERT returns from this helper only: the test is marked failed, but the caller
    // carries on with its next line.
    void exec(const std::string& sql) {
        auto result = main->execute(sql);
        ASSERT_TRUE(result) << sql << ": " << result.error().chain();
    }

    // Every row of the query, columns as text ("NULL" for NULL), joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        auto statement = main->prepare(sql);
        EXPECT_TRUE(statement) << sql << ": " << statement.error().chain();
        if (!statement) {
            return out;
        }
        while (statement->step().value_or(false)) {
            std::string line;
            for (int i = 0; i < statement->column_count(); ++i) {
                line += (i ? "|" : "") +
                        (statement->column_is_null(i) ? std::string("NULL") : statement->column_text(i));
            }
            out.push_back(line);
        }
        return out;
    }

    std::string value(const std::string& sql) {
        auto all = rows(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }

    int64_t count(const std::string& table) { return std::stoll(value("SELECT count(*) FROM " + table)); }

    std::string sync_id(const std::string& kind, int64_t local_id) {
        return value("SELECT sync_id FROM sync_ids WHERE kind='" + kind +
                     "' AND local_id=" + std::to_string(local_id));
    }

    // The extras are pasted in as they are, so each must begin with a comma and both must list the
    // same number of items: add_task("x", ", list", ", 1") runs INSERT INTO tasks(title, list)
    // VALUES('x', 1). A single quote in the title would end the SQL literal.
    int64_t add_task(const std::string& title, const std::string& extra_columns = "",
                     const std::string& extra_values = "") {
        exec("INSERT INTO tasks(title" + extra_columns + ") VALUES('" + title + "'" + extra_values + ")");
        // SQLite keeps this id per connection and restores it when a trigger ends, so rows
        // inserted by triggers do not replace the task's id.
        return main->last_insert_rowid();
    }

    int64_t add_project(const std::string& title, int64_t position = 0) {
        exec("INSERT INTO projects(title, position) VALUES('" + title + "', " + std::to_string(position) +
             ")");
        return main->last_insert_rowid();
    }

    // What the store's refresh after a sync does with the baseline.
    void refresh() {
        // SQLite needs the WHERE true: without it the parser would read ON CONFLICT after a SELECT
        // as a join condition. Rows already in sync_visible take the baseline's revision.
        exec("INSERT INTO sync_visible SELECT kind,sync_id,revision FROM sync_baseline WHERE true "
             "ON CONFLICT(kind,sync_id) DO UPDATE SET revision=excluded.revision");
        exec("UPDATE sync_meta SET value='0' WHERE key='needs_reconcile'");
    }

    // Members are destroyed in reverse order, so declaring `dir` first lets the connection close
    // before the folder object goes.
    test_support::TempDir dir;
    std::optional<base::sqlite::Connection> main;
};

// Answers from a script, for failures that a real service would rarely produce.
class ScriptedTransport : public sync::Transport {
public:
    base::Result<sync::Pull> pull(int64_t after, std::optional<int64_t> until) override {
        pulls.emplace_back(after, until);
        if (pull_answers.empty()) {
            // The default is an empty page that makes no progress: pull(5, nullopt) answers with
            // next_cursor 5 and until 5.
            return sync::Pull { .version = 2, .next_cursor = after, .until = until.value_or(after) };
        }
        auto answer = std::move(pull_answers.front());
        pull_answers.pop_front();
        return answer;
    }

    base::Result<sync::PushResult> push(const sync::Push& push) override {
        pushes.push_back(push);
        if (push_answers.empty()) {
            sync::PushResult result { .version = 2, .cursor = 0 };
            for (const auto& operation : push.operations) {
                // Each operation is answered under its own op_id, so the caller can match results
                // to what it sent.
                result.results.push_back({ .op_id = operation.op_id, .status = "applied" });
            }
            return result;
        }
        auto answer = std::move(push_answers.front());
        push_answers.pop_front();
        return answer(push);
    }

    std::deque<base::Result<sync::Pull>> pull_answers;
    // These are functions, unlike the ready-made pull answers, so that a script can build its
    // result from the push it receives, for example by echoing its op_ids.
    std::deque<std::function<base::Result<sync::PushResult>(const sync::Push&)>> push_answers;
    std::vector<std::pair<int64_t, std::optional<int64_t>>> pulls;
    std::vector<sync::Push> pushes;
};

} // namespace quenza::replica::testing
