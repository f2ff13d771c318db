// Placing tasks and projects: ranks renumbered within the destination group only, the
// other rank raised for tasks entering a group, project positions and nesting rules.

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

// Exercises moving tasks within and between groups, and projects among their siblings, through
// place_tasks, place_tasks_after and place_project. A group is the open tasks sharing a project
// and a list, and it has two independent orders, one by all_rank and one by project_rank, where
// the higher rank stands nearer the top. Project positions run the other way, from 0 at the top.
// The tests arrange tasks through the store, read the result back with order() or the ranks
// themselves, and use the undo stack to tell a real move from one that changed nothing.
class Placement : public StoreTest {
protected:
    // Ids of the open tasks of a group, top first, by the chosen rank.
    std::vector<std::int64_t> order(std::optional<std::int64_t> project, ListChoice list, bool by_project) {
        std::vector<Task> group;
        for (auto& t : store().tasks()) {
            if (!t.completed && !t.deleted && t.project_id == project && t.list == list) {
                group.push_back(t);
            }
        }
        // Ranks sort downwards, and the stable sort leaves tasks of equal rank in the order the
        // cache has them.
        std::ranges::stable_sort(group, [&](auto& a, auto& b) {
            return by_project ? a.project_rank > b.project_rank : a.all_rank > b.all_rank;
        });
        std::vector<std::int64_t> ids;
        for (auto& t : group) {
            ids.push_back(t.id);
        }
        return ids;
    }
};

TEST_F(Placement, MovingTheBottomTaskToTheTopRenumbersTheGroup) {
    auto c = create("c");
    auto b = create("b");
    auto a = create("a");
    // The flag before the target chooses the order being rewritten: false renumbers all_rank, true
    // project_rank. The target is the task to land in front of. A new task goes on top, so the
    // group starts as a, b, c; putting c before a gives c, a, b with ranks 3, 2, 1.
    EXPECT_OK(store().place_tasks({ c }, std::nullopt, ListChoice::Now, false, a));
    EXPECT_EQ(order(std::nullopt, ListChoice::Now, false), (std::vector<std::int64_t> { c, a, b }));
    EXPECT_EQ(task(c).all_rank, 3);
    EXPECT_EQ(task(a).all_rank, 2);
    EXPECT_EQ(task(b).all_rank, 1);
    EXPECT_OK(store().undo());
    EXPECT_EQ(order(std::nullopt, ListChoice::Now, false), (std::vector<std::int64_t> { a, b, c }));
}

TEST_F(Placement, SeveralTasksKeepTheGivenOrderAndTargetsOutsideTheGroupMeanTheEnd) {
    auto x = create("x");
    auto y = create("y");
    auto t = create("t");
    auto u = create("u");
    // The group starts as u, t, y, x. The moved tasks land before t in the order of the argument,
    // x then y, not in the order they stood in.
    EXPECT_OK(store().place_tasks({ x, y }, std::nullopt, ListChoice::Now, true, t));
    EXPECT_EQ(order(std::nullopt, ListChoice::Now, true), (std::vector<std::int64_t> { u, x, y, t }));
    auto done = create("done");
    EXPECT_OK(store().toggle_many({ done }));
    // A completed task is not part of the group, so as a target it counts as none and u goes to
    // the bottom instead of the call failing.
    EXPECT_OK(store().place_tasks({ u }, std::nullopt, ListChoice::Now, true, done));
    EXPECT_EQ(order(std::nullopt, ListChoice::Now, true), (std::vector<std::int64_t> { x, y, t, u }));
}

TEST_F(Placement, EnteringAGroupRaisesTheOtherRank) {
    auto next = create("next", std::nullopt, ListChoice::Next);
    auto now = create("now");
    // Read before the move, so that the later comparison is with the rank the destination had when
    // the task came in.
    auto highest_project_rank = task(now).project_rank;
    // Only all_rank is placed here: with no target the task goes to the bottom with 1 and the
    // other moves up to 2. Its project_rank would otherwise be left over from the old group, so it
    // is set one above the highest, which puts the task on top in that order.
    EXPECT_OK(store().place_tasks({ next }, std::nullopt, ListChoice::Now, false, std::nullopt));
    EXPECT_EQ(task(next).list, ListChoice::Now);
    EXPECT_EQ(task(next).all_rank, 1);
    EXPECT_EQ(task(now).all_rank, 2);
    EXPECT_EQ(task(next).project_rank, highest_project_rank + 1);
}

