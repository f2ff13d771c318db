// Every command through the view, then undo, then redo: the store and the list end where
// they should, and the error line reports what the store refused.

#include "app/main_view/tests/main_view_fixture.h"

#include "base/sqlite.h"

namespace quenza::test {
namespace {

using store::ListChoice;

// A table of commands is run through the view, each on a newly seeded database, and the store's
// full contents are compared before the command, after it, after undo and after redo. Tasks and
// projects are found by title, since their ids exist only once seeding is done. In every test the
// order is seed, open the view, show a list, then select, because showing a list comes with its
// own selection state. Two more tests cover commands that must change nothing or be refused, and
// deleting the project on screen.
class CommandsTest : public MainViewTest {
public:
    // New tasks go on top, so the Now list starts as gamma, beta, alpha; the expected orders in
    // the table build on this. delta is kept out of Now by its Next list, old is there to fill the
    // Trash, and Q1 gives Q a subproject.
    void seed_fixture() {
        auto p = project("P");
        auto q = project("Q");
        project("Q1", q);
        task("alpha", p);
        task("beta", p);
        task("gamma");
        task("delta", p, ListChoice::Next);
        auto old = task("old");
        ok(seed().delete_many({ old }));
    }

    void show(View view) {
        // The drawing settles the list value of each view before anything reads it.
        act([&](Quenza& self, ui::Window& w, Cx& cx) {
            self.select_scope(view, w, cx);
            self.settle_list_value();
        });
    }
    // The first title is selected plainly and the others are added to it: for alpha and beta the
    // modifiers are { false, false } and then { false, true }. An empty list makes no call and
    // leaves the selection as it is.
    void select(std::vector<std::string> titles) {
        std::vector<TaskId> ids;
        for (const auto& title : titles) {
            ids.push_back(id_of(title));
        }
        act([&](Quenza& self, ui::Window&, Cx&) {
            bool first = true;
            for (TaskId id : ids) {
                self.select_task_with_modifiers(id, { false, !first });
                first = false;
            }
        });
    }

