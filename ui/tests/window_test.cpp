/*
 * Drives windows and the app through a headless platform and checks what the app and the platform
 * each see: window lifetime, frames, input, text composition, timers and pixels. A typical test
 * opens a window through TestApp, which runs the platform until it is idle, so the first frame is
 * built before the test goes on. It then simulates a platform event or updates through a
 * WindowHandle, and runs the platform or advances its clock where the effect waits for a frame or
 * a timer. Handles outlive their windows and report an error afterwards, while a Window reference
 * is good only as long as the window is.
 */
#include <gtest/gtest.h>

#include "ui/scene/scene.h"
#include "ui/tests/test_app.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// An update through a handle returns a result that holds either the callback's value or an error,
// so code that keeps a handle past the window's life gets a message instead of a dangling window.
TEST(Window, HandleUpdatesFailOnceTheWindowIsGone) {
    test::TestApp t;
    std::vector<WindowId> closed;
    Subscription on_closed =
        t.app.on_window_closed([&](WindowHandle h, App&) { closed.push_back(h.window_id()); });
    WindowHandle handle = t.open_window();
    EXPECT_EQ(t.app.windows().size(), 1u);
    auto size = handle.update(t.app, [](Window& w, App&) { return w.viewport_size(); });
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, default_window_size);

    // The close is complete when this call returns: the observer has run and the window has left
    // the list, with no further turn of the platform.
    t.headless_window().simulate_close();
    EXPECT_EQ(closed, std::vector<WindowId> { handle.window_id() });
    EXPECT_TRUE(t.app.windows().empty());
    auto gone = handle.update(t.app, [](Window&, App&) {});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message(), "window not found");
}

// Removal has two steps. remove_window marks the window, and from then on its handle fails; the
// window itself is dropped only when the running update ends, as the callback still holds a
// reference to it.
TEST(Window, ClosingFromInsideAnUpdateWaitsForTheUpdateToEnd) {
    test::TestApp t;
    WindowHandle handle = t.open_window();
    (void)handle.update(t.app, [&](Window& w, App& app) {
        w.remove_window();
        EXPECT_FALSE(handle.update(app, [](Window&, App&) {}));
        // The object itself stays valid until the update returns.
        EXPECT_TRUE(w.is_removed());
    });
    // The update has returned, so the lookup finds nothing. Code that keeps a Window pointer
    // across updates has to expect this.
    EXPECT_EQ(t.app.window(handle), nullptr);
}

// These calls pass through to the platform window, so the test reads the effect there or from the
// state the platform reports back. A double click toggles: the first maximizes, the second
// restores.
TEST(Window, TitleBarServicesReachThePlatformWindow) {
    test::TestApp t;
    WindowHandle handle = t.open_window();
    Window& window = t.window(handle);
    HeadlessWindow& headless = t.headless_window();
    window.start_window_move();
    EXPECT_EQ(headless.window_moves(), 1);
    EXPECT_FALSE(window.is_maximized());
    window.titlebar_double_click();
    EXPECT_TRUE(window.is_maximized());
    window.titlebar_double_click();
    EXPECT_FALSE(window.is_maximized());

    // The window manager's frame takes nothing from the content; one the app draws does.
    EXPECT_EQ(window.window_decorations(), WindowDecorations::Server);
    EXPECT_EQ(window.client_inset(), Edges<Pixels> {});
    // Simulates a switch to decorations drawn by the app with a 10 px edge on all four sides. The
    // window reports the new mode and inset at once.
    headless.simulate_client_decorations(Edges<Pixels>::all(px(10)));
    EXPECT_EQ(window.window_decorations(), WindowDecorations::Client);
    EXPECT_EQ(window.client_inset(), Edges<Pixels>::all(px(10)));
}

TEST(Window, UpdatesFailWhileTheAppIsQuitting) {
    test::TestApp t;
    WindowHandle handle = t.open_window();
    t.app.quit();
    EXPECT_TRUE(t.platform.quit_requested());
    // The window has not been closed, so the message differs from the "window not found" of a
    // stale handle.
    EXPECT_EQ(handle.update(t.app, [](Window&, App&) {}).error().message(), "app is quitting");
}

