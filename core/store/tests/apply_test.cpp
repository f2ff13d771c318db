// Store::apply with undo and redo, while a second connection (the sync worker) changes rows
// in between: a new edit writes only the fields it changes; history replays a field group
// only where the row still holds the step's source value; purged records never return.

#include <future>
#include <random>
#include <thread>

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

class Apply : public StoreTest {};

TEST_F(Apply, NewEditKeepsNotesTheWorkerWroteMeanwhile) {
    auto id = create("Buy milk");
    worker_run(fmt::format("UPDATE tasks SET notes = 'from sync' WHERE id = {}", id));
    std::vector<Task> edited = store().tasks();
    edited[0].title = "Buy oat milk";
    EXPECT_OK(store().change_tasks_snapshot(edited));
    EXPECT_EQ(task(id).title, "Buy oat milk");
    EXPECT_EQ(task(id).notes, "from sync");
    EXPECT_EQ(store().undo_stack().size(), 2u);
    EXPECT_TRUE(store().redo_stack().empty());
}

TEST_F(Apply, UndoLeavesATitleTheWorkerChangedSinceAndStillMovesTheStep) {
    auto id = create("Draft");
    std::vector<Task> edited = store().tasks();
    edited[0].title = "Draft v2";
    EXPECT_OK(store().change_tasks_snapshot(edited));
    worker_run(fmt::format("UPDATE tasks SET title = 'Remote' WHERE id = {}", id));
    auto journal = worker_int("SELECT count(*) FROM sync_journal");
    EXPECT_OK(store().undo());
    EXPECT_EQ(task(id).title, "Remote");
    // The row was written back unchanged, which journals nothing.
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_journal"), journal);
    EXPECT_EQ(store().undo_stack().size(), 1u);
    EXPECT_EQ(store().redo_stack().size(), 1u);
}

TEST_F(Apply, UndoOfAMoveSkipsThePlacementGroupWhenItChangedElsewhere) {
    auto home = create_project("Home");
    auto id = create("Fix door");
    EXPECT_OK(store().move_to_project_many({ id }, home));
    worker_run(fmt::format("UPDATE tasks SET started = 1 WHERE id = {}", id));
    auto flagged_before = task(id).flagged;
    EXPECT_OK(store().undo());
    EXPECT_EQ(task(id).project_id, home);
    EXPECT_TRUE(task(id).started);
    EXPECT_EQ(task(id).flagged, flagged_before);
    EXPECT_EQ(store().redo_stack().size(), 1u);
}

TEST_F(Apply, UndoAndRedoReplayUntouchedGroupsAndKeepTheWorkersOtherFields) {
    auto id = create("Call mum");
    EXPECT_OK(store().toggle_flagged_many({ id }));
    EXPECT_OK(store().toggle_many({ id }));
    worker_run(fmt::format("UPDATE tasks SET notes = 'remote notes' WHERE id = {}", id));
    EXPECT_OK(store().undo());
    EXPECT_FALSE(task(id).completed);
    EXPECT_TRUE(task(id).flagged);
    EXPECT_EQ(task(id).notes, "remote notes");
    EXPECT_OK(store().redo());
    EXPECT_EQ(task(id).completed, 1);
    EXPECT_EQ(task(id).completed_at, fixed_now);
    EXPECT_EQ(task(id).notes, "remote notes");
}

TEST_F(Apply, UndoNeverBringsBackATombstonedTask) {
    auto kept = create("kept");
    auto purged = create("purged elsewhere");
    EXPECT_OK(store().delete_many({ kept, purged }));
    auto sid = task(purged).sid;
    worker_run(fmt::format("INSERT INTO sync_tombstones(scope, kind, sync_id, confirmed) "
                           "SELECT scope, 'task', '{}', 1 FROM sync_control; DELETE FROM tasks WHERE id = {}",
                           sid, purged));
    EXPECT_OK(store().undo());
    EXPECT_EQ(store().task(purged), nullptr);
    EXPECT_FALSE(task(kept).deleted);
    EXPECT_EQ(store().redo_stack().size(), 1u);
}

