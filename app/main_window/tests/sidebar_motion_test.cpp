// The sidebar's motion on the headless platform, frame by frame on the virtual clock: the
// filtered views' slots opening and closing, a dropped project gliding in from the drag
// preview, the gaps that open during a project drag and close where deleted projects stood,
// and the outline of a project row while its popup is open. Rows are found by their
// accessibility labels, which carry their laid-out bounds.
// With QUENZA_SCREENSHOT_DIR set, states are also saved as PNGs at scale 1 and 2.

#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "app/cloud_state.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "ui/elements/animation.h"
#include "ui/elements/element_context.h"

namespace quenza {
namespace {

using namespace std::chrono_literals;
using store::Store;

class SidebarMotionTest : public MainWindowTest {
public:
    void at(ui::Duration elapsed) {
        platform.advance_clock(elapsed);
        settle();
    }
    // The laid-out bounds of the row labelled `label` in the last frame.
    std::optional<ui::Bounds<float>> row(std::string_view label) {
        const ui::AccessibilityNode* node = ui::element_window(window()).accessibility().find(label);
        if (!node) {
            return std::nullopt;
        }
        return ui::Bounds<float> { { node->bounds.origin.x.value, node->bounds.origin.y.value },
                                   { node->bounds.size.width.value, node->bounds.size.height.value } };
    }
    float top(std::string_view label) {
        auto bounds = row(label);
        EXPECT_TRUE(bounds) << label;
        return bounds ? bounds->origin.y : -1;
    }
    // The inset rings of the accent colour the last frame painted, by their bounds.
    std::vector<ui::Bounds<float>> outlines() {
        Palette palette = Palette::current(app);
        std::vector<ui::Bounds<float>> found;
        for (const ui::SceneCommand* command : ui::element_window(window()).scene().commands()) {
            const auto* shadow = std::get_if<ui::Shadow>(command);
            if (shadow && shadow->inset && shadow->color == palette.accent &&
                shadow->spread_radius.value == 2) {
                found.push_back({ { shadow->bounds.origin.x.value, shadow->bounds.origin.y.value },
                                  { shadow->bounds.size.width.value, shadow->bounds.size.height.value } });
            }
        }
        return found;
    }
    void flag(std::int64_t id) {
        act([&](Quenza& q, ui::Window&, Cx& cx) {
            ASSERT_TRUE(q.store.toggle_flagged_many({ id }));
            cx.notify();
        });
    }
};

float eased(float t) {
    return ui::ease_out_quint(t);
}

void open_and_close_a_view_slot(SidebarMotionTest& t, float scale) {
    auto id = t.task("Call the bank");
    t.open(scale);
    // The first frame moves no counter: the slots present stand still.
    EXPECT_EQ(t.q().sidebar_generations, (std::array<std::uint64_t, 6> {}));
    EXPECT_FALSE(t.row("Flagged"));
    float now_top = t.top("Now");
    float archive_top = t.top("Archive");

    t.flag(id);
    ASSERT_EQ(t.q().sidebar_generations[1], 1U);
    // Flagged's slot stands above Now's and opens from nothing over 160 ms.
    const struct {
        ui::Duration elapsed;
        float open;
    } frames[] = { { 0ms, 0 }, { 40ms, eased(0.25F) }, { 40ms, eased(0.5F) }, { 100ms, 1 }, { 100ms, 1 } };
    for (const auto& frame : frames) {
        t.at(frame.elapsed);
        if (frame.open > 0 && frame.open < 0.9F) {
            t.shot(fmt::format("sidebar-slot-opening@{}x", static_cast<int>(scale)));
        }
        SCOPED_TRACE(frame.open);
        EXPECT_NEAR(t.top("Now"), now_top + 25 * frame.open, 0.05);
        EXPECT_NEAR(t.top("Archive"), archive_top + 25 * frame.open, 0.05);
    }
    EXPECT_TRUE(t.row("Flagged"));
    t.shot(fmt::format("sidebar-flagged@{}x", static_cast<int>(scale)));

    t.flag(id);
    ASSERT_EQ(t.q().sidebar_generations[1], 2U);
    t.at(80ms);
    EXPECT_NEAR(t.top("Now"), now_top + 25 * (1 - eased(0.5F)), 0.05);
    t.at(100ms);
    // Closed, it keeps a slot of no height.
    EXPECT_NEAR(t.top("Now"), now_top, 0.05);
    EXPECT_NEAR(t.top("Archive"), archive_top, 0.05);
}

TEST_F(SidebarMotionTest, AFilteredViewsSlotOpensAndClosesAsItGainsAndLosesTasks) {
    open_and_close_a_view_slot(*this, 1);
}

TEST_F(SidebarMotionTest, AFilteredViewsSlotAtScaleTwo) {
    open_and_close_a_view_slot(*this, 2);
}

TEST_F(SidebarMotionTest, TheNoProjectSlotOpensWithItsGapAboveTheRow) {
    auto home = project("Home");
    auto id = task("Fix the gate", home);
    open();
    EXPECT_FALSE(row("No Project"));
    float archive_top = top("Archive");
    act([&](Quenza& q, ui::Window&, Cx& cx) {
        ASSERT_TRUE(q.store.move_to_project_many({ id }, std::nullopt));
        cx.notify();
    });
    at(80ms);
    // 6 px of gap and a 25 px row, both opening.
    EXPECT_NEAR(top("Archive"), archive_top + 31 * eased(0.5F), 0.05);
    at(100ms);
    EXPECT_NEAR(top("Archive"), archive_top + 31, 0.05);
    EXPECT_NEAR(top("No Project"), top("Home") + 25 + 6, 0.05);
}

TEST_F(SidebarMotionTest, AnEmptiedFilteredViewGivesWayToTheNextShownView) {
    auto home = project("Home");
    auto flagged = task("Flagged one");
    task("Next one", std::nullopt, store::ListChoice::Next);
    auto loose = task("Loose one");
    open();
    flag(flagged);
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Flagged }, w, cx); });
    flag(flagged);
    at(1s);
    // Flagged empties; after it in the sidebar's order come Started (empty), then Now.
    EXPECT_EQ(q().list_kind.kind, ListKind::Now);

    // No Project prefers the first project even with filtered views shown.
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Unassigned }, w, cx); });
    act([&](Quenza& q, ui::Window&, Cx& cx) {
        ASSERT_TRUE(q.store.move_to_project_many({ flagged, loose }, home));
        ASSERT_TRUE(q.store.move_to_project_many({ q.store.tasks()[1].id }, home));
        cx.notify();
    });
    at(1s);
    EXPECT_EQ(q().list_kind, (View { ListKind::Project, home }));
}

