// Long presses and touch drags: recognised by the headless platform from touch presses on its
// virtual clock, delivered to the elements they began over.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

using test::at;

std::string phase_name(LongPressPhase phase) {
    switch (phase) {
    case LongPressPhase::Began:
        return "began";
    case LongPressPhase::Changed:
        return "changed";
    case LongPressPhase::Ended:
        return "ended";
    case LongPressPhase::Cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enumerators. Without a default case, a compiler that
    // checks switches can point out an enumerator added later.
    return "?";
}

std::string phase_name(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Started:
        return "started";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Ended:
        return "ended";
    case TouchPhase::Cancelled:
        return "cancelled";
    }
    return "?";
}

// Whole coordinates print without a fraction, which is why the expected logs read 20,20.
std::string point(Point<Pixels> p) {
    return fmt::format("{},{}", p.x.value, p.y.value);
}

// A 100×100 field at the origin that logs its gestures, beside an empty area.
struct TouchScene {
    // Declared before the element, whose handlers append to it, so it is built first and destroyed
    // last. The handlers capture this, so a scene must stay where it was constructed.
    std::vector<std::string> log;
    test::ElementTest e { [this](Window&, App&) {
        return into_any_element(div().size_full().child(
            div()
                .id("field")
                .size(px(100))
                .on_long_press([this](const LongPressEvent& event, Window&, App&) {
                    log.push_back(fmt::format("press {} {} from {}", phase_name(event.phase),
                                              point(event.position), point(event.press_position)));
                })
                .on_touch_drag([this](const TouchDragEvent& event, Window&, App&) {
                    log.push_back(fmt::format("drag {} {} from {}", phase_name(event.phase),
                                              point(event.position), point(event.start_position)));
                })));
    } };
    // Bound from e, so it has to be declared after it.
    HeadlessWindow& w = e.platform_window();

    // Moves the platform's clock by hand, so a test can stop exactly one millisecond short of the
    // delay without waiting.
    void advance(Duration duration) { e.t.platform.advance_clock(duration); }
};

TEST(Touch, AHeldTouchBecomesALongPressThatFollowsTheFingerUntilRelease) {
    TouchScene s;
    s.w.simulate_touch_down(at(20, 20));
    // One millisecond short of the delay the log must be empty; the next advance reaches the delay
    // exactly, and that is enough for the press to begin.
    s.advance(long_press_delay - 1ms);
    EXPECT_TRUE(s.log.empty()) << "not before the delay";
    s.advance(1ms);
    s.w.simulate_touch_move(at(24, 22));
    // This point is outside the 100 px field. The event still goes there, and press_position stays
    // at 20,20 throughout.
    s.w.simulate_touch_move(at(150, 150));
    s.w.simulate_touch_up(at(150, 150));
    EXPECT_EQ(s.log, (std::vector<std::string> {
                         "press began 20,20 from 20,20",
                         "press changed 24,22 from 20,20",
                         "press changed 150,150 from 20,20",
                         "press ended 150,150 from 20,20",
                     }))
        << "the field keeps the gesture after the finger leaves it";
}

TEST(Touch, AFingerMovedPastTheSlopDragsInsteadOfLongPressing) {
    TouchScene s;
    s.w.simulate_touch_down(at(20, 20));
    // Six pixels from the press stay within the slop. The move to 50,20 is 30 pixels away and
    // starts the drag, whose first event reports that point as its position and the original press
    // as its start.
    s.w.simulate_touch_move(at(26, 20));
    EXPECT_TRUE(s.log.empty()) << "within the slop the finger is still held still";
    s.w.simulate_touch_move(at(50, 20));
    // Waiting twice the delay after the drag has begun must add no press to the log: a touch turns
    // into one gesture or the other.
    s.advance(2 * long_press_delay);
    s.w.simulate_touch_move(at(150, 20));
    s.w.simulate_touch_up(at(160, 20));
    EXPECT_EQ(s.log, (std::vector<std::string> {
                         "drag started 50,20 from 20,20",
                         "drag moved 150,20 from 20,20",
                         "drag ended 160,20 from 20,20",
                     }));
}

