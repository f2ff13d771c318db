// The main window drawn from a real main view over a real task database on the headless
// platform: what the frame shows for a few states, and what clicks and keys do to the store.
// With QUENZA_SCREENSHOT_DIR set, each state is also saved as a PNG at scale 1 and 2.

#include <set>

#include "app/main_window/app_menu.h"
#include "app/main_window/purge_alert.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/preferences.h"
#include "base/sqlite.h"
#include "kit/dialog.h"

namespace quenza {
namespace {

// A database with projects, a subproject, tasks in each list and a completed task.
void fill(MainWindowTest& t, std::int64_t& work) {
    auto home = t.project("Home");
    work = t.project("Work");
    t.project("Reports", work);
    t.task("Call the plumber", home);
    t.task("Water the plants", home, store::ListChoice::Next);
    t.task("Write the quarterly report", work);
    t.task("Book train tickets");
    t.task("Idea: a reading list", std::nullopt, store::ListChoice::Inbox);
    auto done = t.task("Renew passport");
    ASSERT_TRUE(t.seed->toggle_many({ done }));
}

void show_views(MainWindowTest& t, float scale) {
    std::int64_t work = 0;
    fill(t, work);
    t.open(scale);
    auto suffix = fmt::format("@{}x", static_cast<int>(scale));
    struct Case {
        const char* name;
        View view;
        const char* title;
    };
    const Case cases[] = {
        { "now", View { ListKind::Now }, "Now" },
        { "project", View { ListKind::Project, work }, "Work" },
        { "archive", View { ListKind::Archive }, "Archive" },
        { "inbox", View { ListKind::Inbox }, "Inbox" },
        { "trash", View { ListKind::Trash }, "Trash" },
    };
    for (const Case& c : cases) {
        t.act([&](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(c.view, w, cx); });
        EXPECT_EQ(t.q().list_kind.kind, c.view.kind);
        EXPECT_EQ(view_title(t.q(), c.view.kind, c.view.project), c.title);
        t.shot(c.name + suffix);
    }
}

TEST_F(MainWindowTest, ShowsTheViewsOfAFilledDatabase) {
    show_views(*this, 1);
    EXPECT_EQ(sidebar_count(q(), ListKind::Now, std::nullopt), 3u);
    EXPECT_EQ(sidebar_count(q(), ListKind::Inbox, std::nullopt), 1u);
    EXPECT_FALSE(sidebar_count(q(), ListKind::Archive, std::nullopt));
}

// The visible list and the sidebar counts are kept across frames; after every kind of change
// (commands, undo, view switches, writes straight to the store) a frame must show what a fresh
// computation gives.
TEST_F(MainWindowTest, KeptListsFollowEveryChange) {
    std::int64_t work = 0;
    fill(*this, work);
    open();
    auto check = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(q().visible_cache);
        EXPECT_EQ(q().visible_cache->tasks, q().visible_tasks());
        ASSERT_TRUE(q().sidebar_counts);
        for (ListKind kind : { ListKind::Inbox, ListKind::Now, ListKind::Next, ListKind::Flagged }) {
            EXPECT_EQ(q().sidebar_counts->second.count(kind, std::nullopt),
                      sidebar_count(q(), kind, std::nullopt));
        }
        EXPECT_EQ(q().sidebar_counts->second.count(ListKind::Project, work),
                  sidebar_count(q(), ListKind::Project, work));
    };
    act([](Quenza& q, ui::Window& w, Cx& cx) {
        q.select_scope(View { ListKind::Now }, w, cx);
        q.first(w, cx);
    });
    check("Now");
    keys("f");
    check("flag");
    keys("cmd-k");
    check("complete");
    keys("cmd-z");
    check("undo");
    act([&](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Project, work }, w, cx); });
    check("project view");
    act([&](Quenza& q, ui::Window&, Cx& cx) {
        ASSERT_TRUE(q.store.create_with_notes("Written elsewhere", "", work, store::ListChoice::Now));
        cx.notify();
    });
    check("store write");
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Flagged }, w, cx); });
    check("Flagged");
}

TEST_F(MainWindowTest, ShowsTheViewsAtScaleTwo) {
    show_views(*this, 2);
}