TEST_F(Placement, InboxRulesAndNoOps) {
    auto home = create_project("Home");
    auto inbox = create("inbox", std::nullopt, ListChoice::Inbox);
    EXPECT_FAILS_WITH(store().place_tasks({ inbox }, home, ListChoice::Inbox, true, {}),
                      "Inbox tasks have no project");
    EXPECT_OK(store().place_tasks({ inbox }, home, ListChoice::Now, true, {}));
    EXPECT_EQ(task(inbox).project_id, home);
    auto started = create("started");
    EXPECT_OK(store().start_many({ started }));
    // Moving a started task to the Inbox also clears its started state.
    EXPECT_OK(store().place_tasks({ started }, std::nullopt, ListChoice::Inbox, true, {}));
    EXPECT_FALSE(task(started).started);

    auto depth = store().undo_stack().size();
    // A task placed after itself has nowhere to go, so nothing is recorded.
    EXPECT_OK(store().place_tasks_after({ started }, started, true));
    // The target is itself among the moved tasks, so the whole call does nothing. The second task
    // stays in its project although the destination named is the Inbox.
    EXPECT_OK(store().place_tasks({ started, inbox }, std::nullopt, ListChoice::Inbox, true, inbox));
    // Already where it is, with ranks in sequence.
    EXPECT_OK(store().place_tasks({ started }, std::nullopt, ListChoice::Inbox, true, {}));
    EXPECT_EQ(store().undo_stack().size(), depth);
}

TEST_F(Placement, AfterTheLastTaskGoesToTheBottom) {
    auto c = create("c");
    auto b = create("b");
    auto a = create("a");
    auto moved = create("moved", std::nullopt, ListChoice::Next);
    // No project or list is passed: the destination group is that of the anchor, so the task
    // leaves Next for Now. With c at the bottom, the four tasks are numbered 4, 3, 2, 1 from the
    // top.
    EXPECT_OK(store().place_tasks_after({ moved }, c, false));
    EXPECT_EQ(order(std::nullopt, ListChoice::Now, false), (std::vector<std::int64_t> { a, b, c, moved }));
    EXPECT_EQ(task(moved).all_rank, 1);
    EXPECT_EQ(task(a).all_rank, 4);
    EXPECT_FAILS_WITH(store().place_tasks_after({ moved }, 999, false), "Task no longer exists");
}

TEST_F(Placement, ProjectsRenumberTheirSiblingsAndNestOneLevel) {
    auto a = create_project("A");
    auto b = create_project("B");
    auto c = create_project("C");
    EXPECT_EQ(project(c).position, 2);
    // The arguments are the project, its new parent (none for the top level) and the sibling to
    // land in front of. Moving c before a turns a, b, c into c, a, b with positions 0, 1, 2.
    EXPECT_OK(store().place_project(c, std::nullopt, a));
    EXPECT_EQ(project(c).position, 0);
    EXPECT_EQ(project(a).position, 1);
    EXPECT_EQ(project(b).position, 2);

    // From here a has a subproject and b is one. The refusals below depend on it: a can no longer
    // be nested, and b cannot take children.
    EXPECT_OK(store().place_project(b, a, std::nullopt));
    EXPECT_EQ(project(b).parent_id, a);
    EXPECT_EQ(project(b).position, 0);

    struct Case {
        std::int64_t id;
        std::optional<std::int64_t> parent;
        std::string message;
    };
    auto trashed = create_project("trashed");
    EXPECT_OK(store().delete_project(trashed));
    for (auto& test : std::vector<Case> {
             { a, a, "A project cannot be its own parent" },
             { a, c, "A project with subprojects must stay top-level" },
             { c, b, "Destination must be an active root project" },
             { c, trashed, "Destination must be an active root project" },
             { c, 999, "Destination must be an active root project" },
             { trashed, std::nullopt, "Project no longer exists" },
         }) {
        EXPECT_FAILS_WITH(store().place_project(test.id, test.parent, std::nullopt), test.message);
    }

    // To the top level: last among the roots; the old siblings keep their positions.
    EXPECT_OK(store().place_project(b, std::nullopt, std::nullopt));
    EXPECT_EQ(project(b).parent_id, std::nullopt);
    // The roots c and a hold 0 and 1, so b gets 2; the trashed root takes up no position.
    EXPECT_EQ(project(b).position, 2);
}

