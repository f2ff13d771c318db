// What elements tell their listeners beyond pointer basics: keyboard activation of clicks,
// auxiliary clicks, accessibility metadata and actions, and scroll ownership under an overlay.

#include <gtest/gtest.h>

#include "ui/elements/canvas.h"
#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

using test::ElementTest;

using test::at;

// Turns a click into one line that can be compared, such as "mouse middle x2" or "keyboard enter".
// The button's enum value indexes the table, so the names must stay in the enum's order.
std::string describe(const ClickEvent& click) {
    if (click.is_keyboard()) {
        return fmt::format("keyboard {}", click.keyboard->key);
    }
    const char* buttons[] = { "left", "right", "middle", "back", "forward" };
    return fmt::format("mouse {} x{}", buttons[static_cast<int>(click.button())], click.click_count());
}

// A focusable button at the origin and, beside it, one that only listens to other buttons.
struct ClickScene {
    std::vector<std::string> log;
    std::optional<FocusHandle> focus;
    bool bind_enter = false;
    // Declared last, so the window is destroyed before the log and the focus handle that its
    // listeners use.
    std::unique_ptr<ElementTest> e;

    ClickScene() {
        // The closure captures `this`, so a ClickScene has to stay at the address where it was
        // built.
        e = std::make_unique<ElementTest>([this](Window&, App& app) {
            // A handle can be made only once there is an App, hence on the first render. It is
            // then reused: a new handle in each frame would not be the one that received the
            // focus.
            if (!focus) {
                focus.emplace(app.new_focus_handle());
            }
            return into_any_element(div()
                                        .size_full()
                                        .relative()
                                        .child(div()
                                                   .id("button")
                                                   .absolute()
                                                   .size(px(40))
                                                   .track_focus(*focus)
                                                   .on_click([this](const ClickEvent& c, Window&, App&) {
                                                       log.push_back("click " + describe(c));
                                                   })
                                                   .on_aux_click([this](const ClickEvent& c, Window&, App&) {
                                                       log.push_back("aux " + describe(c));
                                                   }))
                                        .child(div()
                                                   .id("aux-only")
                                                   .absolute()
                                                   .left(px(100))
                                                   .size(px(40))
                                                   .on_aux_click([this](const ClickEvent& c, Window&, App&) {
                                                       log.push_back("beside " + describe(c));
                                                   })));
        });
    }
    HeadlessWindow& w() { return e->platform_window(); }
};

TEST(ElementInput, ClicksSayWhichButtonAndWhetherTheKeyboardMadeThem) {
    ClickScene s;
    HeadlessWindow& w = s.w();
    w.simulate_click(at(10, 10));
    w.simulate_click(at(10, 10), MouseButton::Right);
    w.simulate_click(at(10, 10), MouseButton::Middle, 2);
    w.simulate_click(at(110, 10), MouseButton::NavigateBack);
    // A left click on the element that listens only for auxiliary clicks adds nothing to the log.
    w.simulate_click(at(110, 10));
    // An auxiliary press released elsewhere is no click.
    w.simulate_mouse_down(at(110, 10), MouseButton::Right);
    // The press was on the second element and the release is on the button, so neither logs a
    // click, although both listen for the right button.
    w.simulate_mouse_up(at(10, 10), MouseButton::Right);
    // The press above focused the button: enter and space click it, other keys and chords don't.
    w.simulate_keystrokes("enter space a shift-enter cmd-space");
    // Five complete mouse clicks give four entries, since the left click beside the button is
    // ignored. Five keystrokes give two, for plain enter and plain space.
    EXPECT_EQ(s.log, (std::vector<std::string> {
                         "click mouse left x1",
                         "aux mouse right x1",
                         "aux mouse middle x2",
                         "beside mouse back x1",
                         "click keyboard enter",
                         "click keyboard space",
                     }));
}

// No press comes first here, so the button has a focus handle but not the focus, and enter goes
// nowhere.
TEST(ElementInput, OnlyTheFocusedElementIsClickedFromTheKeyboard) {
    ClickScene s;
    s.w().simulate_keystrokes("enter");
    EXPECT_TRUE(s.log.empty());
}