// Work (with a subproject) dragged above Home and released there.
void drop_work_above_home(SidebarMotionTest& t) {
    auto* w = t.platform.last_window();
    float work = t.top("Work") + 12;
    float home = t.top("Home") + 4;
    w->simulate_mouse_down({ ui::px(60), ui::px(work) });
    for (float y = work; y >= home; y -= 6) {
        w->simulate_mouse_move({ ui::px(60), ui::px(y) });
    }
    w->simulate_mouse_move({ ui::px(60), ui::px(home) });
    t.settle();
}

void drop_and_glide(SidebarMotionTest& t, float scale) {
    t.project("Home");
    auto work = t.project("Work");
    t.project("Reports", work);
    t.open(scale);
    float home_top = t.top("Home");
    drop_work_above_home(t);
    ASSERT_TRUE(t.q().project_slot);
    t.at(200ms);
    // The opening gap keeps its bounds for the landing.
    ASSERT_TRUE(t.q().sidebar_bounds->has_value());
    EXPECT_NEAR((*t.q().sidebar_bounds)->origin.y, home_top, 0.05);
    t.shot(fmt::format("project-drag@{}x", static_cast<int>(scale)));
    t.platform.last_window()->simulate_mouse_up({ ui::px(60), ui::px(home_top + 4) });
    t.settle();
    ASSERT_EQ(t.q().store.active_projects().front().title, "Work");
    ASSERT_TRUE(t.q().project_slides.contains(work));
    ui::Point<float> from = t.q().project_slides.at(work);
    // The preview's row is drawn 6 px right of and 4 px below where the row was grabbed; the
    // subproject comes out from under it.
    EXPECT_NEAR(from.x, 6, 0.05);
    EXPECT_NEAR(from.y, -4, 0.05);
    float work_place = home_top;
    const struct {
        ui::Duration elapsed;
        float p;
    } frames[] = { { 0ms, 0 }, { 40ms, eased(0.25F) }, { 40ms, eased(0.5F) }, { 100ms, 1 } };
    for (const auto& frame : frames) {
        t.at(frame.elapsed);
        SCOPED_TRACE(frame.p);
        if (frame.p > 0 && frame.p < 0.9F) {
            t.shot(fmt::format("project-landing@{}x", static_cast<int>(scale)));
        }
        EXPECT_NEAR(t.top("Work"), work_place + from.y * (1 - frame.p), 0.05);
        EXPECT_NEAR(t.row("Work")->origin.x, 8 + from.x * (1 - frame.p), 0.05);
        EXPECT_NEAR(t.top("Reports"),
                    work_place + 25 +
                        t.q().project_slides.at(t.q().store.active_projects()[1].id).y * (1 - frame.p),
                    0.05);
    }
    // Past the slide the rows are drawn plainly again.
    t.at(200ms);
    EXPECT_TRUE(t.q().project_slides.empty());
    EXPECT_NEAR(t.top("Work"), work_place, 0.05);
    EXPECT_NEAR(t.top("Home"), work_place + 25 + 25 + 6, 0.05);
}

