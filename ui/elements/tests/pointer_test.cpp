/*
 * Drives simulated mouse, wheel and key input through a platform window and checks the effects on
 * small element trees. The fixture takes a builder and runs it again for later frames; handlers in
 * the tree write to logs or counters that the test reads back. Because the tree is rebuilt, a
 * changed local that the builder reads shows only after e.redraw() or input that causes a new
 * frame. State captured by reference is declared before the fixture so that it outlives the
 * handlers.
 */
#include <gtest/gtest.h>

#include "ui/action.h"
#include "ui/elements/deferred.h"
#include "ui/elements/tests/element_fixture.h"
#include "ui/elements/uniform_list.h"

namespace ui {
namespace {

using test::ElementTest;

using test::at;

// A 100×100 parent at the origin with a 40×40 child at (10, 10); an optional blocking
// overlay covers the right half of the window.
struct HoverScene {
    // Names in the order the listeners ran. The test clears it between moves, so that a check sees
    // one move only.
    std::vector<std::string> log;
    // Read by build(), so a change takes effect with the next redraw.
    bool overlay = false;

    // The listeners keep the this pointer, so the scene must stay in place for as long as the tree
    // is alive. The padding of 10 leaves a strip of the parent beside the child, and (5, 5) in it
    // is where the test samples the hover colour.
    AnyElement build() {
        auto listener = [this](std::string name) {
            return [this, name](const MouseMoveEvent&, Window&, App&) { log.push_back(name); };
        };
        auto root = div().size_full().relative().child(
            div()
                .id("parent")
                .size(px(100))
                .pl(px(10))
                .pt(px(10))
                .hover([](StyleRefinement s) { return std::move(s).bg(rgb(0x00ff00)); })
                .on_mouse_move(listener("parent"))
                .child(div().id("child").size(px(40)).on_mouse_move(listener("child"))));
        // Added after the parent, so it lies on top. It spans x 50 to 200 and overlaps the parent
        // between 50 and 100.
        if (overlay) {
            root = std::move(root).child(
                div().absolute().top(px(0)).left(px(50)).w(px(150)).h_full().occlude().on_mouse_move(
                    listener("overlay")));
        }
        return into_any_element(std::move(root));
    }
};

TEST(Pointer, HoverFollowsTheTopmostHitboxesAndBlockingHitboxesOcclude) {
    HoverScene scene;
    ElementTest e([&](Window&, App&) { return scene.build(); });
    auto& w = e.platform_window();

    w.simulate_mouse_move(at(20, 20));
    EXPECT_EQ(scene.log, (std::vector<std::string> { "child", "parent" })) << "bubble: innermost first";
    EXPECT_EQ(w.last_frame().pixel(5, 5), 0xff00ff00u) << "hover style applies on the next frame";

    scene.log.clear();
    // (70, 70) is inside the parent's 100 px but past the child, which ends at 50.
    w.simulate_mouse_move(at(70, 70));
    EXPECT_EQ(scene.log, (std::vector<std::string> { "parent" }));

    scene.log.clear();
    w.simulate_mouse_move(at(150, 150));
    EXPECT_TRUE(scene.log.empty());
    EXPECT_EQ(w.last_frame().pixel(5, 5), 0xffffffffu) << "hover style leaves with the pointer";

    scene.overlay = true;
    e.redraw();
    scene.log.clear();
    // This point is inside the parent's bounds as well, so without occlusion the parent would log
    // the move and turn green.
    w.simulate_mouse_move(at(60, 20));
    EXPECT_EQ(scene.log, (std::vector<std::string> { "overlay" })) << "the overlay hides what is beneath";
    EXPECT_EQ(w.last_frame().pixel(5, 5), 0xffffffffu);
    scene.log.clear();
    w.simulate_mouse_move(at(20, 20));
    EXPECT_EQ(scene.log, (std::vector<std::string> { "child", "parent" }));
}

TEST(Pointer, CaptureRunsOuterFirstBubbleInnerFirstAndStopPropagationEndsTheRest) {
    std::vector<std::string> log;
    std::string stop_at;
    ElementTest e([&](Window&, App&) {
        auto record = [&](std::string name) {
            // The name is copied because the listener runs after record() has returned. log and
            // stop_at stay references, so the test can change stop_at without rebuilding the tree.
            return [&, name](const MouseDownEvent&, Window&, App& app) {
                log.push_back(name);
                if (name == stop_at) {
                    app.stop_propagation();
                }
            };
        };
        return into_any_element(div()
                                    .size_full()
                                    .capture_mouse_down(MouseButton::Left, record("outer capture"))
                                    .on_mouse_down(MouseButton::Left, record("outer bubble"))
                                    .child(div()
                                               .size(px(50))
                                               .capture_mouse_down(MouseButton::Left, record("inner capture"))
                                               .on_mouse_down(MouseButton::Left, record("inner bubble"))
                                               .on_mouse_down(MouseButton::Right, record("inner right"))));
    });
    auto& w = e.platform_window();
    w.simulate_click(at(10, 10));
    EXPECT_EQ(
        log, (std::vector<std::string> { "outer capture", "inner capture", "inner bubble", "outer bubble" }));

    struct Case {
        std::string stop;
        std::vector<std::string> expected;
    };
    // A stop in the capture phase also cancels the bubble phase: stopping at the inner capture
    // leaves two names, and neither bubble listener runs.
    for (const Case& c : std::vector<Case> {
             { "outer capture", { "outer capture" } },
             { "inner capture", { "outer capture", "inner capture" } },
             { "inner bubble", { "outer capture", "inner capture", "inner bubble" } },
         }) {
        log.clear();
        stop_at = c.stop;
        w.simulate_click(at(10, 10));
        EXPECT_EQ(log, c.expected) << "stopped at " << c.stop;
    }

    log.clear();
    stop_at.clear();
    // (100, 100) is outside the 50 px inner element, so its listeners are skipped in the capture
    // phase too.
    w.simulate_click(at(100, 100));
    EXPECT_EQ(log, (std::vector<std::string> { "outer capture", "outer bubble" })) << "inner is not hovered";
    log.clear();
    w.simulate_click(at(10, 10), MouseButton::Right);
    EXPECT_EQ(log, (std::vector<std::string> { "inner right" })) << "presses are filtered by button";
}

TEST(Pointer, ClicksNeedPressAndReleaseOnTheSameElementAndCarryTheClickCount) {
    std::vector<std::pair<std::string, int>> clicks;
    ElementTest e([&](Window&, App&) {
        auto button = [&](std::string name, float left) {
            return div().id(name).absolute().left(px(left)).top(px(0)).size(px(40)).on_click(
                [&, name](const ClickEvent& click, Window&, App&) {
                    clicks.emplace_back(name, click.click_count());
                });
        };
        return into_any_element(div().size_full().relative().child(button("a", 0)).child(button("b", 100)));
    });
    auto& w = e.platform_window();
    w.simulate_click(at(10, 10));
    // One simulated click with count 2 adds a single entry, not a 1 followed by a 2.
    w.simulate_click(at(10, 10), MouseButton::Left, 2);
    // A press on one button released on the other is a click for neither, and the right click that
    // follows does not reach on_click. Both show up as entries missing from the final list.
    w.simulate_mouse_down(at(10, 10));
    w.simulate_mouse_up(at(110, 10));
    w.simulate_click(at(110, 10), MouseButton::Right);
    EXPECT_EQ(clicks, (std::vector<std::pair<std::string, int>> { { "a", 1 }, { "a", 2 } }));
}

TEST(Pointer, ScrollContainerScrollsUnderTheWheelAndClamps) {
    ScrollHandle handle;
    int outer_wheel = 0;
    ElementTest e([&](Window&, App&) {
        auto list =
            div().id("list").flex_col().h(px(100)).w(px(100)).overflow_y_scroll().track_scroll(handle);
        // Ten rows of 30 make 300 px in a 100 px view, so the largest scroll is 200. Offsets run
        // the other way, from 0 down to -200.
        for (int i = 0; i < 10; ++i) {
            list = std::move(list).child(
                div().h(px(30)).flex_shrink_0().bg(i % 2 ? rgb(0xff0000) : rgb(0x0000ff)));
        }
        return into_any_element(
            div()
                .size_full()
                .on_scroll_wheel([&](const ScrollWheelEvent&, Window&, App&) { ++outer_wheel; })
                .child(std::move(list)));
    });
    auto& w = e.platform_window();
    EXPECT_EQ(handle.max_offset(), (Size<Pixels> { px(0), px(200) }));

    w.simulate_scroll_wheel(at(50, 50), { ScrollUnit::Pixels, 0, -45 });
    EXPECT_EQ(handle.offset().y, px(-45));
    // Row 1 (red) now ends at y 15 in the window, where row 2 (blue) starts.
    EXPECT_EQ(w.last_frame().pixel(50, 14), 0xffff0000u);
    EXPECT_EQ(w.last_frame().pixel(50, 16), 0xff0000ffu);
    EXPECT_EQ(outer_wheel, 0) << "the container owns the wheel while it can scroll";

    // Only 155 px of scrolling are left here, so the offset stops at -200 and the outer listener
    // receives the event as well.
    w.simulate_scroll_wheel(at(50, 50), { ScrollUnit::Lines, 0, -100 });
    EXPECT_EQ(handle.offset().y, px(-200)) << "clamped at the end";
    w.simulate_scroll_wheel(at(50, 50), { ScrollUnit::Pixels, 0, 500 });
    EXPECT_EQ(handle.offset().y, px(0)) << "clamped at the start";

    w.simulate_scroll_wheel(at(150, 150), { ScrollUnit::Pixels, 0, -10 });
    EXPECT_EQ(handle.offset().y, px(0)) << "not under the pointer";
    // The two deltas cut short at the ends passed on too, for over-scroll and outer containers.
    EXPECT_EQ(outer_wheel, 3);

    handle.set_offset({ px(0), px(-999) });
    e.redraw();
    EXPECT_EQ(handle.offset().y, px(-200)) << "an offset set from outside is clamped at layout";
    handle.scroll_to_item(0);
    e.redraw();
    EXPECT_EQ(handle.offset().y, px(0));
    // Item 5 spans 150 to 180. Seen from the start it lies below the 100 px view, so its end is
    // lined up with the view's end: 100 - 180 = -80.
    handle.scroll_to_item(5);
    e.redraw();
    EXPECT_EQ(handle.offset().y, px(-80)) << "the least scrolling that shows item 5 whole";
}

TEST(Pointer, CursorFollowsTheHoveredHitboxAndActiveStyleLastsWhilePressed) {
    ElementTest e([&](Window&, App&) {
        return into_any_element(
            div()
                .size_full()
                .cursor(CursorStyle::IBeam)
                .child(div()
                           .id("button")
                           .size(px(40))
                           .cursor_pointer()
                           .bg(rgb(0x0000ff))
                           .active([](StyleRefinement s) { return std::move(s).bg(rgb(0xff0000)); })
                           .on_click([](const ClickEvent&, Window&, App&) {})));
    });
    auto& w = e.platform_window();
    ElementWindow& ew = element_window(e.window());
    w.simulate_mouse_move(at(10, 10));
    // The style is read at both ends: from the element window and from the platform window that
    // must receive it.
    EXPECT_EQ(ew.cursor_style(), CursorStyle::PointingHand);
    EXPECT_EQ(w.cursor_style(), CursorStyle::PointingHand) << "the platform window shows it";
    w.simulate_mouse_move(at(100, 100));
    EXPECT_EQ(ew.cursor_style(), CursorStyle::IBeam);
    EXPECT_EQ(w.cursor_style(), CursorStyle::IBeam);

    w.simulate_mouse_down(at(10, 10));
    EXPECT_EQ(w.last_frame().pixel(5, 5), 0xffff0000u);
    // Moves the pointer out while the button is held; the red fill shows that the active style
    // follows the press, not the hover.
    w.simulate_mouse_move(at(100, 100));
    EXPECT_EQ(w.last_frame().pixel(5, 5), 0xffff0000u) << "still pressed away from the element";
    w.simulate_mouse_up(at(100, 100));
    EXPECT_EQ(w.last_frame().pixel(5, 5), 0xff0000ffu);
}

// An action without data. The test binds a key to it and the list handles it by type, so key press
// and handler meet only through this struct.
struct DeleteTask : ActionBase<DeleteTask> {
    static constexpr std::string_view action_name = "elements_test::DeleteTask";
};

TEST(Pointer, KeyContextsFocusAndActionsFromElementsDriveKeyBindings) {
    std::vector<std::string> log;
    std::optional<FocusHandle> list_focus;
    std::optional<FocusHandle> field_focus;
    ElementTest e([&](Window&, App& app) {
        // Creating handles needs the App, which the builder receives. They are made once and
        // reused, since fresh handles on each rebuild would no longer match the focused one.
        if (!list_focus) {
            list_focus = app.new_focus_handle();
            field_focus = app.new_focus_handle();
        }
        return into_any_element(div().key_context("Quenza").size_full().child(
            div()
                .id("list")
                .key_context("TaskList")
                .track_focus(*list_focus)
                .size(px(100))
                .on_action<DeleteTask>([&](const DeleteTask&, Window&, App&) { log.push_back("list"); })
                .child(div().key_context("Input").track_focus(*field_focus).size(px(20)))));
    });
    // !Input keeps the binding off while the field inside the list is focused, even though the
    // list's own context still applies there.
    e.t.app.bind_keys({ KeyBinding("backspace", std::make_unique<DeleteTask>(), "TaskList && !Input") });
    auto& w = e.platform_window();

    w.simulate_click(at(50, 50));
    EXPECT_TRUE(list_focus->is_focused(e.window())) << "a press focuses the tracked handle";
    w.simulate_keystrokes("backspace");
    EXPECT_EQ(log, (std::vector<std::string> { "list" }));
    auto stack = e.window().context_stack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_TRUE(stack[0]->contains("Quenza"));
    EXPECT_TRUE(stack[1]->contains("TaskList"));

    w.simulate_click(at(5, 5));
    EXPECT_TRUE(field_focus->is_focused(e.window())) << "the innermost tracked element takes the focus";
    EXPECT_TRUE(list_focus->contains_focused(e.window()));
    w.simulate_keystrokes("backspace");
    EXPECT_EQ(log.size(), 1u) << "the predicate fails inside the field";
}

} // namespace
} // namespace ui

