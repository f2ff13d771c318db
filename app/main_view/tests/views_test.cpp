// Which rows and headings each view shows, their positions, and stepping through views and
// tabs.

#include "app/main_view/tests/main_view_fixture.h"

#include "base/sqlite.h"

namespace quenza::test {
namespace {

using store::ListChoice;

// Seeds one database that all the views can be checked against, so each task is there to appear in
// some views and be absent from others.
class ViewsTest : public MainViewTest {
protected:
    // Projects A (with subproject A1, and A2 trashed on another device, its task left behind),
    // B, and G (trashed on another device, its task left behind); tasks in every list and state.
    void seed_fixture() {
        auto a = project("A");
        auto a1 = project("A1", a);
        auto a2 = project("A2", a);
        auto b = project("B");
        auto g = project("G");
        // Within a group the newest task is on top, so the order of these calls decides the row
        // order the tests expect.
        task("inbox one", {}, ListChoice::Inbox);
        task("inbox two", {}, ListChoice::Inbox);
        auto loose = task("loose now");
        task("a now", a);
        task("a1 now", a1);
        auto b_now = task("b now", b);
        task("a next", a, ListChoice::Next);
        auto loose_next = task("loose next", {}, ListChoice::Next);
        task("g now", g);
        task("a2 now", a2);
        auto done = task("done", a);
        auto pinged = task("pinged", b);
        auto trashed = task("trashed");
        // These calls toggle. The tasks are new and have neither state yet, so one call turns it
        // on; a second call for the same task would turn it off again.
        ok(seed().toggle_started_many({ b_now, loose_next }));
        ok(seed().toggle_flagged_many({ b_now, loose }));
        ok(seed().ping_many({ pinged }, std::nullopt));
        ok(seed().toggle_many({ done }));
        // Moves the clock on by 86400 seconds, one day, so that the finished task and the trashed
        // items fall under different date headings, 2026-03-10 and 2026-03-11.
        unix_time += 86400;
        ok(seed().delete_many({ trashed }));
        // Plain SQL marks only the project rows and leaves their tasks as they are. The values are
        // bound by number: the id is ?1 and the time ?2, although ?2 comes first in the statement.
        auto connection = *base::sqlite::Connection::open(database());
        ok(connection.run("UPDATE projects SET deleted = 99, deleted_at = ?2 WHERE id = ?1", g, unix_time));
        ok(connection.run("UPDATE projects SET deleted = 98, deleted_at = ?2 WHERE id = ?1", a2, unix_time));
    }
};

// In the expected rows "#" marks a project heading, "@" a date and "P" a trashed project. Tasks
// whose project is in Trash count as having none: "g now" and "a2 now" stand above the first
// heading, and under Unassigned. Started and Flagged ignore the list, so "loose next" appears
// although Now is chosen. A project's own tasks have no heading in its view; only those of a
// subproject do.
TEST_F(ViewsTest, EachViewListsItsRowsAndHeadingsInOrder) {
    seed_fixture();
    open_view();
    struct Case {
        View view;
        ListChoice list;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases {
        { { ListKind::Inbox, {} }, ListChoice::Inbox, { "inbox two", "inbox one" } },
        { { ListKind::Now, {} },
          ListChoice::Now,
          { "a2 now", "g now", "loose now", "# A", "a now", "# A1", "a1 now", "# B", "pinged", "b now" } },
        { { ListKind::Next, {} }, ListChoice::Next, { "loose next", "# A", "a next" } },
        { { ListKind::Started, {} }, ListChoice::Now, { "loose next", "# B", "b now" } },
        { { ListKind::Flagged, {} }, ListChoice::Now, { "loose now", "# B", "b now" } },
        { { ListKind::Pings, {} }, ListChoice::Now, { "# B", "pinged" } },
        { { ListKind::Unassigned, {} }, ListChoice::Now, { "a2 now", "g now", "loose now" } },
        { { ListKind::Unassigned, {} }, ListChoice::Next, { "loose next" } },
        { { ListKind::Project, id_of("A") }, ListChoice::Now, { "a now", "# A1", "a1 now" } },
        { { ListKind::Project, id_of("A") }, ListChoice::Next, { "a next" } },
        { { ListKind::Project, id_of("B") }, ListChoice::Now, { "pinged", "b now" } },
        { { ListKind::Archive, {} }, ListChoice::Now, { "@ 2026-03-10", "done" } },
        { { ListKind::Trash, {} }, ListChoice::Now, { "@ 2026-03-11", "P G", "P A2", "trashed" } },
    };
    for (const auto& c : cases) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) {
            // The scope comes first because selecting one can change the list as well; the list of
            // the case would be lost the other way round.
            self.select_scope(c.view, w, cx);
            self.list = c.list;
            self.settle_list_value();
        });
        EXPECT_EQ(rows(), c.rows) << "view " << static_cast<int>(c.view.kind) << " list "
                                  << static_cast<int>(c.list);
    }
}