// A frame is built when the window is dirty, not each time the platform runs. Next-frame callbacks
// wait for a frame turn, and one registered from inside another waits for the turn after that.
TEST(Window, FramesAreDrawnWhenDirtyAndNextFrameCallbacksRunFirst) {
    test::TestApp t;
    int frames = 0;
    std::vector<std::string> order;
    WindowHandle handle = t.open_window([&](Window& w, App&) {
        w.set_frame_builder([&](Window&, App&) {
            ++frames;
            order.push_back("frame");
        });
    });
    EXPECT_EQ(frames, 1);
    // Nothing has changed since the first frame, so this run must leave the count at 1.
    t.platform.run_until_parked();
    EXPECT_EQ(frames, 1);

    Window& window = t.window(handle);
    // Two hops: the second callback is registered by the first and runs a frame later.
    window.on_next_frame([&](Window& w, App&) {
        order.push_back("hop 1");
        w.on_next_frame([&](Window&, App&) { order.push_back("hop 2"); });
    });
    t.platform.run_until_parked();
    // One run for each hop: the first run executes hop 1, which queues hop 2 for this one.
    t.platform.run_until_parked();
    // The only "frame" is the one from opening the window: waiting callbacks alone do not make it
    // dirty, so the builder did not run again.
    EXPECT_EQ(order, (std::vector<std::string> { "frame", "hop 1", "hop 2" }));

    // refresh marks the window dirty, but the builder runs only when the platform next does.
    window.refresh();
    t.platform.run_until_parked();
    EXPECT_EQ(frames, 2);
}

// A request covers one further frame, so an animation has to ask again in each frame it builds.
TEST(Window, AnimationFramesKeepComingOnlyWhileRequested) {
    test::TestApp t;
    int frames = 0;
    int remaining = 3;
    t.open_window([&](Window& w, App&) {
        w.set_frame_builder([&](Window& w, App&) {
            ++frames;
            // The first three frames see 3, 2 and 1 and ask for another; the fourth sees 0 and
            // does not. That makes four frames in all, one from opening and three from the clock.
            if (remaining-- > 0) {
                w.request_animation_frame();
            }
        });
    });
    EXPECT_EQ(frames, 1);
    // Six ticks are more than the three that are needed, so the count also shows that frames stop.
    for (int i = 0; i < 6; ++i) {
        t.platform.advance_clock(16ms);
    }
    EXPECT_EQ(frames, 4);
}

// A minimal entity for several tests below; a change in the value shows that a callback reached
// it.
struct View {
    int value { 0 };
};

// The frame builder never reads the view, yet notify still leads to a redraw of the window.
TEST(Window, NotifyingAnEntityRedrawsTheWindow) {
    test::TestApp t;
    int frames = 0;
    t.open_window([&](Window& w, App&) { w.set_frame_builder([&](Window&, App&) { ++frames; }); });
    auto view = t.app.new_entity<View>([] { return View {}; });
    // Lets any work left from creating the entity finish first, so that the count taken next is a
    // stable base.
    t.platform.run_until_parked();
    int before = frames;
    view.update(t.app, [](View& v, Context<View>& cx) {
        ++v.value;
        cx.notify();
    });
    t.platform.run_until_parked();
    EXPECT_EQ(frames, before + 1);
}

// Sizes and positions are in logical pixels, so a scale factor of 2 leaves the 800 by 600 viewport
// as it is. The factor is set before the window opens, so that the window starts with it.
TEST(Window, GeometryComesFromThePlatformWindow) {
    test::TestApp t;
    t.platform.set_scale_factor(2);
    WindowOptions options;
    options.bounds = Bounds<Pixels> { { px(10), px(20) }, { px(800), px(600) } };
    // Opened directly on the app because TestApp::open_window always passes default options.
    WindowHandle handle = *t.app.open_window(options);
    Window& window = t.window(handle);
    EXPECT_EQ(window.viewport_size(), (Size<Pixels> { px(800), px(600) }));
    EXPECT_EQ(window.bounds().origin, (Point<Pixels> { px(10), px(20) }));
    EXPECT_EQ(window.scale_factor(), 2);
    EXPECT_EQ(window.rem_size(), px(16));

    int bounds_changes = 0;
    Subscription observer = window.observe_window_bounds([&](Window&, App&) { ++bounds_changes; });
    t.headless_window().simulate_resize({ px(900), px(700) }, 1.5f);
    // Size and scale changed in the same event, and the observer hears of them once.
    EXPECT_EQ(bounds_changes, 1);
    EXPECT_EQ(window.viewport_size(), (Size<Pixels> { px(900), px(700) }));
    EXPECT_EQ(window.scale_factor(), 1.5f);

    // Default windows are centred on the primary display.
    WindowHandle centred = t.open_window();
    // The display is 1920 by 1080 and the default window 760 by 560, so the origin is (1920 - 760)
    // / 2 = 580 and (1080 - 560) / 2 = 260.
    EXPECT_EQ(t.window(centred).bounds().origin, (Point<Pixels> { px(580), px(260) }));
}

