// The new-task draft and the project-name row, Save, Escape, click-away and the Enter guard.

#include "app/main_view/tests/main_view_fixture.h"

namespace quenza::test {
namespace {

// Each test opens a draft for a task or a project name, types into it and finishes it by Enter, by
// click-away or by moving the focus, then checks the store, the view and where the focus went. A
// blank name creates nothing. All of them work on the view's open flags, new_task_open and
// new_project_open, and on the selection, which decides where a new task goes.
class DraftsTest : public MainViewTest {
public:
    // Settling the list value does here what a drawing otherwise does after a switch of view.
    void in_view(ListKind kind) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) {
            self.select_scope({ kind, {} }, w, cx);
            self.settle_list_value();
        });
    }
};

TEST_F(DraftsTest, NewTasksInFilteredViewsTakeTheViewsFlagInOneStep) {
    open_view();
    struct Case {
        ListKind kind;
        std::function<bool(const store::Task&)> flag;
    };
    std::vector<Case> cases {
        { ListKind::Pings, [](const store::Task& t) { return t.pinged; } },
        { ListKind::Flagged, [](const store::Task& t) { return t.flagged; } },
        { ListKind::Started, [](const store::Task& t) { return t.started; } },
    };
    // The three tasks share one database, so the number keeps their titles apart for the lookup by
    // title.
    int n = 0;
    for (const auto& c : cases) {
        in_view(c.kind);
        act([](Quenza& self, ui::Window& w, Cx& cx) { self.new_task(w, cx); });
        std::string title = fmt::format("task {}", n++);
        type_into(&Quenza::new_task_title, title);
        // Read after typing and before Enter, so creating the task and setting its flag have to
        // share the single step that follows.
        auto steps = q().store.undo_stack().size();
        press_enter(&Quenza::new_task_title);
        EXPECT_TRUE(c.flag(task_named(title)));
        EXPECT_EQ(q().store.undo_stack().size(), steps + 1);
        EXPECT_TRUE(window().is_focused(q().list_focus));
    }
}

TEST_F(DraftsTest, BlankTitlesCloseTheDraftAndEscapeWorksInTwoSteps) {
    auto id = task("existing");
    open_view();
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_task_with_modifiers(id, {});
        // An old error is planted so that the check below can show it was cleared.
        self.error = "Couldn’t save: old";
        self.new_task(w, cx);
    });
    // The draft remembers the selected task as the row it follows.
    EXPECT_EQ(q().draft_after, id);
    type_into(&Quenza::new_task_title, "   ");
    press_enter(&Quenza::new_task_title);
    EXPECT_FALSE(q().new_task_open);
    EXPECT_FALSE(q().error);
    EXPECT_EQ(q().store.tasks().size(), 1U);

    // The first Escape only closes the editor and keeps the task selected; the second clears the
    // selection.
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_task_with_modifiers(id, {});
        self.begin_edit(id, w, cx);
        self.cancel(false, w, cx);
    });
    EXPECT_FALSE(q().editing_task);
    EXPECT_EQ(q().selected_tasks, std::vector { id });
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.cancel(false, w, cx); });
    EXPECT_TRUE(q().selected_tasks.empty());
}

TEST_F(DraftsTest, NewTaskFromArchiveGoesToNow) {
    open_view();
    in_view(ListKind::Archive);
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.new_task(w, cx); });
    // The switch to Now happens when the draft opens, before anything is typed.
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);
    type_into(&Quenza::new_task_title, "from archive");
    // Clicking away saves a draft with a title rather than dropping it.
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.clickaway(w, cx); });
    EXPECT_EQ(task_named("from archive").list, store::ListChoice::Now);
    EXPECT_TRUE(q().selected_tasks.empty()) << "click-away clears the selection after creating";
}

TEST_F(DraftsTest, HeldEnterAfterCreatingDoesNotReachTheList) {
    open_view();
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.new_task(w, cx); });
    type_into(&Quenza::new_task_title, "held");
    // The key press that finishes the draft goes through the interceptor first.
    auto& headless = *platform.last_window();
    ui::Keystroke enter_key = *ui::Keystroke::parse("enter");
    headless.simulate_key_down(enter_key);
    // This runs the field's own Enter. The key press has to come first, or the view would not know
    // that the key is still down when the task is created.
    press_enter(&Quenza::new_task_title);
    EXPECT_TRUE(q().created_on_enter);
    EXPECT_TRUE(window().is_focused(q().list_focus));
    // A repeat of the same press is swallowed; after the release a new press is not.
    bool repeat_handled = headless.simulate_key_down(enter_key, true);
    // The list has the focus by now, so a repeat that got through would act on it.
    EXPECT_TRUE(repeat_handled);
    headless.simulate_key_up(enter_key);
    act([](Quenza& self, ui::Window&, Cx&) {
        // The drawing's key-up listener.
        self.enter_down = false;
        self.created_on_enter = false;
    });
    EXPECT_FALSE(headless.simulate_key_down(enter_key));
}

TEST_F(DraftsTest, ProjectRowCreatesRenamesAndFinishesOnBlur) {
    auto existing = project("Existing");
    open_view();
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.start_new_project(w, cx); });
    type_into(&Quenza::project_name, "Blurred");
    // Losing the focus finishes the row just as Enter does: the project is created and shown.
    act([](Quenza& self, ui::Window& w, Cx&) { self.list_focus.focus(w); });
    EXPECT_FALSE(q().new_project_open);
    EXPECT_EQ(q().list_kind, (View { ListKind::Project, id_of("Blurred") }));

    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.rename_project_action(existing, w, cx); });
    // The whole name is selected, 8 bytes for "Existing", so typing replaces it.
    EXPECT_EQ(q().project_name.read(app).selections.active().range, (velloc::ByteRange { 0, 8 }));
    retype(&Quenza::project_name, "");
    // An empty name is not stored, and the project keeps its old title.
    press_enter(&Quenza::project_name);
    EXPECT_EQ(q().store.project(existing)->title, "Existing");

    auto blurred = id_of("Blurred");
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.add_subproject_action(blurred, w, cx); });
    // The parent is held in the draft until Enter creates the subproject.
    EXPECT_EQ(q().draft_parent, id_of("Blurred"));
    type_into(&Quenza::project_name, "Child");
    press_enter(&Quenza::project_name);
    EXPECT_EQ(q().store.project(id_of("Child"))->parent_id, id_of("Blurred"));
    auto child = id_of("Child");
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.add_subproject_action(child, w, cx); });
    EXPECT_FALSE(q().new_project_open) << "subprojects take no subprojects";
}

} // namespace
} // namespace quenza::test
