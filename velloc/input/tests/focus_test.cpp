// Focus, blur and the caret blink on the app's virtual clock.

#include <gtest/gtest.h>

#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

using namespace std::chrono_literals;

// The base constructor has already focused the field, so the blink is running when a test starts
// and the virtual clock moves only through `advance`.
struct BlinkFixture : FieldFixture {
    BlinkFixture() : FieldFixture(TextareaMode {}) {}
    const BlinkCursor& blink() { return state().blink_cursor.read(t.app); }
    void advance(ui::Duration duration) { t.platform.advance_clock(duration); }
};

TEST(CaretBlink, FocusShowsTheCaretThenTogglesEveryHalfSecond) {
    BlinkFixture f;
    EXPECT_TRUE(f.blink().visible());
    // Stopping at 499 ms and then adding 1 ms pins the toggle to exactly 500 ms.
    f.advance(499ms);
    EXPECT_TRUE(f.blink().visible());
    f.advance(1ms);
    EXPECT_FALSE(f.blink().visible());
    f.advance(500ms);
    EXPECT_TRUE(f.blink().visible());
    EXPECT_TRUE(f.state().is_caret_visible(f.window(), f.t.app));
}

TEST(CaretBlink, TypingHoldsTheCaretUntilAPauseOf300Ms) {
    BlinkFixture f;
    f.advance(500ms);
    ASSERT_FALSE(f.blink().visible());
    f.type("a");
    EXPECT_TRUE(f.blink().is_showing());
    f.advance(250ms);
    // The second key restarts the pause. 250 ms later the caret is still held although 500 ms have
    // passed since the first key, and the next 50 ms complete the 300 ms counted from this one.
    f.type("b");
    f.advance(250ms);
    EXPECT_TRUE(f.blink().is_showing());
    f.advance(50ms);
    EXPECT_FALSE(f.blink().is_showing());
    f.advance(500ms);
    EXPECT_TRUE(f.blink().is_showing());
}

TEST(CaretBlink, BlurStopsTheBlinkAndNoLaterTimerShowsIt) {
    BlinkFixture f;
    f.type("a");
    f.window().blur();
    f.t.platform.run_until_parked();
    EXPECT_EQ(f.blink().epoch(), 0u);
    // Long enough for four half-second toggles, so a timer left over from before the blur would
    // show up here.
    f.advance(2s);
    EXPECT_FALSE(f.blink().is_showing());
    // There is no focus event in the list, since the fixture cleared the one from its setup.
    EXPECT_EQ(f.events, (std::vector<InputEvent> { InputEvent::change(), InputEvent::blur() }));
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.focus(w, cx); });
    EXPECT_EQ(f.events.back(), InputEvent::focus());
    EXPECT_TRUE(f.blink().visible());
}

// An edit made by code must not wake the blink while the field has no focus, so the epoch stays at
// 0 as after a blur.
TEST(CaretBlink, ProgrammaticEditOfAnUnfocusedFieldStartsNoCaret) {
    BlinkFixture f;
    f.window().blur();
    f.t.platform.run_until_parked();
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.replace_text("new", w, cx); });
    EXPECT_EQ(f.blink().epoch(), 0u);
    EXPECT_FALSE(f.blink().is_showing());
}

} // namespace
} // namespace velloc::test

namespace velloc::test {
namespace {

// The limits at work here are 0 and 100: 250 becomes 100, 15 stays and -3 becomes 0.
TEST(NumberField, BlurClampsTheValueAndReportsTheChange) {
    auto configure = [](InputBaseState s) {
        return std::move(s).mask(MaskPattern::number()).number({ 1.0, 0.0, 100.0 });
    };
    FieldFixture f(InputMode {}, configure);
    f.set("250", carets({ 3 }));
    f.window().blur();
    f.t.platform.run_until_parked();
    EXPECT_EQ(f.text(), "100");
    // `set` cleared its own events, so this change comes from the clamping, and it is reported
    // before the blur.
    EXPECT_EQ(f.events, (std::vector<InputEvent> { InputEvent::change(), InputEvent::blur() }));

    // The field has to be focused again, or the next blur would have nothing to end.
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.focus(w, cx); });
    // Regrouped by the mask on the way in; inside the range, so the blur leaves it.
    f.set("1,5", carets({ 3 }));
    f.window().blur();
    f.t.platform.run_until_parked();
    EXPECT_EQ(f.text(), "15");

    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.focus(w, cx); });
    f.set("-3", carets({ 2 }));
    f.window().blur();
    f.t.platform.run_until_parked();
    EXPECT_EQ(f.text(), "0");
}

} // namespace
} // namespace velloc::test