TEST_F(Placement, ATrashedSubprojectStillKeepsItsParentTopLevel) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto other = create_project("Other");
    // The trashed child still names this project as its parent. Were the parent nested meanwhile,
    // restoring the child would make a second level of nesting.
    EXPECT_OK(store().delete_project(child));
    EXPECT_FAILS_WITH(store().place_project(root, other, std::nullopt),
                      "A project with subprojects must stay top-level");
}

// Every refused placement leaves the cache, both stacks and the file as they were.
TEST_F(Placement, RefusedPlacementsChangeNothing) {
    auto root = create_project("Root");
    auto child = create_project("Child", root);
    auto other = create_project("Other");
    auto gone = create_project("Gone");
    EXPECT_OK(store().delete_project(gone));
    auto a = create("a");
    auto b = create("b", root);
    EXPECT_OK(store().toggle_flagged_many({ a }));
    // Undoing a change leaves a step on the redo stack, so a refused call that cleared that stack
    // would be noticed; an empty one would prove nothing.
    EXPECT_OK(store().undo());
    // Copies, not references: the comparisons at the end need the state from before the calls, and
    // a reference into the store would be compared with itself.
    std::vector<Task> tasks = store().tasks();
    auto projects = store().projects();
    auto undo = store().undo_stack();
    auto redo = store().redo_stack();
    auto journal = worker_int("SELECT count(*) FROM sync_journal");

    struct Case {
        std::string name;
        // Run later, inside the loop. The lambdas capture the ids by reference, so those locals
        // must outlive the table.
        std::function<Result<void>()> operation;
        std::string message;
    };
    std::vector<Case> cases {
        { "into a trashed project",
          [&] { return store().place_tasks({ a }, gone, ListChoice::Now, true, b); },
          "Project no longer exists" },
        { "a missing task",
          [&] {
              // The valid id comes first, so a store that moved tasks before checking all the ids
              // would leave a changed behind.
              return store().place_tasks({ a, 999 }, root, ListChoice::Now, true, {});
          },
          "Task no longer exists" },
        { "a project with the Inbox",
          [&] { return store().place_tasks({ a }, root, ListChoice::Inbox, true, b); },
          "Inbox tasks have no project" },
        { "after a missing anchor", [&] { return store().place_tasks_after({ a }, 999, false); },
          "Task no longer exists" },
        { "own parent", [&] { return store().place_project(root, root, {}); },
          "A project cannot be its own parent" },
        { "parent with children", [&] { return store().place_project(root, gone, {}); },
          "A project with subprojects must stay top-level" },
        { "a trashed project", [&] { return store().place_project(gone, std::nullopt, {}); },
          "Project no longer exists" },
        { "under a subproject", [&] { return store().place_project(other, child, {}); },
          "Destination must be an active root project" },
        { "under a trashed project", [&] { return store().place_project(child, gone, root); },
          "Destination must be an active root project" },
    };
    for (auto& test : cases) {
        auto result = test.operation();
        // Stops the test if a placement went through, since there would be no error to read on the
        // next line and the state would have changed.
        ASSERT_FALSE(result) << test.name;
        EXPECT_EQ(result.error().chain(), test.message) << test.name;
    }
    // Compared once after all the cases, so a difference here means that some refused call left a
    // trace, without saying which one.
    EXPECT_EQ(store().tasks(), tasks);
    EXPECT_EQ(store().projects(), projects);
    EXPECT_EQ(store().undo_stack(), undo);
    EXPECT_EQ(store().redo_stack(), redo);
    EXPECT_EQ(worker_int("SELECT count(*) FROM sync_journal"), journal);
}

} // namespace
} // namespace quenza::store::testing