    // Holds copies, so later commands cannot change a snapshot already taken. Equality compares
    // both vectors element by element, so a different order counts as a difference too. View state
    // such as the selection is not part of it.
    struct Snapshot {
        std::vector<store::Task> tasks;
        std::vector<store::Project> projects;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() { return { q().store.tasks(), q().store.projects() }; }
};

TEST_F(CommandsTest, EveryCommandThenUndoThenRedo) {
    // The check runs after the command and before undo. The name only labels failures, and the
    // selection is given by title because the table is built before any seeding.
    struct Case {
        std::string name;
        View view;
        std::vector<std::string> selection;
        std::function<void(CommandsTest&)> command;
        std::function<void(CommandsTest&)> check;
    };
    // Turns a Quenza method taking a window and a context into a table command. The method pointer
    // is captured by value because the returned lambda outlives this call.
    auto run = [](auto method) {
        return [method](CommandsTest& t) {
            t.act([&](Quenza& self, ui::Window& w, Cx& cx) { (self.*method)(w, cx); });
        };
    };
    View now { ListKind::Now, {} };
    std::vector<Case> cases {
        { "toggle flagged",
          now,
          { "alpha", "beta" },
          run(&Quenza::toggle_flagged),
          [](CommandsTest& t) {
              EXPECT_TRUE(t.task_named("alpha").flagged);
              EXPECT_TRUE(t.task_named("beta").flagged);
          } },
        { "toggle started",
          now,
          { "alpha" },
          run(&Quenza::toggle_started),
          [](CommandsTest& t) { EXPECT_TRUE(t.task_named("alpha").started); } },
        { "move next",
          now,
          { "alpha" },
          run(&Quenza::move_next),
          [](CommandsTest& t) { EXPECT_EQ(t.task_named("alpha").list, ListChoice::Next); } },
        { "move now",
          { ListKind::Next, {} },
          { "delta" },
          run(&Quenza::move_now),
          [](CommandsTest& t) { EXPECT_EQ(t.task_named("delta").list, ListChoice::Now); } },
        { "ping now",
          now,
          { "gamma" },
          run(&Quenza::ping_now),
          [](CommandsTest& t) { EXPECT_TRUE(t.task_named("gamma").pinged); } },
        { "complete",
          now,
          { "alpha" },
          run(&Quenza::complete),
          [](CommandsTest& t) {
              // The store's flag and the view's own completing set are both checked, since the
              // snapshots cover only the store.
              EXPECT_TRUE(t.task_named("alpha").completed);
              EXPECT_TRUE(t.q().completing.contains(t.id_of("alpha")));
          } },
        { "delete",
          now,
          { "beta" },
          run(&Quenza::delete_tasks),
          [](CommandsTest& t) {
              // The list was gamma, beta, alpha, so the selection moves on to the row below the
              // deleted one.
              EXPECT_TRUE(t.task_named("beta").deleted);
              EXPECT_EQ(t.selected_titles(), std::vector<std::string> { "alpha" });
          } },
        { "move to project",
          now,
          { "gamma" },
          [](CommandsTest& t) {
              auto q = t.id_of("Q");
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) { self.move_project_action(q, w, cx); });
          },
          [](CommandsTest& t) { EXPECT_EQ(t.task_named("gamma").project_id, t.id_of("Q")); } },
        { "move up",
          now,
          { "alpha" },
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.move_selection(true, w, cx); });
          },
          [](CommandsTest& t) {
              // alpha was last in gamma, beta, alpha and trades places with beta. The view must
              // also hold slide offsets for the rows that moved.
              EXPECT_EQ(t.visible_titles(), (std::vector<std::string> { "gamma", "alpha", "beta" }));
              EXPECT_FALSE(t.q().slide_offsets.empty());
          } },
        { "move down",
          now,
          { "beta" },
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.move_selection(false, w, cx); });
          },
          [](CommandsTest& t) {
              // Moving beta down from the same start gives the same order as moving alpha up.
              EXPECT_EQ(t.visible_titles(), (std::vector<std::string> { "gamma", "alpha", "beta" }));
          } },
        { "new task in a project",
          { ListKind::Project, 0 },
          {},
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.new_task(w, cx); });
              // The spaces and the line break around the title must be gone once it is stored, or
              // the lookup of "new one" below would find nothing.
              t.type_into(&Quenza::new_task_title, "  new one\n");
              t.press_enter(&Quenza::new_task_title);
          },
          [](CommandsTest& t) {
              // The task gets its project from the view on screen, which is P in this case.
              EXPECT_EQ(t.task_named("new one").project_id, t.id_of("P"));
              EXPECT_EQ(t.selected_titles(), std::vector<std::string> { "new one" });
              EXPECT_FALSE(t.q().new_task_open);
          } },
        { "new task after the cursor",
          now,
          { "beta" },
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.new_task(w, cx); });
              t.type_into(&Quenza::new_task_title, "after beta");
              // This case finishes the draft through save instead of Enter, so both ways are
              // covered.
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.save(w, cx); });
          },
          [](CommandsTest& t) {
              // With beta selected the new task goes right below it, not to the top as a seeded
              // task does.
              EXPECT_EQ(t.visible_titles(),
                        (std::vector<std::string> { "gamma", "beta", "after beta", "alpha" }));
          } },
        { "new project",
          now,
          {},
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.start_new_project(w, cx); });
              t.type_into(&Quenza::project_name, "R");
              t.press_enter(&Quenza::project_name);
          },
          [](CommandsTest& t) {
              // Creating a project also switches the view to it, so after undo the row comparison
              // in the loop may not apply.
              EXPECT_EQ(t.q().list_kind, (View { ListKind::Project, t.id_of("R") }));
              EXPECT_FALSE(t.q().new_project_open);
          } },
        { "rename project",
          now,
          {},
          [](CommandsTest& t) {
              auto p = t.id_of("P");
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) { self.rename_project_action(p, w, cx); });
              // The row opens with the current name filled in, and retype then replaces it.
              EXPECT_EQ(t.field_value(&Quenza::project_name), "P");
              t.retype(&Quenza::project_name, "P2");
              t.press_enter(&Quenza::project_name);
          },
          [](CommandsTest& t) { EXPECT_EQ(t.q().store.project(t.id_of("P2"))->title, "P2"); } },
        { "delete project",
          now,
          {},
          [](CommandsTest& t) {
              auto q = t.id_of("Q");
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) { self.delete_project_action(q, w, cx); });
          },
          [](CommandsTest& t) {
              // Q takes its subproject Q1 along, so a single gap closes over two rows of 25 plus
              // 6, which makes 56.
              EXPECT_TRUE(t.q().store.project(t.id_of("Q"))->deleted);
              ASSERT_EQ(t.q().sidebar_closing_gaps.size(), 1U);
              EXPECT_EQ(t.q().sidebar_closing_gaps[0].height, 6 + 2 * 25);
          } },
        { "move subproject to the top",
          now,
          {},
          [](CommandsTest& t) {
              auto q1 = t.id_of("Q1");
              t.act([&](Quenza& self, ui::Window&, Cx& cx) {
                  // No parent means the top level.
                  self.move_subproject_action(q1, std::nullopt, cx);
              });
          },
          [](CommandsTest& t) { EXPECT_FALSE(t.q().store.project(t.id_of("Q1"))->parent_id); } },
        { "restore from Trash",
          { ListKind::Trash, {} },
          {},
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) {
                  // The table's selection holds tasks by title and does not reach the Trash, so
                  // the row is picked here. It has to come first, because restoring with nothing
                  // selected is refused. old is the only item, so it is the one restored.
                  self.first(w, cx);
                  self.restore_trash(w, cx);
              });
          },
          [](CommandsTest& t) {
              EXPECT_FALSE(t.task_named("old").deleted);
              EXPECT_TRUE(t.q().selected_trash.empty());
          } },
        { "edit a title",
          now,
          { "alpha" },
          [](CommandsTest& t) {
              t.act([](Quenza& self, ui::Window& w, Cx& cx) { self.edit_task(w, cx); });
              // Two bursts of typing belong to one session; the loop's check for a single undo
              // step would fail if each burst made its own.
              t.type_into(&Quenza::task_title, " one");
              t.type_into(&Quenza::task_title, " two");
              t.press_enter(&Quenza::task_title);
          },
          [](CommandsTest& t) {
              EXPECT_EQ(t.q().store.task(t.id_of("alpha one two"))->title, "alpha one two");
              EXPECT_FALSE(t.q().editing_task);
          } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        seed_fixture();
        open_view();
        View shown = c.view;
        // The project id in the table is 0 because P did not exist when the table was built; the
        // real id goes in here, after seeding.
        if (shown.kind == ListKind::Project) {
            shown.project = id_of("P");
        }
        show(shown);
        select(c.selection);
        // Taken after showing and selecting, so the differences found later come from the command
        // alone.
        Snapshot before = snapshot();
        auto rows_before = rows();
        size_t undo_depth = q().store.undo_stack().size();
        c.command(*this);
        EXPECT_EQ(q().error, std::nullopt);
        c.check(*this);
        Snapshot after = snapshot();
        // A command that did nothing would pass the undo and redo comparisons without proving
        // anything.
        EXPECT_NE(before, after);
        EXPECT_EQ(q().store.undo_stack().size(), undo_depth + 1) << "one undo step";
        act([](Quenza& self, ui::Window& w, Cx& cx) { self.undo(w, cx); });
        // Undo has to bring back both lists completely, including the order of their elements, not
        // only the field the command changed.
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(q().error, std::nullopt);
        // Commands such as creating a project leave another view on screen, and undo need not
        // return to the old one. Rows can only be compared when it is the same view.
        if (q().list_kind == shown) {
            EXPECT_EQ(rows(), rows_before);
        }
        act([](Quenza& self, ui::Window& w, Cx& cx) { self.redo(w, cx); });
        // Redo must lead to the same state as the command itself, also for tasks and projects that
        // the command created.
        EXPECT_EQ(snapshot(), after);
        view->update(app, [](Quenza& self, Cx&) { self.completing.clear(); });
    }
}

