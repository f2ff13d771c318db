// A window whose input waits (its view still reads what its handlers act on): every input waits
// in order and is dispatched once let through, each key on a frame that shows what came before
// it; the window's own frame, title bar and buttons, acts at once all the while.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ui/tests/recording_input_handler.h"
#include "ui/tests/test_app.h"

namespace ui {
namespace {

Point<Pixels> at(float x, float y) {
    return { px(x), px(y) };
}

Bounds<Pixels> box(float x, float y, float width, float height) {
    return { at(x, y), { px(width), px(height) } };
}

// A 40 px title bar with minimise, maximise and close buttons at its right end over content
// below. The content logs the pointer input it gets; Ctrl+O opens a field that takes text only
// once a frame has drawn it.
class HeldWindow {
public:
    HeldWindow() {
        handle = t.open_window([this](Window& window, App&) {
            window.set_frame_builder([this](Window& w, App&) { build(w); });
        });
        window().hold_input();
    }

    Window& window() { return t.window(handle); }
    HeadlessWindow& w() { return t.headless_window(); }
    void release() {
        window().release_input();
        t.platform.run_until_parked();
    }
    void drag(Point<Pixels> from, float dx) {
        w().simulate_mouse_down(from);
        w().simulate_mouse_move({ from.x + px(dx / 2), from.y });
        w().simulate_mouse_move({ from.x + px(dx), from.y });
        w().simulate_mouse_up({ from.x + px(dx), from.y });
    }

    test::TestApp t;
    WindowHandle handle;
    FocusHandle field_focus { t.app.new_focus_handle() };
    bool field_open = false;
    std::string typed;
    std::vector<std::string> log;

    inline static const Point<Pixels> title_bar = at(100, 20);
    inline static const Point<Pixels> minimize = at(312, 20);
    inline static const Point<Pixels> maximize = at(342, 20);
    inline static const Point<Pixels> close = at(372, 20);
    inline static const Point<Pixels> content = at(100, 200);

private:
    void build(Window& window) {
        window.add_window_region(box(0, 0, 400, 40), WindowHitArea::Drag);
        window.add_window_region(box(300, 8, 24, 24), WindowHitArea::Minimize);
        window.add_window_region(box(330, 8, 24, 24), WindowHitArea::Maximize);
        window.add_window_region(box(360, 8, 24, 24), WindowHitArea::Close);
        window.on_mouse_event([this](const PlatformInput& input, DispatchPhase phase, Window&, App&) {
            if (phase != DispatchPhase::Bubble) {
                return;
            }
            if (const auto* down = std::get_if<MouseDownEvent>(&input)) {
                log.push_back(fmt::format("down {},{}", down->position.x.value, down->position.y.value));
            } else if (const auto* up = std::get_if<MouseUpEvent>(&input)) {
                log.push_back(fmt::format("up {},{}", up->position.x.value, up->position.y.value));
            }
        });
        DispatchTree& tree = window.next_frame().dispatch_tree;
        tree.push_node();
        tree.on_key_down([this](const KeyDownEvent& event, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::Bubble) {
                return;
            }
            log.push_back("key " + event.keystroke.key);
            if (event.keystroke.key == "o" && event.keystroke.modifiers.control) {
                field_open = true;
                w.focus(field_focus);
                w.refresh();
                app.stop_propagation();
            }
        });
        if (field_open) {
            tree.push_node();
            tree.set_focus_handle(field_focus);
            window.handle_input(field_focus, std::make_unique<test::RecordingInputHandler>(typed));
            tree.pop_node();
        }
        tree.pop_node();
    }
};

TEST(HeldInput, TheTitleBarAndTheWindowButtonsActAtOnceAndNothingElseDoes) {
    HeldWindow h;
    h.w().simulate_click(HeldWindow::content);
    // A press on the title bar that moves takes the window along, at once.
    h.drag(HeldWindow::title_bar, 20);
    EXPECT_EQ(h.w().window_moves(), 1);
    // A click without a move hands the pointer to no one; a double click maximises.
    h.w().simulate_click(HeldWindow::title_bar);
    EXPECT_EQ(h.w().window_moves(), 1);
    EXPECT_FALSE(h.w().is_maximized());
    h.w().simulate_click(HeldWindow::title_bar, MouseButton::Left, 1);
    h.w().simulate_click(HeldWindow::title_bar, MouseButton::Left, 2);
    EXPECT_TRUE(h.w().is_maximized());
    h.w().simulate_click(HeldWindow::maximize);
    EXPECT_FALSE(h.w().is_maximized());
    // A button pressed and let go elsewhere (over another) does nothing, and moves no window.
    h.drag(HeldWindow::minimize, 60);
    EXPECT_FALSE(h.w().is_minimized());
    EXPECT_EQ(h.w().window_moves(), 1);
    h.w().simulate_click(HeldWindow::minimize);
    EXPECT_TRUE(h.w().is_minimized());
    // Other buttons than the left one wait, as on the content.
    h.w().simulate_click(HeldWindow::title_bar, MouseButton::Right);
    h.w().simulate_keystrokes("x");
    EXPECT_TRUE(h.log.empty());
    EXPECT_TRUE(h.window().is_input_held());

    // What waited comes in order; none of the frame's gestures comes again.
    h.release();
    EXPECT_FALSE(h.window().is_input_held());
    EXPECT_EQ(h.log, (std::vector<std::string> { "down 100,200", "up 100,200", "down 100,20", "up 100,20",
                                                 "key x" }));
    EXPECT_EQ(h.w().window_moves(), 1);

    // Let through, the frame is the content's listeners' again.
    h.log.clear();
    h.w().simulate_click(HeldWindow::close);
    EXPECT_EQ(h.log, (std::vector<std::string> { "down 372,20", "up 372,20" }));
    EXPECT_NE(h.t.app.window(h.handle), nullptr);
}

TEST(HeldInput, APressOnTheTitleBarWhileInputWaitsMovesTheWindowAfterItIsLetThrough) {
    HeldWindow h;
    h.w().simulate_mouse_down(HeldWindow::title_bar);
    h.release();
    h.w().simulate_mouse_move({ px(130), px(20) });
    h.w().simulate_mouse_up({ px(130), px(20) });
    EXPECT_EQ(h.w().window_moves(), 1);
    EXPECT_TRUE(h.log.empty());
}

TEST(HeldInput, TheCloseButtonClosesTheWindowWhileInputWaits) {
    HeldWindow h;
    h.w().simulate_keystrokes("x");
    h.w().simulate_click(HeldWindow::close);
    h.t.platform.run_until_parked();
    EXPECT_EQ(h.t.app.window(h.handle), nullptr);
    EXPECT_TRUE(h.log.empty());
}

// Ctrl+O opens a field, then text for it: the text waits for the frame that draws the field, as
// keys typed ahead of a busy window do. The input is let through from inside an update, as a
// view does once it has read everything, and comes after that update.
TEST(HeldInput, KeysTypedAheadReachWhatTheKeysBeforeThemOpened) {
    HeldWindow h;
    h.w().simulate_keystrokes("ctrl-o m i l k");
    (void)h.handle.update(h.t.app, [&](Window& window, App&) {
        window.release_input();
        EXPECT_FALSE(h.field_open);
    });
    EXPECT_TRUE(h.typed.empty());
    h.t.platform.run_until_parked();
    EXPECT_TRUE(h.field_open);
    EXPECT_EQ(h.typed, "milk");
}

} // namespace
} // namespace ui