TEST(Touch, OnlyHeldTouchesThatBeganOverTheElementReachIt) {
    TouchScene s;
    // A mouse button held still stays an ordinary press.
    s.w.simulate_mouse_down(at(20, 20));
    // Long enough for a touch to become a long press, so an empty log shows that the mouse is
    // treated differently.
    s.advance(2 * long_press_delay);
    s.w.simulate_mouse_up(at(20, 20));
    // A tap is too short.
    s.w.simulate_touch_down(at(20, 20));
    s.w.simulate_touch_up(at(20, 20));
    // The finger is already up, so time passing now must not complete the press.
    s.advance(2 * long_press_delay);
    // Gestures that began beside the field, even if the finger then crosses it.
    s.w.simulate_touch_down(at(150, 150));
    s.advance(long_press_delay);
    // The finger enters the field after the delay has run at 150,150. The second touch crosses it
    // by dragging from 150,20 instead, so both kinds of gesture are covered.
    s.w.simulate_touch_move(at(20, 20));
    s.w.simulate_touch_up(at(20, 20));
    s.w.simulate_touch_down(at(150, 20));
    s.w.simulate_touch_move(at(20, 20));
    s.w.simulate_touch_up(at(20, 20));
    EXPECT_TRUE(s.log.empty()) << fmt::format("{}", fmt::join(s.log, "; "));
}

TEST(Touch, DeactivatingTheWindowCancelsATouchDrag) {
    TouchScene s;
    s.w.simulate_touch_down(at(20, 20));
    s.w.simulate_touch_move(at(50, 20));
    s.w.simulate_activation(false);
    // The drag was already cancelled at its last known point, 50,20. Lifting the finger at 60,20
    // must log neither an end nor a second cancel.
    s.w.simulate_touch_up(at(60, 20));
    EXPECT_EQ(s.log, (std::vector<std::string> { "drag started 50,20 from 20,20",
                                                 "drag cancelled 50,20 from 20,20" }));
}

// The gesture owner persists across one gesture's events and goes when it ends; the touch-taken
// mark belongs to one dispatch.
TEST(Touch, TheWindowKeepsTheGestureOwnerAcrossAGesture) {
    // Declared before the element because its handler holds a reference to it.
    std::vector<std::string> log;
    test::ElementTest e { [&](Window&, App&) {
        return into_any_element(
            div().id("field").size(px(100)).on_touch_drag([&](const TouchDragEvent& event, Window& w, App&) {
                // Both values are read before the handler changes them, so a line shows what was
                // left by earlier events. An owner of 0 stands for none.
                log.push_back(fmt::format("{} owner {} taken {}", phase_name(event.phase),
                                          w.gesture_owner().value_or(0), w.is_touch_taken()));
                if (event.phase == TouchPhase::Started) {
                    w.set_gesture_owner(7);
                }
                // The mark is set on each event, yet each next one logs taken false: it is cleared
                // between dispatches, while owner 7, set once at the start, is still there at the
                // end.
                w.mark_touch_taken();
            }));
    } };
    HeadlessWindow& w = e.platform_window();
    w.simulate_touch_down(at(20, 20));
    w.simulate_touch_move(at(50, 20));
    w.simulate_touch_move(at(60, 20));
    w.simulate_touch_up(at(60, 20));
    EXPECT_EQ(log, (std::vector<std::string> { "started owner 0 taken false", "moved owner 7 taken false",
                                               "ended owner 7 taken false" }));
    // The ended event still saw owner 7, so the owner is released after that event is delivered,
    // not before.
    EXPECT_EQ(e.window().gesture_owner(), std::nullopt);
}

// The same rule as for a drag, but for a press that has already begun: one cancel at the press
// point, and nothing for the release that follows.
TEST(Touch, DeactivatingTheWindowCancelsALongPress) {
    TouchScene s;
    s.w.simulate_touch_down(at(20, 20));
    s.advance(long_press_delay);
    s.w.simulate_activation(false);
    s.w.simulate_touch_up(at(20, 20));
    EXPECT_EQ(s.log, (std::vector<std::string> { "press began 20,20 from 20,20",
                                                 "press cancelled 20,20 from 20,20" }));
}

} // namespace
} // namespace ui