TEST_F(SidebarMotionTest, ADroppedProjectGlidesFromThePreviewToItsPlace) {
    drop_and_glide(*this, 1);
}

TEST_F(SidebarMotionTest, ADroppedProjectGlidesAtScaleTwo) {
    drop_and_glide(*this, 2);
}

TEST_F(SidebarMotionTest, ProjectGapsOpenAndCloseAsTheSlotMoves) {
    project("Home");
    project("Garden");
    project("Work");
    open();
    float garden = top("Garden");
    float work = top("Work");
    float archive = top("Archive");
    auto* w = platform.last_window();
    // Work is grabbed: a gap as tall as its row and spacer stands at once where it was.
    w->simulate_mouse_down({ ui::px(60), ui::px(work + 12) });
    w->simulate_mouse_move({ ui::px(60), ui::px(work + 14) });
    w->simulate_mouse_move({ ui::px(60), ui::px(work + 16) });
    settle();
    ASSERT_TRUE(q().dragged_project);
    EXPECT_EQ(q().slot_generation, 0U);
    EXPECT_FALSE(row("Work"));
    EXPECT_NEAR(top("Archive"), archive, 0.05);
    // Over Garden's upper half the slot moves before it: a gap opens above Garden while
    // the one below closes.
    w->simulate_mouse_move({ ui::px(60), ui::px(garden + 4) });
    settle();
    ASSERT_EQ(q().slot_generation, 1U);
    at(80ms);
    EXPECT_NEAR(top("Garden"), garden + 31 * eased(0.5F), 0.05);
    EXPECT_NEAR(top("Archive"), archive, 0.05);
    at(100ms);
    EXPECT_NEAR(top("Garden"), garden + 31, 0.05);
    shot("project-gap@1x");
    w->simulate_mouse_up({ ui::px(60), ui::px(garden + 4) });
    settle();
    EXPECT_EQ(q().store.active_projects()[1].title, "Work");
}

// While the gap the slot just left is still closing, the pointer moving back into it takes the
// slot back there: the closing gap opens again.
TEST_F(SidebarMotionTest, TheClosingProjectGapTakesThePointerBack) {
    project("Home");
    project("Garden");
    project("Work");
    open();
    float work = top("Work");
    auto* w = platform.last_window();
    w->simulate_mouse_down({ ui::px(60), ui::px(work + 12) });
    w->simulate_mouse_move({ ui::px(60), ui::px(work + 14) });
    w->simulate_mouse_move({ ui::px(60), ui::px(work + 16) });
    settle();
    ASSERT_TRUE(q().project_slot);
    const ProjectSlot grabbed = *q().project_slot;
    w->simulate_mouse_move({ ui::px(60), ui::px(top("Garden") + 4) });
    settle();
    ASSERT_EQ(q().slot_generation, 1U);
    ASSERT_EQ(q().previous_project_slot, grabbed);
    // 40 ms on, the closing gap below Garden is still about 7 px tall.
    at(40ms);
    auto garden = row("Garden");
    ASSERT_TRUE(garden);
    float closing_top = garden->origin.y + garden->size.height;
    w->simulate_mouse_move({ ui::px(60), ui::px(closing_top + 2) });
    settle();
    EXPECT_EQ(q().project_slot, grabbed);
    EXPECT_EQ(q().slot_generation, 2U);
    w->simulate_mouse_up({ ui::px(60), ui::px(closing_top + 2) });
    settle();
}

TEST_F(SidebarMotionTest, ADeletedProjectsRowsCloseTheirRoom) {
    project("Home");
    auto work = project("Work");
    project("Reports", work);
    open();
    float archive = top("Archive");
    act([&](Quenza& q, ui::Window& w, Cx& cx) { q.delete_project_action(work, w, cx); });
    ASSERT_EQ(q().sidebar_closing_gaps.size(), 1U);
    // Two rows and the spacer above Work close over 160 ms.
    EXPECT_NEAR(top("Archive"), archive, 0.05);
    at(80ms);
    EXPECT_NEAR(top("Archive"), archive - 56 * eased(0.5F), 0.05);
    at(80ms);
    EXPECT_NEAR(top("Archive"), archive - 56, 0.05);
    EXPECT_TRUE(q().sidebar_closing_gaps.empty());
}

