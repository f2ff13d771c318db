// Lingering completions, slides, leaving headings and markers, the ping acknowledged when its
// task loses focus, scrolling a selected row into view and opening links.

#include "app/main_view/tests/main_view_fixture.h"

namespace quenza::test {
namespace {

using namespace std::chrono_literals;

// Time stands still in these tests until advance moves the platform's clock, so a timer can be
// checked just before and exactly at its end.
class MotionTest : public MainViewTest {
public:
    // Moving the clock makes timers due, and running until parked then lets them take effect
    // before the next check.
    void advance(ui::Duration duration) {
        platform.advance_clock(duration);
        platform.run_until_parked();
    }
};

TEST_F(MotionTest, CompletedSelectionLingersThenLeavesAndTheCursorMovesOn) {
    // New tasks go to the front, so creating c, b, a makes the list read a, b, c.
    for (auto title : { "c", "b", "a" }) {
        task(title);
    }
    open_view();
    auto a = id_of("a"), b = id_of("b");
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_task_with_modifiers(a, {});
        // The second modifier adds b to the selection instead of replacing a, so complete acts on
        // both.
        self.select_task_with_modifiers(b, { false, true });
        self.complete(w, cx);
    });
    EXPECT_EQ(visible_titles(), (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(q().selected_tasks.size(), 2U) << "completing the selection keeps it";
    // The linger lasts 2000 ms: at 1999 all three rows are still there, and one more millisecond
    // removes the two completed ones.
    advance(1999ms);
    EXPECT_EQ(visible_titles().size(), 3U);
    advance(1ms);
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "c" });
    EXPECT_EQ(selected_titles(), std::vector<std::string> { "c" });
    // Two rows of 29 above c have gone, which gives 58.
    EXPECT_EQ(q().slide_offsets.at(id_of("c")).y, 58) << "the row below slides up from where it was";
    advance(240ms);
    EXPECT_TRUE(q().slide_offsets.empty());
    EXPECT_FALSE(q().slide_started[0]);
}

TEST_F(MotionTest, UncompletingWithinTheLingerEndsItAtOnce) {
    auto a = task("a");
    open_view();
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.toggle(a, w, cx); });
    // Half of the linger has passed when the task is toggled back. The 2 s further down run past
    // the original deadline, to show that the old timer no longer removes the row.
    advance(1s);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.toggle(a, w, cx); });
    EXPECT_TRUE(q().completing.empty());
    advance(2s);
    EXPECT_EQ(visible_titles(), std::vector<std::string> { "a" });
}

TEST_F(MotionTest, ASecondSlideRestartsTheWindow) {
    task("a");
    open_view();
    act([](Quenza& self, ui::Window&, Cx& cx) {
        // An offset is placed by hand, so there is something for the end of the slide to clear.
        self.slide_offsets[1] = { 0, 10 };
        self.start_slide(SlideKind::TaskList, cx);
    });
    advance(200ms);
    act([](Quenza& self, ui::Window&, Cx& cx) { self.start_slide(SlideKind::TaskList, cx); });
    EXPECT_EQ(q().slide_epochs[0], 2U);
    // A slide takes 240 ms. The starts are at 0 and 200, so at 300 the first timer has already run
    // out, but the epoch is 2 and the offsets stay. At 440 the second one clears them.
    advance(100ms);
    EXPECT_FALSE(q().slide_offsets.empty()) << "the first timer found a newer start";
    advance(140ms);
    EXPECT_TRUE(q().slide_offsets.empty());
}

TEST_F(MotionTest, LeavingHeadingsHoldTheRowsThenGlide) {
    auto p = project("P");
    auto r = project("R");
    auto p_task = task("p task", p);
    task("r task", r);
    open_view();
    // The first sync only records which headings are there, so none counts as leaving. Without it
    // the later sync would have nothing to compare with.
    act([](Quenza& self, ui::Window&, Cx& cx) { self.sync_heading_exits(cx); });
    EXPECT_FALSE(q().heading_exits.size());
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_task_with_modifiers(p_task, {});
        // P's only task moves to Next, so the Now view loses the heading P and that row.
        self.move_next(w, cx);
        self.sync_heading_exits(cx);
    });
    ASSERT_TRUE(q().heading_exits.contains(ListItem::heading(p)));
    EXPECT_EQ(q().heading_exits.at(ListItem::heading(p)).position, 5.5F);
    ASSERT_TRUE(q().sync_motion);
    EXPECT_EQ(q().sync_motion->delay, 180ms);
    // R's heading moves up from 78.5 to 5.5, the place P's heading had, so it starts 73 below its
    // new position.
    EXPECT_EQ(q().sync_motion->offsets.at(ListItem::heading(r)), 78.5F - 5.5F);
    EXPECT_EQ(q().sync_motion->progress(app.now() + 180ms), 0);
    // The glide starts once the 180 ms delay is over, so this is 80 ms into it. The value is 1 -
    // 0.5^5, where a fifth-power ease-out stands at its halfway point.
    EXPECT_NEAR(q().sync_motion->progress(app.now() + 260ms), 0.96875, 1e-5);
    advance(180ms);
    act([](Quenza& self, ui::Window&, Cx& cx) { self.sync_heading_exits(cx); });
    EXPECT_TRUE(q().heading_exits.empty());
}

