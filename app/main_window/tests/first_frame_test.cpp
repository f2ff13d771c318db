// A start draws its first frame from the part of the store read first: the frame must show
// what the frame of the whole store shows right after it, in every view, and input that comes
// before the whole store must wait for it, then act on it in order.

#include "app/main_view/store_opener.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/preferences.h"

namespace quenza {
namespace {

class FirstFrameTest : public MainWindowTest {
public:
    // Projects with a subproject, trashed ones and an empty one, and more open Now tasks than the
    // first read takes, with ranks that tie, tasks of a missing project, flags, pings,
    // completed and trashed tasks.
    void fill() {
        garden = project("Garden");
        auto seeds = project("Seeds", garden);
        auto attic = project("Attic");
        project("Empty");
        task("Sort the attic boxes", attic);
        ASSERT_TRUE(seed->delete_project(attic));
        // Trashed on another device, their tasks left live.
        auto shed = project("Shed");
        auto old_beds = project("Old beds", garden);
        task("Oil the mower", shed);
        task("Weed the old beds", old_beds);
        ASSERT_TRUE(seed->connection().execute(
            fmt::format("UPDATE projects SET deleted = 90, deleted_at = 1700000000 WHERE id IN ({}, {})",
                        shed, old_beds)));
        auto added = seed->connection().execute(fmt::format(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199) "
            "INSERT INTO tasks(title, notes, project_id, list, inbox, started, flagged, pinged, all_rank, "
            "project_rank, completed, completed_at, deleted, deleted_at) "
            "SELECT 'Task ' || i, CASE WHEN i % 4 = 0 THEN 'Notes' ELSE '' END, "
            "CASE i % 5 WHEN 0 THEN {} WHEN 1 THEN {} WHEN 2 THEN 999 END, i % 6 = 1, i % 9 = 2, "
            "i % 11 = 0, i % 7 = 0, i % 13 = 0, i / 3, i / 2, "
            "CASE WHEN i % 10 = 3 THEN 1700000000 + i * 3600 END, CASE WHEN i % 10 = 3 THEN 1700000000 + i * 3600 END, "
            "CASE WHEN i % 17 = 5 THEN 1700000000 + i END, CASE WHEN i % 17 = 5 THEN 1700000000 + i END FROM n",
            garden, seeds));
        ASSERT_TRUE(added) << added.error().chain();
        auto reopened = Store::open(dir.file("tasks.sqlite3"));
        ASSERT_TRUE(reopened);
        garden_sid = reopened->project(garden)->sid;
    }

    // Opens the window as a start does: the view on the part store, input held.
    void open_loading(const std::string& navigation,
                      ui::WindowDecorations decorations = ui::WindowDecorations::Server) {
        seed.reset();
        auto preferences = Preferences::open(dir.file("tasks.sqlite3"));
        ASSERT_TRUE(preferences);
        ASSERT_TRUE(preferences->set_value("navigation.view", navigation));
        app.set_global(std::move(*preferences));
        // Read in three shares, as a large store is.
        opener.emplace(dir.file("tasks.sqlite3"), navigation,
                       FirstPassSplit { .ids_per_share = 100, .most_shares = 3 });
        auto part = opener->take_part();
        ASSERT_TRUE(part) << part.error().chain();
        part_size = part->store.tasks().size();
        make_view = [this, part = std::make_shared<StoreOpener::Part>(std::move(*part))](ui::Window& window,
                                                                                       Cx& cx) {
            return Quenza::create_loading(std::move(part->store), std::move(part->first), window, cx);
        };
        open(1, decorations);
    }
    void hand_over_whole() {
        auto whole = opener->take_whole();
        ASSERT_TRUE(whole) << whole.error().chain();
        hand_over(app, window_handle, view->downgrade(), std::move(*whole));
        settle();
    }
    std::int64_t count(const std::string& sql) {
        auto connection = base::sqlite::Connection::open(dir.file("tasks.sqlite3"));
        auto statement = connection->prepare(sql);
        EXPECT_TRUE(statement && statement->step().value_or(false)) << sql;
        return statement->column_int64(0);
    }

