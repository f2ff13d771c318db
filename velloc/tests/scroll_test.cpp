/*
 * Checks elastic over-scroll and the overlay scrollbar at two levels. The lower level feeds wheel
 * events to the bounce state and a fake container in the order a window would, or drives the
 * physics directly. The upper level draws a real window in which the bounce and the scrollbar
 * share one scroll handle, then reads the handle and the painted thumb. Offsets are zero at the
 * top and negative further down, so -750 is the bottom in both. Time moves only when a test
 * advances it, so springs and fades take a fixed number of steps.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "ui/elements/element_context.h"
#include "ui/platform/wheel_gestures.h"
#include "velloc/scroll_bounce.h"
#include "velloc/scrollbar.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/theme.h"

namespace {

using namespace std::chrono_literals;
using ui::px;
using ui::ScrollUnit;
using ui::TouchPhase;

// A scroll container of `content` px in a `viewport` px tall viewport, scrolling like a div.
struct FakeScroll final : velloc::ScrollbarHandle {
    float viewport { 250 };
    float content { 1000 };
    ui::Point<ui::Pixels> at {};
    ui::Bounds<ui::Pixels> viewport_bounds() const override { return { {}, { px(400), px(viewport) } }; }
    ui::Point<ui::Pixels> offset() const override { return at; }
    void set_offset(ui::Point<ui::Pixels> o) override { at = o; }
    ui::Size<ui::Pixels> content_size() const override { return { px(400), px(content) }; }
    // With the defaults this is 1000 - 250 = 750, so offsets run from -750 to 0. Content shorter
    // than the viewport gives 0 and cannot scroll.
    float max() const { return std::max(content - viewport, 0.0f); }
    // The container's own bubble-phase scrolling (a line is 20 px): whether it took the whole delta.
    bool scroll(const ui::ScrollWheelEvent& e) {
        float unit = e.delta.unit == ScrollUnit::Lines ? 20 : 1;
        float before = at.y.value;
        // Stops at either end and drops the rest of the delta. From -740 a delta of -30 ends at
        // -750; the result below is then false, which lets the event go on to the bounce.
        at.y = px(std::clamp(before + e.delta.y * unit, -max(), 0.0f));
        // A zero delta counts as not taken, so the events that only start or end a gesture still
        // reach the bounce. The exact comparison works because the cases use small whole numbers,
        // which floats hold exactly.
        return e.delta.y != 0 && at.y.value == before + e.delta.y * unit;
    }
};

// The vertical delta comes first so that most rows can leave out the horizontal one.
// ScrollWheelEvent takes x before y, so send() swaps the two.
struct Wheel {
    TouchPhase phase;
    float dy;
    float dx { 0 };
    ScrollUnit unit { ScrollUnit::Pixels };
};

// One wheel event through the bounce's capture, the container, then the bounce's bubble.
void send(velloc::scroll_bounce::State& state, FakeScroll& scroll, const Wheel& w, ui::Instant now) {
    ui::ScrollWheelEvent e;
    e.delta = { w.unit, w.dx, w.dy };
    e.touch_phase = w.phase;
    // The bounce sees the event before the container does, and what it notes in pass is handed
    // back to it in bubble(). Both calls must get the same event, extent and time.
    auto pass = state.capture(e, scroll, scroll.viewport, now);
    // A consumed event must not reach the container, or the same delta would both move the
    // displacement and scroll the content.
    if (pass.consumed) {
        return;
    }
    // A delta the container took whole leaves nothing to over-scroll with, so bubble() is skipped.
    if (scroll.scroll(e)) {
        return;
    }
    state.bubble(e, scroll, scroll.viewport, now, pass);
}

// The expected displacement for a pull of x. The factor and the 250 px extent have to match the
// state's default tracking and FakeScroll's viewport. For x = 100 this is 55 / (55 / 250 + 1),
// about 45.1.
float band(float x) {
    return velloc::scroll_bounce::rubber_band(x, 0.55f, 250);
}

TEST(ScrollBounce, WheelSequencesGiveOffsetsAndBounceStates) {
    // offset is where the container ends up and shown is how far the bounce displaces it; the two
    // are separate. tracking and released are the expected gesture flags of the physics.
    struct Case {
        std::string name;
        float start_offset;
        std::vector<Wheel> events;
        float offset;
        float shown;
        bool tracking;
        bool released;
    };
    // Two rows split one delta. Coming back past rest: a pull of 40 followed by -100 uses 40 to
    // undo the pull and scrolls the other 60, to -60. Momentum into the bottom: from -740, 10 of
    // the 30 px reach -750 and the other 20 displace the content, hence band(-20). That row has no
    // Started event, so it is released at once and not tracked.
    const std::vector<Case> cases {
        { "line deltas at the top never displace",
          0,
          { { TouchPhase::Moved, 3, 0, ScrollUnit::Lines } },
          0,
          0,
          false,
          false },
        { "line deltas scroll the content",
          -300,
          { { TouchPhase::Moved, -3, 0, ScrollUnit::Lines } },
          -360,
          0,
          false,
          false },
        { "pulling down at the top follows the rubber band",
          0,
          { { TouchPhase::Started, 0 }, { TouchPhase::Moved, 100 } },
          0,
          band(100),
          true,
          false },
        { "ending the pull hands the shown offset to the spring",
          0,
          { { TouchPhase::Started, 0 }, { TouchPhase::Moved, 100 }, { TouchPhase::Ended, 0 } },
          0,
          band(100),
          false,
          true },
        { "pixel deltas in the middle scroll normally",
          -300,
          { { TouchPhase::Started, 0 }, { TouchPhase::Moved, -50 } },
          -350,
          0,
          true,
          false },
        { "pulling up at the bottom displaces upwards",
          -750,
          { { TouchPhase::Started, 0 }, { TouchPhase::Moved, -40 } },
          -750,
          band(-40),
          true,
          false },
        { "coming back past rest scrolls the remainder",
          0,
          { { TouchPhase::Started, 0 }, { TouchPhase::Moved, 40 }, { TouchPhase::Moved, -100 } },
          -60,
          0,
          true,
          false },
        { "a gesture locked to the horizontal axis is left alone",
          0,
          { { TouchPhase::Started, 5, 30 }, { TouchPhase::Moved, 50, 30 } },
          0,
          0,
          true,
          false },
        { "momentum after a released over-scroll is consumed",
          0,
          { { TouchPhase::Started, 0 },
            { TouchPhase::Moved, 100 },
            { TouchPhase::Ended, 0 },
            { TouchPhase::Moved, -50 } },
          0,
          band(100),
          false,
          true },
        { "momentum running into the bottom springs at once",
          -740,
          { { TouchPhase::Moved, -30 } },
          -750,
          band(-20),
          false,
          true },
        { "a still gesture ending within the slop is a tap",
          -300,
          { { TouchPhase::Started, 0 }, { TouchPhase::Ended, 0 } },
          -300,
          0,
          false,
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velloc::scroll_bounce::State state;
        FakeScroll scroll;
        scroll.at.y = px(c.start_offset);
        // Only the differences between instants count here, so any start will do. Each event comes
        // 10 ms after the one before, which gives the state increasing times.
        ui::Instant now {};
        for (const Wheel& w : c.events) {
            now += 10ms;
            send(state, scroll, w, now);
        }
        EXPECT_FLOAT_EQ(scroll.at.y.value, c.offset);
        EXPECT_NEAR(state.physics.shown(), c.shown, 1e-3);
        // The flags are compared only where the content is displaced or a release is expected. In
        // the other rows the values of tracking and released are not checked.
        if (c.shown != 0 || c.released) {
            EXPECT_EQ(state.physics.gesture_active, c.tracking);
            EXPECT_EQ(state.physics.released, c.released);
        }
    }
}

TEST(ScrollBounce, RubberBandApproachesTheExtentWithoutReachingIt) {
    // Spells out the formula: the pull times the factor, divided by one plus that product over the
    // extent. For 100 px in 600 this is about 50.4.
    EXPECT_NEAR(velloc::scroll_bounce::rubber_band(100, 0.55f, 600), 55.0f / (55.0f / 600 + 1), 1e-3);
    EXPECT_NEAR(velloc::scroll_bounce::rubber_band(100, 0.55f, 600), 50.4f, 0.05);
    // A pull of ten million pixels gives about 599.9: close to the extent but still below it.
    float far = velloc::scroll_bounce::rubber_band(1e7f, 0.55f, 600);
    EXPECT_LT(far, 600);
    EXPECT_GT(far, 599);
    // Pulls in opposite directions must mirror each other, so that the top and the bottom feel the
    // same.
    EXPECT_FLOAT_EQ(velloc::scroll_bounce::rubber_band(-100, 0.55f, 600),
                    -velloc::scroll_bounce::rubber_band(100, 0.55f, 600));
}

TEST(ScrollBounce, BeginResumesWhereTheContentIs) {
    velloc::scroll_bounce::Physics p;
    p.begin(600);
    p.displacement = 300;
    float shown = p.shown();
    p.release();
    p.begin(600);
    // A second gesture can start while the spring is still running. begin() must then pick up from
    // the offset on screen, or the content would jump under the finger.
    EXPECT_NEAR(p.shown(), shown, 1e-2);
}

TEST(ScrollBounce, SpringSettlesWithoutOvershoot) {
    velloc::scroll_bounce::Physics p;
    p.displacement = 50;
    int frames = 0;
    float previous = 50;
    // step() returns true while the spring still moves. The frame limit ends the loop if it never
    // settles, and the checks after the loop then fail. Within the loop the displacement may
    // neither cross zero nor grow.
    while (p.step(1.0f / 60) && frames < 1000) {
        EXPECT_GE(p.displacement, 0);
        EXPECT_LE(p.displacement, previous);
        previous = p.displacement;
        ++frames;
    }
    // Rest is exactly zero, not merely close to it, so settled content sits where it would without
    // a bounce.
    EXPECT_EQ(p.displacement, 0);
    EXPECT_EQ(p.velocity, 0);
    // At 60 steps a second, 120 frames are two seconds.
    EXPECT_LT(frames, 120);

    velloc::scroll_bounce::Physics instant;
    // With no response time the first step has to finish the motion: it returns false and leaves
    // no displacement.
    instant.motion.response = 0ms;
    instant.displacement = 50;
    EXPECT_FALSE(instant.step(1.0f / 60));
    EXPECT_EQ(instant.displacement, 0);
}

TEST(ScrollBounceDeathTest, TrackingMustBeFiniteAndPositive) {
    // Zero, a negative, infinity and NaN must each stop the process with the message. NaN compares
    // false with everything, so a plain test for "not above zero or too large" would let it
    // through.
    for (float bad : { 0.0f, -0.5f, INFINITY, NAN }) {
        EXPECT_DEATH((void)velloc::ScrollBounceMotion {}.with_tracking(bad),
                     "scroll bounce tracking must be finite and positive");
    }
    // This value is below the smallest normal float but still finite and positive, so it must be
    // accepted and kept unchanged.
    EXPECT_FLOAT_EQ(velloc::ScrollBounceMotion {}.with_tracking(1e-40f).tracking, 1e-40f);
}

// A 400 × 250 window: a scroll container with 1000 px of content, a bounce around it and a
// vertical overlay scrollbar over it.
struct ScrollWindow {
    // Members are initialised in this order. The fixture comes last because its builder calls
    // build(), which reads the handle and the mode.
    ui::ScrollHandle handle;
    velloc::ScrollbarShowMode mode { velloc::ScrollbarShowMode::Always };
    velloc::test::WindowFixture f;

    explicit ScrollWindow(velloc::ScrollbarShowMode m = velloc::ScrollbarShowMode::Always)
        : mode(m), f([this](ui::Window&, ui::App&) { return build(); }, true, { px(400), px(250) }) {}

    ui::AnyElement build() {
        // Without flex_shrink_0 the layout could shrink the child to fit, and there would be
        // nothing to scroll.
        auto list = ui::div().id("list").size_full().overflow_y_scroll().track_scroll(handle).child(
            ui::div().w_full().h(px(1000)).flex_shrink_0());
        return ui::AnyElement(
            ui::div()
                .size_full()
                .relative()
                .child(velloc::ScrollBounce(handle, "bounce", std::move(list)).with_enabled(true))
                .child(velloc::Scrollbar(velloc::scrollbar_handle(handle), "scrollbar")
                           .with_axis(velloc::ScrollbarAxis::Vertical)
                           .with_show_mode(mode)));
    }

    // The thumb: the last quad painted in the scrollbar's column.
    std::optional<ui::Bounds<ui::Pixels>> thumb() {
        // Stays empty when no quad is painted in the rightmost 16 px of the 400 px window, which
        // the tests read as a hidden bar. The track is painted before the thumb, so the last match
        // wins. It reads the scene as last drawn, so redraw after a change.
        std::optional<ui::Bounds<ui::Pixels>> found;
        for (const ui::SceneCommand* c : ui::element_window(f.window()).scene().commands()) {
            if (auto* q = std::get_if<ui::Quad>(c); q && q->bounds.origin.x.value >= 384) {
                found = q->bounds;
            }
        }
        return found;
    }
    void wheel(float dy, TouchPhase phase, ScrollUnit unit = ScrollUnit::Pixels) {
        // The pointer is over the content, away from the scrollbar's column, so the wheel acts on
        // the list.
        f.platform_window().simulate_scroll_wheel({ px(200), px(100) }, { unit, 0, dy }, phase);
        f.t.platform.run_until_parked();
    }
};

TEST(Scrollbar, ThumbFollowsTheContentRatio) {
    ScrollWindow w;
    auto thumb = w.thumb();
    ASSERT_TRUE(thumb);
    EXPECT_FLOAT_EQ(thumb->origin.x.value, 400 - 4 - 6);
    EXPECT_FLOAT_EQ(thumb->origin.y.value, 4);
    // 250 × 250 / 1000 is 62.5, less 4 px at each end gives 54.5. From y 4 the thumb can travel
    // 250 - 8 - 54.5 = 187.5 px.
    EXPECT_FLOAT_EQ(thumb->size.height.value, 54.5f);
    w.handle.set_offset({ px(0), px(-375) });
    w.f.redraw();
    thumb = w.thumb();
    ASSERT_TRUE(thumb);
    // Half of the 750 px is scrolled, so the thumb is halfway along its travel: 4 + 187.5 / 2.
    EXPECT_FLOAT_EQ(thumb->origin.y.value, 97.75f);
}

TEST(Scrollbar, DraggingTheThumbKeepsTheGrabPointAndClickingTheTrackCentresIt) {
    ScrollWindow w;
    auto& pw = w.f.platform_window();
    pw.simulate_mouse_move({ px(395), px(31) });
    pw.simulate_mouse_down({ px(395), px(31) });
    pw.simulate_mouse_move({ px(395), px(131) });
    w.f.t.platform.run_until_parked();
    // The thumb moved 100 px of its 187.5 px travel, so the content moves the same share of 750
    // px, to -400. A drag that jumped to centre the thumb on the pointer would give a slightly
    // different offset.
    EXPECT_NEAR(w.handle.offset().y.value, -100.0f / 187.5f * 750, 0.01);
    // Released outside the bar, the drag still ends.
    pw.simulate_mouse_up({ px(100), px(131) });
    pw.simulate_mouse_move({ px(395), px(200) });
    w.f.t.platform.run_until_parked();
    EXPECT_NEAR(w.handle.offset().y.value, -100.0f / 187.5f * 750, 0.01);

    // Puts the thumb back at the top, from 4 to 58.5, so the click at y 200 lands on the bare
    // track below it.
    w.handle.set_offset({});
    w.f.redraw();
    pw.simulate_click({ px(395), px(200) });
    w.f.t.platform.run_until_parked();
    // The thumb is 54.5 px high, so centring it on y 200 puts its top 200 - 4 - 27.25 = 168.75 px
    // along the travel. That share of 750 px gives -675.
    EXPECT_NEAR(w.handle.offset().y.value, -(200 - 4 - 27.25f) / 187.5f * 750, 0.01);
}

TEST(Scrollbar, AFingerDragsTheThumb) {
    ScrollWindow w;
    auto& pw = w.f.platform_window();
    pw.simulate_touch_down({ px(395), px(31) });
    pw.simulate_touch_move({ px(395), px(81) });
    pw.simulate_touch_move({ px(395), px(131) });
    w.f.t.platform.run_until_parked();
    // The two moves add up to 100 px, so the result is the same -400 as with the mouse.
    EXPECT_NEAR(w.handle.offset().y.value, -100.0f / 187.5f * 750, 0.01);
    pw.simulate_touch_up({ px(395), px(131) });
    w.f.t.platform.run_until_parked();
    w.handle.set_offset({});
    w.f.redraw();
    pw.simulate_touch_down({ px(200), px(100) });
    pw.simulate_touch_move({ px(200), px(160) });
    w.f.t.platform.run_until_parked();
    // Had the second finger dragged the thumb, its 60 px would have given -240.
    EXPECT_EQ(w.handle.offset().y.value, 0) << "a finger on the content does not drag the thumb";
    pw.simulate_touch_up({ px(200), px(160) });
}

TEST(Scrollbar, WhileScrollingShowsOnScrollAndFadesAfterTheDelay) {
    ScrollWindow w(velloc::ScrollbarShowMode::WhileScrolling);
    EXPECT_FALSE(w.thumb());
    w.wheel(-2, TouchPhase::Moved, ScrollUnit::Lines);
    w.f.redraw();
    EXPECT_TRUE(w.thumb());
    // Only the direction is checked, because the pixels per line depend on the window.
    EXPECT_LT(w.handle.offset().y.value, 0);
    // Long enough for both the delay and the fade. The redraw after it is needed because thumb()
    // looks at the last frame.
    w.f.t.platform.advance_clock(2100ms);
    w.f.redraw();
    EXPECT_FALSE(w.thumb());
}

TEST(ScrollBounce, OverScrollInAWindowShiftsTheContentAndSpringsBack) {
    ScrollWindow w;
    w.wheel(0, TouchPhase::Started);
    w.wheel(100, TouchPhase::Moved);
    w.f.redraw();
    // Over-scroll leaves the scroll offset at 0 and moves the container's bounds instead, so code
    // reading the handle's offset does not see the pull.
    EXPECT_EQ(w.handle.offset().y.value, 0);
    EXPECT_NEAR(w.handle.bounds().origin.y.value, band(100), 0.01);
    w.wheel(0, TouchPhase::Ended);
    // Advancing the clock and redrawing makes one frame, and 120 of them cover 1.92 seconds. The
    // spring has to be exactly at rest by then.
    for (int i = 0; i < 120; ++i) {
        w.f.t.platform.advance_clock(16ms);
        w.f.redraw();
    }
    EXPECT_EQ(w.handle.bounds().origin.y.value, 0);

    // A mouse wheel at the top passes through.
    w.wheel(3, TouchPhase::Moved, ScrollUnit::Lines);
    w.f.redraw();
    EXPECT_EQ(w.handle.bounds().origin.y.value, 0);
}

// A mouse wheel and a touchpad as SDL reports them: bare steps whose unit and phases the
// platform works out, dispatched to the bounce and the scrollbar alike. Wheel clicks scroll
// and never displace the content; touchpad steps over-scroll at the edges and spring back
// once the pause after the last step ends the gesture.
TEST(ScrollBounce, WheelAndTouchpadStepsReachTheBounceAndTheScrollbarAlike) {
    struct Case {
        std::string name;
        float start_offset;
        std::vector<float> steps;
        // -1: the offset moved toward the end, 0: it stayed.
        int offset_moved;
        // Zero in a row that moves means that the exact offset is not compared, only that it went
        // down.
        float offset;
        // Sign of the content's displacement while the last step is fresh.
        int shift;
    };
    // The touchpad steps of the middle row add up to -4.5 and scroll 45 px, from -300 to -345,
    // which is 10 px for each unit of step. The rows of whole clicks give no exact offset when
    // they scroll.
    const std::vector<Case> cases {
        { "wheel clicks at the top pass through", 0, { 1, 1, 1 }, 0, 0, 0 },
        { "wheel clicks at the bottom pass through", -750, { -1, -1 }, 0, -750, 0 },
        { "wheel clicks scroll the content", -300, { -1, -1 }, -1, 0, 0 },
        { "touchpad steps scroll by their pixels", -300, { -0.5f, -1.5f, -2.5f }, -1, -345, 0 },
        { "touchpad steps pull the top down", 0, { 0.5f, 1.5f, 2.5f }, 0, 0, 1 },
        { "touchpad steps push the bottom up", -750, { -0.5f, -1.5f }, 0, -750, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollWindow w(velloc::ScrollbarShowMode::WhileScrolling);
        w.handle.set_offset({ px(0), px(c.start_offset) });
        w.f.redraw();
        // Setting the offset can itself show the bar. Waiting until it has hidden again means that
        // a thumb seen later comes from the wheel steps.
        w.f.t.platform.advance_clock(2100ms);
        w.f.redraw();
        ASSERT_FALSE(w.thumb()) << "the bar hid after the offset was set";
        ui::WheelGestures wheel;
        auto deliver = [&](const ui::ScrollWheelEvent& e) {
            w.f.platform_window().simulate_scroll_wheel(e.position, e.delta, e.touch_phase);
            w.f.t.platform.run_until_parked();
        };
        for (float step : c.steps) {
            w.f.t.platform.advance_clock(16ms);
            // Due timers run before the new step, so a gesture whose pause has passed ends before
            // the step is judged. Both calls take the window's clock, which keeps the gestures and
            // the animation in the same time.
            wheel.fire_timers(w.f.app().now(), deliver);
            wheel.step({ px(200), px(100) }, 0, step, 1, {}, w.f.app().now(), deliver);
        }
        w.f.redraw();
        float offset = w.handle.offset().y.value;
        if (c.offset_moved < 0) {
            EXPECT_LT(offset, c.start_offset);
        }
        // Rows that stay put are compared with their start, and rows with a known target are
        // compared with that.
        if (c.offset_moved == 0 || c.offset != 0) {
            EXPECT_FLOAT_EQ(offset, c.offset_moved == 0 ? c.start_offset : c.offset);
        }
        float shift = w.handle.bounds().origin.y.value;
        // Turns the shift into 1, 0 or -1, with anything within half a pixel of rest counting as
        // 0.
        EXPECT_EQ((shift > 0.5f) - (shift < -0.5f), c.shift) << shift;
        if (offset != c.start_offset) {
            EXPECT_TRUE(w.thumb()) << "the scrollbar saw the scroll";
        }

        // Moves the clock past the pause that ends a gesture, and fire_timers() then delivers the
        // end to the window. An empty deadline shows that no end is still pending; without that
        // end the spring would have nothing to release it.
        w.f.t.platform.advance_clock(ui::wheel_gesture_gap);
        wheel.fire_timers(w.f.app().now(), deliver);
        EXPECT_FALSE(wheel.end_deadline());
        for (int i = 0; i < 120; ++i) {
            w.f.t.platform.advance_clock(16ms);
            w.f.redraw();
        }
        EXPECT_EQ(w.handle.bounds().origin.y.value, 0) << "the content is back at rest";
        // Springing back may move only the bounds; the offset reached by the steps must be the
        // same afterwards.
        EXPECT_FLOAT_EQ(w.handle.offset().y.value, offset);
    }
}

} // namespace
