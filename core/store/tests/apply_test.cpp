// Store::apply with undo and redo, while a second connection (the sync worker) changes rows
// in between: a new edit writes only the fields it changes; history replays a field group
// only where the row still holds the step's source value; purged records never return.

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

class Apply : public StoreTest {};

TEST_F(Apply, NewEditKeepsNotesTheWorkerWroteMeanwhile) {
    auto id = create("Buy milk");
    worker_run(fmt::format("UPDATE tasks SET notes = 'from sync' WHERE id = {}", id));
    auto edited = store().tasks();
    edited[0].title = "Buy oat milk";
    EXPECT_OK(store().change_tasks_snapshot(edited));
    EXPECT_EQ(task(id).title, "Buy oat milk");
    EXPECT_EQ(task(id).notes, "from sync");
    EXPECT_EQ(store().undo_stack().size(), 2u);
    EXPECT_TRUE(store().redo_stack().empty());
}

TEST_F(Apply, UndoLeavesATitleTheWorkerChangedSinceAndStillMovesTheStep) {
    auto id = create("Draft");
    auto edited = store().tasks();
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
    auto tasks = store().tasks();
    auto undo = store().undo_stack();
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