TEST_F(MotionTest, LeavingRowsFadeAndMarkersGrow) {
    auto a = task("a");
    ok(seed().toggle_flagged_many({ a }));
    ok(seed().toggle_started_many({ a }));
    open_view();
    // Opens Flagged and syncs once, so that the row and its started marker are known before
    // anything changes.
    act([](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_scope({ ListKind::Flagged, {} }, w, cx);
        self.sync_filter_exits(cx);
        self.sync_started_markers(cx);
    });
    EXPECT_EQ(Quenza::marker_strength(a, true, q().started_markers, app.now()), 1)
        << "new rows do not animate";
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_task_with_modifiers(a, {});
        // Taking the flag off makes the row leave this view, and the next call takes the started
        // mark off, so both fades begin at the same moment.
        self.toggle_flagged(w, cx);
        self.toggle_started_task(a, w, cx);
        self.sync_started_markers(cx);
    });
    auto start = app.now();
    EXPECT_EQ(q().filter_opacity(a, start), 1);
    // 0.03125 is 0.5^5, reached halfway through the 180 ms after which the row is gone. The marker
    // below gets there after 70 ms.
    EXPECT_NEAR(q().filter_opacity(a, start + 90ms), 0.03125, 1e-5) << "no hold in Flagged";
    EXPECT_EQ(Quenza::marker_strength(a, false, q().started_markers, start), 1);
    EXPECT_NEAR(Quenza::marker_strength(a, false, q().started_markers, start + 70ms), 0.03125, 1e-5);
    advance(180ms);
    EXPECT_TRUE(visible_titles().empty());
}

TEST_F(MotionTest, AFiredPingIsAcknowledgedWhenItsTaskLosesFocus) {
    auto a = task("a");
    auto b = task("b");
    ok(seed().ping_many({ a }, std::nullopt));
    open_view();
    // Selecting alone isn't enough: sync_task_focus is what notices that the focus has moved from
    // one task to another.
    auto focus_on = [&](std::int64_t id) {
        act([&](Quenza& self, ui::Window& w, Cx& cx) {
            self.select_task_with_modifiers(id, {});
            self.sync_task_focus(w.is_window_active(), cx);
        });
    };
    focus_on(a);
    // Ping Now on the focused task keeps its ping past the next move.
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.ping_now(w, cx); });
    focus_on(b);
    EXPECT_TRUE(q().store.task(a)->pinged);
    // The exemption from ping_now covers one departure. Coming back to a and leaving again
    // acknowledges the ping.
    focus_on(a);
    focus_on(b);
    EXPECT_FALSE(q().store.task(a)->pinged);
}

TEST_F(MotionTest, TheRequestedRowScrollsIntoViewOnTheNextFrame) {
    for (auto title : { "c", "b", "a" }) {
        task(title);
    }
    open_view();
    act([](Quenza& self, ui::Window& w, Cx& cx) {
        // The list shows y from 100 to 158, room for two rows of 29, and last then asks for the
        // third row, c.
        self.list_scroll.state().bounds = { { ui::Pixels(0), ui::Pixels(100) },
                                            { ui::Pixels(300), ui::Pixels(58) } };
        self.last(w, cx);
    });
    auto c = id_of("c");
    act([&](Quenza& self, ui::Window& w, Cx&) {
        // Row c lies at 158 to 187, just past the lower edge at 158, so the list must scroll by
        // 29.
        self.scroll_row_into_view(ListItem::task(c), { { 0, 158 }, { 300, 29 } }, w);
    });
    platform.run_until_parked();
    EXPECT_EQ(q().list_scroll.offset().y.value, -29);
    EXPECT_FALSE(*q().scroll_request);

    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.first(w, cx);
        // first has just stored a request for row a, so both dereferences hold. That row, at 100
        // to 129, is already inside the bounds, and the request is dropped.
        self.scroll_row_into_view(*(*self.scroll_request), { { 0, 100 }, { 300, 29 } }, w);
    });
    EXPECT_FALSE(*q().scroll_request) << "a visible row needs no scroll";
}

TEST_F(MotionTest, OpeningALinkAcknowledgesAPingAndStartsTheTask) {
    auto a = task("a");
    // The comma right after the address must not become part of the link that is opened.
    ok(seed().autosave_task_notes(a, "see https://example.com/page, then reply"));
    ok(seed().ping_many({ a }, std::nullopt));
    open_view();
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.select_task_with_modifiers(a, {});
        self.open_selected_link(w, cx);
    });
    EXPECT_EQ(platform.opened_urls(), std::vector<std::string> { "https://example.com/page" });
    EXPECT_FALSE(q().store.task(a)->pinged);
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.start_task_and_open_link(a, "https://example.com", w, cx);
    });
    EXPECT_TRUE(q().store.task(a)->started);
    // opened_urls keeps growing over the test, so the count includes the link opened earlier.
    EXPECT_EQ(platform.opened_urls().size(), 2U);
}

} // namespace
} // namespace quenza::test
