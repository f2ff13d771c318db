// Small controls: progress values, the arc painter's geometry, the one-time-code caret and
// the slider thumb's press guard.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/elements/element_context.h"
#include "velloc/controls.h"
#include "velloc/otp_state.h"
#include "velloc/plot/arc.h"
#include "velloc/progress.h"
#include "velloc/tests/window_fixture.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;
constexpr float pi = std::numbers::pi_v<float>;

// Values are held to 0 to 100 when set: 150 becomes 100 and -5 becomes 0. An indeterminate bar
// reports no number even though it was given one.
TEST(Progress, ClampsItsValueAndHidesItWhileIndeterminate) {
    EXPECT_EQ(Progress("p").value(150).stored_value(), 100);
    EXPECT_EQ(Progress("p").value(-5).stored_value(), 0);
    EXPECT_EQ(Progress("p").value(42).numeric_value(), 42.0);
    EXPECT_EQ(Progress("p").value(42).indeterminate(true).numeric_value(), std::nullopt);
    EXPECT_EQ(Progress("p").role(), Role::ProgressIndicator);
}

// The role, label and value reach the frame's accessibility tree.
TEST(Progress, AnnouncesItselfInTheWindowsTree) {
    // Run in both states, since the indeterminate one must still be found by its label while its
    // value is absent.
    for (bool indeterminate : { false, true }) {
        test::WindowFixture f([&](ui::Window&, ui::App&) {
            return ui::into_any_element(ui::div().size_full().child(Progress("sync")
                                                                        .aria_label("Syncing")
                                                                        .value(40)
                                                                        .indeterminate(indeterminate)
                                                                        .w(ui::px(100))
                                                                        .h(ui::px(4))));
        });
        f.redraw();
        const ui::AccessibilityNode* node = ui::element_window(f.window()).accessibility().find("Syncing");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->info.role, ui::Role::ProgressIndicator);
        EXPECT_EQ(node->info.numeric_value, indeterminate ? std::nullopt : std::optional<double>(40));
    }
}

// The target of the path's first command, where the outline starts. The path must not be empty.
ui::Point<ui::Pixels> first_point(const ui::Path& path) {
    return path.commands.front().points[0];
}

// The end point of every line segment, in order.
std::vector<ui::Point<ui::Pixels>> line_ends(const ui::Path& path) {
    std::vector<ui::Point<ui::Pixels>> out;
    for (const ui::PathCommand& c : path.commands) {
        // Curve commands are skipped, which leaves the straight edges between the arcs or to the
        // centre.
        if (c.verb == ui::PathCommand::Verb::Line) {
            out.push_back(c.points[0]);
        }
    }
    return out;
}

// Allows a hundredth of a pixel, enough for the rounding of float trigonometry; `what` names the
// point in a failure.
void expect_near(ui::Point<ui::Pixels> p, float x, float y, const char* what) {
    EXPECT_NEAR(p.x.value, x, 1e-2f) << what;
    EXPECT_NEAR(p.y.value, y, 1e-2f) << what;
}

