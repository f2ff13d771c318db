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

// The re-read keeps unchanged rows from the cache: after each kind of remote write the cached
// list must still equal a fresh read of the table, in its order.
TEST_F(Refresh, ReReadEqualsTheTableAfterEachKindOfRemoteWrite) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(create(fmt::format("task {}", i)));
    }
    struct Case {
        const char* what;
        std::string sql;
    };
    std::vector<Case> cases = {
        { "title", fmt::format("UPDATE tasks SET title = 'renamed' WHERE id = {}", ids[1]) },
        { "rank to the top", fmt::format("UPDATE tasks SET all_rank = 1000 WHERE id = {}", ids[0]) },
        { "completed", fmt::format("UPDATE tasks SET completed = 7 WHERE id = {}", ids[2]) },
        { "deleted row", fmt::format("DELETE FROM tasks WHERE id = {}", ids[3]) },
        { "new row",
          "INSERT INTO tasks (title, notes, list, all_rank, project_rank) VALUES ('new', '', 0, 3, 3)" },
        { "two rows swap ranks",
          fmt::format(
              "UPDATE tasks SET all_rank = CASE id WHEN {0} THEN (SELECT all_rank FROM tasks WHERE id = {1}) "
              "ELSE (SELECT all_rank FROM tasks WHERE id = {0}) END WHERE id IN ({0}, {1})",
              ids[4], ids[5]) },
        { "rank tie", fmt::format("UPDATE tasks SET all_rank = 50 WHERE id IN ({}, {})", ids[1], ids[5]) },
        { "trashed", fmt::format("UPDATE tasks SET deleted = 3 WHERE id IN ({}, {})", ids[0], ids[4]) },
        { "completed tie", fmt::format("UPDATE tasks SET completed = 7 WHERE id = {}", ids[5]) },
        { "nothing", "SELECT 1" },
    };
    for (const auto& c : cases) {
        worker_run(c.sql);
        set_flag("1");
        ASSERT_TRUE(store().refresh_from_sync().value()) << c.what;
        auto fresh = Store::read_tasks(store().connection()).value();
        EXPECT_EQ(store().tasks(), fresh) << c.what;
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
        EXPECT_EQ(store_order, sql_order) << c.what;
        for (const auto& t : fresh) {
            ASSERT_NE(store().task(t.id), nullptr) << c.what;
            EXPECT_EQ(*store().task(t.id), t) << c.what;
        }
    }
    EXPECT_EQ(store().task(ids[3]), nullptr);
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
    ASSERT_TRUE(connection.execute("ROLLBACK"));
    EXPECT_TRUE(store().refresh_from_sync().value());
    EXPECT_EQ(task(id).title, "remote");
}

TEST_F(Refresh, WaitsForTheWorkersWriteLock) {
    auto id = create("local");
    set_flag("1");
    std::promise<void> locked;
    std::thread holder([&] {
        auto connection = worker();
        ASSERT_TRUE(connection.execute("BEGIN IMMEDIATE"));
        ASSERT_TRUE(connection.execute(fmt::format("UPDATE tasks SET title = 'remote' WHERE id = {}", id)));
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(connection.execute("COMMIT"));
    });
    locked.get_future().wait();
    auto refreshed = store().refresh_from_sync();
    holder.join();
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