// The window keeps the last mouse position and modifiers it was sent. A new set of modifiers
// replaces the old one and is not merged into it: after the shift event alt is off again.
TEST(Window, ModifiersAndMousePositionFollowInput) {
    test::TestApp t;
    WindowHandle handle = t.open_window();
    Window& window = t.window(handle);
    t.headless_window().simulate_event(
        MouseMoveEvent { { px(30), px(40) }, std::nullopt, Modifiers { .alt = true } });
    EXPECT_EQ(window.mouse_position(), (Point<Pixels> { px(30), px(40) }));
    EXPECT_TRUE(window.modifiers().alt);
    t.headless_window().simulate_event(ModifiersChangedEvent { Modifiers { .shift = true } });
    EXPECT_TRUE(window.modifiers().shift);
    EXPECT_FALSE(window.modifiers().alt);
}

// One press goes through the listeners twice: in capture in the order they were registered while
// painting, then in bubble in reverse, so the listener painted last gets the first chance to
// handle it.
TEST(Window, MouseListenersCaptureInPaintOrderAndBubbleTopmostFirst) {
    test::TestApp t;
    std::vector<std::string> log;
    // Captured by reference, so the second press sees the new value without a new frame being
    // built.
    bool stop_at_top = false;
    t.open_window([&](Window& w, App&) {
        w.set_frame_builder([&](Window& w, App&) {
            for (std::string name : { "bottom", "top" }) {
                w.on_mouse_event(
                    [&, name](const PlatformInput& input, DispatchPhase phase, Window&, App& app) {
                        // Listeners are handed other input as well, so everything but a press is
                        // left out of the log.
                        if (!std::holds_alternative<MouseDownEvent>(input)) {
                            return;
                        }
                        log.push_back(name + (phase == DispatchPhase::Capture ? " capture" : " bubble"));
                        if (stop_at_top && name == "top" && phase == DispatchPhase::Bubble) {
                            // Stopping in bubble comes too late to affect capture: both listeners
                            // have logged theirs, and only the bottom one's bubble is missing.
                            app.stop_propagation();
                        }
                    });
            }
        });
    });
    t.headless_window().simulate_event(MouseDownEvent { MouseButton::Left, { px(1), px(1) }, {}, 1 });
    EXPECT_EQ(log,
              (std::vector<std::string> { "bottom capture", "top capture", "top bubble", "bottom bubble" }));
    log.clear();
    stop_at_top = true;
    auto result =
        t.headless_window().simulate_event(MouseDownEvent { MouseButton::Left, { px(1), px(1) }, {}, 1 });
    EXPECT_EQ(log, (std::vector<std::string> { "bottom capture", "top capture", "top bubble" }));
    // The platform gets the outcome back, so it can tell that the app consumed the event.
    EXPECT_FALSE(result.propagate);
}

