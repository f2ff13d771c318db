/*
 * Tests the kit's tooltips and toasts in a simulated window whose clock the tests advance
 * themselves. A builder lays out the elements anew on a redraw, and `init_overlays` sets up the
 * state that `overlays` fetches, from which the tests read the current tooltip and the toast list.
 * The usual round is a pointer event, a step of the clock, then a redraw, because hover, timers
 * and fades show their result in a later frame. Where the look matters, the painted scene is
 * searched for quads, by paint order or by width.
 */
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kit/overlays.h"
#include "kit/scrollable.h"
#include "kit/tooltip.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"
#include "velloc/scroll_bounce.h"
#include "velloc/tests/window_fixture.h"

namespace {

using namespace std::chrono_literals;
using ui::px;

ui::Entity<kit::WindowOverlays> overlays(velloc::test::WindowFixture& f) {
    auto found = kit::WindowOverlays::of(f.window(), f.app());
    EXPECT_TRUE(found);
    return *found;
}

// A long list with its overlay scrollbar and a button with a tooltip near the right edge.
ui::AnyElement build_list(const ui::ScrollHandle& handle) {
    // The list, the scrollbar and the bounce share one `handle` and so one offset. Sixty rows of
    // 29 px make 1740 px, far more than the 300 px window, so there is something to scroll.
    auto list = ui::div().id("tasks").size_full().flex().flex_col().overflow_y_scroll().track_scroll(handle);
    for (int i = 0; i < 60; ++i) {
        // Without `flex_shrink_0` the column could squeeze the rows to fit its height instead of
        // overflowing.
        list = std::move(list).child(ui::div()
                                         .h(px(29))
                                         .flex_shrink_0()
                                         .p_x(px(12))
                                         .bg(i % 2 ? ui::rgb(0xf4f4f5) : ui::rgb(0xffffff))
                                         .child(ui::text("Task number " + std::to_string(i + 1))));
    }
    // In the 400 px window the button spans x 368 to 392 and y 8 to 32; the tooltip test's
    // positions and limits follow from this.
    auto button = kit::tooltip(
        ui::div().id("help").absolute().top(px(8)).right(px(8)).w(px(24)).h(px(24)).rounded(px(12)).bg(
            ui::rgb(0x3b82f6)),
        "Sync is paused while you are offline; changes are kept on this computer.", 200);
    return ui::into_any_element(
        ui::div()
            .size_full()
            .relative()
            .bg(ui::rgb(0xffffff))
            .text_color(ui::rgb(0x18181b))
            .child(velloc::ScrollBounce(handle, "tasks-bounce",
                                        kit::vertical_scrollable("tasks-frame", handle, std::move(list)))
                       .with_enabled(true))
            .child(std::move(button)));
}

// `handle` stands before `f` because members are built in order and the builder reads it. The
// builder holds `this`, so a KitWindow has to stay where it was made.
struct KitWindow {
    ui::ScrollHandle handle;
    velloc::test::WindowFixture f { [this](ui::Window&, ui::App&) { return build_list(handle); },
                                    true,
                                    { px(400), px(300) },
                                    [](ui::App& app) { kit::init_overlays(app); } };
};

TEST(KitTooltip, ShowsAfterTheDelayInsideTheWindowWithoutTakingFocus) {
    KitWindow w;
    auto& pw = w.f.platform_window();
    auto focused_before = w.f.window().focused();
    pw.simulate_mouse_move({ px(380), px(20) });
    w.f.t.platform.run_until_parked();
    auto tooltips = overlays(w.f).read(w.f.app()).tooltips();
    EXPECT_FALSE(tooltips.read(w.f.app()).current());
    w.f.t.platform.advance_clock(500ms);
    w.f.redraw();
    // Past the bubble's fade-in.
    w.f.t.platform.advance_clock(200ms);
    w.f.redraw();
    const auto& current = tooltips.read(w.f.app()).current();
    ASSERT_TRUE(current);
    EXPECT_FLOAT_EQ(current->anchor.origin.x.value, 368);
    EXPECT_EQ(w.f.window().focused(), focused_before);

    // The bubble (the last quad drawn) flipped below the button and kept 4 px from the right edge.
    std::optional<ui::Bounds<ui::Pixels>> bubble;
    // Later quads overwrite earlier ones, so the result is the bubble only while nothing else is
    // painted after it.
    for (const ui::SceneCommand* c : ui::element_window(w.f.window()).scene().commands()) {
        if (auto* q = std::get_if<ui::Quad>(c)) {
            bubble = q->bounds;
        }
    }
    ASSERT_TRUE(bubble);
    // 32 is the button's bottom edge, 8 + 24. The right limit is 400 - 4, with 0.01 for float
    // rounding.
    EXPECT_GE(bubble->origin.y.value, 32);
    EXPECT_LE(bubble->right().value, 396.01f);
    EXPECT_GE(bubble->origin.x.value, 4);

    // The resize keeps 400 by 300 logical px and changes just the scale, so the pointer positions
    // below still mean the same places.
    if (const char* dir = std::getenv("QUENZA_SCREENSHOT_DIR")) {
        w.handle.set_offset({ px(0), px(-600) });
        w.f.redraw();
        (void)pw.save_png(std::string(dir) + "/list_tooltip.png");
        pw.simulate_resize({ px(400), px(300) }, 2.0f);
        w.f.redraw();
        (void)pw.save_png(std::string(dir) + "/list_tooltip@2x.png");
    }

    pw.simulate_mouse_move({ px(100), px(200) });
    w.f.t.platform.run_until_parked();
    w.f.t.platform.advance_clock(300ms);
    w.f.redraw();
    EXPECT_FALSE(tooltips.read(w.f.app()).current());
}

// Two tooltip areas side by side at the top left, the second one drawn only while `shown`.
struct TwoAreas {
    bool second_shown { true };
    velloc::test::WindowFixture f {
        [this](ui::Window&, ui::App&) {
            // With `left` 10 and 60 the areas span x 10 to 50 and 60 to 100, both y 10 to 30. So
            // (30, 20) is over the first, (80, 20) over the second and (200, 200) over neither.
            auto area = [](const char* id, float left, const char* text) {
                return kit::tooltip(
                    ui::div().id(id).absolute().top(px(10)).left(px(left)).w(px(40)).h(px(20)), text);
            };
            auto root = ui::div().size_full().relative().child(area("a", 10, "First"));
            if (second_shown) {
                root = std::move(root).child(area("b", 60, "Second"));
            }
            return ui::into_any_element(std::move(root));
        },
        true,
        { px(400), px(300) },
        [](ui::App& app) { kit::init_overlays(app); }
    };