// Another device trashed a project and a subproject but left their tasks live: the lists that
// group by project show those tasks loose, in the first group, and the parent's own view leaves
// the subproject's tasks out.
TEST_F(MainWindowTest, LiveTasksOfTrashedProjectsStandLooseAndOutOfTheParentsView) {
    auto home = project("Home");
    auto attic = project("Attic", home);
    auto shed = project("Shed");
    task("Fix the gate", home);
    task("Sort the boxes", attic);
    task("Oil the mower", shed);
    task("Buy stamps");
    auto other_device = base::sqlite::Connection::open(dir.file("tasks.sqlite3"));
    ASSERT_TRUE(other_device);
    for (auto trashed : { attic, shed }) {
        ASSERT_TRUE(other_device->run(
            "UPDATE projects SET deleted = 9, deleted_at = 1700000000 WHERE id = ?1", trashed));
    }
    open();
    click_on("Now");
    EXPECT_EQ(drawn_list(), (std::vector<std::string> { "Buy stamps", "Oil the mower", "Sort the boxes",
                                                        "# Home", "Fix the gate" }));
    click_on("Home");
    ASSERT_EQ(q().list_kind.kind, ListKind::Project);
    EXPECT_EQ(drawn_list(), std::vector<std::string> { "Fix the gate" });
}

TEST_F(MainWindowTest, ALongListScrolls) {
    for (int i = 0; i < 60; ++i) {
        task(fmt::format("Task number {}", i));
    }
    open();
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    float sidebar = q().sidebar_width_shown;
    platform.last_window()->simulate_scroll_wheel({ ui::px(sidebar + 200), ui::px(300) },
                                                  ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -400 });
    settle();
    shot("long-list@1x");
    EXPECT_LT(q().list_scroll.offset().y.value, 0);
}

// The Inbox notes, longer than the panel: a trackpad pulled past their top stretches them with a
// rubber band that springs back, and scrolled down they carry an overlay scrollbar.
void notes_scrolled(MainWindowTest& t, float scale) {
    std::string notes;
    for (int line = 1; line <= 60; ++line) {
        notes += fmt::format("Line {} of the plans for the shed\n", line);
    }
    ASSERT_TRUE(t.seed->save_inbox_notes(notes));
    t.open(scale);
    t.click_on("Inbox");
    t.click_on("Notes");
    ASSERT_TRUE(t.q().notes_shown);
    auto* w = t.platform.last_window();
    ui::Point<ui::Pixels> over { ui::px(t.q().sidebar_width_shown + 200), ui::px(300) };
    const float panel_top = t.q().notes_scroll.bounds().origin.y.value;
    w->simulate_scroll_wheel(over, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, 0 }, ui::TouchPhase::Started);
    w->simulate_scroll_wheel(over, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, 100 }, ui::TouchPhase::Moved);
    t.settle();
    EXPECT_EQ(t.q().notes_scroll.offset().y.value, 0);
    EXPECT_GT(t.q().notes_scroll.bounds().origin.y.value, panel_top + 10) << "pulled past the top";
    t.shot(fmt::format("notes-pulled@{}x", static_cast<int>(scale)));
    w->simulate_scroll_wheel(over, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, 0 }, ui::TouchPhase::Ended);
    for (int i = 0; i < 120; ++i) {
        t.platform.advance_clock(std::chrono::milliseconds(16));
        t.settle();
    }
    EXPECT_EQ(t.q().notes_scroll.bounds().origin.y.value, panel_top);

    w->simulate_scroll_wheel(over, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, 0 }, ui::TouchPhase::Started);
    w->simulate_scroll_wheel(over, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -400 }, ui::TouchPhase::Moved);
    t.settle();
    EXPECT_LT(t.q().notes_scroll.offset().y.value, -100);
    // The scrollbar fades in.
    t.platform.advance_clock(std::chrono::milliseconds(300));
    t.settle();
    t.shot(fmt::format("notes-scrolled@{}x", static_cast<int>(scale)));
    // The thumb: a quad at the window's right edge, below the header, shorter than the panel.
    bool thumb = false;
    for (const ui::SceneCommand* command : ui::element_window(t.window()).scene().commands()) {
        const auto* quad = std::get_if<ui::Quad>(command);
        thumb |= quad && quad->bounds.origin.x.value >= 760 - 16 && quad->bounds.origin.y.value > 52 &&
                 quad->bounds.size.height.value < 400 && quad->bounds.size.width.value <= 12;
    }
    EXPECT_TRUE(thumb);
}