// Records what the platform's text input reaches, in UTF-16 units.
class ImeRecorder : public InputHandler {
public:
    // A new recorder is made for each frame, so the log is owned by the test and has to outlive
    // them all.
    explicit ImeRecorder(std::vector<std::string>& calls) : m_calls(calls) {}
    std::optional<Utf16Selection> selected_text_range(bool, Window&, App&) override {
        // An empty selection, a caret at unit 2, whatever was typed. The test reads this value
        // back through the platform window.
        return Utf16Selection { { 2, 2 }, false };
    }
    std::optional<Utf16Range> marked_text_range(Window&, App&) override { return m_marked; }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>&, Window&,
                                              App&) override {
        return std::nullopt;
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Window&,
                               App&) override {
        // Without a range the text replaces the marked text if there is any, and otherwise the
        // selection. The log tells that case from an explicit range.
        m_calls.push_back(fmt::format("replace {} '{}'", range ? "range" : "marked-or-selection", text));
        // Committed text ends the composition, so nothing stays marked.
        m_marked.reset();
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                        std::optional<Utf16Range> selected, Window&, App&) override {
        m_calls.push_back(fmt::format("mark '{}' selected {}..{}", text, selected ? selected->start : 0,
                                      selected ? selected->end : 0));
        // The mark is always 0..2, which fits the two-unit text the test composes. Empty text
        // means the composition was cancelled and clears the mark.
        m_marked = text.empty() ? std::nullopt : std::optional(Utf16Range { 0, 2 });
    }
    void unmark_text(Window&, App&) override { m_calls.push_back("unmark"); }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Window&, App&) override {
        return std::nullopt;
    }
    std::optional<uint32_t> character_index_for_point(Point<Pixels>, Window&, App&) override { return 0; }

private:
    std::vector<std::string>& m_calls;
    std::optional<Utf16Range> m_marked;
};

// The platform window has an input handler only while the field that registered it has focus. The
// test follows one composition from marked text to commit, then plain typing, then the loss of
// focus.
TEST(Window, TextInputAndCompositionReachTheFocusedHandler) {
    test::TestApp t;
    std::vector<std::string> calls;
    FocusHandle field = t.app.new_focus_handle();
    FocusHandle elsewhere = t.app.new_focus_handle();
    WindowHandle handle = t.open_window([&](Window& w, App&) {
        w.set_frame_builder([&](Window& w, App&) {
            DispatchTree& tree = w.next_frame().dispatch_tree;
            tree.push_node();
            // Ties the node to the focus handle. The handler below is registered for the same
            // handle, which is how focus selects it.
            tree.set_focus_handle(field);
            w.handle_input(field, std::make_unique<ImeRecorder>(calls));
            tree.pop_node();
        });
    });
    HeadlessWindow& platform_window = t.headless_window();
    // A frame has been built by now, but nothing is focused, so the handler it registered is not
    // given to the platform.
    EXPECT_EQ(platform_window.input_handler(), nullptr);

    field.focus(t.window(handle));
    // Runs the platform after the focus change so that the handler is installed before it is used.
    t.platform.run_until_parked();
    ASSERT_NE(platform_window.input_handler(), nullptr);

    // The text is two UTF-16 units long, so the selection 2..2 is a caret at its end.
    platform_window.simulate_ime_composition("にほ", Utf16Range { 2, 2 });
    EXPECT_EQ(platform_window.input_handler()->marked_text_range(), (Utf16Range { 0, 2 }));
    platform_window.simulate_ime_commit("日本");
    platform_window.simulate_input("a");
    // Marking, committing and typing arrive as three calls in that order. The last two carry no
    // range, so the handler itself decides what is replaced.
    EXPECT_EQ(calls,
              (std::vector<std::string> { "mark 'にほ' selected 2..2", "replace marked-or-selection '日本'",
                                          "replace marked-or-selection 'a'" }));
    EXPECT_EQ(platform_window.input_handler()->selected_text_range(false)->range, (Utf16Range { 2, 2 }));

    // Once focus moves away the field no longer receives text.
    elsewhere.focus(t.window(handle));
    // The handler goes as soon as focus moves, without another frame, so no text can slip into the
    // field in between.
    EXPECT_EQ(platform_window.input_handler(), nullptr);
    calls.clear();
    platform_window.simulate_input("b");
    EXPECT_TRUE(calls.empty());
}

struct Quit : ActionBase<Quit> {
    static constexpr std::string_view action_name = "window_test::Quit";
};