    void move(float x, float y) {
        f.platform_window().simulate_mouse_move({ px(x), px(y) });
        f.t.platform.run_until_parked();
    }
    // Steps of 50 ms with a redraw after each let work started by one frame go on in the next. A
    // time that is no multiple of 50 is rounded up: 120 ms would advance 150.
    void wait(std::chrono::milliseconds time) {
        for (auto left = time; left > 0ms; left -= 50ms) {
            f.t.platform.advance_clock(50ms);
            f.redraw();
        }
    }
    bool shown() { return overlays(f).read(f.app()).tooltips().read(f.app()).current().has_value(); }
};

TEST(KitTooltip, GoesAwayWhateverWayThePointerLeaves) {
    struct Case {
        const char* name;
        std::function<void(TwoAreas&)> leave;
    };
    const Case cases[] = {
        { "straight out", [](TwoAreas& s) { s.move(200, 200); } },
        { "on to the next area within the grace, then out",
          [](TwoAreas& s) {
              // After 100 ms the first tooltip's grace is still running when the pointer reaches
              // the second area, so hiding and showing overlap.
              s.move(200, 200);
              s.wait(100ms);
              s.move(80, 20);
              s.wait(100ms);
              s.move(200, 200);
          } },
        { "out, back within the grace, then out again",
          [](TwoAreas& s) {
              s.move(200, 200);
              s.wait(100ms);
              s.move(30, 20);
              s.wait(100ms);
              s.move(200, 200);
          } },
        { "its area goes away under the pointer",
          [](TwoAreas& s) {
              s.move(200, 200);
              s.wait(100ms);
              s.move(80, 20);
              s.wait(100ms);
              // The pointer stays at (80, 20) and no mouse event follows: the redraw without the
              // area is the sole sign that the hover ended.
              s.second_shown = false;
              s.f.redraw();
          } },
    };
    for (const Case& c : cases) {
        TwoAreas s;
        s.move(30, 20);
        s.wait(600ms);
        ASSERT_TRUE(s.shown()) << c.name;
        c.leave(s);
        s.wait(400ms);
        EXPECT_FALSE(s.shown()) << c.name;
        // And nothing keeps the next one from showing.
        s.move(30, 20);
        s.wait(600ms);
        EXPECT_TRUE(s.shown()) << c.name;
    }
}

TEST(KitToasts, ExpireAfterThePointerLeftTheWindowFromOverThem) {
    KitWindow w;
    auto toasts = overlays(w.f).read(w.f.app()).toasts();
    w.f.app().update([&] {
        toasts.update(w.f.app(), [&](kit::ToastManager& m, ui::Context<kit::ToastManager>& cx) {
            m.push({ "Saved", "" }, 1s, cx);
        });
    });
    // The card has to be painted before the pointer moves, or there is nothing under it to hover.
    w.f.redraw();
    // Over the stack, then straight out of the window through its top edge.
    w.f.platform_window().simulate_mouse_move({ px(200), px(30) });
    w.f.redraw();
    // No move to a spot off the stack follows, so this event alone must end the hover, which
    // otherwise holds the toast.
    w.f.platform_window().simulate_event(ui::MouseExitEvent { { px(200), px(-1) }, {} });
    for (int i = 0; i < 60; ++i) {
        w.f.t.platform.advance_clock(50ms);
        w.f.redraw();
    }
    EXPECT_TRUE(toasts.read(w.f.app()).toasts().is_empty());
}

TEST(KitToasts, StackTimeOutAndDismiss) {
    KitWindow w;
    auto toasts = overlays(w.f).read(w.f.app()).toasts();
    uint64_t timed = 0, sticky = 0;
    w.f.app().update([&] {
        toasts.update(w.f.app(), [&](kit::ToastManager& m, ui::Context<kit::ToastManager>& cx) {
            timed = m.push({ "Saved", "Your changes were saved." }, 1s, cx);
            sticky = m.push({ "Offline", "" }, std::nullopt, cx);
        });
    });
    for (int i = 0; i < 10; ++i) {
        w.f.t.platform.advance_clock(50ms);
        w.f.redraw();
    }
    EXPECT_EQ(toasts.read(w.f.app()).toasts().toasts().size(), 2u);
    // The cards' widths in paint order: the older one behind, narrower, then the newest.
    auto card_widths = [&] {
        std::vector<float> widths;
        for (const ui::SceneCommand* c : ui::element_window(w.f.window()).scene().commands()) {
            // The width range picks out the cards: the list's rows are 400 px wide and the help
            // button 24.
            if (auto* q = std::get_if<ui::Quad>(c);
                q && q->bounds.size.width.value >= 280 && q->bounds.size.width.value <= 320) {
                widths.push_back(q->bounds.size.width.value);
            }
        }
        return widths;
    };
    EXPECT_EQ(card_widths(), (std::vector<float> { 304, 320 }));
    if (const char* dir = std::getenv("QUENZA_SCREENSHOT_DIR")) {
        (void)w.f.platform_window().save_png(std::string(dir) + "/toasts.png");
    }
    // Hovered, the stack expands: every card at full width.
    w.f.platform_window().simulate_mouse_move({ px(200), px(30) });
    // Another 1 s makes 1.5 s in all, more than the timed toast's lifetime, yet both cards must
    // still be painted: hovering holds the countdown.
    for (int i = 0; i < 20; ++i) {
        w.f.t.platform.advance_clock(50ms);
        w.f.redraw();
    }
    EXPECT_EQ(card_widths(), (std::vector<float> { 320, 320 }));
    w.f.platform_window().simulate_mouse_move({ px(20), px(250) });
    for (int i = 0; i < 40; ++i) {
        w.f.t.platform.advance_clock(50ms);
        w.f.redraw();
    }
    ASSERT_EQ(toasts.read(w.f.app()).toasts().toasts().size(), 1u)
        << "the timed toast left after 400 + 1000 + 200 ms";
    EXPECT_NE(toasts.read(w.f.app()).toasts().get(sticky), nullptr);
    EXPECT_EQ(toasts.read(w.f.app()).toasts().get(timed), nullptr);

    bool dismissed = false;
    w.f.app().update([&] {
        toasts.update(w.f.app(), [&](kit::ToastManager& m, ui::Context<kit::ToastManager>& cx) {
            dismissed = m.dismiss(sticky, cx);
        });
    });
    EXPECT_TRUE(dismissed);
    // The list is checked 250 ms after `dismiss`, not right away, which gives the card time to
    // leave.
    w.f.t.platform.advance_clock(250ms);
    w.f.redraw();
    EXPECT_TRUE(toasts.read(w.f.app()).toasts().is_empty());
}

} // namespace
