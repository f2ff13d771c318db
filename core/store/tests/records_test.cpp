// Reading the tables into records, the lookups over the cache, and title cleaning.

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

// Exercises how rows become records, in what order they come, and what the lookups over the cache
// return. Several tests change the tables directly with worker_run and then look from two sides:
// Store::read_tasks reads the database as it stands, while task() and tasks() answer from the
// cache. A direct change therefore reaches the cache only through a new Store::open or a refresh,
// here with needs_reconcile set in sync_meta. The snapshot tests cover change_snapshots and
// change_tasks_snapshot, which take whole lists and record the differences as one undo step. Title
// cleaning is tested on its own, without a store.
class Records : public StoreTest {};

TEST_F(Records, ReadOrderPutsTheTrashLastThenCompletedThenRank) {
    auto low = create("low");
    auto high = create("high");
    auto done_first = create("done first");
    auto done_later = create("done later");
    auto trashed = create("trashed");
    EXPECT_OK(store().toggle_many({ done_first }));
    EXPECT_OK(store().toggle_many({ done_later }));
    EXPECT_OK(store().delete_many({ trashed }));
    // Ranks make "trashed" the highest, and it still comes last.
    worker_run(fmt::format("UPDATE tasks SET all_rank = 100 WHERE id = {}", trashed));
    // Reads the table and not the cache, so the rank written just above counts without a refresh.
    auto tasks = Store::read_tasks(store().connection());
    ASSERT_TRUE(tasks);
    std::vector<std::int64_t> ids;
    for (auto& t : *tasks) {
        ids.push_back(t.id);
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t> { high, low, done_later, done_first, trashed }));
}

// Opening reads the rows in whatever order the table holds them and sorts them itself; each
// record keeps its own texts, long and short, whatever the row before it held.
TEST_F(Records, OpeningSortsRowsIntoReadOrderWithTheirOwnTexts) {
    struct Row {
        std::string title;
        std::string notes;
        std::int64_t rank;
        bool completed;
        bool trashed { false };
    };
    // Long and short texts alternate so that anything carried over from the row before would show:
    // "x" has no notes and is created right after "done", which has "n".
    const std::vector<Row> rows {
        { "a title long enough to live outside the string object", "", 1, false },
        { "short", "notes long enough to live outside the string object too", 5, false },
        { "done", "n", 9, true },
        { "x", "", 3, false },
        { "trashed", "", 20, false, true },
        // Equal ranks: the sync ids decide.
        { "tie", "", 3, false },
    };
    for (const Row& row : rows) {
        auto id = store().create_with_notes(row.title, row.notes, std::nullopt, ListChoice::Now);
        ASSERT_TRUE(id);
        // The rank is set by hand so that the order expected below does not follow from the order
        // of creation. The completed and the trashed row get the highest ranks, 9 and 20, and must
        // still come after the open ones.
        worker_run(fmt::format("UPDATE tasks SET all_rank = {} WHERE id = {}", row.rank, *id));
        if (row.completed) {
            EXPECT_OK(store().toggle_many({ *id }));
        }
        if (row.trashed) {
            EXPECT_OK(store().delete_many({ *id }));
        }
    }
    // A second store on the same database has to build its cache from the rows. The list it sorts
    // itself must equal the one read_tasks returns.
    auto reopened = Store::open(database());
    ASSERT_TRUE(reopened) << reopened.error().chain();
    auto expected = Store::read_tasks(reopened->connection()).value();
    EXPECT_EQ(reopened->tasks(), expected);
    std::vector<std::string> order;
    for (const Task& task : reopened->tasks()) {
        order.push_back(task.title);
        EXPECT_EQ(task.sid.size(), 36U) << task.title;
    }
    const Task& x = *std::ranges::find(reopened->tasks(), "x", &Task::title);
    const Task& tie = *std::ranges::find(reopened->tasks(), "tie", &Task::title);
    // The sync ids are not known in advance, so the expected order of the two tied rows is worked
    // out from them: the greater id comes first.
    std::vector<std::string> ties =
        x.sid > tie.sid ? std::vector<std::string> { "x", "tie" } : std::vector<std::string> { "tie", "x" };
    EXPECT_EQ(order,
              (std::vector<std::string> { "short", ties[0], ties[1], rows[0].title, "done", "trashed" }));
    // The lookup by id has to agree with the sorted list, not with the order in which the rows
    // were read.
    EXPECT_EQ(reopened->task(reopened->tasks()[0].id)->notes, rows[1].notes);
    EXPECT_EQ(reopened->tasks()[1].notes, "");
    EXPECT_EQ(reopened->tasks()[0].notes, rows[1].notes);
}