TEST_F(MainWindowTest, TheNotesPanelStretchesPastItsEndsAndShowsAScrollbar) {
    notes_scrolled(*this, 1);
}

TEST_F(MainWindowTest, TheNotesPanelScrolledAtScaleTwo) {
    notes_scrolled(*this, 2);
}

// A project whose tasks are all in a subproject still has the end of its own list above the
// subproject's group: a task dragged there joins the project itself.
TEST_F(MainWindowTest, AProjectWithOnlySubprojectTasksTakesTasksAtItsOwnListsEnd) {
    auto garden = project("Garden");
    auto beds = project("Beds", garden);
    task("Weed the beds", beds);
    task("Turn the compost", beds);
    open();
    click_on("Garden");
    ASSERT_EQ(drawn_list(), (std::vector<std::string> { "# Beds", "Turn the compost", "Weed the beds" }));
    auto row = labelled("Weed the beds", true);
    ASSERT_TRUE(row);
    float x = row->origin.x + 120;
    auto* w = platform.last_window();
    w->simulate_mouse_down({ ui::px(x), ui::px(row->origin.y + 14) });
    for (float y = row->origin.y + 14; y > 64; y -= 8) {
        w->simulate_mouse_move({ ui::px(x), ui::px(y) });
    }
    // Inside the 8 px zone below the list's top padding.
    w->simulate_mouse_move({ ui::px(x), ui::px(52 + 8 + 4) });
    settle();
    EXPECT_EQ(q().task_slot, TaskSlot::end(garden, store::ListChoice::Now));
    w->simulate_mouse_up({ ui::px(x), ui::px(52 + 8 + 4) });
    settle();
    ASSERT_TRUE(titled("Weed the beds"));
    EXPECT_EQ(titled("Weed the beds")->project_id, garden);
    platform.advance_clock(std::chrono::milliseconds(400));
    settle();
    EXPECT_EQ(drawn_list(), (std::vector<std::string> { "Weed the beds", "# Beds", "Turn the compost" }));
}

// A Now list of `count` rows, the first selected and the list focused.
void open_keyboard_list(MainWindowTest& t, int count) {
    for (int i = 0; i < count; ++i) {
        t.task(fmt::format("Task number {}", i));
    }
    t.open();
    t.act([](Quenza& q, ui::Window& w, Cx& cx) {
        q.select_scope(View { ListKind::Now }, w, cx);
        w.focus(q.list_focus);
        q.first(w, cx);
    });
}

// The user's own wheel wins over a scroll to the selection that the next frame would make.
TEST_F(MainWindowTest, TheWheelCancelsAPendingScrollToTheSelection) {
    open_keyboard_list(*this, 60);
    auto* w = platform.last_window();
    // The key is handled before any frame is drawn: the scroll waits for the next frame.
    ui::Keystroke last = *ui::Keystroke::parse("alt-down");
    w->simulate_key_down(last);
    w->simulate_key_up(last);
    ASSERT_TRUE(*q().scroll_request) << "the last row is below the viewport";
    float sidebar = q().sidebar_width_shown;
    w->simulate_scroll_wheel({ ui::px(sidebar + 200), ui::px(300) },
                             ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -40 });
    settle();
    platform.advance_clock(std::chrono::seconds(1));
    settle();
    EXPECT_FALSE(*q().scroll_request);
    EXPECT_GT(q().list_scroll.offset().y.value, -200) << "the list stays where the wheel put it";

    // Without the wheel, the same key brings the last row into view.
    keys("alt-up");
    keys("alt-down");
    EXPECT_LT(q().list_scroll.offset().y.value, -1000);
}