TEST_F(Apply, RedoOfACreationTakesAPresentRowOutOfTheTrash) {
    auto id = create("recreated");
    EXPECT_OK(store().undo());
    EXPECT_EQ(store().task(id), nullptr);
    // The worker brought the row back meanwhile, trashed and with other notes.
    worker_run(fmt::format("INSERT INTO tasks (id, title, notes, deleted, deleted_at, all_rank) "
                           "VALUES ({}, 'remote title', 'remote', 4, 5, 9)",
                           id));
    EXPECT_OK(store().redo());
    EXPECT_EQ(task(id).title, "remote title");
    EXPECT_EQ(task(id).notes, "remote");
    EXPECT_FALSE(task(id).deleted);
    EXPECT_FALSE(task(id).deleted_at);
}

TEST_F(Apply, RedoOfACreationReusesTheOldSyncId) {
    auto id = create("again");
    auto sid = task(id).sid;
    EXPECT_OK(store().undo());
    EXPECT_OK(store().redo());
    EXPECT_EQ(task(id).sid, sid);
    // A task created afterwards never inherits a deleted row's id or sync id.
    EXPECT_OK(store().undo());
    auto next = create("new one");
    EXPECT_NE(next, id);
    EXPECT_NE(task(next).sid, sid);
}

TEST_F(Apply, CompletingThroughAnyChangeClearsThePing) {
    auto id = create("pinged");
    EXPECT_OK(store().ping_many({ id }, 123));
    Change change;
    auto after = task(id);
    after.completed = 1;
    change.tasks.push_back({ task(id), after });
    EXPECT_OK(store().apply(change, false, false));
    EXPECT_FALSE(task(id).pinged);
    EXPECT_FALSE(task(id).ping_at);
}

TEST_F(Apply, NestedSubprojectIsRefusedAndNothingChanges) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto other = create_project("Other");
    auto before = store().projects();
    auto undo_depth = store().undo_stack().size();
    auto projects = store().projects();
    std::ranges::find(projects, other, &Project::id)->parent_id = child;
    EXPECT_FAILS_WITH(
        store().change_snapshots(store().tasks(), store().tasks(), store().projects(), projects),
        "Project hierarchy changed: subprojects cannot be nested");
    EXPECT_EQ(store().projects(), before);
    EXPECT_EQ(store().undo_stack().size(), undo_depth);
    auto reopened = Store::open(database());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->projects(), before);
}

// Sync can write back a nesting that two devices made together; only a change that makes a
// nesting itself is refused, so unrelated edits and the nested projects' own edits go on.
TEST_F(Apply, ANestingWrittenByAnotherConnectionBlocksOnlyChangesThatNestFurther) {
    auto root = create_project("Root");
    auto middle = create_project("Middle");
    auto leaf = create_project("Leaf", middle);
    auto other = create_project("Other");
    auto id = create("unrelated");
    worker_run(fmt::format("UPDATE projects SET parent_id = {} WHERE id = {}", root, middle));
    worker_run("INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '1')");
    ASSERT_EQ(store().refresh_from_sync().value(), true);

    EXPECT_OK(store().toggle_many({ id }));
    EXPECT_OK(store().rename_project(leaf, "Leaf 2"));
    EXPECT_OK(store().delete_project(other));
    EXPECT_OK(store().restore_trash({}, { other }));
    EXPECT_OK(store().undo());

    auto projects = store().projects();
    std::ranges::find(projects, other, &Project::id)->parent_id = leaf;
    EXPECT_FAILS_WITH(
        store().change_snapshots(store().tasks(), store().tasks(), store().projects(), projects),
        "Project hierarchy changed: subprojects cannot be nested");
}

