// Handlers that change what is dispatching them: closing their own window, rebinding keys,
// dispatching other actions on the way, moving the focus while a key is being typed.

#include <gtest/gtest.h>

#include "ui/tests/recording_input_handler.h"
#include "ui/tests/test_app.h"

namespace ui {
namespace {

struct CloseWindow : ActionBase<CloseWindow> {
    static constexpr std::string_view action_name = "reentrant_test::CloseWindow";
};
struct Rebind : ActionBase<Rebind> {
    static constexpr std::string_view action_name = "reentrant_test::Rebind";
};
struct Outer : ActionBase<Outer> {
    static constexpr std::string_view action_name = "reentrant_test::Outer";
};
struct Inner : ActionBase<Inner> {
    static constexpr std::string_view action_name = "reentrant_test::Inner";
};
// Shares its key with another action in the tests below but is bound before it, so it runs only if
// the winning handler propagates.
struct Lower : ActionBase<Lower> {
    static constexpr std::string_view action_name = "reentrant_test::Lower";
};

// Every way into a window from outside, each closing the window from inside its own handler.
// Under the address sanitizer, touching the window after its handler returned is a fault.
TEST(ReentrantDispatch, AWindowClosedByItsOwnHandlerLivesUntilTheCallReturns) {
    enum class Route { KeyListener, Action, MouseListener, TextInput, FrameCallback, FrameBuilder };
    // Each route needs an app of its own, since the window is gone by the end of the pass.
    for (Route route : { Route::KeyListener, Route::Action, Route::MouseListener, Route::TextInput,
                         Route::FrameCallback, Route::FrameBuilder }) {
        test::TestApp t;
        t.app.bind_keys({ KeyBinding("cmd-w", std::make_unique<CloseWindow>()) });
        std::string typed;
        // Off at first so that the window can open and draw normally. The builder reads it by
        // reference, and the last route turns it on for a later frame.
        bool close_on_draw = false;
        FocusHandle focus = t.app.new_focus_handle();
        WindowHandle handle = t.open_window([&](Window& window, App&) {
            window.set_frame_builder([&, focus](Window& w, App&) {
                if (close_on_draw) {
                    // The builder carries on after this and keeps using the window, which must
                    // therefore stay alive until the builder has returned.
                    w.remove_window();
                }
                DispatchTree& tree = w.next_frame().dispatch_tree;
                tree.push_node();
                tree.set_focus_handle(focus);
                tree.on_action<CloseWindow>([](const CloseWindow&, Window& w, App&) { w.remove_window(); });
                // There is no phase check, so the window is closed at the first call for q, while
                // the dispatch that made the call still has to finish.
                tree.on_key_down([](const KeyDownEvent& e, DispatchPhase, Window& w, App&) {
                    if (e.keystroke.key == "q") {
                        w.remove_window();
                    }
                });
                tree.pop_node();
                w.on_mouse_event([](const PlatformInput& input, DispatchPhase, Window& w, App&) {
                    if (std::holds_alternative<MouseDownEvent>(input)) {
                        w.remove_window();
                    }
                });
                // The callback runs inside the text insertion, so the window is removed while its
                // own input handler is on the call stack.
                w.handle_input(focus, std::make_unique<test::RecordingInputHandler>(
                                          typed, [](Window& w) { w.remove_window(); }));
            });
            window.focus(focus);
        });
        // The listeners and the input handler exist only once a frame has been built, so one has
        // to be drawn before any input is sent.
        t.platform.run_until_parked();
        HeadlessWindow& headless = t.headless_window();
        switch (route) {
        case Route::KeyListener:
            // q has no binding and gets to the key listener, whereas cmd-w below is resolved to
            // CloseWindow and runs the action handler.
            headless.simulate_keystrokes("q");
            break;
        case Route::Action:
            headless.simulate_keystrokes("cmd-w");
            break;
        case Route::MouseListener:
            headless.simulate_mouse_down({ px(10), px(10) });
            break;
        case Route::TextInput:
            headless.simulate_text_input("x");
            break;
        case Route::FrameCallback:
            (void)handle.update(
                t.app, [](Window& w, App&) { w.on_next_frame([](Window& w, App&) { w.remove_window(); }); });
            // Lets the next frame come, which is when the callback registered above runs and
            // closes the window.
            t.platform.run_until_parked();
            break;
        case Route::FrameBuilder:
            // The flag alone does nothing; the refresh that follows asks for the frame in which
            // the builder sees it.
            close_on_draw = true;
            (void)handle.update(t.app, [](Window& w, App&) { w.refresh(); });
            t.platform.run_until_parked();
            break;
        }
        t.platform.run_until_parked();
        // The window has to be gone both from the app, where its handle no longer resolves, and
        // from the platform's list. The number printed on failure is the route's position in the
        // enum, from 0.
        EXPECT_EQ(t.app.window(handle), nullptr) << static_cast<int>(route);
        EXPECT_TRUE(t.platform.windows().empty()) << static_cast<int>(route);
    }
}

TEST(ReentrantDispatch, AnActionHandlerMayReplaceTheKeyBindings) {
    test::TestApp t;
    std::vector<std::string> log;
    // Builds a new set for each call, since every binding owns its action through a unique_ptr and
    // cannot simply be copied. Rebind comes last and so wins cmd-r, leaving Lower next in line.
    auto bindings = [] {
        std::vector<KeyBinding> b;
        b.emplace_back("cmd-r", std::make_unique<Lower>());
        b.emplace_back("cmd-r", std::make_unique<Rebind>());
        return b;
    };
    t.app.bind_keys(bindings());
    t.app.on_action<Rebind>([&](const Rebind&, App& app) {
        // Frees the bindings the dispatcher is iterating, and the action being handled.
        app.clear_key_bindings();
        // Adds 128 bindings in place of the two, so the keymap's storage is rebuilt while the key
        // is still being dispatched and anything kept from the old one would be stale.
        for (int i = 0; i < 64; ++i) {
            app.bind_keys(bindings());
        }
        log.push_back("rebound");
        // In an unchanged keymap this would pass cmd-r on to Lower, as the new one also holds that
        // binding; "lower" must still be missing from the log.
        app.propagate();
    });
    t.app.on_action<Lower>([&](const Lower&, App&) { log.push_back("lower"); });
    t.open_window();
    t.headless_window().simulate_keystrokes("cmd-r");
    // The declined key does not go on to bindings of the keymap it replaced.
    EXPECT_EQ(log, std::vector<std::string> { "rebound" });
}

// A handler's consume or propagate decision is its own, whatever it dispatches on the way.
TEST(ReentrantDispatch, EachDispatchHasItsOwnPropagationFlag) {
    struct Case {
        const char* name;
        bool outer_propagates;
        bool inner_handled;
        std::vector<std::string> log;
    };
    // With one shared flag both cases would go wrong. In the first, Inner's propagate would leak
    // into Outer's dispatch and add "lower" to the log. In the second, the consumed Inner would
    // clear the propagate that Outer had already asked for, and "lower" would be missing.
    const Case cases[] = {
        { "a consuming handler that dispatches an unhandled action still consumes",
          false,
          false,
          { "inner", "outer" } },
        { "a propagating handler that dispatches a consumed action still propagates",
          true,
          true,
          { "inner", "outer", "lower" } },
    };
    for (const Case& c : cases) {
        test::TestApp t;
        std::vector<std::string> log;
        std::string typed;
        FocusHandle focus = t.app.new_focus_handle();
        t.app.bind_keys({ KeyBinding("a", std::make_unique<Lower>()) });
        // Bound after Lower, so Outer is tried first and Lower follows only if Outer propagates.
        t.app.bind_keys({ KeyBinding("a", std::make_unique<Outer>()) });
        t.app.on_action<Lower>([&](const Lower&, App&) { log.push_back("lower"); });
        t.open_window([&](Window& window, App&) {
            window.set_frame_builder([&, focus](Window& w, App&) {
                DispatchTree& tree = w.next_frame().dispatch_tree;
                tree.push_node();
                tree.set_focus_handle(focus);
                tree.on_action<Inner>([&](const Inner&, Window&, App& app) {
                    log.push_back("inner");
                    if (!c.inner_handled) {
                        app.propagate();
                    }
                });
                tree.on_action<Outer>([&](const Outer&, Window& w, App& app) {
                    if (c.outer_propagates) {
                        // Must come before the nested dispatch: a flag set afterwards would hide
                        // the nested dispatch having reset it.
                        app.propagate();
                    }
                    w.dispatch_action(Inner {});
                    log.push_back("outer");
                });
                tree.pop_node();
                w.handle_input(focus, std::make_unique<test::RecordingInputHandler>(typed));
            });
            window.focus(focus);
        });
        t.headless_window().simulate_keystrokes("a");
        EXPECT_EQ(log, c.log) << c.name;
        // In both cases a handler finally consumes the key, Outer or Lower, so the letter must not
        // also be typed into the focused input.
        EXPECT_EQ(typed, "") << c.name;
    }
}

// Type to search: a key listener on the list moves the focus to the search field, which must
// receive the very character that moved it and those typed before it is drawn.
TEST(ReentrantDispatch, AKeyListenerThatFocusesAFieldHandsItTheTypedCharacter) {
    test::TestApp t;
    std::string search;
    FocusHandle list = t.app.new_focus_handle();
    FocusHandle field = t.app.new_focus_handle();
    t.open_window([&](Window& window, App&) {
        window.set_frame_builder([&, list, field](Window& w, App&) {
            DispatchTree& tree = w.next_frame().dispatch_tree;
            // The list and the field are siblings under one root, so neither is on the other's
            // focus path and the list's listener does not hear keys dispatched from the field.
            tree.push_node();
            tree.push_node();
            tree.set_focus_handle(list);
            tree.on_key_down([field](const KeyDownEvent& e, DispatchPhase phase, Window& w, App&) {
                // key_char is set for keys that produce text, so other keys leave the focus alone.
                // The listener does not stop the key, which lets it go on as text to the newly
                // focused field.
                if (phase == DispatchPhase::Bubble && e.keystroke.key_char) {
                    w.focus(field);
                }
            });
            tree.pop_node();
            tree.push_node();
            tree.set_focus_handle(field);
            tree.pop_node();
            tree.pop_node();
            w.handle_input(field, std::make_unique<test::RecordingInputHandler>(search));
        });
        window.focus(list);
    });
    HeadlessWindow& headless = t.headless_window();
    // Fills in the character by hand, because these keystrokes go straight to simulate_key_down
    // and the listener above acts only on keys that carry one.
    auto letter = [](const char* key) {
        Keystroke keystroke = *Keystroke::parse(key);
        keystroke.key_char = key;
        return keystroke;
    };
    // Both keys arrive before the field is drawn, as one batch of platform events does.
    EXPECT_TRUE(headless.simulate_key_down(letter("f")));
    // The focus has moved by now but no frame shows the field yet, so this key has to wait behind
    // the first and still be reported as handled.
    EXPECT_TRUE(headless.simulate_key_down(letter("o")));
    // Draws the frame with the field focused, after which the waiting characters arrive in the
    // order typed, giving "fo".
    t.platform.run_until_parked();
    EXPECT_EQ(search, "fo");
    // Now that the field is drawn, text reaches it at once with no further run of the platform,
    // and "fo" grows to "foob".
    headless.simulate_input("ob");
    EXPECT_EQ(search, "foob");
}

} // namespace
} // namespace ui