TEST_F(MainWindowTest, AVeryLongListFollowsTheKeyboardAndScrollsToItsEnd) {
    open_keyboard_list(*this, 400);
    for (int i = 0; i < 30; ++i) {
        keys("down");
    }
    settle();
    shot("long-list-keyboard@1x");
    // The 31st row is in view: 8 px of padding and 31 rows end below a 508 px viewport.
    float offset = q().list_scroll.offset().y.value;
    EXPECT_LT(offset, 0);
    EXPECT_GE(8 + 31 * 29 + offset, 0);
    EXPECT_LE(8 + 31 * 29 + offset, 560 - 52 + 1);
    // Rows far from the viewport are not built, yet the list scrolls to its very end.
    float sidebar = q().sidebar_width_shown;
    for (int i = 0; i < 4; ++i) {
        platform.last_window()->simulate_scroll_wheel({ ui::px(sidebar + 200), ui::px(300) },
                                                      ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -4000 });
    }
    platform.advance_clock(std::chrono::seconds(2));
    settle();
    shot("long-list-end@1x");
    // Padding, rows, the group's end zone, the click-away filler and the bottom padding.
    EXPECT_NEAR(q().list_scroll.max_offset().height.value, 8 + 400 * 29 + 8 + 20 + 20 - (560 - 52), 1);
    EXPECT_NEAR(q().list_scroll.offset().y.value, -q().list_scroll.max_offset().height.value, 1);
}

TEST_F(MainWindowTest, CreatesACompletesAndUndoesThroughTheWindow) {
    task("Existing task");
    open();
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    keys("cmd-n");
    EXPECT_TRUE(q().new_task_open);
    type("buy milk");
    platform.advance_clock(std::chrono::milliseconds(300));
    settle();
    shot("draft@1x");
    keys("enter");
    const store::Task* created = titled("buy milk");
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->completed);
    EXPECT_FALSE(q().new_task_open);

    // The check box of the first row: sidebar, edge and row padding, then the 14 px cell.
    float sidebar = q().sidebar_width_shown;
    click(sidebar + 8 + 9 + 7, 52 + 8 + 14.5F);
    const store::Task* first = titled("buy milk");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->completed);
    shot("completed@1x");

    act([](Quenza& q, ui::Window& w, Cx&) { w.focus(q.list_focus); });
    keys("cmd-z");
    const store::Task* undone = titled("buy milk");
    ASSERT_TRUE(undone);
    EXPECT_FALSE(undone->completed);
}

TEST_F(MainWindowTest, ADoubleClickedTaskOpensItsCardAndEditsTitleAndNotes) {
    open_card(*this, 1);
    // The card grew to its measured content and shows both fields.
    ASSERT_TRUE(q().card_height->has_value());
    EXPECT_GT(**q().card_height, 24 + 4 + 3 * 21 - 1);
    EXPECT_TRUE(window().is_focused(q().task_title.read(app).focus_handle));
    type("s");
    // Down at the title's end moves to the start of the notes; typing there edits the notes.
    keys("down");
    EXPECT_TRUE(window().is_focused(q().task_notes.read(app).focus_handle));
    type("x");
    // Up moves to the title only from the very start of the notes.
    keys("up");
    EXPECT_TRUE(window().is_focused(q().task_notes.read(app).focus_handle));
    keys("home");
    keys("up");
    EXPECT_TRUE(window().is_focused(q().task_title.read(app).focus_handle));
    keys("escape");
    shot("card-closed@1x");
    EXPECT_FALSE(q().editing_task);
    const store::Task* edited = titled("Plan the gardens");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->notes, "xSeeds from https://example.com/seeds and\nthe shed key");
}

// A click on the painted link of the open card's notes, then `typed` within the 500 ms wait:
// what the system was asked to open.
std::vector<std::string> click_notes_link(MainWindowTest& t, const char* typed) {
    open_card(t, 1);
    const TextField& notes_field = t.q().task_notes.read(t.app);
    std::string notes = notes_field.value();
    size_t start = notes.find("https://");
    auto rects = notes_field.range_to_rects({ start, start + 25 });
    EXPECT_EQ(rects.size(), 1u);
    if (rects.empty()) {
        return {};
    }
    t.click(rects.at(0).origin.x.value + 20, rects.at(0).origin.y.value + 8);
    t.type(typed);
    EXPECT_TRUE(t.platform.opened_urls().empty());
    t.platform.advance_clock(std::chrono::milliseconds(500));
    t.settle();
    return t.platform.opened_urls();
}

TEST_F(MainWindowTest, APlainClickOnANotesLinkOpensIt) {
    EXPECT_EQ(click_notes_link(*this, ""), std::vector<std::string> { "https://example.com/seeds" });
}

TEST_F(MainWindowTest, ANotesLinkClickedThenTypedIntoOpensNothing) {
    EXPECT_TRUE(click_notes_link(*this, "z").empty());
}

TEST_F(MainWindowTest, ATaskCardAtScaleTwo) {
    open_card(*this, 2);
}