void outline_while_the_popup_is_open(SidebarMotionTest& t, float scale) {
    t.project("Home");
    t.project("Work");
    t.open(scale);
    auto work = t.row("Work");
    ASSERT_TRUE(work);
    EXPECT_TRUE(t.outlines().empty());
    float y = work->origin.y + 12;
    t.platform.last_window()->simulate_mouse_down({ ui::px(60), ui::px(y) }, ui::MouseButton::Right);
    t.platform.last_window()->simulate_mouse_up({ ui::px(60), ui::px(y) }, ui::MouseButton::Right);
    t.settle();
    t.settle();
    ASSERT_TRUE(kit::has_popup_menu(t.window(), t.app));
    EXPECT_EQ(t.outlines(), (std::vector<ui::Bounds<float>> { *work }));
    t.shot(fmt::format("project-menu@{}x", static_cast<int>(scale)));
    t.platform.last_window()->simulate_keystrokes("escape");
    t.settle();
    EXPECT_FALSE(kit::has_popup_menu(t.window(), t.app));
    EXPECT_TRUE(t.outlines().empty());
}

TEST_F(SidebarMotionTest, AProjectRowIsOutlinedWhileItsPopupIsOpen) {
    outline_while_the_popup_is_open(*this, 1);
}

TEST_F(SidebarMotionTest, AProjectRowsOutlineAtScaleTwo) {
    outline_while_the_popup_is_open(*this, 2);
}

TEST_F(SidebarMotionTest, ANewProjectIsNamedInARowBelowTheProjects) {
    project("Home");
    open();
    float archive = top("Archive");
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.start_new_project(w, cx); });
    // A spacer and the name row.
    EXPECT_NEAR(top("Archive"), archive + 6 + 25, 0.05);
    shot("new-project@1x");
    act([](Quenza& q, ui::Window& w, Cx& cx) {
        q.add_subproject_action(q.store.active_projects()[0].id, w, cx);
    });
    // The subproject's row stands right below its parent, without a spacer.
    EXPECT_NEAR(top("Archive"), archive + 25, 0.05);
}

// With more projects than the sidebar shows, the add button floats over a row. A click on it
// opens the new-project row, and what is typed next names the project; the row beneath takes
// no part, at both scales and in the smallest window.
TEST(SidebarAddButton, OverAFullSidebarItTakesTheClickAndTheTypingThatFollows) {
    struct Scene : SidebarMotionTest {
        void TestBody() override {}
    };
    const struct {
        float scale;
        std::optional<ui::Size<ui::Pixels>> size;
        const char* name;
    } cases[] = {
        { 1, std::nullopt, "sidebar-add-over-rows@1x" },
        { 2, std::nullopt, "sidebar-add-over-rows@2x" },
        { 1, ui::Size<ui::Pixels> { ui::px(560), ui::px(360) }, "sidebar-add-over-rows-small@1x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        t.task("Walk the dog", std::nullopt, store::ListChoice::Inbox);
        for (int i = 0; i < 24; ++i) {
            t.project(fmt::format("Project {}", i));
        }
        t.open(c.scale);
        if (c.size) {
            t.platform.last_window()->simulate_resize(*c.size);
            t.settle();
        }
        size_t tasks = t.q().store.tasks().size();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // The row named before was scrolled into view at the bottom: back to the top rows.
            float to_top = -t.q().sidebar_scroll.offset().y.value;
            t.platform.last_window()->simulate_scroll_wheel(
                { ui::px(60), ui::px(120) }, ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, to_top });
            t.settle();
            auto add = t.row("New project");
            ASSERT_TRUE(add);
            ui::Point<float> centre { add->origin.x + add->size.width / 2,
                                      add->origin.y + add->size.height / 2 };
            // The button stands over a row of the list.
            bool over_a_row = false;
            for (const ui::AccessibilityNode& node : ui::element_window(t.window()).accessibility().nodes()) {
                const auto& b = node.bounds;
                over_a_row |= node.info.role == ui::Role::ListItem && b.origin.x.value <= centre.x &&
                              centre.x < b.origin.x.value + b.size.width.value &&
                              b.origin.y.value <= centre.y &&
                              centre.y < b.origin.y.value + b.size.height.value;
            }
            EXPECT_TRUE(over_a_row);
            View before = t.q().list_kind;
            t.click(centre.x, centre.y);
            ASSERT_TRUE(t.q().new_project_open);
            EXPECT_EQ(t.q().list_kind, before) << "the row beneath was not clicked";
            if (round == 0) {
                t.shot(c.name);
            }
            std::string name = fmt::format("new{}", round);
            t.type(name.c_str());
            t.keys("enter");
            EXPECT_FALSE(t.q().new_project_open);
            auto projects = t.q().store.active_projects();
            EXPECT_TRUE(std::ranges::any_of(projects, [&](const auto& p) { return p.title == name; }))
                << name;
        }
        EXPECT_EQ(t.q().store.tasks().size(), tasks) << "no keys went to the list";
    }
}

