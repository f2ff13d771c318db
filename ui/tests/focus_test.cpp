/*
 * Tests keyboard focus in a window: which handle is focused, which containers hold it, how tabbing
 * moves it, and when callbacks hear of it. Each window has a frame builder that fills a dispatch
 * tree, and containment is judged by the tree last drawn. The tests therefore let the platform run
 * after changes that need a new frame. The fixture draws a fixed panel with four fields, while the
 * last test switches a field in and out of the tree.
 */
#include <gtest/gtest.h>

#include "ui/tests/test_app.h"

namespace ui {
namespace {

// A panel holding three fields; the tab order is given by tab index, not tree order.
class FocusTest : public ::testing::Test {
protected:
    FocusTest() {
        panel.tab_stop(false);
        first.tab_stop(true).tab_index(1);
        second.tab_stop(true).tab_index(2);
        third.tab_stop(true).tab_index(0);
        // Has the same index as third but is not marked as a tab stop, so tabbing must pass over
        // it.
        not_a_stop.tab_index(0);
        handle = t.open_window([this](Window& window, App&) {
            window.set_frame_builder([this](Window& w, App&) {
                DispatchTree& tree = w.next_frame().dispatch_tree;
                tree.push_node();
                tree.set_focus_handle(panel);
                // The drawn order, with third last, differs on purpose from the tab order of third
                // (0), first (1), second (2). Each push needs its pop, so that the fields become
                // siblings inside the panel.
                for (FocusHandle* field : { &first, &second, &not_a_stop, &third }) {
                    tree.push_node();
                    tree.set_focus_handle(*field);
                    tree.pop_node();
                }
                tree.pop_node();
            });
        });
    }

    Window& window() { return t.window(handle); }
    // Lets the platform run until idle, so that checks made afterwards see a drawn frame and
    // delivered callbacks.
    void focus(const FocusHandle& focus) {
        focus.focus(window());
        t.platform.run_until_parked();
    }

    // Must stay the first member: the focus handles below are created from its app, and members
    // are destroyed in reverse order, so the app outlives them.
    test::TestApp t;
    WindowHandle handle;
    FocusHandle panel { t.app.new_focus_handle() };
    FocusHandle first { t.app.new_focus_handle() };
    FocusHandle second { t.app.new_focus_handle() };
    FocusHandle third { t.app.new_focus_handle() };
    FocusHandle not_a_stop { t.app.new_focus_handle() };
};

TEST_F(FocusTest, FocusedAndContainsFocused) {
    EXPECT_FALSE(window().focused());
    focus(second);
    EXPECT_TRUE(second.is_focused(window()));
    // is_focused asks about exactly this handle, while contains_focused also counts focus on a
    // descendant. The panel therefore fails the first and passes the second.
    EXPECT_FALSE(panel.is_focused(window()));
    EXPECT_TRUE(panel.contains_focused(window()));
    EXPECT_FALSE(first.contains_focused(window()));
    EXPECT_EQ(window().focused(), second);
    window().blur();
    EXPECT_FALSE(panel.contains_focused(window()));
}

TEST_F(FocusTest, TabOrderFollowsTabIndexAndSkipsNonStops) {
    std::vector<FocusId> order;
    // With nothing focused, the first step lands on the lowest index. The fourth step wraps from
    // second back to third.
    for (int i = 0; i < 4; ++i) {
        window().focus_next();
        order.push_back(*window().focused_id());
    }
    EXPECT_EQ(order, (std::vector<FocusId> { third.id(), first.id(), second.id(), third.id() }));
    // Wraps the other way, from the first stop in the order to the last.
    window().focus_prev();
    EXPECT_TRUE(second.is_focused(window()));
    // Focus can be placed directly on a handle that is not a tab stop. Going back from there again
    // reaches second.
    focus(not_a_stop);
    window().focus_prev();
    EXPECT_TRUE(second.is_focused(window()));
}

TEST_F(FocusTest, FocusChangesAreReportedOnceAfterTheUpdate) {
    std::vector<std::string> events;
    auto record = [&](const char* what) {
        // The label is captured by value because the parameter is gone when the callback runs. The
        // events vector is shared by reference.
        return [&events, what](Window&, App&) { events.push_back(what); };
    };
    Subscription s1 = window().on_focus(first, record("first focus"));
    Subscription s2 = window().on_blur(first, record("first blur"));
    Subscription s3 = window().on_focus(second, record("second focus"));
    Subscription s4 = window().on_blur(second, record("second blur"));
    Subscription s5 = window().on_focus_in(panel, record("panel in"));
    Subscription s6 = window().on_focus_out(panel, record("panel out"));
    // Expected to stay silent throughout, since focus only ever lands on the fields and never on
    // the panel itself.
    Subscription s7 = window().on_focus(panel, record("panel focus"));

    focus(first);
    // The container hears of the focus entering before the field hears that it has it.
    EXPECT_EQ(events, (std::vector<std::string> { "panel in", "first focus" }));

    // Two changes in one update come out as one.
    events.clear();
    (void)handle.update(t.app, [&](Window& w, App&) {
        w.focus(second);
        w.focus(third);
        w.focus(second);
        EXPECT_TRUE(events.empty());
    });
    // Only the focus before and after the update is compared. The panel reports nothing, because
    // focus moved between two fields inside it.
    EXPECT_EQ(events, (std::vector<std::string> { "first blur", "second focus" }));

    events.clear();
    (void)handle.update(t.app, [&](Window& w, App&) {
        w.focus(first);
        w.focus(second);
    });
    // The update ends on second, where it began, so there is no change to report.
    EXPECT_TRUE(events.empty());

    events.clear();
    window().blur();
    // On leaving, the order is reversed: the field reports first and then the panel.
    EXPECT_EQ(events, (std::vector<std::string> { "second blur", "panel out" }));
}

TEST_F(FocusTest, WeakFocusHandlesUpgradeWhileAHandleLives) {
    std::optional<FocusHandle> transient = t.app.new_focus_handle();
    WeakFocusHandle weak = transient->downgrade();
    // The upgraded handle compares equal to the original, so both refer to the same focus target.
    EXPECT_EQ(weak.upgrade(), transient);
    transient.reset();
    EXPECT_FALSE(weak.upgrade());
}

TEST_F(FocusTest, ActivationObserversSeeTheWindowGainAndLoseActivation) {
    std::vector<bool> seen;
    Subscription observer =
        window().observe_window_activation([&](Window& w, App&) { seen.push_back(w.is_window_active()); });
    // The window starts out active, and the observer is not told about that starting state. It
    // hears only the two later changes, each with the new state already in place.
    EXPECT_TRUE(window().is_window_active());
    t.headless_window().simulate_activation(false);
    t.headless_window().simulate_activation(true);
    EXPECT_EQ(seen, (std::vector<bool> { false, true }));
}

} // namespace
} // namespace ui