TEST_F(Records, EqualRanksFallBackToDescendingSyncIds) {
    auto a = create("a");
    auto b = create("b");
    // Without a WHERE clause both tasks get rank 7, which leaves the sync id as the only thing to
    // order them by.
    worker_run("UPDATE tasks SET all_rank = 7");
    auto tasks = Store::read_tasks(store().connection()).value();
    auto sid_a = task(a).sid;
    auto sid_b = task(b).sid;
    EXPECT_EQ(tasks[0].sid, std::max(sid_a, sid_b));
    // Records differing only in sid are different records.
    auto copy = tasks[0];
    copy.sid += "x";
    EXPECT_NE(copy, tasks[0]);
}

TEST_F(Records, InboxColumnWinsOverListAndIsWrittenBackClean) {
    auto id = create("inbox");
    // A contradictory row: list says 1 while the inbox column is set. Reading it must give Inbox,
    // whatever list holds.
    worker_run(fmt::format("UPDATE tasks SET list = 1, inbox = 1 WHERE id = {}", id));
    auto tasks = Store::read_tasks(store().connection()).value();
    EXPECT_EQ(tasks[0].list, ListChoice::Inbox);
    ASSERT_TRUE(store().refresh_from_sync());
    worker_run("INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '1')");
    // The earlier refresh only had to succeed; with the flag set this one must also return true.
    // The cache then holds the record as Inbox.
    ASSERT_TRUE(store().refresh_from_sync().value());
    // Any change to the task writes its row again, and that write replaces the stray 1 in list
    // with 0.
    EXPECT_OK(store().toggle_flagged_many({ id }));
    EXPECT_EQ(worker_int(fmt::format("SELECT list FROM tasks WHERE id = {}", id)), 0);
    EXPECT_EQ(task(id).list, ListChoice::Inbox);
}

TEST_F(Records, ANullInARequiredColumnFailsTheRead) {
    create("broken");
    // The sid of a task comes from this table, so the task row remains but its sid reads as null.
    worker_run("DELETE FROM sync_ids WHERE kind = 'task'");
    auto tasks = Store::read_tasks(store().connection());
    ASSERT_FALSE(tasks);
    // One bad row fails the whole read and is not skipped. The message holds the column's index,
    // so a column added before sid in the query changes the 14.
    EXPECT_EQ(tasks.error().chain(), "Invalid column type Null at index: 14, name: sid");
}

TEST_F(Records, LookupsFollowTheTrashAndTheHierarchy) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto second = create_project("Second");
    auto in_child = create("in child", child);
    auto loose = create("loose");
    EXPECT_EQ(store().parent(child)->id, root);
    EXPECT_EQ(store().children(root).size(), 1u);
    EXPECT_EQ(store().siblings(std::nullopt).size(), 2u);
    auto sidebar = store().active_projects();
    ASSERT_EQ(sidebar.size(), 3u);
    // The sidebar order is a root followed by its own child, and only then the next root.
    EXPECT_EQ(sidebar[0].id, root);
    EXPECT_EQ(sidebar[1].id, child);
    EXPECT_EQ(sidebar[2].id, second);

    // With the parent trashed on its own, the child stands at the top level in its place.
    auto projects = store().projects();
    // Only the parent is marked in a copy of the list, and the snapshot call applies exactly that,
    // which leaves the child active under a trashed parent.
    std::ranges::find(projects, root, &Project::id)->deleted = 9;
    EXPECT_OK(store().change_snapshots(store().tasks(), store().tasks(), store().projects(), projects));
    EXPECT_EQ(store().parent(child), nullptr);
    // children() still goes by the stored parent id, while parent(), siblings() and
    // active_projects() treat the child as top-level. The two siblings are now the child and the
    // second project.
    EXPECT_EQ(store().children(root).size(), 1u);
    sidebar = store().active_projects();
    ASSERT_EQ(sidebar.size(), 2u);
    EXPECT_EQ(sidebar[0].id, child);
    EXPECT_EQ(store().siblings(std::nullopt).size(), 2u);
    EXPECT_NE(store().project(root), nullptr);

    EXPECT_OK(store().delete_many({ loose }));
    // task() finds trashed tasks too; active_tasks() leaves them out, and selected_tasks() refuses
    // the whole selection if one of its ids is in the trash.
    EXPECT_NE(store().task(loose), nullptr);
    EXPECT_EQ(store().active_tasks().size(), 1u);
    EXPECT_EQ(store().active_tasks()[0].id, in_child);
    EXPECT_FAILS_WITH(store().selected_tasks({ in_child, loose }), "Task no longer exists");
    auto selected = store().selected_tasks({ in_child });
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->at(0).id, in_child);
}