    std::int64_t garden = 0;
    std::string garden_sid;
    std::optional<StoreOpener> opener;
    size_t part_size = 0;
};

class FirstFrameViews : public FirstFrameTest, public testing::WithParamInterface<const char*> {};

TEST_P(FirstFrameViews, ShowsWhatTheWholeStoreShows) {
    fill();
    std::string navigation = GetParam();
    if (navigation.starts_with("project")) {
        navigation.replace(0, 7, "project:" + garden_sid);
    }
    open_loading(navigation);
    ASSERT_TRUE(window().is_input_held());
    ui::PixelBuffer first = platform.last_window()->last_frame();
    shot(fmt::format("first-frame-{}", GetParam()));
    auto first_rows = q().visible_tasks();
    std::vector<std::string> first_titles;
    for (const Task* task : first_rows) {
        first_titles.push_back(task->title);
    }
    hand_over_whole();
    EXPECT_FALSE(q().loading);
    EXPECT_FALSE(window().is_input_held());
    EXPECT_LT(part_size, q().store.tasks().size());
    std::vector<std::string> whole_titles;
    for (const Task* task : q().visible_tasks()) {
        whole_titles.push_back(task->title);
    }
    ASSERT_GE(whole_titles.size(), first_titles.size());
    whole_titles.resize(first_titles.size());
    EXPECT_EQ(first_titles, whole_titles);
    bool same = first == platform.last_window()->last_frame();
    EXPECT_TRUE(same) << navigation;
    if (!same) {
        if (const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR")) {
            (void)first.write_png(fmt::format("{}/first-frame-part-{}.png", folder, GetParam()));
            shot(fmt::format("first-frame-whole-{}", GetParam()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Views, FirstFrameViews,
                         testing::Values("now,now", "next,next", "inbox,now", "started,now", "flagged,now",
                                         "pings,now", "unassigned,now", "unassigned,next", "project,now",
                                         "project,next", "project,notes", "archive,now", "trash,now"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::ranges::replace(name, ',', '_');
                             return name;
                         });

// A click, a key that moves the selection and one that writes, all before the whole store is
// in: nothing reaches the part store or the file, then all three act on the whole store in the
// order they came. A ping that fell due while the app was closed rings only then too.
TEST_F(FirstFrameTest, InputWaitsForTheWholeStoreThenActsInOrder) {
    fill();
    auto due = task("Call the dentist");
    ASSERT_TRUE(seed->connection().execute(fmt::format("UPDATE tasks SET ping_at = 1 WHERE id = {}", due)));
    open_loading("now,now");
    auto rows = q().visible_tasks();
    ASSERT_GT(rows.size(), 4u);
    TaskId clicked = rows[2]->id;
    TaskId below = rows[3]->id;
    std::int64_t journal = count("SELECT count(*) FROM sync_journal");

    click_on(rows[2]->title);
    keys("down");
    keys("f");
    EXPECT_TRUE(window().is_input_held());
    EXPECT_FALSE(q().cursor);
    EXPECT_EQ(count("SELECT count(*) FROM sync_journal"), journal);
    EXPECT_EQ(count(fmt::format("SELECT pinged FROM tasks WHERE id = {}", due)), 0);

    hand_over_whole();
    EXPECT_EQ(q().cursor, below);
    EXPECT_EQ(q().selected_tasks, std::vector<TaskId> { below });
    EXPECT_TRUE(q().store.task(below)->flagged);
    EXPECT_FALSE(q().store.task(clicked)->flagged);
    EXPECT_EQ(count(fmt::format("SELECT flagged FROM tasks WHERE id = {}", below)), 1);
    EXPECT_EQ(count(fmt::format("SELECT pinged FROM tasks WHERE id = {}", due)), 1);
}

// The window's own frame acts while the rest waits: a drag on the header moves the window and a
// window button acts, at once. A click on a row and a key after it still wait, then act in order
// on the whole store, and the drag does not come again.
TEST_F(FirstFrameTest, TheWindowFrameActsAtOnceWhileTheRestWaits) {
    fill();
    open_loading("now,now", ui::WindowDecorations::Client);
    auto rows = q().visible_tasks();
    ASSERT_GT(rows.size(), 4u);
    TaskId clicked = rows[2]->id;
    ui::HeadlessWindow& w = *platform.last_window();
    ui::Point<ui::Pixels> header { ui::px(q().sidebar_width_shown + 150), ui::px(26) };

    click_on(rows[2]->title);
    w.simulate_mouse_down(header);
    w.simulate_mouse_move({ header.x + ui::px(6), header.y });
    w.simulate_mouse_up({ header.x + ui::px(6), header.y });
    EXPECT_EQ(w.window_moves(), 1);
    keys("f");
    click_on("Maximize");
    EXPECT_TRUE(w.is_maximized());
    EXPECT_TRUE(window().is_input_held());
    EXPECT_FALSE(q().cursor);

    hand_over_whole();
    EXPECT_EQ(q().cursor, clicked);
    EXPECT_TRUE(q().store.task(clicked)->flagged);
    EXPECT_EQ(count(fmt::format("SELECT flagged FROM tasks WHERE id = {}", clicked)), 1);
    EXPECT_EQ(w.window_moves(), 1);
    EXPECT_TRUE(w.is_maximized());
}

// Ctrl+N and a title typed before the whole store is in: the title reaches the card the key
// opened, and Return stores the task, as keys typed ahead of a busy window do.
TEST_F(FirstFrameTest, ATaskTypedWhileInputWaitsIsStored) {
    task("Water the plants");
    open_loading("now,now");
    keys("cmd-n");
    type("buy milk");
    keys("enter");
    EXPECT_FALSE(q().new_task_open);
    hand_over_whole();
    EXPECT_FALSE(q().new_task_open);
    EXPECT_TRUE(titled("buy milk"));
    EXPECT_EQ(count("SELECT count(*) FROM tasks WHERE title = 'buy milk'"), 1);
}

// The part came in, the whole read failed: its error is the opener's, for start-up to report.
TEST_F(FirstFrameTest, AWholeReadThatFailsGivesItsError) {
    auto damaged = task("Renew passport");
    ASSERT_TRUE(seed->toggle_many({ damaged }));
    task("Book train tickets");
    ASSERT_TRUE(seed->connection().execute("PRAGMA ignore_check_constraints = ON"));
    ASSERT_TRUE(seed->connection().execute(fmt::format("UPDATE tasks SET list = 7 WHERE id = {}", damaged)));
    seed.reset();
    StoreOpener opening(dir.file("tasks.sqlite3"), std::nullopt);
    auto part = opening.take_part();
    ASSERT_TRUE(part) << part.error().chain();
    EXPECT_EQ(part->store.tasks().size(), 1u);
    auto whole = opening.take_whole();
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message(), fmt::format("Task {} has the list value 7, which is neither 0 nor 1", damaged));
}

} // namespace
} // namespace quenza