// Three tasks in Now (newest first: Third, Second, First) and a project Home; the window open.
std::int64_t three_tasks(MainWindowTest& t, float scale) {
    auto home = t.project("Home");
    t.task("First");
    t.task("Second");
    t.task("Third");
    t.open(scale);
    t.act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    return home;
}

std::vector<std::string> shown_titles(MainWindowTest& t) {
    std::vector<std::string> titles;
    for (const store::Task* task : t.q().visible_tasks()) {
        titles.push_back(task->title);
    }
    return titles;
}

float row_middle(size_t row) {
    return 52 + 8 + 29 * static_cast<float>(row) + 14.5F;
}

// The first row pressed and moved over the lower half of the last row, still held.
float drag_first_row_down(MainWindowTest& t, float scale) {
    three_tasks(t, scale);
    float x = t.q().sidebar_width_shown + 120;
    auto* w = t.platform.last_window();
    w->simulate_mouse_down({ ui::px(x), ui::px(row_middle(0)) });
    for (float y = row_middle(0); y <= row_middle(2) + 6; y += 8) {
        w->simulate_mouse_move({ ui::px(x), ui::px(y) });
    }
    t.settle();
    t.platform.advance_clock(std::chrono::milliseconds(200));
    t.settle();
    t.shot(fmt::format("drag@{}x", static_cast<int>(scale)));
    return x;
}

TEST_F(MainWindowTest, DraggingARowShowsItsGapAndDropsItThere) {
    float x = drag_first_row_down(*this, 1);
    EXPECT_EQ(q().dragged_ids.size(), 1u);
    ASSERT_TRUE(q().task_slot);
    platform.last_window()->simulate_mouse_up({ ui::px(x), ui::px(row_middle(2) + 6) });
    settle();
    EXPECT_TRUE(q().dragged_ids.empty());
    EXPECT_EQ(shown_titles(*this), (std::vector<std::string> { "Second", "First", "Third" }));
}

// First and Third selected and drawn; then, before the next frame, a command-click changes the
// selection and a press on First moves far enough to start a drag. The drag carries the selection
// in list order as it is when the drag starts, not as the last frame saw it.
TEST_F(MainWindowTest, ADragCarriesTheSelectionAsItIsWhenTheDragStarts) {
    struct Case {
        const char* between_frames;
        std::set<std::string> dragged;
    };
    const Case cases[] = {
        { "Second", { "First", "Second", "Third" } },
        // First leaves the selection, so the drag holds only the row pressed.
        { "First", { "First" } },
    };
    three_tasks(*this, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between_frames);
        click_on("Third");
        click_on("First", ui::Modifiers { .platform = true });
        ASSERT_EQ(q().selected_tasks.size(), 2u);
        const std::vector<std::string> rows = shown_titles(*this);
        auto middle_of = [&](const std::string& title) {
            return row_middle(size_t(std::ranges::find(rows, title) - rows.begin()));
        };
        auto* w = platform.last_window();
        const int frames = w->frames_drawn();
        const float x = q().sidebar_width_shown + 120;
        const ui::Modifiers command { .platform = true };
        const ui::Point<ui::Pixels> other { ui::px(x), ui::px(middle_of(c.between_frames)) };
        w->simulate_event(ui::MouseDownEvent { ui::MouseButton::Left, other, command, 1 });
        w->simulate_event(ui::MouseUpEvent { ui::MouseButton::Left, other, command, 1 });
        const float first = middle_of("First");
        w->simulate_event(ui::MouseDownEvent { ui::MouseButton::Left, { ui::px(x), ui::px(first) }, {}, 1 });
        w->simulate_event(
            ui::MouseMoveEvent { { ui::px(x), ui::px(first + 10) }, ui::MouseButton::Left, {} });
        ASSERT_EQ(w->frames_drawn(), frames) << "the drag starts from the frame drawn before the click";
        std::vector<std::string> dragged;
        for (TaskId id : q().dragged_ids) {
            dragged.push_back(q().store.task(id)->title);
        }
        std::vector<std::string> in_list_order;
        std::ranges::copy_if(rows, std::back_inserter(in_list_order),
                             [&](const std::string& title) { return c.dragged.contains(title); });
        EXPECT_EQ(dragged, in_list_order);
        // Ended without a drop, so the rows keep their places for the next case.
        keys("escape");
        w->simulate_mouse_up({ ui::px(x), ui::px(first + 10) });
        settle();
        EXPECT_TRUE(q().dragged_ids.empty());
        EXPECT_EQ(shown_titles(*this), rows);
    }
}

