// Projects and the Trash: positions of new projects, renaming, trashing with one order
// number, restoring with the together-rules, and purging with tombstones and no history.

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

class Trash : public StoreTest {
protected:
    // Looks through undo and redo alike, since a step in either could bring a task back. Only the
    // task deltas are searched, not the project deltas.
    bool mentioned_in_history(std::int64_t task_id) {
        for (auto* stack : { &store().undo_stack(), &store().redo_stack() }) {
            for (auto& change : *stack) {
                for (auto& delta : change.tasks) {
                    if (delta.id() == task_id) {
                        return true;
                    }
                }
            }
        }
        return false;
    }
};

TEST_F(Trash, NewProjectsTakeTheNextPosition) {
    auto first = create_project("First");
    auto second = create_project(" Second\n");
    auto child = create_project("Child", first);
    EXPECT_EQ(project(first).position, 0);
    EXPECT_EQ(project(second).position, 1);
    EXPECT_EQ(project(second).title, "Second");
    // Positions are counted among siblings, so the first subproject starts again at 0 although the
    // top level has already reached 1.
    EXPECT_EQ(project(child).position, 0);
    EXPECT_FALSE(project(child).sid.empty());
    // Nesting stops at one level: a parent that has a parent itself is refused with the same
    // message as a missing one.
    EXPECT_FAILS_WITH(store().create_subproject("Nested", child), "Project no longer exists");
    EXPECT_FAILS_WITH(store().create_subproject("  ", std::nullopt), "A project needs a name");
    EXPECT_EQ(store().active_projects().size(), 3u);
    // The subproject comes right after its parent, ahead of the second project, although it was
    // created last.
    EXPECT_EQ(store().active_projects()[1].id, child);
    // The two refused calls left no undo step, so this takes back the creation of the child.
    EXPECT_OK(store().undo());
    EXPECT_EQ(store().project(child), nullptr);
}

TEST_F(Trash, RenamingToTheSameNameRecordsNothing) {
    auto id = create_project("Garden");
    auto depth = store().undo_stack().size();
    // Cleaning turns this into the title the project already has, so the rename ends before a step
    // is recorded.
    EXPECT_OK(store().rename_project(id, " Garden\r\n"));
    EXPECT_EQ(store().undo_stack().size(), depth);
    EXPECT_OK(store().rename_project(id, "Yard"));
    EXPECT_EQ(project(id).title, "Yard");
    EXPECT_EQ(store().undo_stack().size(), depth + 1);
    EXPECT_FAILS_WITH(store().rename_project(999, "x"), "Project no longer exists");
}

TEST_F(Trash, TasksTrashedTogetherShareOneOrderNumber) {
    auto a = create("a");
    auto b = create("b");
    auto c = create("c");
    auto old = create_project("Old");
    // Takes order number 1, so the tasks below get 2: tasks and projects draw on one sequence.
    EXPECT_OK(store().delete_project(old));
    // Toggling one of the three makes the selection mixed; it must still get a single order
    // number.
    EXPECT_OK(store().toggle_many({ c }));
    EXPECT_OK(store().delete_many({ a, b, c }));
    for (auto id : { a, b, c }) {
        EXPECT_EQ(task(id).deleted, 2);
        EXPECT_EQ(task(id).deleted_at, fixed_now);
    }
    // Trashed tasks sort after live ones.
    EXPECT_EQ(store().tasks().back().deleted.has_value(), true);
    EXPECT_FAILS_WITH(store().delete_project(old), "Project no longer exists");
}

