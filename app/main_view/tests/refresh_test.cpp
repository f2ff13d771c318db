// What the sync worker (a second connection here) commits reaches the view at the next
// refresh, unless the user is in the middle of something; the selection, the scroll position
// and an open draft survive it.

#include "app/main_view/tests/main_view_fixture.h"

#include "base/sqlite.h"

namespace quenza::test {
namespace {

// The helpers play the sync worker against the file the open view is using. Each opens a
// connection of its own, so the view learns of a change only through the database and `refresh`,
// never through shared objects.
class RefreshTest : public MainViewTest {
public:
    // Writes as the worker does: a commit on its own connection, then the flag.
    void worker_writes(std::string_view sql) {
        auto connection = *base::sqlite::Connection::open(database());
        ok(connection.execute(sql));
        // The upsert works whether or not the row exists yet, and puts the flag back to '1' after
        // an earlier refresh has set it to '0'.
        ok(connection.execute("INSERT INTO sync_meta (key, value) VALUES ('needs_reconcile', '1') "
                              "ON CONFLICT(key) DO UPDATE SET value = '1'"));
    }
    // Reads the flag from the file rather than from the view, so it tells whether a refresh really
    // consumed it. Call it after `worker_writes`, which makes sure the row exists; the result of
    // the step is not looked at.
    std::string reconcile_flag() {
        auto connection = *base::sqlite::Connection::open(database());
        auto statement = *connection.prepare("SELECT value FROM sync_meta WHERE key = 'needs_reconcile'");
        (void)statement.step();
        return statement.column_text(0);
    }
    void refresh() {
        auto path = std::filesystem::path(database());
        act([&](Quenza& self, ui::Window& w, Cx& cx) { self.refresh_from_sync(path, w, cx); });
    }
};

// Rows are listed newest first, so the view opens with three, two, one. The selected row and the
// scroll offset are set before the commit and must be the same after it.
TEST_F(RefreshTest, WorkerCommitIsShownKeepingSelectionAndScroll) {
    task("one");
    auto two = task("two");
    auto three = task("three");
    open_view();
    act([&](Quenza& self, ui::Window&, Cx&) {
        self.select_task_with_modifiers(two, {});
        self.list_scroll.set_offset({ ui::Pixels(0), ui::Pixels(-40) });
    });
    // `all_rank = 0` sends the task from the top of the list to the bottom, so the refresh has
    // both a new title and a move to show.
    worker_writes(
        fmt::format("UPDATE tasks SET title = 'three (synced)', all_rank = 0 WHERE id = {}", three));
    refresh();
    EXPECT_EQ(visible_titles(), (std::vector<std::string> { "two", "one", "three (synced)" }));
    EXPECT_EQ(q().selected_tasks, std::vector { two });
    EXPECT_EQ(q().cursor, two);
    EXPECT_EQ(q().list_scroll.offset().y.value, -40);
    ASSERT_TRUE(q().sync_motion);
    // An offset is the old position minus the new one. Rows are 29 apart, so the task goes from 0
    // to 2 * 29 = 58, and 0 - 58 = -58 draws it where it was before the glide begins.
    EXPECT_EQ(q().sync_motion->offsets.at(ListItem::task(three)), -58.0F) << "glides down from the top";

    // Nothing new: nothing changes.
    auto motion_start = q().sync_motion->start;
    // The clock has to move before the second refresh: a motion started anew would otherwise carry
    // the same start time and the comparison would prove nothing.
    platform.advance_clock(std::chrono::milliseconds(500));
    refresh();
    EXPECT_EQ(q().sync_motion->start, motion_start);
}

TEST_F(RefreshTest, AnOpenDraftDefersTheRefreshAndKeepsItsText) {
    task("one");
    open_view();
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.new_task(w, cx); });
    type_into(&Quenza::new_task_title, "half typed");
    // Without a WHERE this changes every stored task. The draft is not stored yet, so only "one"
    // is affected.
    worker_writes("UPDATE tasks SET title = 'one (synced)'");
    refresh();
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "one" });
    EXPECT_TRUE(q().new_task_open);
    EXPECT_EQ(field_value(&Quenza::new_task_title), "half typed");

    // Enter turns the draft into a task, which ends the draft guard but begins the one for freshly
    // created rows.
    press_enter(&Quenza::new_task_title);
    // The just-created row is still opening: the worker's flag stays for a later tick.
    refresh();
    // A deferred refresh must leave the flag at '1'; clearing it here would lose the worker's
    // commit for good.
    EXPECT_EQ(reconcile_flag(), "1");
    // Once the opening time has passed, the next refresh reads the commit and sets the flag to
    // '0'.
    platform.advance_clock(std::chrono::milliseconds(220));
    refresh();
    EXPECT_EQ(reconcile_flag(), "0");
    EXPECT_EQ(visible_titles(), (std::vector<std::string> { "half typed", "one (synced)" }));
    EXPECT_EQ(selected_titles(), std::vector<std::string> { "half typed" });
}

