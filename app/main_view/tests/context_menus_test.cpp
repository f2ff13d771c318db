// The popup menus as the menu bridge receives them (JSON with tags), choosing an item, and the
// purge confirmation's texts and buttons.

#include "app/main_view/tests/main_view_fixture.h"

#include <nlohmann/json.hpp>

namespace quenza::test {
namespace {

using json = nlohmann::ordered_json;

// Popups are requested from the view, parsed from the JSON meant for the menu bridge, and answered
// by sending a tag back through menu_closed. A request first sets menu_target, and shown_menu
// follows once the pending frames have run, so the tests must let the platform settle before they
// read it. Purging goes on to a recording dialog whose alert holds the texts and the two
// callbacks, which the tests call in place of the buttons.
class ContextMenusTest : public MainViewTest {
public:
    // Requests the popup and runs the two frames after which it opens.
    json open_menu(std::function<void(Quenza&, ui::Window&, Cx&)> show) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) { show(self, w, cx); });
        platform.run_until_parked();
        if (!q().shown_menu) {
            ADD_FAILURE() << "no menu shown";
            return json::array();
        }
        return json::parse(q().shown_menu->json);
    }
    // The tag of the item reached by following labels.
    static std::int64_t tag(const json& items, std::vector<std::string> path) {
        // Each label is looked up among the items of the one before: for { "Project", "Home" } the
        // search finds Project, steps into its items and returns the tag of Home. Entries without
        // a label are passed over.
        const json* level = &items;
        for (size_t i = 0; i < path.size(); ++i) {
            for (const auto& item : *level) {
                if (item.contains("label") && item["label"] == path[i]) {
                    if (i + 1 == path.size()) {
                        return item["tag"];
                    }
                    level = &item["items"];
                    break;
                }
            }
        }
        ADD_FAILURE() << "no item " << path.back();
        return -1;
    }
    // Looks only at the top level. The result refers into the given menu, which must therefore
    // outlive it; when no label matches it refers to a shared null value.
    static const json& item(const json& items, std::string_view label) {
        for (const auto& entry : items) {
            if (entry.contains("label") && entry["label"] == label) {
                return entry;
            }
        }
        static json none;
        return none;
    }
    void choose(std::int64_t tag) {
        // The generation tells the view which popup the answer belongs to, so it is read from the
        // menu being shown.
        auto generation = q().shown_menu->generation;
        act([&](Quenza& self, ui::Window& w, Cx& cx) { self.menu_closed(generation, tag, w, cx); });
    }
};

TEST_F(ContextMenusTest, TaskPopupEncodesItsItemsAndRunsTheChosenOne) {
    auto p = project("Home");
    project("Garden", p);
    auto a = task("a");
    auto b = task("b");
    ok(seed().toggle_flagged_many({ a, b }));
    open_view();
    act([&](Quenza& self, ui::Window&, Cx&) {
        self.select_task_with_modifiers(a, {});
        self.select_task_with_modifiers(b, { false, true });
    });
    json menu = open_menu([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.show_task_menu(a, { 5, 6 }, w, cx);
    });
    // The target pairs the clicked row with the generation, which is 1 for the first popup of a
    // view.
    EXPECT_EQ(q().menu_target, std::pair(MenuTarget::task(a), std::uint64_t { 1 }));
    // Comparing text works because ordered_json keeps the keys in the order they were written;
    // plain json would sort them.
    EXPECT_EQ(menu[0].dump(),
              R"({"label":"Started","checked":false,"disabled":false,"tag":0,"key":"s","modifiers":0})");
    EXPECT_EQ(item(menu, "Flagged")["checked"], true);
    EXPECT_EQ(item(menu, "Complete Task")["modifiers"], 1048576);
    EXPECT_EQ(item(menu, "Delete Task")["key"], "\b");
    const json& projects = item(menu, "Project")["items"];
    // A subproject follows its parent and is set in by an em space. The first entry is checked
    // because task a has no project.
    EXPECT_EQ(projects[2]["label"], "Home");
    EXPECT_EQ(projects[3]["label"], "\u2003Garden");
    EXPECT_EQ(projects[0]["checked"], true);
    EXPECT_EQ(tag(menu, { "Ping", "Now" }), 2) << "submenu items are numbered in place";

    // Both tasks were flagged, so one choice clears the flag on both.
    choose(tag(menu, { "Flagged" }));
    EXPECT_FALSE(q().menu_target);
    EXPECT_FALSE(q().store.task(a)->flagged);
    EXPECT_FALSE(q().store.task(b)->flagged) << "a popup on a selected row acts on the selection";
}

TEST_F(ContextMenusTest, ANewerPopupSupersedesTheOlderAndStaleActionsOnlyRedraw) {
    auto a = task("a");
    auto b = task("b");
    open_view();
    // Both requests are made before any frame runs, so only the second popup opens. They count as
    // generations 1 and 2.
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.show_task_menu(a, { 0, 0 }, w, cx);
        self.show_task_menu(b, { 0, 0 }, w, cx);
    });
    platform.run_until_parked();
    ASSERT_TRUE(q().shown_menu);
    EXPECT_EQ(q().menu_target->first, MenuTarget::task(b));
    EXPECT_EQ(q().shown_menu->generation, 2U);

    // The list changed after the popup was built.
    auto action = q().task_menu_command(a, { TaskMenuCommand::Kind::Delete, {} });
    // The action was built while a was still in the list. By the time it runs a is gone, so it
    // must not delete again, which would make two undo steps.
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.store.delete_many({ a }).value();
        self.task_menu_action(action, w, cx);
    });
    EXPECT_EQ(q().store.undo_stack().size(), 1U) << "the delete made here, nothing more";

    act([](Quenza& self, ui::Window& w, Cx& cx) { self.cancel(false, w, cx); });
    EXPECT_FALSE(q().menu_target);
    EXPECT_FALSE(q().shown_menu);
}