TEST_F(Records, StepsHoldTheirDeltasInIdOrderAndIgnoreListOrder) {
    auto a = create("a");
    auto b = create("b");
    std::vector<Task> reversed = store().tasks();
    std::ranges::reverse(reversed);
    auto depth = store().undo_stack().size();
    // Records are matched by id, so the same tasks in another order are no difference and leave no
    // step.
    EXPECT_OK(store().change_snapshots(store().tasks(), reversed, store().projects(), store().projects()));
    EXPECT_OK(store().change_tasks_snapshot(reversed));
    EXPECT_EQ(store().undo_stack().size(), depth);
    // The ids are given as b, a, but the step stores its deltas by ascending id, so a comes first.
    EXPECT_OK(store().toggle_flagged_many({ b, a }));
    // A reference into the undo stack, used only before the next change; the last line of the test
    // fetches the newest step afresh.
    auto& step = store().undo_stack().back();
    ASSERT_EQ(step.tasks.size(), 2u);
    EXPECT_EQ(step.tasks[0].id(), a);
    EXPECT_EQ(step.tasks[1].id(), b);
    // A list without a task deletes it.
    std::vector<Task> without = store().tasks();
    std::erase_if(without, [&](const Task& t) { return t.id == a; });
    EXPECT_OK(store().change_tasks_snapshot(without));
    EXPECT_EQ(store().task(a), nullptr);
    // A delta with no after state stands for a deletion.
    EXPECT_FALSE(store().undo_stack().back().tasks[0].after);
}

TEST_F(Records, SnapshotStepDropsThePingOfACompletedTask) {
    auto id = create("done with ping");
    // Written directly because ping_many passes over completed tasks and would not produce this
    // combination.
    worker_run(fmt::format("UPDATE tasks SET completed = 1, ping_at = 5 WHERE id = {}", id));
    worker_run("INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '1')");
    ASSERT_TRUE(store().refresh_from_sync().value());
    auto depth = store().undo_stack().size();
    // With identical lists this call finds nothing to do and leaves the ping in place.
    EXPECT_OK(store().change_tasks_snapshot(store().tasks()));
    EXPECT_EQ(store().undo_stack().size(), depth);
    EXPECT_EQ(task(id).ping_at, 5);
    EXPECT_OK(
        store().change_snapshots(store().tasks(), store().tasks(), store().projects(), store().projects()));
    EXPECT_FALSE(task(id).ping_at);
    EXPECT_EQ(store().undo_stack().size(), depth + 1);
}

TEST(CleanTitle, LineBreaksBecomeSpacesAndWhiteSpaceIsTrimmed) {
    struct Case {
        std::string text;
        // No value means that the title is refused with the message passed in by the caller.
        std::optional<std::string> expected;
    };
    for (auto& test : std::vector<Case> {
             { "plain", "plain" },
             { "a\r\nb", "a  b" },
             { "\n a  b \n", "a  b" },
             { "\u00a0\u2003title\u3000", "title" },
             { "caf\u00e9\u2028", "caf\u00e9" },
             { " \r\n\t ", std::nullopt },
             { "", std::nullopt },
             { "\xff", "\xff" },
         }) {
        auto cleaned = clean_title(test.text, "A task needs a title");
        if (test.expected) {
            ASSERT_TRUE(cleaned) << test.text;
            EXPECT_EQ(*cleaned, *test.expected);
        } else {
            ASSERT_FALSE(cleaned) << test.text;
            EXPECT_EQ(cleaned.error().chain(), "A task needs a title");
        }
    }
}

} // namespace
} // namespace quenza::store::testing