// Each listed step is one input and the one frame it draws; after it, every row that shows in
// the list's viewport was built where it stands. Rows out of view are left out, so a row missing
// at either edge, a window made taller, or an offset clamped in the frame that lays the list out
// (a taller window at the end of the list) would leave a gap.
TEST_F(MainWindowTest, EveryRowInViewIsBuiltInTheFrameOfEachScroll) {
    open_keyboard_list(*this, 200);
    auto* w = platform.last_window();
    ASSERT_EQ(shown_titles(*this).size(), 200u);
    const float sidebar = q().sidebar_width_shown;
    auto wheel = [&](float dy) {
        return [this, dy, sidebar](ui::HeadlessWindow& w) {
            w.simulate_scroll_wheel({ ui::px(sidebar + 200), ui::px(300) },
                                    ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, dy });
        };
    };
    struct Step {
        const char* what;
        std::function<void(ui::HeadlessWindow&)> input;
    };
    const Step steps[] = {
        { "a short scroll", wheel(-100) },
        { "a long scroll", wheel(-2345) },
        { "back up a little", wheel(250) },
        { "a taller window",
          [this](ui::HeadlessWindow& w) {
              w.simulate_resize({ ui::px(760), ui::px(900) });
              platform.run_until_parked();
          } },
        { "the last row", [](ui::HeadlessWindow& w) { w.simulate_keystrokes("alt-down"); } },
        // At the end of the list the offset is clamped, and the rows above come into view.
        { "taller at the end",
          [this](ui::HeadlessWindow& w) {
              w.simulate_resize({ ui::px(760), ui::px(1100) });
              platform.run_until_parked();
          } },
        // Ten rows at the end selected, then deleted: the list is 290 px shorter.
        { "the last rows deleted",
          [](ui::HeadlessWindow& w) {
              for (int i = 0; i < 9; ++i) {
                  w.simulate_keystrokes("shift-up");
              }
              w.simulate_keystrokes("backspace");
          } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.input(*w);
        const std::vector<std::string> rows = shown_titles(*this);
        const float offset = q().list_scroll.offset().y.value;
        const float bottom = window().viewport_size().height.value;
        int checked = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            const float top = 52 + 8 + 29 * float(k) + offset;
            if (top + 29 <= 52 || top >= bottom) {
                continue;
            }
            ++checked;
            auto row = labelled(rows[k]);
            ASSERT_TRUE(row) << rows[k] << " at " << top;
            EXPECT_NEAR(row->origin.y, top, 0.5F) << rows[k];
        }
        EXPECT_GT(checked, 10);
    }
    EXPECT_EQ(shown_titles(*this).size(), 190u);
}

TEST_F(MainWindowTest, ADragInProgressAtScaleTwo) {
    drag_first_row_down(*this, 2);
    EXPECT_TRUE(q().task_slot);
}

TEST_F(MainWindowTest, ARowDroppedOnASidebarProjectMovesThereAndUndoes) {
    auto home = three_tasks(*this, 1);
    float x = q().sidebar_width_shown + 120;
    auto* w = platform.last_window();
    w->simulate_mouse_down({ ui::px(x), ui::px(row_middle(1)) });
    for (float step = 1; step <= 8; ++step) {
        w->simulate_mouse_move(
            { ui::px(x + (60 - x) * step / 8), ui::px(row_middle(1) + (160 - row_middle(1)) * step / 8) });
    }
    settle();
    shot("drag-sidebar@1x");
    EXPECT_FALSE(q().task_slot);
    w->simulate_mouse_up({ ui::px(60), ui::px(160) });
    settle();
    const store::Task* moved = titled("Second");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->project_id, home);
    act([](Quenza& q, ui::Window& w, Cx&) { w.focus(q.list_focus); });
    keys("cmd-z");
    EXPECT_FALSE(titled("Second")->project_id);
}