namespace ui {
namespace {

TEST(Focus, ContainersHearAboutFocusOnceTheFocusedElementIsDrawnInsideThem) {
    test::TestApp t;
    FocusHandle panel = t.app.new_focus_handle();
    FocusHandle field = t.app.new_focus_handle();
    // Read by the frame builder through a reference, so changing it takes effect at the next
    // frame.
    bool field_shown = false;
    WindowHandle handle = t.open_window([&](Window& window, App&) {
        window.set_frame_builder([&](Window& w, App&) {
            DispatchTree& tree = w.next_frame().dispatch_tree;
            tree.push_node();
            tree.set_focus_handle(panel);
            if (field_shown) {
                tree.push_node();
                tree.set_focus_handle(field);
                tree.pop_node();
            }
            tree.pop_node();
        });
    });
    Window& window = t.window(handle);
    std::vector<std::string> events;
    Subscription in = window.on_focus_in(panel, [&](Window&, App&) { events.push_back("panel in"); });
    Subscription out = window.on_focus_out(panel, [&](Window&, App&) { events.push_back("panel out"); });
    Subscription focus = window.on_focus(field, [&](Window&, App&) { events.push_back("field focus"); });

    // The field can take focus before it is drawn. Only its own callback fires, as no drawn tree
    // places it inside the panel yet.
    field.focus(window);
    EXPECT_EQ(events, std::vector<std::string> { "field focus" });
    field_shown = true;
    // Asks for a new frame, and the run below draws it. Focus has not moved, but the panel now
    // contains it, so only "panel in" is added.
    window.refresh();
    t.platform.run_until_parked();
    EXPECT_EQ(events, (std::vector<std::string> { "field focus", "panel in" }));
    field_shown = false;
    window.refresh();
    t.platform.run_until_parked();
    // Once the field is no longer drawn in the panel, the panel reports that focus has left it,
    // although no code moved the focus.
    EXPECT_EQ(events, (std::vector<std::string> { "field focus", "panel in", "panel out" }));
}

} // namespace
} // namespace ui