// Angles are in radians with 0 at the top, so a quarter turn of pi / 2 ends at three o'clock. The
// box is 100 px square, which puts the centre at (50, 50).
TEST(Arc, BuildsSlicesFromTwelveOClockClockwise) {
    ui::Bounds<ui::Pixels> box { {}, { ui::px(100), ui::px(100) } };
    // A quarter pie: from the top to three o'clock, closed at the centre.
    auto quarter = Arc { .start_angle = 0, .end_angle = pi / 2 }.path(box, ui::px(0), ui::px(50));
    ASSERT_TRUE(quarter);
    expect_near(first_point(*quarter), 50, 0, "starts at the top");
    auto lines = line_ends(*quarter);
    ASSERT_FALSE(lines.empty());
    // With an inner radius of 0 there is no inner arc, so the last straight edge runs to the
    // centre.
    expect_near(lines.back(), 50, 50, "closes at the centre");
    // The right edge of the bounds, origin plus width, reaches three o'clock: 50 + 50 = 100.
    EXPECT_NEAR(quarter->bounds.origin.x.value + quarter->bounds.size.width.value, 100, 0.5f);

    // A full ring keeps a token gap instead of its pad.
    auto ring =
        Arc { .start_angle = 0, .end_angle = 2 * pi, .pad_angle = 0.1f }.path(box, ui::px(30), ui::px(50));
    ASSERT_TRUE(ring);
    // Subtracting pi / 2 turns the angle from the top into the usual one measured from the x axis.
    // The start moves by 5e-5 rad, about 0.0025 px at radius 50; half of the requested pad, 0.05
    // rad, would move it 2.5 px and fail the tolerance.
    expect_near(first_point(*ring), 50 + 50 * std::cos(-pi / 2 + 5e-5f), 50 + 50 * std::sin(-pi / 2 + 5e-5f),
                "ring start");

    // A small inner radius caps the inner half pad at 40 % of the sweep.
    auto capped =
        Arc { .start_angle = 0, .end_angle = 1, .pad_angle = 0.5f }.path(box, ui::px(1), ui::px(50));
    ASSERT_TRUE(capped);
    // The sweep is 1 rad, so the cap takes 0.4 off the end and the inner edge stops at 0.6 rad
    // from the top. The inner radius is 1, which is why the sine and cosine below have no factor.
    float inner_end = 1 - 0.4f - pi / 2;
    // The first straight edge leads from the end of the outer arc to the end of the inner one, so
    // its end point is the one to check.
    expect_near(line_ends(*capped).front(), 50 + std::cos(inner_end), 50 + std::sin(inner_end), "inner edge");

    struct Degenerate {
        const char* name;
        Arc arc;
        float ri;
        float ro;
    };
    // Slices with nothing to draw. In the last one the pad of 0.5 rad is larger than the sweep of
    // 0.2, so no angle is left between the two sides.
    Degenerate nothing[] = {
        { "no radius", Arc { .start_angle = 0, .end_angle = 1 }, 0, 0 },
        { "negative radius", Arc { .start_angle = 0, .end_angle = 1 }, 0, -5 },
        { "no sweep", Arc { .start_angle = 1, .end_angle = 1 }, 0, 50 },
        { "pad swallows the slice", Arc { .start_angle = 0, .end_angle = 0.2f, .pad_angle = 0.5f }, 10, 50 },
    };
    for (const Degenerate& d : nothing) {
        // Such a slice yields no path at all, not an empty one, so callers have to test the result
        // before using it.
        EXPECT_FALSE(d.arc.path(box, ui::px(d.ri), ui::px(d.ro))) << d.name;
    }
}

// Drives the caret with the test clock, at half a second for each change, and watches the state
// entity for the redraws that these changes must cause.
TEST(OtpState, CaretStartsBlinkingAndRedrawsTheInput) {
    ui::test::TestApp t;
    auto otp = t.app.new_entity<OtpState>([](ui::Context<OtpState>& cx) { return OtpState(cx); });
    int redraws = 0;
    // Observes the input's state and not the cursor's, so a count here means that the blink was
    // passed on to the entity that owns the cursor.
    auto watch = t.app.observe(otp, [&](const ui::Entity<OtpState>&, ui::App&) { ++redraws; });
    t.platform.run_until_parked();
    const auto& cursor = otp.read(t.app).blink_cursor().read(t.app);
    EXPECT_TRUE(cursor.visible());
    t.platform.advance_clock(500ms);
    // Read again through the entity after the clock moved, as the blink changes the cursor's state
    // in place.
    EXPECT_FALSE(otp.read(t.app).blink_cursor().read(t.app).visible());
    t.platform.advance_clock(500ms);
    EXPECT_TRUE(otp.read(t.app).blink_cursor().read(t.app).visible());
    // One hide and one show make at least two notifications; further ones, such as from the start
    // of blinking, are allowed.
    EXPECT_GE(redraws, 2);
    // Two reads must give the same handle; one made per call would lose the focus between frames.
    EXPECT_EQ(otp.read(t.app).focus_handle(), otp.read(t.app).focus_handle());
}

// The thumb is a child of the track and covers its first 20 px, so without a guard a press on it
// would also count as a press on the track.
TEST(SliderThumb, KeepsItsPressesFromTheTrack) {
    int track = 0;
    int thumb_clicks = 0;
    test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            return ui::into_any_element(
                ui::div()
                    .id("track")
                    .w(ui::px(200))
                    .h(ui::px(20))
                    .on_any_mouse_down([&](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++track; })
                    .child(tab_click(slider_thumb(ui::div().id("thumb").w(ui::px(20)).h(ui::px(20))),
                                     [&](const ui::ClickEvent&, ui::Window&, ui::App&) { ++thumb_clicks; })));
        },
        false);
    f.platform_window().simulate_click({ ui::px(10), ui::px(10) });
    // The left press stops at the thumb, and yet the thumb's own click still fires.
    EXPECT_EQ(track, 0);
    EXPECT_EQ(thumb_clicks, 1);
    f.platform_window().simulate_click({ ui::px(100), ui::px(10) });
    // At x 100 the press is outside the thumb and reaches the track as usual.
    EXPECT_EQ(track, 1);
    f.platform_window().simulate_click({ ui::px(10), ui::px(10) }, ui::MouseButton::Right);
    // A right press on the thumb is let through, so the guard covers the left button and not all
    // of them.
    EXPECT_EQ(track, 2);
}

} // namespace
} // namespace velloc