void hover_the_sync_warning(SidebarMotionTest& t, float scale) {
    t.app.set_global(CloudState { cloud::Cloud::offline(t.dir.file("tasks.sqlite3")) });
    std::string text = *t.app.global<CloudState>().cloud.last_error();
    t.open(scale);
    auto warning = t.row(text);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->size.width, 28);
    t.platform.last_window()->simulate_mouse_move(
        { ui::px(warning->origin.x + 14), ui::px(warning->origin.y + 14) });
    t.at(600ms);
    std::vector<const ui::AccessibilityNode*> labelled;
    for (const ui::AccessibilityNode& node : ui::element_window(t.window()).accessibility().nodes()) {
        if (node.info.label == text) {
            labelled.push_back(&node);
        }
    }
    // The icon and the tooltip's text, which stays within 280 px.
    ASSERT_EQ(labelled.size(), 2U);
    EXPECT_LE(labelled[1]->bounds.size.width.value, 280);
    t.shot(fmt::format("sync-warning-tooltip@{}x", static_cast<int>(scale)));
}

TEST_F(SidebarMotionTest, TheSyncWarningsTooltipKeepsItsTextWithin280Pixels) {
    hover_the_sync_warning(*this, 1);
}

TEST_F(SidebarMotionTest, TheSyncWarningsTooltipAtScaleTwo) {
    hover_the_sync_warning(*this, 2);
}

// The row glide that the sidebar's landing shares: dropped tasks glide in from the preview too.
TEST_F(SidebarMotionTest, DroppedTasksGlideFromThePreviewToTheirPlace) {
    task("First");
    task("Second");
    task("Third");
    open();
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    // Rows, newest first: Third, Second, First. Third is dragged below First.
    auto third = row("Third");
    ASSERT_TRUE(third);
    float x = third->origin.x + 100;
    float y = third->origin.y + 14;
    auto* w = platform.last_window();
    w->simulate_mouse_down({ ui::px(x), ui::px(y) });
    for (float to = y; to <= y + 2 * 29 + 6; to += 8) {
        w->simulate_mouse_move({ ui::px(x), ui::px(to) });
    }
    w->simulate_mouse_move({ ui::px(x), ui::px(y + 2 * 29 + 6) });
    at(200ms);
    ASSERT_TRUE(q().list_bounds->has_value());
    float gap_top = (*q().list_bounds)->origin.y;
    w->simulate_mouse_up({ ui::px(x), ui::px(y + 2 * 29 + 6) });
    settle();
    auto id = q().store.tasks()[2].id;
    ASSERT_EQ(q().store.task(id)->title, "Third");
    ASSERT_TRUE(q().slide_offsets.contains(id));
    // The preview's row is drawn 18 px right of and 6 px below the grabbed row's place.
    ui::Point<float> from = q().slide_offsets.at(id);
    EXPECT_NEAR(from.x, 18, 0.05);
    EXPECT_NEAR(from.y, 6 + (y + 2 * 29 + 6 - 14) - gap_top, 0.05);
    EXPECT_NEAR(row("Third")->origin.x, third->origin.x + 18, 0.05);
    at(80ms);
    EXPECT_NEAR(row("Third")->origin.x, third->origin.x + 18 * (1 - eased(0.5F)), 0.05);
    at(200ms);
    EXPECT_NEAR(row("Third")->origin.x, third->origin.x, 0.05);
    EXPECT_NEAR(row("Third")->origin.y, gap_top, 0.05);
}

TEST_F(SidebarMotionTest, UnderReduceMotionTheSidebarShowsEndStatesAtOnce) {
    project("Home");
    auto work = project("Work");
    auto id = task("Call the bank");
    open();
    app.set_reduce_motion(true);
    float now_top = top("Now");
    flag(id);
    EXPECT_NEAR(top("Now"), now_top + 25, 0.05);
    float archive = top("Archive");
    act([&](Quenza& q, ui::Window& w, Cx& cx) { q.delete_project_action(work, w, cx); });
    EXPECT_NEAR(top("Archive"), archive - 31, 0.05);
}

} // namespace
} // namespace quenza
