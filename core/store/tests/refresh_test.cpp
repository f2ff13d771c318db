// Refresh after sync: the flag, the re-read, the copy of revisions into sync_visible, and
// the pruning of history for purged items.

#include <future>
#include <thread>

#include "core/store/rows.h"
#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

class Refresh : public StoreTest {
protected:
    void set_flag(std::string_view value) {
        worker_run(fmt::format("INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '{}')", value));
    }
    // The refresh commits without waiting for the disk; the user's own edits must still wait.
    std::int64_t synchronous() {
        auto statement = store().connection().prepare("PRAGMA synchronous").value();
        EXPECT_TRUE(statement.step().value());
        return statement.column_int64(0);
    }
};

TEST_F(Refresh, WithoutTheFlagNothingIsRead) {
    auto id = create("local");
    worker_run(fmt::format("UPDATE tasks SET title = 'remote' WHERE id = {}", id));
    EXPECT_EQ(store().refresh_from_sync().value(), false);
    set_flag("0");
    EXPECT_EQ(store().refresh_from_sync().value(), false);
    EXPECT_EQ(task(id).title, "local");
    set_flag("1");
    EXPECT_EQ(store().refresh_from_sync().value(), true);
    EXPECT_EQ(task(id).title, "remote");
    EXPECT_EQ(worker_int("SELECT value = '0' FROM sync_meta WHERE key = 'needs_reconcile'"), 1);
    EXPECT_EQ(synchronous(), 2);
    // Nothing changed since: still a refresh.
    set_flag("1");
    EXPECT_EQ(store().refresh_from_sync().value(), true);
}

TEST_F(Refresh, PurgedItemsLeaveTheHistoryAndUnrelatedStepsStayInOrder) {
    auto kept = create("kept");
    auto purged = create("purged remotely");
    EXPECT_OK(store().toggle_flagged_many({ kept }));
    EXPECT_OK(store().toggle_flagged_many({ purged }));
    EXPECT_OK(store().toggle_many({ kept }));
    auto sid = task(purged).sid;
    worker_run(fmt::format("INSERT INTO sync_tombstones(scope, kind, sync_id, confirmed) "
                           "SELECT scope, 'task', '{}', 1 FROM sync_control; "
                           "INSERT INTO sync_tombstones(scope, kind, sync_id) VALUES ('x', 'inbox', 'inbox');"
                           "DELETE FROM tasks WHERE id = {}",
                           sid, purged));
    set_flag("1");
    EXPECT_TRUE(store().refresh_from_sync().value());
    EXPECT_EQ(store().task(purged), nullptr);
    ASSERT_EQ(store().undo_stack().size(), 3u);
    EXPECT_EQ(store().undo_stack()[0].tasks[0].id(), kept);
    EXPECT_TRUE(store().undo_stack()[1].tasks[0].after->flagged);
    EXPECT_TRUE(store().undo_stack()[2].tasks[0].after->completed);
}