TEST_F(Trash, ProjectTakesSubprojectsAndTasksAlong) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto loose = create("trashed alone", root);
    // Goes to the Trash before its project, so it has a lower order number and no
    // deleted_with_project. That keeps it apart from what the project takes along later.
    EXPECT_OK(store().delete_many({ loose }));
    auto in_root = create("in root", root);
    auto in_child = create("in child", child);
    EXPECT_OK(store().delete_project(root));
    auto order = project(root).deleted;
    EXPECT_EQ(project(child).deleted, order);
    EXPECT_EQ(task(in_root).deleted, order);
    EXPECT_EQ(task(in_root).deleted_with_project, root);
    // A task remembers the project it was directly in, here the child, not the root whose deletion
    // started it all.
    EXPECT_EQ(task(in_child).deleted_with_project, child);
    EXPECT_NE(task(loose).deleted, order);
    EXPECT_FALSE(task(loose).deleted_with_project);
    EXPECT_TRUE(store().trashed_with_parent(child));
    EXPECT_EQ(store().trashed_with(root), ProjectIds { child });

    // Both items are in the Trash, but they went there with the root, so a request that leaves out
    // the root is refused.
    EXPECT_FAILS_WITH(store().restore_trash({ in_root }, {}), "Trashed item no longer exists");
    EXPECT_FAILS_WITH(store().restore_trash({}, { child }), "Trashed item no longer exists");
    EXPECT_FAILS_WITH(store().restore_trash({}, {}), "Nothing selected");
    EXPECT_OK(store().restore_trash({}, { root }));
    for (auto id : { in_root, in_child }) {
        EXPECT_FALSE(task(id).deleted);
        EXPECT_FALSE(task(id).deleted_with_project);
    }
    EXPECT_FALSE(project(child).deleted);
    // Restoring the root reaches only what was marked by its own deletion; this task was trashed
    // earlier and stays.
    EXPECT_TRUE(task(loose).deleted);
}

TEST_F(Trash, RestoredItemsWhoseProjectStaysTrashedComeBackWithoutIt) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto task_id = create("task", root);
    // Three separate operations give the task, the child and the root the order numbers 1, 2 and
    // 3. The child's number differs from the root's, so it does not count as trashed with its
    // parent and may be restored alone.
    EXPECT_OK(store().delete_many({ task_id }));
    EXPECT_OK(store().delete_project(child));
    EXPECT_OK(store().delete_project(root));
    EXPECT_OK(store().restore_trash({ task_id }, { child }));
    EXPECT_EQ(task(task_id).project_id, std::nullopt);
    EXPECT_EQ(project(child).parent_id, std::nullopt);
    EXPECT_TRUE(project(root).deleted);
    // One undo takes back the whole restore, including the project links it had cleared.
    EXPECT_OK(store().undo());
    EXPECT_EQ(task(task_id).project_id, root);
    EXPECT_TRUE(task(task_id).deleted);
}

TEST_F(Trash, PurgeLeavesTombstonesAndDropsEveryMentionFromHistory) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto loose = create("trashed alone", root);
    auto unrelated = create("unrelated");
    EXPECT_OK(store().delete_many({ loose }));
    auto in_child = create("in child", child);
    // Both tasks get a flag step in the history besides their creation, so pruning has something
    // to remove and something it must keep.
    EXPECT_OK(store().toggle_flagged_many({ in_child }));
    EXPECT_OK(store().toggle_flagged_many({ unrelated }));
    EXPECT_OK(store().delete_project(root));
    // Read before the purge, because the projects and the task can't be looked up afterwards.
    auto root_sid = project(root).sid;
    auto child_sid = project(child).sid;
    auto in_child_sid = task(in_child).sid;
    auto depth = store().undo_stack().size();

    EXPECT_FAILS_WITH(store().purge_trash({}, { child }), "Trashed item no longer exists");
    EXPECT_OK(store().purge_trash({}, { root }));
    EXPECT_EQ(store().project(root), nullptr);
    EXPECT_EQ(store().project(child), nullptr);
    EXPECT_EQ(store().task(in_child), nullptr);
    EXPECT_TRUE(task(loose).deleted);
    EXPECT_EQ(task(loose).project_id, std::nullopt);
    EXPECT_FALSE(mentioned_in_history(in_child));
    EXPECT_TRUE(mentioned_in_history(unrelated));
    EXPECT_LT(store().undo_stack().size(), depth);

    auto connection = worker();
    // A sync id without a tombstone fails the test here, so a null result means a tombstone
    // without a group and not a missing one.
    auto group_of = [&](std::string_view sid) {
        auto statement =
            connection.prepare("SELECT group_id FROM sync_tombstones WHERE sync_id = ?1").value();
        EXPECT_TRUE(statement.bind(1, sid));
        EXPECT_TRUE(statement.step().value()) << sid;
        return statement.column_optional_text(0);
    };
    EXPECT_EQ(group_of(root_sid), std::nullopt);
    EXPECT_EQ(group_of(child_sid), root_sid);
    // The task went with the child, yet its group is the root: the child's tombstone already has a
    // group, and the task takes that one over.
    EXPECT_EQ(group_of(in_child_sid), root_sid);

    EXPECT_OK(store().purge_trash({ loose }, {}));
    EXPECT_EQ(store().task(loose), nullptr);
    // Root, child and the task in the child from the first purge, plus the task purged just now.
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_tombstones"), 4);

    // Nothing left can bring a purged row back.
    while (!store().undo_stack().empty()) {
        EXPECT_OK(store().undo());
    }
    // The steps that were kept include the creation of the unrelated task, so undoing them all
    // leaves both lists empty.
    EXPECT_EQ(store().tasks().size(), 0u);
    EXPECT_EQ(store().projects().size(), 0u);
}

