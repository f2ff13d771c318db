// Keyboard moves, click selection with shift and command, the successor after a removal and
// moving the selected tasks within their group.

#include "app/main_view/tests/main_view_fixture.h"

namespace quenza::test {
namespace {

class SelectionTest : public MainViewTest {
public:
    // Inbox rows, newest first: e d c b a.
    void five_inbox_tasks() {
        // A new task goes to the top of its list, so creating a to e yields the order e d c b a.
        for (auto title : { "a", "b", "c", "d", "e" }) {
            task(title, {}, store::ListChoice::Inbox);
        }
        open_view();
        act([](Quenza& self, ui::Window& w, Cx& cx) {
            self.select_scope({ ListKind::Inbox, {} }, w, cx);
            self.settle_list_value();
        });
    }
    // Finds the row by its title, so titles must be unique within a test. Without modifiers it is
    // a plain click.
    void click(std::string_view title, ClickModifiers modifiers = {}) {
        auto id = id_of(title);
        act([&](Quenza& self, ui::Window&, Cx&) { self.select_task_with_modifiers(id, modifiers); });
    }
    // Gives "-" when there is no cursor, so that a missing cursor shows up as a failed comparison.
    std::string cursor() { return q().cursor ? q().store.task(*q().cursor)->title : "-"; }
};

// The moves run in sequence, each from where the last one ended: no cursor, e, d, a, then a again
// because there is nothing below, e, and e again because there is nothing above.
TEST_F(SelectionTest, KeyboardMovesStopAtTheEnds) {
    five_inbox_tasks();
    struct Case {
        void (Quenza::*move)(ui::Window&, Cx&);
        std::string cursor;
    };
    std::vector<Case> cases {
        { &Quenza::previous, "e" }, { &Quenza::next, "d" },  { &Quenza::last, "a" },
        { &Quenza::next, "a" },     { &Quenza::first, "e" }, { &Quenza::previous, "e" },
    };
    for (const auto& c : cases) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) { (self.*c.move)(w, cx); });
        EXPECT_EQ(cursor(), c.cursor);
        EXPECT_EQ(selected_titles(), std::vector { c.cursor });
        // The scroll request has to name the cursor's row after each move, also when the move was
        // stopped at an end.
        EXPECT_EQ(*q().scroll_request, ListItem::task(id_of(c.cursor)));
    }
}

TEST_F(SelectionTest, ClicksWithShiftAndCommand) {
    five_inbox_tasks();
    click("d");
    // The first modifier is shift, the second command. Shift selects from the anchor d down to b
    // and leaves the anchor where it was.
    click("b", { true, false });
    EXPECT_EQ(selected_titles(), (std::vector<std::string> { "d", "c", "b" }));
    EXPECT_EQ(q().anchor, id_of("d"));
    // Command adds or removes a single row. The titles come back in list order, so e is first
    // although it was clicked last.
    click("e", { false, true });
    EXPECT_EQ(selected_titles(), (std::vector<std::string> { "e", "d", "c", "b" }));
    click("d", { false, true });
    EXPECT_EQ(selected_titles(), (std::vector<std::string> { "e", "c", "b" }));
    // With both keys the range ending at a brings back d, which the click before had taken out,
    // and e is still selected.
    click("a", { true, true });
    EXPECT_EQ(selected_titles(), (std::vector<std::string> { "e", "d", "c", "b", "a" }));
    click("c");
    // Command on the only selected row empties the selection and drops the cursor, but the anchor
    // stays on c.
    click("c", { false, true });
    EXPECT_TRUE(q().selected_tasks.empty());
    EXPECT_FALSE(q().cursor);
    EXPECT_EQ(q().anchor, id_of("c"));
}

TEST_F(SelectionTest, ExtendWithoutCursorAndInAnEmptyView) {
    five_inbox_tasks();
    // Without a cursor the move counts from the first row: it lands on d, one below e, and e
    // itself is not selected. The next call extends from d to c.
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.extend_next(w, cx); });
    EXPECT_EQ(selected_titles(), std::vector<std::string> { "d" });
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.extend_next(w, cx); });
    EXPECT_EQ(selected_titles(), (std::vector<std::string> { "d", "c" }));
    // No task is done, so Archive has no rows. Extending there must select nothing and must not
    // bring back the selection from Inbox.
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Archive, {} }, w, cx); });
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.extend_next(w, cx); });
    EXPECT_TRUE(q().selected_tasks.empty());
}