namespace ui {
namespace {

TEST(Pointer, UniformListBuildsOnlyVisibleRowsAndScrolls) {
    ScrollHandle handle;
    std::vector<std::pair<size_t, size_t>> ranges;
    test::ElementTest e([&](Window&, App&) {
        return into_any_element(
            div().size_full().child(uniform_list("rows", 100,
                                                 [&](ItemRange range, Window&, App&) {
                                                     // Records each requested range. The checks look at
                                                     // the last one, so earlier requests do not matter.
                                                     ranges.emplace_back(range.start, range.end);
                                                     std::vector<AnyElement> rows;
                                                     // Returns one element per index of the half-open
                                                     // range. The colour goes by the index in the whole
                                                     // list, so a row keeps it while scrolling.
                                                     for (size_t i = range.start; i < range.end; ++i) {
                                                         rows.push_back(into_any_element(div().h(px(20)).bg(
                                                             i % 2 ? rgb(0xff0000) : rgb(0x0000ff))));
                                                     }
                                                     return rows;
                                                 })
                                        .track_scroll(handle)
                                        .w(px(100))
                                        .h(px(100))));
    });
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back(), (std::pair<size_t, size_t> { 0, 5 }));
    // 100 rows of 20 make 2000 px, less the 100 px view: the full length counts although the last
    // request was for five rows.
    EXPECT_EQ(handle.max_offset().height, px(1900));