TEST_F(MainWindowTest, TheSidebarEdgeDragsToAClampedWidthThatIsStored) {
    auto preferences = Preferences::open(dir.file("preferences.sqlite3"));
    ASSERT_TRUE(preferences);
    app.set_global(std::move(*preferences));
    open();
    struct Case {
        float to;
        float shown;
        const char* stored;
    };
    const Case cases[] = { { 100, 190, "190" }, { 600, 420, "420" }, { 233.5F, 233.5F, "233.5" } };
    for (const Case& c : cases) {
        float edge = q().sidebar_width_shown;
        // The handle straddles the edge: a press 3 px right of it starts the resize.
        platform.last_window()->simulate_drag({ ui::px(edge + 3), ui::px(300) },
                                              { ui::px(c.to), ui::px(300) });
        settle();
        EXPECT_FALSE(q().sidebar_resizing);
        EXPECT_EQ(q().sidebar_width_shown, c.shown);
        EXPECT_EQ(app.global<Preferences>().value("sidebar.width"), c.stored);
    }
    // A right press on the handle starts nothing.
    float edge = q().sidebar_width_shown;
    platform.last_window()->simulate_mouse_down({ ui::px(edge), ui::px(300) }, ui::MouseButton::Right);
    platform.last_window()->simulate_mouse_move({ ui::px(edge + 50), ui::px(300) });
    platform.last_window()->simulate_mouse_up({ ui::px(edge + 50), ui::px(300) }, ui::MouseButton::Right);
    settle();
    EXPECT_EQ(q().sidebar_width_shown, edge);
}

TEST_F(MainWindowTest, AProjectDraggedAboveAnotherMovesThere) {
    project("Home");
    project("Work");
    task("Something to do");
    open();
    auto order = [&] {
        std::vector<std::string> titles;
        for (const auto& p : q().store.active_projects()) {
            titles.push_back(p.title);
        }
        return titles;
    };
    ASSERT_EQ(order(), (std::vector<std::string> { "Home", "Work" }));
    // Work's row, dragged to the upper half of Home's row, left of the nesting zone.
    auto* w = platform.last_window();
    w->simulate_mouse_down({ ui::px(60), ui::px(186) });
    for (float y = 186; y >= 148; y -= 6) {
        w->simulate_mouse_move({ ui::px(60), ui::px(y) });
    }
    settle();
    shot("project-drag@1x");
    EXPECT_TRUE(q().project_slot);
    w->simulate_mouse_up({ ui::px(60), ui::px(148) });
    settle();
    EXPECT_EQ(order(), (std::vector<std::string> { "Work", "Home" }));
    EXPECT_FALSE(q().dragged_project);
}

TEST_F(MainWindowTest, TheTabHighlightSlidesToTheChosenTab) {
    task("Now task");
    task("Later task", std::nullopt, store::ListChoice::Next);
    open();
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Unassigned }, w, cx); });
    ASSERT_TRUE(q().tab_pill);
    float now_left = q().tab_pill->left;
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_list(store::ListChoice::Next, w, cx); });
    platform.advance_clock(std::chrono::milliseconds(40));
    settle();
    shot("tab-slide@1x");
    EXPECT_EQ(q().tab_pill->from_left, now_left);
    EXPECT_GT(q().tab_pill->left, now_left);
    EXPECT_EQ(q().tab_pill->generation, 1u);
}

TEST_F(MainWindowTest, ARowsPopupMenuActsOnItsTask) {
    task("Keep me");
    task("Throw me away");
    open();
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    float sidebar = q().sidebar_width_shown;
    // The first row is the newest task; a right press on it opens its popup.
    platform.last_window()->simulate_mouse_down({ ui::px(sidebar + 100), ui::px(52 + 8 + 14) },
                                                ui::MouseButton::Right);
    platform.last_window()->simulate_mouse_up({ ui::px(sidebar + 100), ui::px(52 + 8 + 14) },
                                              ui::MouseButton::Right);
    settle();
    settle();
    ASSERT_TRUE(kit::has_popup_menu(window(), app));
    shot("popup@1x");
    // The last item is "Delete Task".
    keys("up enter");
    EXPECT_FALSE(kit::has_popup_menu(window(), app));
    const store::Task* thrown = titled("Throw me away");
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(thrown->deleted);
    EXPECT_FALSE(titled("Keep me")->deleted);
}