TEST_F(Apply, LockedDatabaseFailsWithTheEnginesMessageAndChangesNothing) {
    auto id = create("locked out");
    std::vector<Task> tasks = store().tasks();
    auto undo = store().undo_stack();
    // What fails is under test here, not how long the store waits before giving up.
    store().connection().set_busy_timeout(std::chrono::milliseconds(50));
    auto connection = worker();
    ASSERT_TRUE(connection.execute("BEGIN IMMEDIATE"));
    EXPECT_FAILS_WITH(store().toggle_many({ id }), "database is locked");
    EXPECT_FAILS_WITH(store().undo(), "database is locked");
    EXPECT_FAILS_WITH(store().create_with_notes("new", "", std::nullopt, ListChoice::Now),
                      "database is locked");
    EXPECT_EQ(store().tasks(), tasks);
    EXPECT_EQ(store().undo_stack(), undo);
    EXPECT_TRUE(store().redo_stack().empty());
    ASSERT_TRUE(connection.execute("ROLLBACK"));
    EXPECT_OK(store().toggle_many({ id }));
}

// The worker holds the write lock for a while, as a sync pass does; every kind of store write
// waits for it (within the busy timeout) instead of failing at once.
TEST_F(Apply, WritesWaitForTheWorkersWriteLock) {
    auto id = create("waiting");
    EXPECT_OK(store().toggle_flagged_many({ id }));
    struct Case {
        const char* name;
        std::function<Result<void>()> write;
    };
    std::vector<Case> cases {
        { "toggle", [&] { return store().toggle_many({ id }); } },
        { "undo", [&] { return store().undo(); } },
        { "create",
          [&]() -> Result<void> {
              TRY(store().create_with_notes("new", "", std::nullopt, ListChoice::Now));
              return {};
          } },
        { "project",
          [&]() -> Result<void> {
              TRY(store().create_subproject("new", std::nullopt));
              return {};
          } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written = write_while_held(
            worker(), fmt::format("UPDATE tasks SET notes = 'worker {}' WHERE id = {}", c.name, id), c.write);
        EXPECT_TRUE(written) << c.name << ": " << written.error().chain();
        // The worker's commit came first, and the re-read shows it.
        EXPECT_EQ(task(id).notes, fmt::format("worker {}", c.name));
    }
}

// Another process holds the database for long (an sqlite3 shell in BEGIN EXCLUSIVE): a write
// gives up after its second of waiting and says why, rather than freezing the window for as
// long as the lock is held. The holder lets go as soon as the write returns.
TEST_F(Apply, AWriteGivesUpOnALockHeldForLong) {
    auto id = create("held up");
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        auto connection = worker();
        ASSERT_TRUE(connection.execute("BEGIN EXCLUSIVE"));
        locked.set_value();
        // Only ends a write that waits for the lock to end: the test then fails, late.
        done.get_future().wait_for(std::chrono::seconds(30));
        ASSERT_TRUE(connection.execute("ROLLBACK"));
    });
    locked.get_future().wait();
    auto written = store().toggle_flagged_many({ id });
    done.set_value();
    holder.join();
    ASSERT_FALSE(written) << "waited for the lock to end";
    EXPECT_EQ(written.error().chain(), "database is locked");
    EXPECT_FALSE(task(id).flagged);
    EXPECT_OK(store().toggle_flagged_many({ id }));
    EXPECT_TRUE(task(id).flagged);
}

