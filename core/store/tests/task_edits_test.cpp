// Creating and editing tasks: ranks, lists, started, flags, projects, the typing saves,
// and the refusal of bad ids with nothing changed.

#include <limits>

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

// Runs the store's task edits against a fresh database for each test and compares the outcome in
// three places: the cached tasks, the undo stack and, through a second connection or a reopened
// store, the file. Worker SQL changes rows behind the store's back, and several tests leave out
// the refresh on purpose to show which numbers an edit reads from the tables. Tasks and stacks
// needed for a later comparison are copied first, because the next edit changes what the store
// holds. The last two tests are tables of operations: one feeds bad ids to each, the other puts
// order numbers at their upper limit.
class TaskEdits : public StoreTest {};

// A new task takes the highest rank among the active tasks plus one, separately for all_rank and
// project_rank. Completed tasks and tasks of a trashed project are left out of that maximum, and
// in an empty store the first task gets 1 for both.
TEST_F(TaskEdits, CreationRanksOverEveryActiveTaskAndRecordsOneStep) {
    auto first = create("first");
    EXPECT_EQ(task(first).all_rank, 1);
    EXPECT_EQ(task(first).project_rank, 1);
    auto home = create_project("Home");
    auto trashed = create_project("Old");
    auto in_trashed = create("in trashed project", trashed);
    auto done = create("done");
    EXPECT_OK(store().toggle_many({ done }));
    EXPECT_OK(store().delete_project(trashed));
    (void)in_trashed;
    // first (1,1) and done are not the maxima: done is completed, the other in a trashed project.
    EXPECT_OK(store().set_list_many({ first }, ListChoice::Next));
    // A copy, not a reference into the cache: the creation below must be measured against the
    // ranks as they stand now.
    auto high = task(first);
    // Asking for the inbox together with a project gives Now: a task in a project does not stay in
    // the inbox.
    auto in_home = create("in home", home, ListChoice::Inbox);
    EXPECT_EQ(task(in_home).list, ListChoice::Now);
    EXPECT_EQ(task(in_home).all_rank, high.all_rank + 1);
    EXPECT_EQ(task(in_home).project_rank, high.project_rank + 1);
    EXPECT_FALSE(task(in_home).sid.empty());

    auto depth = store().undo_stack().size();
    create("one more");
    EXPECT_EQ(store().undo_stack().size(), depth + 1);
    // A step with no state before it is a creation, which is how undoing it comes to remove the
    // task.
    EXPECT_FALSE(store().undo_stack().back().tasks[0].before);
}

TEST_F(TaskEdits, ConsecutiveCreationsRankOverWhatChangedBetweenThem) {
    auto a = create("a");
    auto b = create("b");
    EXPECT_EQ(task(b).all_rank, task(a).all_rank + 1);
    // The worker's row counts before the refresh picks it up: a creation reads what changed.
    worker_run("INSERT INTO tasks (title, all_rank, project_rank) VALUES ('synced', 100, 200)");
    // No flag is set and no refresh runs, so the cache still tops out at b's 2. Getting 101 and
    // 201 takes the inserted row's 100 and 200 from the table.
    auto c = create("c");
    EXPECT_EQ(task(c).all_rank, 101);
    EXPECT_EQ(task(c).project_rank, 201);
    auto d = create("d");
    EXPECT_EQ(task(d).all_rank, 102);
    EXPECT_EQ(task(d).project_rank, 202);
    // Undone and completed tasks no longer count.
    create("undone");
    EXPECT_OK(store().undo());
    EXPECT_OK(store().toggle_many({ d }));
    // The undone task had taken 103 and d holds 102. With both out of the count, c's 101 and 201
    // are the maxima again, so e gets 102 and 202, the same numbers as d.
    auto e = create("e");
    EXPECT_EQ(task(e).all_rank, 102);
    EXPECT_EQ(task(e).project_rank, 202);
}