TEST_F(ContextMenusTest, ProjectPopupDisablesWhatCannotBeDone) {
    auto home = project("Home");
    project("Garden", home);
    auto work = project("Work");
    open_view();
    json menu = open_menu([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.show_project_menu(home, { 0, 0 }, w, cx);
    });
    // This refers into menu and must not be used once menu is assigned again below.
    const json& roots = item(menu, "Project")["items"];
    ASSERT_EQ(roots.size(), 3U);
    EXPECT_EQ(roots[2]["label"], "Work");
    EXPECT_EQ(roots[2]["disabled"], true) << "a project with subprojects stays top-level";
    EXPECT_EQ(item(menu, "Create Subproject")["disabled"], false);
    // Closes the popup without choosing an item, before the next one is requested.
    choose(-1);

    menu = open_menu([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.show_project_menu(work, { 0, 0 }, w, cx);
    });
    // Work has no subprojects, so unlike Home it may move below another project.
    choose(tag(menu, { "Project", "Home" }));
    EXPECT_EQ(q().store.project(work)->parent_id, home);
}

TEST_F(ContextMenusTest, TrashPopupLabelsAndPurgeConfirmation) {
    auto p = project("Old project");
    auto in_p = task("inside", p);
    (void)in_p;
    auto loose = task("Loose “quoted”");
    // These notes hold only white space, and the detail text for the project speaks of its task
    // alone.
    ok(seed().autosave_project_notes(p, "  \n"));
    ok(seed().delete_project(p));
    ok(seed().delete_many({ loose }));
    open_view();
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Trash, {} }, w, cx); });
    auto rows = q().visible_trash_items();
    // The task inside the project went with it and gets no row of its own, so there are two rows,
    // not three.
    ASSERT_EQ(rows.size(), 2U);

    json menu = open_menu([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.show_trash_menu(TrashItem::project(p), { 0, 0 }, w, cx);
    });
    EXPECT_EQ(menu[0]["label"], "Restore Project");
    EXPECT_EQ(menu[2]["label"], "Delete Permanently…");
    choose(menu[2]["tag"]);
    // The cast relies on the fixture having installed a recording dialog. The pointer is used for
    // both purges, so the view has to keep the same dialog.
    auto* dialog = static_cast<RecordingPurgeDialog*>(q().purge_dialog.get());
    ASSERT_TRUE(dialog->alert());
    EXPECT_EQ(dialog->alert()->title, "Delete project “Old project” permanently?");
    EXPECT_EQ(dialog->alert()->detail, "Its task will be deleted too. This can’t be undone.");
    EXPECT_EQ(dialog->alert()->confirm_label, "Delete Project and Tasks");
    // Until the confirm callback runs nothing is deleted; cancelling leaves both rows.
    dialog->alert()->on_cancel(window(), app);
    EXPECT_FALSE(dialog->alert());
    EXPECT_EQ(q().visible_trash_items().size(), 2U);

    act([](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_all_dispatch(w, cx);
        self.purge_trash(w, cx);
    });
    ASSERT_TRUE(dialog->alert());
    EXPECT_EQ(dialog->alert()->title, "Delete 2 items permanently?");
    // The project is counted together with its task, and the loose task is counted separately.
    EXPECT_EQ(
        dialog->alert()->detail,
        "1 project with 1 task and their notes and 1 task will be removed from Trash. This can’t be undone.");
    // The callback is copied because running it closes the alert that holds it; called in place,
    // it could be destroyed while still running.
    auto confirm = dialog->alert()->on_confirm;
    confirm(window(), app);
    platform.run_until_parked();
    EXPECT_FALSE(dialog->alert());
    EXPECT_TRUE(q().visible_trash_items().empty());
    EXPECT_TRUE(q().selected_trash.empty());
    EXPECT_FALSE(q().error);
}

TEST_F(ContextMenusTest, PurgeTextsForOneTask) {
    auto t = task("Taxes");
    ok(seed().delete_many({ t }));
    open_view();
    act([](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Trash, {} }, w, cx);
        // Selects the only row, since purging acts on the selection. For a single item the title
        // names it, and the button says what kind it is.
        self.first(w, cx);
        self.purge_trash(w, cx);
    });
    auto* dialog = static_cast<RecordingPurgeDialog*>(q().purge_dialog.get());
    ASSERT_TRUE(dialog->alert());
    EXPECT_EQ(dialog->alert()->title, "Delete “Taxes” permanently?");
    EXPECT_EQ(dialog->alert()->detail, "This task will be removed from Trash. This can’t be undone.");
    EXPECT_EQ(dialog->alert()->confirm_label, "Delete Task");
}

} // namespace
} // namespace quenza::test