TEST(ElementInput, AccessibilityMetadataIsKeptPerFrameAndActionsRun) {
    int progress = 40;
    std::vector<std::string> log;
    ElementTest e([&](Window&, App&) {
        return into_any_element(
            div()
                .id("dialog")
                .size_full()
                .role(Role::AlertDialog)
                .aria_label("Delete task?")
                .child(div()
                           .id("ok")
                           .size(px(40))
                           .role(Role::Button)
                           .aria_label("Delete")
                           .on_click([&](const ClickEvent& c, Window&, App&) {
                               // Records the kind of click, which shows below how an accessibility
                               // action reaches this listener.
                               log.push_back(c.is_keyboard() ? "keyboard click" : "mouse click");
                           }))
                .child(div()
                           .role(Role::ProgressIndicator)
                           .aria_label("Progress")
                           .aria_numeric_value(progress, 0, 100))
                .child(div()
                           .role(Role::CheckBox)
                           .aria_label("Starred")
                           .aria_checked(true)
                           .aria_selected(false)
                           .aria_expanded(false)
                           .on_a11y_action(AccessibilityAction::Increment,
                                           [&](Window&, App&) { log.push_back("increment"); })));
    });
    // The node pointers below come from this frame's tree, so they are all used before the redraw
    // at the end, after which the tree is fetched again.
    const AccessibilityTree& tree = element_window(e.window()).accessibility();
    // The dialog and its three children; each of the four has a role and a label.
    ASSERT_EQ(tree.nodes().size(), 4u);
    const AccessibilityNode* dialog = tree.find("Delete task?");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->info.role, Role::AlertDialog);
    EXPECT_EQ(tree.children(*dialog).size(), 3u);

    const AccessibilityNode* ok = tree.find("Delete");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->bounds, (Bounds<Pixels> { {}, { px(40), px(40) } }));
    EXPECT_TRUE(ok->has_action(AccessibilityAction::Default)) << "a clickable element can be pressed";
    // Pressing through accessibility runs the ordinary click listener, and the event counts as a
    // keyboard click.
    EXPECT_TRUE(tree.perform(*ok, AccessibilityAction::Default, e.window(), e.t.app));

    const AccessibilityNode* bar = tree.find("Progress");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->info.numeric_value, 40);
    EXPECT_EQ(bar->info.max_value, 100);

    const AccessibilityNode* star = tree.find("Starred");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->info.checked, true);
    EXPECT_EQ(star->info.selected, false);
    EXPECT_EQ(star->info.expanded, false);
    // The checkbox has no click listener, so the default action is refused and logs nothing.
    // Increment works because a listener was registered for it.
    EXPECT_FALSE(tree.perform(*star, AccessibilityAction::Default, e.window(), e.t.app));
    EXPECT_TRUE(tree.perform(*star, AccessibilityAction::Increment, e.window(), e.t.app));
    EXPECT_EQ(log, (std::vector<std::string> { "keyboard click", "increment" }));

    // The build closure reads progress by reference, so the next frame's node carries 80 with
    // nothing else to update.
    progress = 80;
    e.redraw();
    EXPECT_EQ(element_window(e.window()).accessibility().find("Progress")->info.numeric_value, 80);
}

// An overlay that blocks the mouse but not scrolling (a floating header) leaves the wheel to the
// list beneath it; one that blocks everything takes both.
TEST(ElementInput, ScrollOwnershipPassesOverlaysThatOnlyBlockTheMouse) {
    for (bool blocks_scroll : { false, true }) {
        // A new handle for each round, so the second one starts unscrolled and its 0 means that
        // the wheel never reached the list.
        ScrollHandle handle;
        int overlay_moves = 0;
        ElementTest e([&](Window&, App&) {
            // Ten rows of 30 px make 300 px in a 100 px box, which leaves 200 px to scroll: the
            // wheel's 40 px is not cut short. The rows must not shrink, or the column could
            // squeeze them into the box and leave nothing to scroll.
            auto list = div().id("list").flex_col().size(px(100)).overflow_y_scroll().track_scroll(handle);
            for (int i = 0; i < 10; ++i) {
                list = std::move(list).child(div().h(px(30)).flex_shrink_0());
            }
            // Same size as the list and added after it, so it lies on top and the pointer at (50,
            // 50) is over both.
            auto overlay = div().absolute().size(px(100)).on_mouse_move(
                [&](const MouseMoveEvent&, Window&, App&) { ++overlay_moves; });
            overlay =
                blocks_scroll ? std::move(overlay).occlude() : std::move(overlay).block_mouse_except_scroll();
            return into_any_element(
                div().size_full().relative().child(std::move(list)).child(std::move(overlay)));
        });
        e.platform_window().simulate_mouse_move(at(50, 50));
        e.platform_window().simulate_scroll_wheel(at(50, 50), ScrollDelta { ScrollUnit::Pixels, 0, -40 });
        // When the wheel passes through, the offset is the delta itself: -40 moves the content up
        // by 40 px.
        EXPECT_EQ(handle.offset().y, px(blocks_scroll ? 0 : -40)) << blocks_scroll;
        EXPECT_EQ(overlay_moves, 1) << "the overlay is hovered either way";
    }
}