TEST_F(TaskEdits, CreationCleansTheTitleAndKeepsNotes) {
    // Carriage return and line feed each become one space, which leaves two between the letters,
    // and the trailing spaces go. Notes are stored exactly as given, outer blanks and line break
    // included.
    auto id = store().create_with_notes("a\r\nb  ", "  notes\n", std::nullopt, ListChoice::Inbox);
    ASSERT_TRUE(id);
    EXPECT_EQ(task(*id).title, "a  b");
    EXPECT_EQ(task(*id).notes, "  notes\n");
    EXPECT_EQ(task(*id).list, ListChoice::Inbox);
    // The ideographic space U+3000 counts as blank too, so nothing is left of this title and the
    // creation is refused.
    EXPECT_FAILS_WITH(store().create_with_notes(" \r\n\t\u3000", "", std::nullopt, ListChoice::Now),
                      "A task needs a title");
    auto trashed = create_project("gone");
    EXPECT_OK(store().delete_project(trashed));
    // Counted after the project is trashed, so that the comparison below shows only whether the
    // refused creation added a task.
    auto count = store().tasks().size();
    EXPECT_FAILS_WITH(store().create_with_notes("x", "", trashed, ListChoice::Now),
                      "Project no longer exists");
    EXPECT_EQ(store().tasks().size(), count);
}