// Within a group the row below the removed one is preferred, then the one above. When the whole
// group goes, the choice moves to the next group down, or up if there is none below.
TEST_F(SelectionTest, SuccessorAfterRemovalFollowsGroups) {
    auto p = project("P");
    auto r = project("R");
    task("r1", r);
    task("p2", p);
    task("p1", p);
    task("loose");
    open_view();
    // Now view: loose, # P, p1, p2, # R, r1.
    auto successor = [&](std::vector<std::string> removed, std::optional<std::string> cursor_title = {}) {
        std::vector<TaskId> ids;
        for (auto& title : removed) {
            ids.push_back(id_of(title));
        }
        std::optional<TaskId> cursor_id = cursor_title ? std::optional(id_of(*cursor_title)) : std::nullopt;
        view->update(app, [&](Quenza& self, Cx&) { self.cursor = cursor_id; });
        auto found = q().selection_after_removal(ids);
        return found ? q().store.task(*found)->title : std::string("-");
    };
    EXPECT_EQ(successor({ "p2" }), "p1");
    EXPECT_EQ(successor({ "p1" }), "p2");
    // Both rows of P go, so the search passes the heading of R and ends at r1.
    EXPECT_EQ(successor({ "p1", "p2" }), "r1");
    // Nothing follows r1, so the nearest row above it is taken, which lies in another group.
    EXPECT_EQ(successor({ "r1" }), "p2");
    EXPECT_EQ(successor({ "p1", "r1" }, "r1"), "p2");
    EXPECT_EQ(successor({}), "-");
}

// Tasks move only within their group. The cases are the top row moved up, the bottom row of P
// moved down although R follows, a selection across two groups, and no selection at all.
TEST_F(SelectionTest, RefusedMovesBeepAndChangeNothing) {
    auto p = project("P");
    auto r = project("R");
    task("r1", r);
    task("p2", p);
    task("p1", p);
    open_view();
    struct Case {
        std::vector<std::string> selection;
        bool up;
    };
    std::vector<Case> cases {
        { { "p1" }, true }, { { "p2" }, false }, { { "p2", "r1" }, false }, { {}, true }
    };
    for (const auto& c : cases) {
        std::vector<TaskId> ids;
        for (auto& title : c.selection) {
            ids.push_back(id_of(title));
        }
        act([&](Quenza& self, ui::Window&, Cx&) { self.selected_tasks = ids; });
        // Both counters are read just before the move: a refusal must beep exactly once and must
        // not leave an undo step that would undo nothing.
        int beeps = platform.beep_count();
        auto steps = q().store.undo_stack().size();
        act([&](Quenza& self, ui::Window& w, Cx& cx) { self.move_selection(c.up, w, cx); });
        EXPECT_EQ(platform.beep_count(), beeps + 1);
        EXPECT_EQ(q().store.undo_stack().size(), steps);
    }
}

TEST_F(SelectionTest, SelectAllOnlyWhileTheListHasFocus) {
    five_inbox_tasks();
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.select_all_dispatch(w, cx); });
    EXPECT_EQ(q().selected_tasks.size(), 5U);
    // Selecting all puts the anchor on the first row and the cursor on the last.
    EXPECT_EQ(q().anchor, id_of("e"));
    EXPECT_EQ(cursor(), "a");
    act([](Quenza& self, ui::Window& w, Cx& cx) {
        // The selection is emptied first, since the five rows selected above would otherwise still
        // be there. Opening a draft takes the focus from the list, so the command must not select
        // its rows.
        self.selected_tasks.clear();
        self.new_task(w, cx);
        self.select_all_dispatch(w, cx);
    });
    EXPECT_TRUE(q().selected_tasks.empty());
}

} // namespace
} // namespace quenza::test