TEST_F(ViewsTest, GroupedAndFlatLayoutsPlaceRowsAndHeadings) {
    auto p = project("P");
    // This project has no tasks of its own, so its view begins directly with the heading of the
    // subproject.
    auto empty_parent = project("Parent");
    auto sub = project("Sub", empty_parent);
    task("p task", p);
    task("loose one");
    task("loose two");
    task("sub task", sub);
    open_view();
    // A row that is not listed makes `at` throw, so the test fails instead of comparing with a
    // default position.
    auto position = [&](ListItem item) { return q().list_positions(app).at(item); };
    EXPECT_EQ(position(ListItem::task(id_of("loose two"))), 0);
    EXPECT_EQ(position(ListItem::task(id_of("loose one"))), 29);
    // Two rows of 29 end at 58, and a gap of 24 puts the heading at 82. The heading takes 20, so
    // its first task is at 102.
    EXPECT_EQ(position(ListItem::heading(p)), 82);
    EXPECT_EQ(position(ListItem::task(id_of("p task"))), 102);

    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Project, empty_parent }, w, cx);
    });
    // The first heading of a view gets a smaller gap, 13.5 instead of 24, since no rows come
    // before it. The 20 for the heading itself are the same: 13.5 + 20 = 33.5.
    EXPECT_EQ(position(ListItem::heading(sub)), 13.5F);
    EXPECT_EQ(position(ListItem::task(id_of("sub task"))), 33.5F);

    // Taller rows and a group gap that would go negative.
    Design taller;
    taller.metrics.task_padding_y = 6;
    taller.metrics.project_group_gap = 4;
    // The positions depend on the global design, so it has to be replaced before they are asked
    // for again.
    app.set_global(taller);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Now, {} }, w, cx); });
    EXPECT_EQ(position(ListItem::task(id_of("loose one"))), 32);
    // Rows are now 32 high, so two end at 64. A fixed 8 follows, and the part that depends on the
    // group gap stops at 0 rather than pulling the heading up into the rows.
    EXPECT_EQ(position(ListItem::heading(p)), 64 + 8 + 0);
}

TEST_F(ViewsTest, LingeringAndLeavingTasksStayListed) {
    auto now_task = task("now task");
    auto started = task("started task");
    ok(seed().toggle_started_many({ started }));
    open_view();
    // A task finished in Now keeps its row there for the moment, in the same place, and is listed
    // in Archive at once.
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.toggle(now_task, w, cx); });
    EXPECT_EQ(visible_titles(), (std::vector<std::string> { "started task", "now task" }));
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Archive, {} }, w, cx); });
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "now task" });

    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Started, {} }, w, cx);
        // The exits are synced while the task still matches the filter. The toggle then takes it
        // out of Started, and its row stays on as a filter exit.
        self.sync_filter_exits(cx);
        self.select_task_with_modifiers(started, {});
        self.toggle_started(w, cx);
    });
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "started task" });
    EXPECT_TRUE(q().filter_exits.contains(started));
    // After 320 ms the exit is over. Running the pending work lets the view drop the row, which
    // advancing the clock does not show by itself.
    platform.advance_clock(std::chrono::milliseconds(320));
    platform.run_until_parked();
    EXPECT_TRUE(visible_titles().empty());
}

TEST_F(ViewsTest, SidebarOrderAndSteppingStopAtTheEnds) {
    auto p = project("P");
    task("p task", p);
    auto pinged = task("pinged");
    ok(seed().ping_many({ pinged }, std::nullopt));
    open_view();
    auto scopes = q().sidebar_scopes();
    std::vector<ListKind> kinds;
    for (const auto& scope : scopes) {
        kinds.push_back(scope.kind);
    }
    // Next, Started and Flagged are missing because no task here belongs to them, while the one
    // pinged task is enough for Pings to appear.
    EXPECT_EQ(kinds, (std::vector { ListKind::Inbox, ListKind::Pings, ListKind::Now, ListKind::Project,
                                    ListKind::Unassigned, ListKind::Archive, ListKind::Trash }));
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Trash, {} }, w, cx); });
    // True steps down and false steps up. Trash is the last entry, so stepping down stays there
    // and does not wrap round to Inbox.
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.step_scope(true, w, cx); });
    EXPECT_EQ(q().list_kind.kind, ListKind::Trash);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.step_scope(false, w, cx); });
    EXPECT_EQ(q().list_kind.kind, ListKind::Archive);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Project, p }, w, cx); });
    // The tabs of a project are Now, Next and Notes in that order. A step back from Now stays; two
    // steps forward reach Notes, and a third changes nothing.
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.step_tab(false, w, cx); });
    EXPECT_EQ(q().list, ListChoice::Now);
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.step_tab(true, w, cx);
        self.step_tab(true, w, cx);
    });
    EXPECT_TRUE(q().notes_shown);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.step_tab(true, w, cx); });
    EXPECT_TRUE(q().notes_shown);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.step_tab(false, w, cx); });
    EXPECT_FALSE(q().notes_shown);
    // Notes is a flag beside the list choice, so stepping back from it shows Next again.
    EXPECT_EQ(q().list, ListChoice::Next);
    // From a project's Notes tab to Started: Started with the Now tab.
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        // The list is still Next at this point and Notes is on, so the change of scope has to
        // reset both.
        self.select_notes(w, cx);
        self.select_scope({ ListKind::Started, {} }, w, cx);
    });
    EXPECT_FALSE(q().notes_shown);
    EXPECT_EQ(q().list, ListChoice::Now);
}

} // namespace
} // namespace quenza::test