// One commit stays pending through the whole loop. Each state is set alone and has to hold the
// refresh back; if one fails to, the cases after it fail too, because the store has then already
// taken the new title.
TEST_F(RefreshTest, EveryGuardDefersTheRefresh) {
    auto id = task("one");
    open_view();
    worker_writes("UPDATE tasks SET title = 'one (synced)'");
    struct Case {
        std::string name;
        // Sets the blocking state directly on the view, without going through the interaction that
        // normally leads to it.
        std::function<void(Quenza&)> block;
    };
    std::vector<Case> guards {
        { "editor", [&](Quenza& self) { self.editing_task = id; } },
        { "draft", [](Quenza& self) { self.new_task_open = true; } },
        { "project session", [](Quenza& self) { self.project_session = store::Project {}; } },
        { "new project", [](Quenza& self) { self.new_project_open = true; } },
        { "rename", [](Quenza& self) { self.renaming_project = 1; } },
        { "trash row", [](Quenza& self) { self.trash_target = TrashItem::task(1); } },
        { "popup", [](Quenza& self) { self.menu_target = std::pair(MenuTarget::task(1), 1); } },
        { "slide", [&](Quenza& self) { self.slide_started[0] = app.now(); } },
        { "editor closing", [&](Quenza& self) { self.editor_closing = std::pair(id, app.now()); } },
        { "created task", [&](Quenza& self) { self.created_tasks[id] = CreatedTask { app.now() }; } },
        { "task drag", [&](Quenza& self) { self.dragged_ids = { id }; } },
        { "project drag", [](Quenza& self) { self.dragged_project = 1; } },
    };
    for (const auto& guard : guards) {
        SCOPED_TRACE(guard.name);
        Quenza::RememberedView unchanged;
        act([&](Quenza& self, ui::Window&, Cx&) {
            auto saved_session = self.project_session;
            guard.block(self);
        });
        refresh();
        // The view's store is asked instead of the visible rows, so the check does not depend on
        // what the guard does to the list.
        EXPECT_EQ(q().store.task(id)->title, "one");
        // Undoes what every guard may have set, so that the next one is tested by itself. A guard
        // added to the table needs its reset here, or it would go on blocking and hide failures in
        // later cases.
        act([&](Quenza& self, ui::Window&, Cx&) {
            self.editing_task.reset();
            self.new_task_open = false;
            self.project_session.reset();
            self.new_project_open = false;
            self.renaming_project.reset();
            self.trash_target.reset();
            self.menu_target.reset();
            self.slide_started[0].reset();
            self.editor_closing.reset();
            self.created_tasks.clear();
            self.dragged_ids.clear();
            self.dragged_project.reset();
        });
    }
    // With nothing in the way the same commit arrives, which shows that the guards alone were
    // holding it back.
    refresh();
    EXPECT_EQ(q().store.task(id)->title, "one (synced)");
}

TEST_F(RefreshTest, AnotherDatabaseIsOpenedAndTheSelectionCleared) {
    auto id = task("here");
    open_view();
    act([&](Quenza& self, ui::Window&, Cx&) { self.select_task_with_modifiers(id, {}); });
    std::string other = dir.file("account.sqlite3");
    {
        // The block closes this store before the view opens the file.
        auto store = *Store::open(other);
        EXPECT_TRUE(store.create_with_notes("there", "", std::nullopt, store::ListChoice::Now));
    }
    // A path other than the current one switches databases. Task ids belong to one database, so a
    // kept selection could point at an unrelated task, and a glide between the two lists would
    // have no meaning.
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.refresh_from_sync(other, w, cx); });
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "there" });
    EXPECT_TRUE(q().selected_tasks.empty());
    EXPECT_FALSE(q().sync_motion);

    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        // The parent directory does not exist, so the open fails. The view must report that and go
        // on showing the database it had.
        self.refresh_from_sync(dir.path() / "missing" / "x.sqlite3", w, cx);
    });
    ASSERT_TRUE(q().error);
    EXPECT_TRUE(q().error->starts_with("Couldn’t refresh local content: ")) << *q().error;
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "there" });
}

TEST_F(RefreshTest, AProjectTrashedElsewhereSendsTheViewToNow) {
    auto p = project("Remote");
    task("in it", p);
    open_view();
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.select_scope({ ListKind::Project, p }, w, cx); });
    // Only the project row is marked; its task stays behind untouched. The view can no longer show
    // the project and falls back to Now.
    worker_writes(fmt::format("UPDATE projects SET deleted = 50, deleted_at = 1 WHERE id = {}", p));
    refresh();
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);
    EXPECT_FALSE(q().notes_shown);
}

} // namespace
} // namespace quenza::test