// Checks both directions: what the app hands to the platform, such as an opened URL or the menus,
// and what the platform hands to the app, such as URLs it was asked to open.
TEST(App, ClipboardUrlsDisplaysAndMenus) {
    test::TestApp t;
    t.app.write_to_clipboard(ClipboardItem::plain("copied"));
    EXPECT_EQ(t.app.read_from_clipboard()->text(), "copied");

    t.app.open_url("https://example.com/help");
    EXPECT_EQ(t.platform.opened_urls(), std::vector<std::string> { "https://example.com/help" });

    std::vector<std::string> received;
    t.app.on_open_urls([&](std::vector<std::string> urls, App&) { received = std::move(urls); });
    t.platform.simulate_open_urls({ "quenza://oauth/callback?code=1" });
    EXPECT_EQ(received, std::vector<std::string> { "quenza://oauth/callback?code=1" });

    ASSERT_EQ(t.app.displays().size(), 1u);
    EXPECT_EQ(t.app.displays()[0].bounds.size, (Size<Pixels> { px(1920), px(1080) }));

    t.app.set_menus({ Menu {
        "The Quenza", { MenuItem::action_item("Quit", std::make_unique<Quit>()), MenuItem::separator() } } });
    ASSERT_EQ(t.platform.menus().size(), 1u);
    // The menu item holds its own action object, so it is compared by equals and not by address.
    EXPECT_TRUE(t.platform.menus()[0].items[0].action->equals(Quit {}));
}

// Under a test executor the system's setting is left out, so results do not depend on the machine.
// An explicit set_reduce_motion still counts.
TEST(App, ReduceMotionIgnoresTheSystemUnderTest) {
    // Built by hand because TestApp creates the app together with the platform, and here the
    // system setting has to be in place before the app exists.
    HeadlessPlatform platform;
    platform.set_system_reduce_motion(true);
    App app(platform);
    EXPECT_TRUE(app.is_test_executor());
    EXPECT_FALSE(app.reduce_motion());
    app.set_reduce_motion(true);
    EXPECT_TRUE(app.reduce_motion());
}

// On the headless platform run returns to the caller, so the result can be checked after it.
TEST(App, RunCallsTheStartupOnceLaunched) {
    test::TestApp t;
    bool launched = false;
    t.app.run([&](App& app) {
        launched = true;
        // ASSERT returns only from this callback and not from the test, so the window count is
        // checked again below.
        ASSERT_TRUE(app.open_window({}));
    });
    EXPECT_TRUE(launched);
    EXPECT_EQ(t.app.windows().size(), 1u);
}

} // namespace
} // namespace ui