TEST_F(TaskEdits, CreateAfterAMatchingAnchorPlacesAndUndoesInOneStep) {
    auto top = create("top");
    auto bottom = create("bottom");
    // The later creation ranks higher, so bottom starts above top. This puts top over it, ready
    // for a task to land between the two.
    EXPECT_OK(store().place_tasks({ top }, std::nullopt, ListChoice::Now, false, bottom));
    auto depth = store().undo_stack().size();
    auto id = store().create_after("middle", "", std::nullopt, ListChoice::Now, top, false);
    ASSERT_TRUE(id);
    // A plain creation would rank over both. Lying strictly between them shows that the anchor
    // decided the place, without leaning on how equal ranks are ordered.
    EXPECT_GT(task(top).all_rank, task(*id).all_rank);
    EXPECT_GT(task(*id).all_rank, task(bottom).all_rank);
    // Creation and placement share one step, so a single undo removes the task instead of first
    // moving it back to the top.
    EXPECT_EQ(store().undo_stack().size(), depth + 1);
    EXPECT_OK(store().undo());
    EXPECT_EQ(store().task(*id), nullptr);

    // An anchor in another list leaves the new task on top.
    auto next = store().create_after("elsewhere", "", std::nullopt, ListChoice::Next, top, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(store().tasks().front().id, *next);
}

TEST_F(TaskEdits, FollowUpsOfACreationMergeIntoItsStep) {
    auto id = create("flag me");
    EXPECT_OK(store().flag_created(id));
    // Stops the test if the step is absent, since back() on an empty stack is undefined.
    ASSERT_EQ(store().undo_stack().size(), 1u);
    // Refers into the undo stack, so it must not be used after the undo below takes that step
    // away.
    auto& delta = store().undo_stack().back().tasks.at(0);
    EXPECT_FALSE(delta.before);
    EXPECT_TRUE(delta.after->flagged);
    EXPECT_OK(store().undo());
    EXPECT_EQ(store().task(id), nullptr);

    auto inbox = create("start me", std::nullopt, ListChoice::Inbox);
    EXPECT_OK(store().start_created(inbox));
    EXPECT_TRUE(task(inbox).started);
    EXPECT_EQ(task(inbox).list, ListChoice::Now);
    auto pinged = create("ping me");
    EXPECT_OK(store().ping_created(pinged));
    EXPECT_TRUE(task(pinged).pinged);
    // The first creation was undone; the two later ones count once each, because starting and
    // pinging were folded into their steps.
    EXPECT_EQ(store().undo_stack().size(), 2u);
}

TEST_F(TaskEdits, ToggleCompletesWithOneOrderNumberAndClearsWhenAllDone) {
    auto a = create("a");
    auto b = create("b");
    auto c = create("c");
    EXPECT_OK(store().toggle_many({ a }));
    EXPECT_EQ(task(a).completed, 1);
    // The store's clock reads this variable at each call, so the change takes effect without
    // setting the clock again.
    fixed_now += 100;
    // With a mixed selection everything ends up completed. All three take the new number 2, even
    // a, which had 1, but a keeps the time of its first completion.
    EXPECT_OK(store().toggle_many({ a, b, c }));
    for (auto id : { a, b, c }) {
        EXPECT_EQ(task(id).completed, 2);
    }
    EXPECT_EQ(task(a).completed_at, fixed_now - 100);
    EXPECT_EQ(task(b).completed_at, fixed_now);
    EXPECT_OK(store().toggle_many({ a, b, c }));
    for (auto id : { a, b, c }) {
        EXPECT_FALSE(task(id).completed);
        EXPECT_FALSE(task(id).completed_at);
    }
    // Three creations and three toggles; a toggle is one step however many tasks it covers.
    EXPECT_EQ(store().undo_stack().size(), 6u);
}

TEST_F(TaskEdits, ToggleNumbersPastEveryCompletionTheTrashAndOpenRowsHold) {
    auto done = create("done");
    auto trashed = create("trashed");
    auto open = create("open");
    EXPECT_OK(store().toggle_many({ done }));
    EXPECT_OK(store().toggle_many({ trashed }));
    EXPECT_OK(store().delete_many({ trashed }));
    EXPECT_EQ(task(trashed).completed, 2);
    EXPECT_OK(store().toggle_many({ open }));
    EXPECT_EQ(task(open).completed, 3);
    // The worker leaves the trashed row with the largest number.
    worker_run(fmt::format("UPDATE tasks SET completed = 40 WHERE id = {}", trashed));
    // The first toggle only reopens the task; the second completes it and needs a number. From the
    // cache alone that would be 4, after open's 3, but the trashed row's 40 in the table makes it
    // 41.
    EXPECT_OK(store().toggle_many({ done }));
    EXPECT_OK(store().toggle_many({ done }));
    EXPECT_EQ(task(done).completed, 41);
}

TEST_F(TaskEdits, SetListPutsMovedTasksOnTopInTheGivenOrder) {
    auto a = create("a");
    auto b = create("b");
    auto c = create("c");
    auto already = create("already next", std::nullopt, ListChoice::Next);
    auto kept = task(already);
    // Creation left a lowest of the three, so a ending on top shows that the order of the ids
    // decides, not the old ranks. The task already in Next is skipped and keeps its rank.
    EXPECT_OK(store().set_list_many({ a, b, c, already }, ListChoice::Next));
    EXPECT_GT(task(a).all_rank, task(b).all_rank);
    EXPECT_GT(task(b).all_rank, task(c).all_rank);
    EXPECT_GT(task(c).all_rank, kept.all_rank);
    EXPECT_EQ(task(already), kept);
    auto depth = store().undo_stack().size();
    // Nothing moves here, so no step is recorded and undo never meets an empty one.
    EXPECT_OK(store().set_list_many({ a }, ListChoice::Next));
    EXPECT_EQ(store().undo_stack().size(), depth);
}

TEST_F(TaskEdits, StartingMovesInboxTasksToNowAndTogglingFollowsTheSelection) {
    auto inbox = create("inbox", std::nullopt, ListChoice::Inbox);
    auto rank = task(inbox).all_rank;
    EXPECT_OK(store().start_many({ inbox }));
    EXPECT_EQ(task(inbox).list, ListChoice::Now);
    EXPECT_EQ(task(inbox).all_rank, rank);
    // Stopping a task does not send it back to the inbox that starting took it from.
    EXPECT_OK(store().toggle_started(inbox));
    EXPECT_FALSE(task(inbox).started);
    EXPECT_EQ(task(inbox).list, ListChoice::Now);
    auto other = create("other");
    EXPECT_OK(store().start_many({ inbox }));
    // One of the two is not started, so both become started; only when all of them are does the
    // next call stop them.
    EXPECT_OK(store().toggle_started_many({ inbox, other }));
    EXPECT_TRUE(task(inbox).started);
    EXPECT_TRUE(task(other).started);
    EXPECT_OK(store().toggle_started_many({ inbox, other }));
    EXPECT_FALSE(task(other).started);
}

TEST_F(TaskEdits, MovingIntoAProjectLeavesTheInboxAndMovingOutKeepsTheList) {
    auto home = create_project("Home");
    auto a = create("a", std::nullopt, ListChoice::Inbox);
    auto b = create("b", std::nullopt, ListChoice::Next);
    auto all_rank = task(a).all_rank;
    // Only project_rank is renewed, with the first id on top; the place in the overall order
    // stays.
    EXPECT_OK(store().move_to_project_many({ a, b }, home));
    EXPECT_EQ(task(a).list, ListChoice::Now);
    EXPECT_EQ(task(b).list, ListChoice::Next);
    EXPECT_EQ(task(a).project_id, home);
    EXPECT_GT(task(a).project_rank, task(b).project_rank);
    EXPECT_EQ(task(a).all_rank, all_rank);
    // The inbox is not restored: the first move changed the list to Now, and leaving the project
    // does not touch it.
    EXPECT_OK(store().move_to_project_many({ a }, std::nullopt));
    EXPECT_EQ(task(a).project_id, std::nullopt);
    EXPECT_EQ(task(a).list, ListChoice::Now);
    // An empty selection is refused even though the project exists.
    EXPECT_FAILS_WITH(store().move_to_project_many({}, home), "Task no longer exists");
}

TEST_F(TaskEdits, AutosavesWriteWithoutHistory) {
    auto id = create("typed");
    auto home = create_project("Home");
    auto depth = store().undo_stack().size();
    EXPECT_OK(store().autosave_task_title(id, " new title\n"));
    EXPECT_OK(store().autosave_task_notes(id, " notes "));
    EXPECT_OK(store().autosave_project_notes(home, "plan"));
    // A title that is blank while being typed is refused, and the last good one stands.
    EXPECT_FAILS_WITH(store().autosave_task_title(id, "  "), "A task needs a title");
    EXPECT_EQ(task(id).title, "new title");
    EXPECT_EQ(task(id).notes, " notes ");
    EXPECT_EQ(project(home).notes, "plan");
    EXPECT_EQ(store().undo_stack().size(), depth);
    // A deleted task's save matches no row and succeeds.
    EXPECT_OK(store().autosave_task_title(9999, "nobody"));
    // A second store reads the file afresh, which shows that the save went further than the first
    // store's cache.
    auto reopened = Store::open(database());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->task(id)->title, "new title");

    EXPECT_EQ(store().inbox_notes().value(), "");
    EXPECT_OK(store().save_inbox_notes("inbox text"));
    EXPECT_EQ(store().inbox_notes().value(), "inbox text");
}