// Project and Trash operations refuse bad ids with their sentence and touch nothing.
TEST_F(Trash, BadIdsFailAndChangeNothing) {
    auto live = create_project("Live");
    auto gone = create_project("Gone");
    auto in_gone = create("in gone", gone);
    auto loose = create("loose");
    EXPECT_OK(store().delete_project(gone));
    // Full copies of the state before the refused calls. They are compared once at the end,
    // together with the number of journal rows, which must not have grown.
    std::vector<Task> tasks = store().tasks();
    auto projects = store().projects();
    auto undo = store().undo_stack();
    auto journal = worker_int("SELECT count(*) FROM sync_journal");

    // The operations are closures over the ids above and run one after another on the same store,
    // so a change left behind by one of them shows in the final comparison.
    struct Case {
        std::string name;
        std::function<Result<void>()> operation;
        std::string message;
    };
    std::vector<Case> cases {
        { "rename missing", [&] { return store().rename_project(999, "x"); }, "Project no longer exists" },
        { "trash trashed", [&] { return store().delete_project(gone); }, "Project no longer exists" },
        { "place trashed", [&] { return store().place_project(gone, std::nullopt, {}); },
          "Project no longer exists" },
        { "move into trashed", [&] { return store().move_to_project_many({ loose }, gone); },
          "Project no longer exists" },
        { "restore live task", [&] { return store().restore_trash({ loose }, {}); },
          "Trashed item no longer exists" },
        { "restore live project", [&] { return store().restore_trash({}, { live }); },
          "Trashed item no longer exists" },
        { "restore task taken along", [&] { return store().restore_trash({ in_gone }, {}); },
          "Trashed item no longer exists" },
        { "purge missing", [&] { return store().purge_trash({ 999 }, {}); },
          "Trashed item no longer exists" },
        { "purge live project",
          [&] {
              // Purging only the trashed project would be accepted. One bad id refuses the whole
              // request, so the trashed project must still be there afterwards.
              return store().purge_trash({}, { live, gone });
          },
          "Trashed item no longer exists" },
        { "purge nothing", [&] { return store().purge_trash({}, {}); }, "Nothing selected" },
        { "subproject of trashed",
          [&]() -> Result<void> {
              // create_subproject returns an id, so TRY passes on the error and the value is
              // dropped to fit the case's result type.
              TRY(store().create_subproject("x", gone));
              return {};
          },
          "Project no longer exists" },
    };
    for (auto& test : cases) {
        auto result = test.operation();
        // Must stop the test when the operation succeeds, because the next line reads its error.
        ASSERT_FALSE(result) << test.name;
        EXPECT_EQ(result.error().chain(), test.message) << test.name;
    }
    EXPECT_EQ(store().tasks(), tasks);
    EXPECT_EQ(store().projects(), projects);
    EXPECT_EQ(store().undo_stack(), undo);
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_journal"), journal);
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_tombstones"), 0);
}

} // namespace
} // namespace quenza::store::testing