// The re-read keeps unchanged rows from the cache, and with the worker's note reads only the
// rows it names: after each kind of remote write the cached list must still equal a fresh read
// of the table, in its order. Each case runs once by a writer that keeps no note (an older
// worker) and once by one that notes the rows it wrote.
TEST_F(Refresh, ReReadEqualsTheTableAfterEachKindOfRemoteWrite) {
    for (bool noted : { false, true }) {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 6; ++i) {
            ids.push_back(create(fmt::format("task {}", i)));
        }
        struct Case {
            const char* what;
            std::string sql;
            // The JSON array of the task ids the write touched, as SQL run after it.
            std::string written;
        };
        auto these = [](std::int64_t a, std::optional<std::int64_t> b = std::nullopt) {
            return b ? fmt::format("json_array({}, {})", a, *b) : fmt::format("json_array({})", a);
        };
        std::vector<Case> cases = {
            { "title", fmt::format("UPDATE tasks SET title = 'renamed' WHERE id = {}", ids[1]),
              these(ids[1]) },
            { "rank to the top", fmt::format("UPDATE tasks SET all_rank = 1000 WHERE id = {}", ids[0]),
              these(ids[0]) },
            { "completed", fmt::format("UPDATE tasks SET completed = 7 WHERE id = {}", ids[2]),
              these(ids[2]) },
            { "deleted row", fmt::format("DELETE FROM tasks WHERE id = {}", ids[3]), these(ids[3]) },
            { "new row",
              "INSERT INTO tasks (title, notes, list, all_rank, project_rank) VALUES ('new', '', 0, 3, 3)",
              "(SELECT json_group_array(id) FROM tasks WHERE title = 'new')" },
            // The highest sync id: among equal ranks it reads first.
            { "new row tied with an old one",
              fmt::format(
                  "DELETE FROM sync_ids WHERE sync_id = 'ffffffff-ffff-4fff-afff-ffffffffffff'; "
                  "INSERT INTO tasks (title, notes, list, all_rank, project_rank) SELECT 'tied', '', 0, "
                  "all_rank, 3 FROM tasks WHERE id = {}; UPDATE sync_ids SET sync_id = "
                  "'ffffffff-ffff-4fff-afff-ffffffffffff' WHERE kind = 'task' AND local_id = "
                  "last_insert_rowid()",
                  ids[4]),
              "(SELECT json_group_array(id) FROM tasks WHERE title = 'tied')" },
            { "two rows swap ranks",
              fmt::format(
                  "UPDATE tasks SET all_rank = CASE id WHEN {0} THEN (SELECT all_rank FROM tasks WHERE "
                  "id = {1}) ELSE (SELECT all_rank FROM tasks WHERE id = {0}) END WHERE id IN ({0}, {1})",
                  ids[4], ids[5]),
              these(ids[4], ids[5]) },
            { "rank tie", fmt::format("UPDATE tasks SET all_rank = 50 WHERE id IN ({}, {})", ids[1], ids[5]),
              these(ids[1], ids[5]) },
            { "trashed", fmt::format("UPDATE tasks SET deleted = 3 WHERE id IN ({}, {})", ids[0], ids[4]),
              these(ids[0], ids[4]) },
            { "completed tie", fmt::format("UPDATE tasks SET completed = 7 WHERE id = {}", ids[5]),
              these(ids[5]) },
            { "nothing", "SELECT 1", "json_array()" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{}, {}", c.what, noted ? "noted" : "not noted"));
            worker_run(c.sql);
            if (noted) {
                worker_run(fmt::format("INSERT OR REPLACE INTO sync_meta VALUES ('reconcile_rows', "
                                       "json_object('tasks', {}, 'items', json_array()))",
                                       c.written));
            }
            set_flag("1");
            ASSERT_TRUE(store().refresh_from_sync().value());
            EXPECT_EQ(worker_int("SELECT count(*) FROM sync_meta WHERE key = 'reconcile_rows'"), 0);
            auto fresh = Store::read_tasks(store().connection()).value();
            EXPECT_EQ(store().tasks(), fresh);
            // The order is SQLite's for the read order, sort done in the store or not.
            std::vector<std::int64_t> sql_order;
            auto ordered =
                store().connection().prepare(std::string(rows::task_columns) + std::string(rows::task_order));
            ASSERT_TRUE(ordered.has_value());
            ASSERT_TRUE(ordered
                            ->for_each_row([&](const base::sqlite::Statement& row) {
                                sql_order.push_back(row.column_int64(0));
                            })
                            .has_value());
            std::vector<std::int64_t> store_order;
            for (const auto& t : store().tasks()) {
                store_order.push_back(t.id);
            }
            EXPECT_EQ(store_order, sql_order);
            for (const auto& t : fresh) {
                ASSERT_NE(store().task(t.id), nullptr);
                EXPECT_EQ(*store().task(t.id), t);
            }
        }
        EXPECT_EQ(store().task(ids[3]), nullptr);
        worker_run("DELETE FROM tasks WHERE title IN ('new', 'tied')");
        set_flag("1");
        ASSERT_TRUE(store().refresh_from_sync().value());
    }
}

// A note that cannot be read is no note: everything is read, and the refresh still succeeds.
TEST_F(Refresh, AnUnreadableNoteMeansReadingEverything) {
    auto id = create("local");
    for (const char* note : { "not json", "{\"tasks\":5,\"items\":[]}", "{\"items\":[]}", "[1,2]" }) {
        SCOPED_TRACE(note);
        worker_run(fmt::format("UPDATE tasks SET title = '{}' WHERE id = {}; "
                               "INSERT OR REPLACE INTO sync_meta VALUES ('reconcile_rows', '{}')",
                               note, id, note));
        set_flag("1");
        ASSERT_TRUE(store().refresh_from_sync().value());
        EXPECT_EQ(task(id).title, note);
        EXPECT_EQ(worker_int("SELECT count(*) FROM sync_meta WHERE key = 'reconcile_rows'"), 0);
    }
}