namespace ui {
namespace {

struct Preferences {
    bool compact { false };
};

// The panel owns its subscription, so the observation belongs to the view and not to the code that
// built it.
struct Panel {
    Size<Pixels> built_for;
    int preference_changes { 0 };
    Subscription preferences;
};

// A view built with its window can read it while being constructed and can observe a global on its
// behalf. Such an observer needs both the view and the window: here the view outlives the window
// and must hear nothing more.
TEST(Window, ViewsBuiltWithTheirWindowObserveGlobalsWhileTheWindowLives) {
    test::TestApp t;
    t.app.set_global(Preferences {});
    WindowHandle handle = t.open_window();
    auto panel = t.app.new_entity_in<Panel>(t.window(handle), [](Window& window, Context<Panel>& cx) {
        Panel panel { window.viewport_size() };
        panel.preferences = cx.observe_global_in<Preferences>(
            window, [](Panel& self, Window&, Context<Panel>&) { ++self.preference_changes; });
        return panel;
    });
    EXPECT_EQ(panel.read(t.app).built_for, default_window_size);
    t.app.update_global<Preferences>([](Preferences& p, App&) { p.compact = true; });
    EXPECT_EQ(panel.read(t.app).preference_changes, 1);

    t.headless_window().simulate_close();
    // The global itself still changes, and the panel is still alive through its handle. Only the
    // missing window keeps the count at 1.
    t.app.update_global<Preferences>([](Preferences& p, App&) { p.compact = false; });
    EXPECT_EQ(panel.read(t.app).preference_changes, 1);
}

// Deferred work runs when the current update has ended, and only if the window is still there.
TEST(Window, DeferredWindowWorkIsSkippedOnceTheWindowIsGone) {
    test::TestApp t;
    WindowHandle handle = t.open_window();
    int runs = 0;
    (void)handle.update(t.app, [&](Window& w, App&) {
        w.defer([&](Window&, App&) { ++runs; });
        // Still 0 inside the update: defer queues the callback and does not call it in place.
        EXPECT_EQ(runs, 0);
    });
    EXPECT_EQ(runs, 1);
    (void)handle.update(t.app, [&](Window& w, App&) {
        w.defer([&](Window&, App&) { ++runs; });
        // The work was queued before the removal, yet it is dropped: the window is gone when its
        // turn comes, so runs stays at 1.
        w.remove_window();
    });
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// The window holds a strong reference to its root view. The local root ends with the build
// callback and the test keeps only a weak one, so the window alone keeps the view alive.
TEST(Window, TheRootViewLivesAsLongAsTheWindow) {
    test::TestApp t;
    WeakEntity<View> weak;
    WindowHandle handle = t.open_window([&](Window& window, App& app) {
        auto root = app.new_entity<View>([] { return View {}; });
        weak = root.downgrade();
        window.set_root_view(root);
    });
    EXPECT_FALSE(weak.is_released());
    // The strong references made here are temporaries that end with the statement. One kept in a
    // variable would hold the view past the close and fail the last check.
    EXPECT_EQ(t.window(handle).root_view()->downcast<View>(), weak.upgrade());
    t.headless_window().simulate_close();
    EXPECT_TRUE(weak.is_released());
}

} // namespace
} // namespace ui

namespace ui {
namespace {

using namespace std::chrono_literals;

// A timer started with spawn_in needs its window when it fires. The view stays alive here
// throughout, so an unchanged value can only come from the closed window.
TEST(Window, AViewsWindowTimerDoesNothingOnceTheWindowIsClosed) {
    test::TestApp t;
    WindowHandle handle = t.open_window();
    auto view = t.app.new_entity<View>([] { return View {}; });
    auto arm = [&] {
        (void)handle.update(t.app, [&](Window& window, App& app) {
            view.update(app, [&](View&, Context<View>& cx) {
                // Detached because nothing keeps the returned task; the first half of the test
                // shows that the timer then still fires.
                cx.spawn_in(window, 300ms, [](View& v, Window&, Context<View>&) { ++v.value; }).detach();
            });
        });
    };
    arm();
    t.platform.advance_clock(300ms);
    EXPECT_EQ(view.read(t.app).value, 1);
    arm();
    // Closes the window with the second timer still pending. The clock then reaches its due time,
    // and the callback must not run.
    t.headless_window().simulate_close();
    t.platform.advance_clock(300ms);
    EXPECT_EQ(view.read(t.app).value, 1);
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// Scene coordinates are logical and the buffer is in device pixels. At scale 2 the default 760 by
// 560 window gives a 1520 by 1120 buffer, and the quad from 10 to 30 covers device pixels 20 to 60
// on both axes.
TEST(HeadlessWindow, DrawsASceneAtItsScaleFactor) {
    test::TestApp t;
    t.platform.set_scale_factor(2);
    t.open_window();
    HeadlessWindow& window = t.headless_window();
    Scene scene;
    scene.paint_quad(fill({ { px(10), px(10) }, { px(20), px(20) } }, rgb(0xff0000)));
    window.draw(scene);
    const PixelBuffer& frame = window.last_frame();
    ASSERT_EQ(frame.width(), 760 * 2);
    ASSERT_EQ(frame.height(), 560 * 2);
    // Opening a window without a frame builder draws nothing that counts here, so the explicit
    // draw is the first.
    EXPECT_EQ(window.frames_drawn(), 1);
    auto pixel = [&](int x, int y) {
        // Four bytes a pixel, read as one 32-bit value with alpha in the top byte. Rows are
        // stepped by the stride, as a row may be longer than its pixels need.
        return *reinterpret_cast<const uint32_t*>(frame.data() + y * frame.stride() + x * 4);
    };
    EXPECT_EQ(pixel(40, 40), 0xffff0000u); // inside the quad, in device pixels
    EXPECT_EQ(pixel(70, 40), 0xffffffffu); // outside: the white background
}

} // namespace
} // namespace ui