TEST_F(MainWindowTest, TheApplicationMenusShowTheirShortcutsAndRunTheirActions) {
    open();
    app.set_menus(app::menus(false));
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    std::vector<ui::BoxedAction> actions;
    auto items = kit::parse_popup_menu(app_menu_json(window(), app, actions));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].label, "File");
    EXPECT_EQ(items[1].items[0].label, "New Task");
    EXPECT_EQ(items[1].items[0].shortcut, "Ctrl+N");
    EXPECT_EQ(items[0].items.back().shortcut, "Ctrl+Q");

    app.update([&] { show_app_menus(window(), app, { ui::px(12), ui::px(44) }); });
    settle();
    shot("app-menu@1x");
    keys("down down right enter");
    EXPECT_TRUE(q().new_task_open);
}

// One task in the Trash, all of it selected, and the alert that asks before deleting it for good:
// asked for (`request_purge`), or shown in full (`open_alert`).
struct PurgeAlertScene : MainWindowTest {
    void TestBody() override {}
    void request_purge() {
        auto id = task("Old receipt");
        ASSERT_TRUE(seed->delete_many({ id }));
        open();
        act([](Quenza& q, ui::Window& w, Cx& cx) {
            q.purge_dialog = std::make_shared<KitPurgeDialog>();
            q.select_scope(View { ListKind::Trash }, w, cx);
            q.select_all_dispatch(w, cx);
            q.purge_trash(w, cx);
        });
    }
    void open_alert() {
        request_purge();
        // Past the alert's entrance.
        platform.advance_clock(std::chrono::milliseconds(400));
        settle();
    }
};

TEST(MainWindowPurgeAlert, PurgingAsksInTheKitsAlertFirst) {
    PurgeAlertScene t;
    t.request_purge();
    ASSERT_TRUE(kit::has_active_dialog(t.window(), t.app));
    t.platform.advance_clock(std::chrono::milliseconds(400));
    t.settle();
    t.shot("purge@1x");
    t.keys("escape");
    EXPECT_FALSE(kit::has_active_dialog(t.window(), t.app));
    ASSERT_TRUE(t.titled("Old receipt"));
}

// The alert's two buttons are the only tab stops while it is up, and a focused one takes enter
// or space as its own click, never as the alert's confirmation.
TEST(MainWindowPurgeAlert, ItsButtonsTakeTheFocusAndTheirKeys) {
    struct Case {
        const char* keys;
        bool purged;
    };
    const Case cases[] = {
        { "tab enter", true },
        { "tab tab enter", false },
        { "tab tab space", false },
        // Round the alert and back to its first button, never out into the window behind.
        { "tab tab tab space", true },
        { "shift-tab enter", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        PurgeAlertScene t;
        t.open_alert();
        const ui::AccessibilityNode* cancel = ui::element_window(t.window()).accessibility().find("Cancel");
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->info.role, ui::Role::Button);
        t.keys(c.keys);
        EXPECT_FALSE(kit::has_active_dialog(t.window(), t.app));
        EXPECT_EQ(t.titled("Old receipt") == nullptr, c.purged);
    }
}

// Tab shows where the focus went: a ring around the button it reached, changing the picture
// just outside that button and nowhere around the other.
TEST(MainWindowPurgeAlert, TheButtonReachedByTabShowsItsFocus) {
    struct Scene : PurgeAlertScene {
        ui::Rgba just_above(const char* label) {
            const ui::AccessibilityNode* node = ui::element_window(window()).accessibility().find(label);
            EXPECT_TRUE(node) << label;
            if (!node) {
                return {};
            }
            float x = node->bounds.origin.x.value + node->bounds.size.width.value / 2;
            float y = node->bounds.origin.y.value - 2.5F;
            return platform.last_window()->last_frame().color(static_cast<int>(x), static_cast<int>(y));
        }
    };
    Scene t;
    t.open_alert();
    t.shot("purge-untouched@1x");
    auto confirm = t.just_above("Delete Task");
    auto cancel = t.just_above("Cancel");
    t.keys("tab");
    t.shot("purge-tab@1x");
    EXPECT_NE(t.just_above("Delete Task"), confirm);
    EXPECT_EQ(t.just_above("Cancel"), cancel);
    t.keys("tab");
    t.shot("purge-tab-tab@1x");
    EXPECT_EQ(t.just_above("Delete Task"), confirm);
    EXPECT_NE(t.just_above("Cancel"), cancel);
    t.keys("escape");
}

} // namespace
} // namespace quenza