TEST_F(Refresh, BaselineRevisionsReachSyncVisible) {
    worker_run("INSERT INTO sync_visible VALUES ('task', 'a', 1), ('task', 'gone', 4);"
               "INSERT INTO sync_baseline VALUES ('task', 'a', 5, 0, '{}'), ('project', 'b', 2, 0, '{}');");
    set_flag("1");
    EXPECT_TRUE(store().refresh_from_sync().value());
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'a'"), 5);
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'b'"), 2);
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'gone'"), 4);
}

// After a store's first refresh, the items the note names take their baseline revision; new
// ones get their row.
TEST_F(Refresh, NotedBaselineRevisionsReachSyncVisible) {
    set_flag("1");
    ASSERT_TRUE(store().refresh_from_sync().value());
    worker_run("INSERT INTO sync_visible VALUES ('task', 'a', 1), ('task', 'gone', 4);"
               "INSERT INTO sync_baseline VALUES ('task', 'a', 5, 0, '{}'), ('project', 'b', 2, 0, '{}');"
               "INSERT INTO sync_meta VALUES ('reconcile_rows', "
               "'{\"tasks\":[],\"items\":[[\"task\",\"a\"],[\"project\",\"b\"],[\"task\",\"unknown\"],7]}')");
    set_flag("1");
    EXPECT_TRUE(store().refresh_from_sync().value());
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'a'"), 5);
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE kind = 'project' AND sync_id = 'b'"), 2);
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'gone'"), 4);
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_visible"), 3);
}

// A note an older program left behind names less than its worker changed since: a store's
// first refresh copies every revision.
TEST_F(Refresh, AStoresFirstRefreshCopiesEveryRevisionWhateverTheNoteSays) {
    worker_run(
        "INSERT INTO sync_baseline VALUES ('task', 'a', 5, 0, '{}'), ('task', 'b', 2, 0, '{}');"
        "INSERT INTO sync_meta VALUES ('reconcile_rows', '{\"tasks\":[],\"items\":[[\"task\",\"a\"]]}')");
    set_flag("1");
    auto reopened = Store::open(database());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'a'"), 5);
    EXPECT_EQ(worker_int("SELECT revision FROM sync_visible WHERE sync_id = 'b'"), 2);
}

TEST_F(Refresh, LockedDatabaseKeepsTheFlagAndTheCache) {
    auto id = create("local");
    worker_run(fmt::format("UPDATE tasks SET title = 'remote' WHERE id = {}", id));
    set_flag("1");
    // What fails is under test here, not how long the store waits before giving up.
    store().connection().set_busy_timeout(std::chrono::milliseconds(50));
    auto connection = worker();
    ASSERT_TRUE(connection.execute("BEGIN IMMEDIATE"));
    EXPECT_FAILS_WITH(store().refresh_from_sync(), "database is locked");
    EXPECT_EQ(task(id).title, "local");
    EXPECT_EQ(synchronous(), 2);
    ASSERT_TRUE(connection.execute("ROLLBACK"));
    EXPECT_TRUE(store().refresh_from_sync().value());
    EXPECT_EQ(task(id).title, "remote");
}

TEST_F(Refresh, WaitsForTheWorkersWriteLock) {
    auto id = create("local");
    set_flag("1");
    auto refreshed =
        write_while_held(worker(), fmt::format("UPDATE tasks SET title = 'remote' WHERE id = {}", id),
                         [&] { return store().refresh_from_sync(); });
    ASSERT_TRUE(refreshed) << refreshed.error().chain();
    EXPECT_TRUE(*refreshed);
    EXPECT_EQ(task(id).title, "remote");
}

TEST_F(Refresh, OpeningPicksUpPendingWork) {
    auto id = create("local");
    worker_run(fmt::format("UPDATE tasks SET title = 'remote' WHERE id = {}", id));
    set_flag("1");
    auto reopened = Store::open(database());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->task(id)->title, "remote");
    EXPECT_EQ(worker_int("SELECT value = '0' FROM sync_meta WHERE key = 'needs_reconcile'"), 1);
}

} // namespace
} // namespace quenza::store::testing