TEST_F(TaskEdits, EditSessionRecordsOneStepOnlyWhenSomethingChanged) {
    auto id = create("session");
    // Must be a copy taken before typing starts: the autosaves change the cached task, and the
    // session is judged by comparing the two.
    auto snapshot = task(id);
    auto depth = store().undo_stack().size();
    EXPECT_OK(store().autosave_task_title(id, "sess"));
    // Typing that ends where it began leaves no difference from the snapshot, so no step appears
    // despite two saves.
    EXPECT_OK(store().autosave_task_title(id, "session"));
    store().record_task_session(snapshot);
    EXPECT_EQ(store().undo_stack().size(), depth);
    EXPECT_OK(store().autosave_task_title(id, "renamed"));
    store().record_task_session(snapshot);
    EXPECT_EQ(store().undo_stack().size(), depth + 1);
    // The saves themselves left no history, so it is the snapshot that brings the old title back.
    EXPECT_OK(store().undo());
    EXPECT_EQ(task(id).title, "session");
    // A session whose task is gone is ignored. The undo above had already brought the stack back
    // to its earlier depth.
    store().record_task_session(Task { .id = 4242 });
    EXPECT_EQ(store().undo_stack().size(), depth);
}

// Every many-task edit refuses an empty list, a missing id and a trashed id with the same
// sentence, and leaves the cache, both stacks and the file as they were.
TEST_F(TaskEdits, BadIdsFailAndChangeNothing) {
    auto live = create("live");
    auto trashed = create("trashed");
    EXPECT_OK(store().delete_many({ trashed }));
    EXPECT_OK(store().undo());
    EXPECT_OK(store().redo());
    std::vector<Task> tasks = store().tasks();
    auto undo = store().undo_stack();
    auto redo_depth = store().redo_stack().size();
    // Counted in the file, to catch a write that the cache and the stacks would not show.
    auto journal = worker_int("SELECT count(*) FROM sync_journal");

    using Operation = std::function<Result<void>(const TaskIds&)>;
    std::vector<std::pair<std::string, Operation>> operations {
        { "toggle", [&](auto& ids) { return store().toggle_many(ids); } },
        { "list", [&](auto& ids) { return store().set_list_many(ids, ListChoice::Next); } },
        { "start", [&](auto& ids) { return store().set_started_many(ids, true); } },
        { "toggle started", [&](auto& ids) { return store().toggle_started_many(ids); } },
        { "flag", [&](auto& ids) { return store().toggle_flagged_many(ids); } },
        { "move", [&](auto& ids) { return store().move_to_project_many(ids, std::nullopt); } },
        { "place",
          [&](auto& ids) { return store().place_tasks(ids, std::nullopt, ListChoice::Now, false, {}); } },
        { "trash", [&](auto& ids) { return store().delete_many(ids); } },
        { "ping", [&](auto& ids) { return store().ping_many(ids, std::nullopt); } },
        { "clear pings", [&](auto& ids) { return store().clear_pings_many(ids); } },
    };
    for (auto& [name, operation] : operations) {
        // The valid id comes first in the mixed lists, so an operation that worked through the ids
        // one by one would already have changed it before reaching the bad one.
        for (auto ids : { TaskIds {}, TaskIds { live, 999 }, TaskIds { live, trashed } }) {
            auto result = operation(ids);
            ASSERT_FALSE(result) << name;
            EXPECT_EQ(result.error().chain(), "Task no longer exists") << name;
        }
    }
    EXPECT_FAILS_WITH(store().toggle_started(999), "Task no longer exists");
    EXPECT_EQ(store().tasks(), tasks);
    EXPECT_EQ(store().undo_stack(), undo);
    EXPECT_EQ(store().redo_stack().size(), redo_depth);
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_journal"), journal);
}