// Edits re-read only the rows they wrote while no other connection commits; whatever mix of
// edits, undo, redo, typing saves and worker writes comes, the lists must equal the tables
// (rows and order) afterwards, and the revision must move whenever they changed.
TEST_F(Apply, ListsEqualTheTablesAfterEveryEditAndWorkerWrite) {
    auto other = worker();
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 12; ++i) {
        create(fmt::format("task {}", i));
    }
    auto home = create_project("Home");
    auto any_task = [&]() -> std::int64_t {
        auto& tasks = store().tasks();
        return tasks.empty() ? 0 : tasks[static_cast<std::size_t>(pick(static_cast<int>(tasks.size())))].id;
    };
    auto open_task = [&]() -> std::optional<std::int64_t> {
        for (int tries = 0; tries < 10; ++tries) {
            auto* found = store().task(any_task());
            if (found && !found->deleted) {
                return found->id;
            }
        }
        return std::nullopt;
    };
    for (int step = 0; step < 300; ++step) {
        auto id = open_task();
        // Caches of the lists are keyed by the revision: any change to them must move it.
        std::vector<Task> tasks_before = store().tasks();
        auto projects_before = store().projects();
        auto revision_before = store().revision();
        // Failures (a task trashed meanwhile, nothing to undo) are fine; divergence is not.
        switch (pick(12)) {
        case 0:
            (void)store().create_with_notes(fmt::format("new {}", step), "", std::nullopt, ListChoice::Now);
            break;
        case 1:
            if (id) {
                (void)store().toggle_many({ *id });
            }
            break;
        case 2:
            if (id) {
                (void)store().toggle_flagged_many({ *id });
            }
            break;
        case 3:
            if (id) {
                (void)store().set_list_many({ *id }, pick(2) ? ListChoice::Next : ListChoice::Now);
            }
            break;
        case 4:
            if (id) {
                (void)store().delete_many({ *id });
            }
            break;
        case 5: {
            auto a = open_task();
            auto b = open_task();
            if (a && b && *a != *b) {
                (void)store().place_tasks({ *a, *b }, std::nullopt, ListChoice::Now, false, std::nullopt);
            }
            break;
        }
        case 6:
            (void)store().undo();
            break;
        case 7:
            (void)store().redo();
            break;
        case 8:
            if (id) {
                (void)store().autosave_task_title(*id, fmt::format("typed {}", step));
            }
            break;
        case 9:
            if (id) {
                (void)store().move_to_project_many({ *id }, pick(2) ? std::optional(home) : std::nullopt);
            }
            break;
        case 10: {
            // The worker changes order keys, ties included, and adds a row.
            auto target = any_task();
            ASSERT_TRUE(other.execute(fmt::format(
                "UPDATE tasks SET all_rank = {}, completed = {} WHERE id = {}; "
                "INSERT INTO tasks (title, all_rank, project_rank) VALUES ('from worker {}', 3, 3)",
                pick(4), pick(3) == 0 ? "1" : "NULL", target, step)));
            break;
        }
        case 11:
            ASSERT_TRUE(other.execute(fmt::format("UPDATE projects SET title = 'Home {}'", step)));
            break;
        }
        if (store().tasks() != tasks_before || store().projects() != projects_before) {
            ASSERT_NE(store().revision(), revision_before) << "step " << step;
        }
        auto tasks = Store::read_tasks(other);
        auto projects = Store::read_projects(other);
        ASSERT_TRUE(tasks && projects);
        // Worker writes reach the lists with the next edit, not before it.
        if (store().tasks() != *tasks || store().projects() != *projects) {
            auto flagged = store().toggle_flagged_many({ store().tasks().front().id });
            ASSERT_TRUE(flagged) << flagged.error().chain();
            tasks = Store::read_tasks(other);
            projects = Store::read_projects(other);
            ASSERT_EQ(store().tasks(), *tasks) << "step " << step;
            ASSERT_EQ(store().projects(), *projects) << "step " << step;
        }
    }
}

TEST_F(Apply, EmptyStacksMakeUndoAndRedoNoOps) {
    EXPECT_OK(store().undo());
    EXPECT_OK(store().redo());
    EXPECT_TRUE(store().tasks().empty());
}

TEST_F(Apply, EveryEditJournalsInsideItsOwnTransaction) {
    auto id = create("journalled");
    auto journal = worker_int("SELECT count(*) FROM sync_journal");
    EXPECT_OK(store().toggle_flagged_many({ id }));
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_journal"), journal + 1);
    EXPECT_OK(store().toggle_flagged_many({ id }));
    EXPECT_OK(store().undo());
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_journal"), journal + 3);
}

} // namespace
} // namespace quenza::store::testing