TEST_F(CommandsTest, GuardsAndRefusalsChangeNothingOrReportTheStore) {
    seed_fixture();
    // A completed task is needed because the Archive is tested below; it is made through the seed
    // store before the view opens.
    auto done = task("done");
    ok(seed().toggle_many({ done }));
    open_view();
    auto q1 = id_of("Q1");
    auto q_root = id_of("Q");
    auto p = id_of("P");

    // Moving a subproject to its own root, or a root to the top level, writes nothing.
    auto steps = q().store.undo_stack().size();
    act([&](Quenza& self, ui::Window&, Cx& cx) {
        self.move_subproject_action(q1, q_root, cx);
        self.move_subproject_action(p, std::nullopt, cx);
    });
    EXPECT_EQ(q().store.undo_stack().size(), steps);
    EXPECT_FALSE(q().error);

    // In the Archive only delete applies.
    show({ ListKind::Archive, {} });
    select({ "done" });
    // Each method runs with "done" selected, so an unchanged undo depth shows that the view
    // ignored it, not that there was nothing to act on.
    for (auto method :
         { &Quenza::toggle_flagged, &Quenza::toggle_started, &Quenza::ping_now, &Quenza::move_now }) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) { (self.*method)(w, cx); });
    }
    EXPECT_EQ(q().store.undo_stack().size(), steps);
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.delete_tasks(w, cx); });
    EXPECT_TRUE(task_named("done").deleted);

    // Restoring with nothing selected shows the store's refusal.
    show({ ListKind::Trash, {} });
    // Nothing was selected after the switch to the Trash, so the store refuses and the view puts
    // its own "Couldn’t save: " before the store's message.
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.restore_trash(w, cx); });
    EXPECT_EQ(q().error, "Couldn’t save: Nothing selected");
    // A later success clears it.
    act([](Quenza& self, ui::Window& w, Cx& cx) {
        self.first(w, cx);
        self.restore_trash(w, cx);
    });
    EXPECT_FALSE(q().error);
}

TEST_F(CommandsTest, DeletingTheShownProjectGoesToNowAndUndoStaysThere) {
    seed_fixture();
    open_view();
    auto p = id_of("P");
    show({ ListKind::Project, p });
    select({ "alpha" });
    // An editor is left open on a task of P, so the deletion has to close it as well as leave the
    // project's view.
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.edit_task(w, cx); });
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.delete_project_action(p, w, cx); });
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);
    EXPECT_FALSE(q().editing_task) << "the edited task went with its project";
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.undo(w, cx); });
    // Undo brings the project back in the store but does not switch the view to it again.
    EXPECT_FALSE(q().store.project(p)->deleted);
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);
}

} // namespace
} // namespace quenza::test