// An element inside a scroll container asks for part of itself to be shown: the container
// scrolls by the least distance that shows it, down or back up, and leaves it be once shown.
TEST(ElementInput, AnAutoscrollRequestScrollsTheContainerAroundIt) {
    ScrollHandle handle;
    std::optional<float> wanted;
    ElementTest e([&](Window&, App&) {
        auto list = div().id("list").flex_col().size(px(100)).overflow_y_scroll().track_scroll(handle);
        for (int i = 0; i < 10; ++i) {
            list = std::move(list).child(div().h(px(30)).flex_shrink_0());
        }
        // 300 px of content; the requesting element's 20 px band starts `wanted` px into it.
        list = std::move(list).child(
            canvas(
                [&](Bounds<Pixels> bounds, ElementContext& cx) {
                    // The canvas follows the 300 px of rows, so its origin minus 300 is the top of
                    // the content. With wanted at 250 and no scrolling yet, the band covers
                    // 250..270 in the list, well below the 100 px viewport. While wanted is empty,
                    // as in the first frame, nothing is requested.
                    if (wanted) {
                        cx.request_autoscroll({ { bounds.origin.x, bounds.origin.y - px(300) + px(*wanted) },
                                                { px(10), px(20) } });
                    }
                },
                [](Bounds<Pixels>, ElementContext&) {})
                .h(px(1))
                .flex_shrink_0());
        return into_any_element(div().size_full().child(std::move(list)));
    });
    struct Case {
        float band_top;
        float offset;
    };
    // The cases share one handle, so their order matters: each starts from the offset the last one
    // left. The band 250..270 needs 270 - 100 = 170 px of scrolling; the viewport then shows
    // 170..270, which already holds 200..220. The band at 40 is above that, so the list goes back
    // until 40 is its top edge.
    const Case cases[] = {
        { 250, -170 }, // below the viewport: its bottom meets the viewport's
        { 200, -170 }, // already shown
        { 40, -40 },   // above: its top meets the viewport's
        { 0, 0 },
    };
    for (const Case& c : cases) {
        wanted = c.band_top;
        // Both frames make the same request, so the offset has to settle on its value and not
        // creep further with each frame.
        e.redraw();
        e.redraw();
        EXPECT_EQ(handle.offset().y, px(c.offset)) << c.band_top;
    }
}

// Reports which view it is drawn for, through a pointer to a vector that the test owns and that
// has to outlive this view.
struct Child {
    std::vector<std::optional<EntityId>>* seen;
    AnyElement render(Window&, Context<Child>&) {
        return into_any_element(
            canvas([this](Bounds<Pixels>, ElementContext& cx) { seen->push_back(cx.current_view()); },
                   [](Bounds<Pixels>, ElementContext&) {}));
    }
};

TEST(ElementInput, ElementsKnowTheViewTheyAreDrawnFor) {
    std::vector<std::optional<EntityId>> seen;
    std::optional<Entity<Child>> child;
    ElementTest e([&](Window&, App& app) {
        // Made once and kept, because a new entity in each frame would have a new id to compare
        // with.
        if (!child) {
            child = app.new_entity<Child>([&] { return Child { &seen }; });
        }
        return into_any_element(
            div()
                .size_full()
                .child(canvas([&](Bounds<Pixels>, ElementContext& cx) { seen.push_back(cx.current_view()); },
                              [](Bounds<Pixels>, ElementContext&) {}))
                .child(*child));
    });
    // One frame has been drawn. The root's own canvas comes first among the children, so its view
    // is at index 0 and the nested view's at index 1.
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(seen[0]);
    EXPECT_NE(seen[0], child->entity_id()) << "the root view";
    EXPECT_EQ(seen[1], child->entity_id());
}

} // namespace
} // namespace ui