// Order numbers synced from elsewhere may already sit at the top of the range: the next one
// stays there instead of overflowing into the lowest number.
TEST_F(TaskEdits, OrderNumbersAtTheTopOfTheRangeStayThere) {
    // Adding one to this value is signed overflow, which C++ leaves undefined, so the next number
    // has to be capped before the addition.
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        const char* worker_sql;
        // Runs the edit on a fresh task; returns the numbers that must have stayed at the top.
        std::function<std::vector<std::int64_t>(std::int64_t)> edit;
    };
    std::vector<Case> cases {
        { "create", "UPDATE tasks SET all_rank = {0}, project_rank = {0}",
          [&](std::int64_t) {
              auto id = create("created");
              return std::vector { task(id).all_rank, task(id).project_rank };
          } },
        { "set list", "UPDATE tasks SET all_rank = {0}, project_rank = {0}",
          [&](std::int64_t id) {
              EXPECT_OK(store().set_list_many({ id }, ListChoice::Next));
              return std::vector { task(id).all_rank, task(id).project_rank };
          } },
        { "move to project", "UPDATE tasks SET project_rank = {0} WHERE project_id IS NULL",
          [&](std::int64_t id) {
              EXPECT_OK(store().move_to_project_many({ id }, std::nullopt));
              return std::vector { task(id).project_rank };
          } },
        { "place", "UPDATE tasks SET project_rank = {0}",
          [&](std::int64_t id) {
              EXPECT_OK(store().place_tasks({ id }, std::nullopt, ListChoice::Next, false, std::nullopt));
              return std::vector { task(id).project_rank };
          } },
        { "toggle", "UPDATE tasks SET completed = {0}, completed_at = 1",
          [&](std::int64_t) {
              auto id = create("to complete");
              EXPECT_OK(store().toggle_many({ id }));
              // A task left without a number yields 0 and fails the comparison, where value()
              // would throw.
              return std::vector { task(id).completed.value_or(0) };
          } },
        { "trash", "UPDATE tasks SET deleted = {0}, deleted_at = 1",
          [&](std::int64_t) {
              auto id = create("to trash");
              EXPECT_OK(store().delete_many({ id }));
              return std::vector { task(id).deleted.value_or(0) };
          } },
        { "project position", "UPDATE projects SET position = {0}",
          [&](std::int64_t) {
              auto id = create_project("last");
              return std::vector { project(id).position };
          } },
    };
    for (auto& c : cases) {
        // Each case starts from empty tables, so numbers raised by the previous one cannot carry
        // over.
        worker_run("DELETE FROM tasks; DELETE FROM projects");
        auto id = create("edited");
        create_project("existing");
        // The SQL comes from the table at run time, so fmt cannot check it while compiling and
        // needs fmt::runtime. The flag goes in with the update; without it the refresh below would
        // read nothing and return false.
        worker_run(fmt::format(fmt::runtime(c.worker_sql), top) +
                   "; INSERT OR REPLACE INTO sync_meta VALUES ('needs_reconcile', '1')");
        ASSERT_TRUE(store().refresh_from_sync().value_or(false)) << c.name;
        for (auto number : c.edit(id)) {
            EXPECT_EQ(number, top) << c.name;
        }
    }
}

} // namespace
} // namespace quenza::store::testing
