/*
 * Tests where floating boxes are placed and how tooltips and toasts change over time. Placement
 * and stack layout are plain calculations, called with numbers and compared with worked results.
 * The tooltip tests send requests to an overlay entity and move the platform's test clock, so its
 * timers fire without real waiting. The toast manager is given the current time by its caller
 * instead. One more test draws a toast card and looks it up in the window's accessibility tree.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/elements/element_context.h"
#include "velloc/positioner.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/toast.h"
#include "velloc/tooltip.h"

namespace {

using namespace std::chrono_literals;
using ui::px;
using velloc::Align;
using velloc::Side;

ui::Bounds<ui::Pixels> rect(float x, float y, float w, float h) {
    return { { px(x), px(y) }, { px(w), px(h) } };
}

TEST(Positioner, FlipsAndClampsAtTheWindowEdges) {
    // x and y are the expected top left corner of the placed box. placed is the side finally used,
    // which differs from side after a flip.
    struct Case {
        std::string name;
        ui::Bounds<ui::Pixels> anchor;
        std::optional<Side> side;
        Align align;
        ui::Size<ui::Pixels> size;
        float x, y;
        Side placed;
    };
    // With the margin of 4 passed below, a box 100 wide may start anywhere from x = 4 to 800 - 100
    // - 4 = 696.
    const ui::Size<ui::Pixels> window { px(800), px(600) };
    // In the first case the centre is 300 + 25, so the box starts at 325 - 50 = 275, and its top
    // is 200 - 30 = 170. An anchor at y = 10 would need a top of -20, so the box flips to 30, just
    // below. Where neither side fits and the room is equal, 296 above and below or 396 left and
    // right, a vertical tie goes to the bottom but a horizontal one keeps the preferred side.
    const std::vector<Case> cases {
        { "room above: stays on top",
          rect(300, 200, 50, 20),
          Side::Top,
          Align::Center,
          { px(100), px(30) },
          275,
          170,
          Side::Top },
        { "no side: as top",
          rect(300, 200, 50, 20),
          std::nullopt,
          Align::Center,
          { px(100), px(30) },
          275,
          170,
          Side::Top },
        { "near the top edge: flips below",
          rect(300, 10, 50, 20),
          Side::Top,
          Align::Center,
          { px(100), px(30) },
          275,
          30,
          Side::Bottom },
        { "near the bottom edge: flips above",
          rect(300, 570, 50, 20),
          Side::Bottom,
          Align::Start,
          { px(100), px(30) },
          300,
          540,
          Side::Top },
        { "near the left edge: flips right",
          rect(10, 300, 20, 20),
          Side::Left,
          Align::Center,
          { px(100), px(30) },
          30,
          295,
          Side::Right },
        { "near the right edge: flips left",
          rect(760, 300, 20, 20),
          Side::Right,
          Align::End,
          { px(100), px(30) },
          660,
          290,
          Side::Left },
        { "centred near the right edge: clamped to the margin",
          rect(770, 300, 20, 20),
          Side::Top,
          Align::Center,
          { px(100), px(30) },
          696,
          270,
          Side::Top },
        { "centred at the left edge: clamped to the margin",
          rect(0, 300, 20, 20),
          Side::Top,
          Align::Center,
          { px(100), px(30) },
          4,
          270,
          Side::Top },
        { "too tall for either side: bottom on a tie",
          rect(300, 296, 50, 8),
          Side::Top,
          Align::Center,
          { px(100), px(700) },
          275,
          4,
          Side::Bottom },
        { "too wide for either side: keeps the preferred on a tie",
          rect(396, 300, 8, 20),
          Side::Left,
          Align::Center,
          { px(700), px(30) },
          4,
          295,
          Side::Left },
        { "wider than the window: ends at the near edge",
          rect(300, 300, 20, 20),
          Side::Top,
          Align::Center,
          { px(900), px(30) },
          4,
          270,
          Side::Top },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gap between anchor and box is 0, so the expected positions touch the anchor unless
        // the margin moves them. A box larger than the window ends at the near margin, 4, not at a
        // negative position.
        velloc::Placement p = velloc::place_at_rect(c.anchor, c.side, c.align, 0, c.size, window, 4);
        EXPECT_FLOAT_EQ(p.origin.x.value, c.x);
        EXPECT_FLOAT_EQ(p.origin.y.value, c.y);
        EXPECT_EQ(p.side, c.placed);
    }
    // The box's bottom right corner goes to (50, 50), which would put its origin at (-50, -50), so
    // both coordinates are clamped to 4. Placement at a point has no side to report.
    velloc::Placement corner = velloc::place_at_point({ px(50), px(50) }, velloc::AnchorCorner::BottomRight,
                                                      { px(100), px(100) }, window, 4);
    EXPECT_FLOAT_EQ(corner.origin.x.value, 4);
    EXPECT_FLOAT_EQ(corner.origin.y.value, 4);
    EXPECT_FALSE(corner.side);
}

// Holds a window, a tooltip overlay and a count of its notifications. The member order matters:
// overlay is created from the app of f, and in destruction the observer goes first and the window
// last.
struct TooltipFixture {
    velloc::test::WindowFixture f { [](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); } };
    ui::Entity<velloc::TooltipOverlay> overlay { f.app().new_entity<velloc::TooltipOverlay>(
        [](ui::Context<velloc::TooltipOverlay>&) { return velloc::TooltipOverlay(); }) };
    int notified { 0 };
    ui::Subscription observer;

    TooltipFixture() {
        // The callback captures this, so the fixture must stay where it was built while the
        // subscription is alive.
        observer = f.app().observe(
            overlay, [this](const ui::Entity<velloc::TooltipOverlay>&, ui::App&) { ++notified; });
    }

    // Only x differs between requests, so a test can tell from the anchor which one is being
    // shown.
    static velloc::TooltipRequest request(float x) {
        auto content = std::make_shared<const std::function<ui::AnyElement(ui::Window&, ui::App&)>>(
            [](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); });
        return { content, rect(x, 100, 20, 20), std::nullopt };
    }
    void show(float x) {
        f.app().update([&] {
            overlay.update(f.app(), [&](velloc::TooltipOverlay& o, ui::Context<velloc::TooltipOverlay>& cx) {
                o.request_show(request(x), f.window(), cx);
            });
        });
    }
    // Asks for a hide that takes effect after a grace period and can be overtaken by a new show,
    // whereas hide_now closes the tooltip or drops a waiting one immediately.
    void hide_later() {
        f.app().update([&] {
            overlay.update(f.app(), [&](velloc::TooltipOverlay& o, ui::Context<velloc::TooltipOverlay>& cx) {
                o.request_hide(f.window(), cx);
            });
        });
    }
    void hide_now() {
        f.app().update([&] {
            overlay.update(f.app(), [&](velloc::TooltipOverlay& o, ui::Context<velloc::TooltipOverlay>& cx) {
                o.hide(cx);
            });
        });
    }
    void wait(ui::Duration d) {
        // Moving the clock makes timers due, and draining the queue afterwards runs what they
        // started. Both are needed before the state is read.
        f.t.platform.advance_clock(d);
        f.t.platform.run_until_parked();
    }
    const velloc::TooltipOverlay& read() { return overlay.read(f.app()); }
};

TEST(TooltipOverlay, ShowsAfterItsDelayAndSwitchesAtOnceWithinTheGrace) {
    TooltipFixture t;
    t.show(10);
    // The delay is 500ms: nothing shows at 499ms, and the next millisecond completes it.
    t.wait(499ms);
    EXPECT_FALSE(t.read().current()) << "nothing before the delay";
    t.wait(1ms);
    ASSERT_TRUE(t.read().current());
    EXPECT_EQ(t.read().current()->anchor.origin.x.value, 10);

    t.hide_later();
    t.wait(100ms);
    // The earlier tooltip is still up 100ms into the grace, so the new request replaces it without
    // a wait, and the pending hide is cancelled too.
    t.show(50);
    ASSERT_TRUE(t.read().current()) << "a move within the grace shows at once";
    EXPECT_EQ(t.read().current()->anchor.origin.x.value, 50);
    t.wait(1s);
    EXPECT_TRUE(t.read().current()) << "the old hide never happens";

    t.hide_later();
    // 300ms is enough for the grace to run out, so the following show starts again from the full
    // 500ms.
    t.wait(300ms);
    EXPECT_FALSE(t.read().current());
    t.show(10);
    t.wait(499ms);
    EXPECT_FALSE(t.read().current()) << "after the grace the full delay applies again";
    t.wait(1ms);
    EXPECT_TRUE(t.read().current());
}

TEST(TooltipOverlay, HideBeforeTheDelayAndRestartedRequests) {
    TooltipFixture t;
    t.show(10);
    t.wait(200ms);
    // Nothing is on screen yet, so this cancels the waiting show. The count staying at 0 proves
    // that no tooltip flashed up in between.
    t.hide_later();
    t.wait(2s);
    EXPECT_FALSE(t.read().current());
    EXPECT_EQ(t.read().show_count(), 0u);

    t.show(10);
    t.wait(300ms);
    // The first request would have shown at 500ms. Replacing it at 300ms moves the moment to
    // 800ms, and the check after 499ms more falls just short of that.
    t.show(50);
    t.wait(499ms);
    EXPECT_FALSE(t.read().current()) << "the timer restarts with the newest request";
    t.wait(1ms);
    ASSERT_TRUE(t.read().current());
    EXPECT_EQ(t.read().current()->anchor.origin.x.value, 50);

    t.hide_now();
    // Taken after the first hide, which closes a visible tooltip, so the comparison covers only
    // the second hide, which has nothing to change.
    int before = t.notified;
    t.hide_now();
    EXPECT_EQ(t.notified, before) << "hide on an idle overlay does not notify";

    t.show(10);
    t.hide_now();
    t.wait(1s);
    EXPECT_FALSE(t.read().current()) << "hide while waiting cancels the show";

    t.f.app().update([&] {
        t.overlay.update(t.f.app(), [](velloc::TooltipOverlay& o, ui::Context<velloc::TooltipOverlay>&) {
            o.set_enabled(false);
        });
    });
    t.show(10);
    t.wait(1s);
    EXPECT_FALSE(t.read().current()) << "a disabled overlay ignores requests";
}

TEST(ToastManager, PhasesFollowTimePausesAndDismissal) {
    // A toast takes 400ms to enter and 200ms to leave, and its display time counts in between.
    velloc::ToastManager<int, std::string> m(400ms, 200ms);
    ui::Instant now {};
    m.push(1, "timed", now, 3s);
    m.push(2, "sticky", now, std::nullopt);
    // Adds to the shared time before passing it on, so the steps accumulate. The result lists the
    // toasts that changed phase in that call.
    auto step = [&](ui::Duration d, bool paused = false) {
        now += d;
        return m.advance(now, paused);
    };
    auto r = step(399ms);
    EXPECT_FALSE(r.changed);
    r = step(1ms);
    EXPECT_EQ(r.shown, (std::vector<int> { 1, 2 }));
    // The paused second is left out of the 3s display time. After 2999ms more, toast 1 is still
    // 1ms short, and the next step makes it leave.
    step(1s, true);
    step(2999ms);
    EXPECT_EQ(m.toasts()[0].phase, velloc::ToastPhase::Shown) << "paused time does not count";
    r = step(1ms);
    EXPECT_EQ(r.leaving, (std::vector<int> { 1 }));
    // Leaving takes the full 200ms, after which the toast is handed back as a pair of its id and
    // its content.
    r = step(200ms);
    ASSERT_EQ(r.removed.size(), 1u);
    EXPECT_EQ(r.removed[0].second, "timed");
    step(1h);
    ASSERT_NE(m.get(2), nullptr) << "without a display time it stays";
    // True means that this call started the leaving phase. A toast already leaving and the unknown
    // id 7 both give false.
    EXPECT_TRUE(m.dismiss(2, now));
    EXPECT_FALSE(m.dismiss(2, now));
    EXPECT_FALSE(m.dismiss(7, now));
    r = step(200ms);
    EXPECT_EQ(r.removed.size(), 1u);
    EXPECT_TRUE(m.is_empty());
}

// A card announces itself as an alert, whatever its caller adds.
TEST(Toast, ACardIsAnAlert) {
    velloc::test::WindowFixture f([](ui::Window&, ui::App&) {
        return ui::AnyElement(
            ui::div().size_full().child(velloc::toast("saved").aria_label("Saved").child("Saved")));
    });
    // The card is found by the label its caller added, while the role and subrole come from toast
    // itself, so adding a label and a child must not replace them.
    const ui::AccessibilityNode* card = ui::element_window(f.window()).accessibility().find("Saved");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->info.role, ui::Role::Alert);
    EXPECT_EQ(card->info.subrole, "AXApplicationAlert");
}

TEST(ToastStack, OffsetsOfCollapsedAndExpandedStacks) {
    // Expanded height is 60 + 80 + 50 plus two gaps of 14, which makes 218. The last toast is in
    // front at offset 0, the one before it at 50 + 14 = 64 and the first at 64 + 80 + 14 = 158.
    auto down = velloc::toast_stack_layout({ 60, 80, 50 }, 14, 14, false);
    EXPECT_FLOAT_EQ(down.expanded_height, 218);
    // Collapsed, each toast further back is moved by 14. The height is the furthest reach, 14 + 80
    // = 94, so a tall toast behind can decide it instead of the front one.
    EXPECT_FLOAT_EQ(down.collapsed_height, 94);
    EXPECT_EQ(down.expanded_offsets, (std::vector<float> { 158, 64, 0 }));
    EXPECT_EQ(down.collapsed_offsets, (std::vector<float> { 28, 14, 0 }));
    // The upward stack mirrors the other inside the same height: total minus offset minus the
    // toast's own height. Collapsed, that gives 94 - 28 - 60 = 6, 94 - 14 - 80 = 0 and 94 - 50 =
    // 44.
    auto up = velloc::toast_stack_layout({ 60, 80, 50 }, 14, 14, true);
    EXPECT_EQ(up.expanded_offsets, (std::vector<float> { 0, 74, 168 }));
    EXPECT_EQ(up.collapsed_offsets, (std::vector<float> { 6, 0, 44 }));
    // An empty stack has no gaps to count, so both heights are 0 and not a negative gap.
    auto none = velloc::toast_stack_layout({}, 14, 14, false);
    EXPECT_EQ(none.expanded_height, 0);
    EXPECT_EQ(none.collapsed_height, 0);
}

} // namespace