    auto& w = e.platform_window();
    w.simulate_scroll_wheel({ px(50), px(50) }, { ScrollUnit::Pixels, 0, -30 });
    EXPECT_EQ(handle.offset().y, px(-30));
    // The view now covers 30 to 130 of the content. 30 / 20 rounds down to row 1 and 130 / 20
    // rounds up to 7, the exclusive end, so partly visible rows are built too.
    EXPECT_EQ(ranges.back(), (std::pair<size_t, size_t> { 1, 7 }));
    // Row 1 (red) spans -10..10 in the window, row 2 (blue) 10..30.
    EXPECT_EQ(w.last_frame().pixel(50, 5), 0xffff0000u);
    EXPECT_EQ(w.last_frame().pixel(50, 15), 0xff0000ffu);
    EXPECT_EQ(w.last_frame().pixel(150, 15), 0xffffffffu);

    // Row 99 ends at 2000, so showing it scrolls to the limit of 1900, where the first visible row
    // is 1900 / 20 = 95.
    handle.scroll_to_item(99);
    e.redraw();
    EXPECT_EQ(handle.offset().y, px(-1900));
    EXPECT_EQ(ranges.back(), (std::pair<size_t, size_t> { 95, 100 }));
}

// An action without data, bound to escape and handled by the pane, outside the deferred element.
struct CloseDialog : ActionBase<CloseDialog> {
    static constexpr std::string_view action_name = "elements_test::CloseDialog";
};

TEST(Pointer, DeferredElementsDispatchKeysThroughTheirAncestors) {
    std::vector<std::string> log;
    std::optional<FocusHandle> field;
    test::ElementTest e([&](Window&, App& app) {
        if (!field) {
            field = app.new_focus_handle();
        }
        return into_any_element(div().key_context("Quenza").size_full().child(
            div()
                .key_context("Pane")
                .size(px(100))
                .on_action<CloseDialog>([&](const CloseDialog&, Window&, App&) { log.push_back("pane"); })
                .child(deferred(div().key_context("Dialog").track_focus(*field).size(px(20))))));
    });
    // This predicate needs a Dialog context below a Pane. If the deferred child lost its
    // ancestors' contexts, the key would do nothing.
    e.t.app.bind_keys({ KeyBinding("escape", std::make_unique<CloseDialog>(), "Pane > Dialog") });
    // Focus is set by code here instead of by a press. run_until_parked then lets pending work
    // finish before the context stack is read.
    e.window().focus(*field);
    e.t.platform.run_until_parked();

    auto stack = e.window().context_stack();
    ASSERT_EQ(stack.size(), 3u) << "the dialog's contexts continue its ancestors'";
    EXPECT_TRUE(stack[0]->contains("Quenza"));
    EXPECT_TRUE(stack[1]->contains("Pane"));
    EXPECT_TRUE(stack[2]->contains("Dialog"));
    e.platform_window().simulate_keystrokes("escape");
    EXPECT_EQ(log, (std::vector<std::string> { "pane" })) << "the ancestor's handler sees the action";
}

TEST(Pointer, LeavingAPointerElementRestoresTheArrowOnThePlatformWindow) {
    // The builder reads this flag, so clearing it and redrawing drops the cursor request without
    // any mouse input.
    bool pointer = true;
    test::ElementTest e([&](Window&, App&) {
        auto link = div().id("link").size(px(40));
        return into_any_element(
            div().size_full().child(pointer ? std::move(link).cursor_pointer() : std::move(link)));
    });
    auto& w = e.platform_window();
    w.simulate_mouse_move(at(150, 150));
    EXPECT_EQ(w.cursor_style(), CursorStyle::Arrow);
    w.simulate_mouse_move(at(10, 10));
    EXPECT_EQ(w.cursor_style(), CursorStyle::PointingHand);
    w.simulate_mouse_move(at(150, 10));
    EXPECT_EQ(w.cursor_style(), CursorStyle::Arrow);

    // The element stops asking for the pointer under a still pointer: the next frame restores
    // the arrow.
    w.simulate_mouse_move(at(10, 10));
    EXPECT_EQ(w.cursor_style(), CursorStyle::PointingHand);
    pointer = false;
    // With no mouse move, the redraw alone has to work out the cursor again from the new tree.
    e.redraw();
    EXPECT_EQ(w.cursor_style(), CursorStyle::Arrow);
}

} // namespace
} // namespace ui
