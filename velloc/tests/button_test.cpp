// The base button: clicks, the disabled state, focus by pointer and Tab, and its looks.

#include <gtest/gtest.h>

#include "velloc/button.h"
#include "velloc/tests/window_fixture.h"

namespace velloc {
namespace {

// A row with a focusable 20 px box and the button under test inside an area that counts the
// presses reaching it. The render callback reads the flags anew each time it runs, so a test sets
// them and then redraws. The callbacks capture `this`, so a scene must stay where it was built;
// `f` is declared last and is therefore destroyed before the fields they use.
struct ButtonScene {
    int clicks { 0 };
    int behind { 0 };
    bool disabled { false };
    bool selected { false };
    bool focusable { true };
    bool tab_stop { true };
    // Gives the button's element an id of its own.
    bool renamed { false };
    // Optional because a handle can be made only once the fixture has an app; the setup callback
    // fills it.
    std::optional<ui::FocusHandle> other;
    std::unique_ptr<test::WindowFixture> f;

    ButtonScene() {
        f = std::make_unique<test::WindowFixture>(
            [this](ui::Window&, ui::App&) {
                // Two click handlers are set on purpose: the first does nothing and the second
                // counts, so a count shows that the later one is in force.
                Button button =
                    Button("ok")
                        .w(ui::px(50))
                        .h(ui::px(20))
                        .bg(ui::rgb(0x0000FF))
                        .styles([](ButtonStyles s) {
                            // Selected is green, disabled red and the plain look blue, so a single
                            // pixel tells which style won.
                            s.selected = ui::StyleRefinement().bg(ui::rgb(0x00FF00));
                            s.disabled = ui::StyleRefinement().bg(ui::rgb(0xFF0000));
                            return s;
                        })
                        .selected(selected)
                        .disabled(disabled)
                        .focusable(focusable)
                        .tab_stop(tab_stop)
                        .on_click([](const ui::ClickEvent&, ui::Window&, ui::App&) {})
                        .on_click([this](const ui::ClickEvent&, ui::Window&, ui::App&) { ++clicks; });
                if (renamed) {
                    button = std::move(button).id("renamed");
                }
                return ui::into_any_element(
                    ui::div()
                        .id("area")
                        .size_full()
                        .flex()
                        .flex_row()
                        .items_start()
                        .on_any_mouse_down(
                            [this](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++behind; })
                        .child(ui::div().w(ui::px(20)).h(ui::px(20)).track_focus(*other))
                        .child(std::move(button)));
            },
            true, ui::Size<ui::Pixels> { ui::px(200), ui::px(100) },
            [this](ui::App& app) { other = app.new_focus_handle().tab_stop(true); });
    }
    // The box covers x 0 to 20 and the button x 20 to 70, both 20 px high, so (40, 10) lies well
    // inside the button.
    void click(ui::MouseButton button = ui::MouseButton::Left) {
        f->platform_window().simulate_click({ ui::px(40), ui::px(10) }, button);
    }
    // Reads the last drawn frame at the click position and packs it as 0xRRGGBB. Adding 0.5 rounds
    // to the nearest step, as the conversion alone would cut off: 1.0 gives 255.5 and so 255.
    uint32_t pixel() {
        ui::Rgba c = f->platform_window().last_frame().color(40, 10);
        return (uint32_t(c.r * 255 + 0.5f) << 16) | (uint32_t(c.g * 255 + 0.5f) << 8) |
               uint32_t(c.b * 255 + 0.5f);
    }
    // The scene has two focusable elements, so a focus that is not the box's is taken to be the
    // button's. No focus at all answers false.
    bool button_focused() {
        auto id = f->window().focused_id();
        return id && id != other->id();
    }
};

TEST(Button, ClicksWithTheLastHandlerAndTakesFocus) {
    ButtonScene s;
    s.click();
    EXPECT_EQ(s.clicks, 1);
    EXPECT_TRUE(s.button_focused());
    EXPECT_EQ(s.pixel(), 0x0000FFu);
}

// Both flags are set to show that the disabled look wins over the selected one.
TEST(Button, DisabledSwallowsLeftPressesOnlyAndCannotBeFocused) {
    ButtonScene s;
    s.disabled = true;
    s.selected = true;
    s.f->redraw();
    EXPECT_EQ(s.pixel(), 0xFF0000u);
    s.click();
    EXPECT_EQ(s.clicks, 0);
    // The left press is swallowed by the disabled button and does not fall through to the area
    // behind it.
    EXPECT_EQ(s.behind, 0);
    EXPECT_FALSE(s.button_focused());
    s.click(ui::MouseButton::Right);
    // A right press, in contrast, does pass through to the area.
    EXPECT_EQ(s.behind, 1);
    s.f->focus(*s.other);
    // Starting from the box, Tab would reach the button next if it were still a stop.
    s.f->press("tab");
    EXPECT_FALSE(s.button_focused());
}

TEST(Button, SelectedLookAndFocusFlags) {
    ButtonScene s;
    s.selected = true;
    s.f->redraw();
    EXPECT_EQ(s.pixel(), 0x00FF00u);

    // Without the tab stop the button is skipped by Tab, yet a pointer press still focuses it.
    s.selected = false;
    s.tab_stop = false;
    s.f->redraw();
    s.f->focus(*s.other);
    s.f->press("tab");
    EXPECT_FALSE(s.button_focused());
    s.click();
    EXPECT_TRUE(s.button_focused());

    s.focusable = false;
    s.f->focus(*s.other);
    s.click();
    // The second click counts although the button can no longer take focus: clicking does not
    // depend on being focusable.
    EXPECT_EQ(s.clicks, 2);
    EXPECT_FALSE(s.button_focused());
}

// The focus handle is kept across frames, also for a button whose element has an id of its
// own, and enter and space on the focused button click it.
TEST(Button, KeepsItsFocusAcrossFramesAndClicksFromTheKeyboard) {
    for (bool renamed : { false, true }) {
        SCOPED_TRACE(renamed ? "renamed" : "own id");
        ButtonScene s;
        s.renamed = renamed;
        s.f->redraw();
        s.click();
        EXPECT_EQ(s.clicks, 1);
        // The button is built anew for each frame, so its focus survives these redraws only if the
        // same handle is found again.
        s.f->redraw();
        s.f->redraw();
        EXPECT_TRUE(s.button_focused());
        s.f->press("enter");
        s.f->press("space");
        // One pointer click, then one each from enter and space.
        EXPECT_EQ(s.clicks, 3);
        s.f->focus(*s.other);
        s.f->press("tab");
        EXPECT_TRUE(s.button_focused());
    }
}

} // namespace
} // namespace velloc
