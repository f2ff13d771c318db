#pragma once

// A window as the framework sees it: the platform window, the focus, and the frame that the
// element tree builds each time the window is drawn (its dispatch tree, mouse listeners and the
// focused element's input handler). The frame builder hook is installed by whoever draws the
// window's contents; input is dispatched against the last completed frame.
// WindowHandle names a window from outside; its update fails once the window is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/scope_exit.h"
#include "ui/dispatch_tree.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/input_event.h"
#include "ui/input_handler.h"
#include "ui/platform/platform.h"
#include "ui/subscription.h"

namespace ui {

class App;
class Window;

using WindowId = uint64_t;

class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(WindowId id) : m_id(id) {}
    WindowId window_id() const { return m_id; }

    // Runs `f(Window&, App&)`; fails with "window not found" once the window is gone, or
    // "app is quitting".
    template<typename F> auto update(App& app, F&& f) const;
    bool operator==(const WindowHandle&) const = default;

private:
    WindowId m_id { 0 };
};

using MouseListener = std::function<void(const PlatformInput&, DispatchPhase, Window&, App&)>;

// What one frame leaves behind for input dispatch.
struct Frame {
    DispatchTree dispatch_tree;
    // In paint order: capture runs them in order, bubble in reverse.
    std::vector<MouseListener> mouse_listeners;
    std::optional<FocusId> input_handler_focus;
    std::unique_ptr<InputHandler> input_handler;
    // With a client-drawn frame: what presses on parts of the content do, in paint order.
    struct WindowRegion {
        Bounds<Pixels> bounds;
        WindowHitArea area;
    };
    std::vector<WindowRegion> window_regions;

    void clear();
};

class Window {
public:
    Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> platform_window);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle handle() const { return WindowHandle(m_id); }
    App& app() const { return m_app; }
    PlatformWindow& platform_window() { return *m_platform_window; }

    Bounds<Pixels> bounds() const { return m_platform_window->bounds(); }
    Size<Pixels> viewport_size() const { return m_platform_window->content_size(); }
    float scale_factor() const { return m_platform_window->scale_factor(); }
    WindowAppearance appearance() const { return m_platform_window->appearance(); }
    bool is_fullscreen() const { return m_platform_window->is_fullscreen(); }
    bool is_window_active() const { return m_active; }
    Pixels rem_size() const { return m_rem_size; }
    void set_rem_size(Pixels size) { m_rem_size = size; }
    Point<Pixels> mouse_position() const { return m_mouse_position; }
    Modifiers modifiers() const { return m_modifiers; }
    void set_title(std::string_view title) { m_platform_window->set_title(title); }
    void activate_window() { m_platform_window->activate(); }
    void start_window_move() { m_platform_window->start_window_move(); }
    void titlebar_double_click() { m_platform_window->titlebar_double_click(); }
    void toggle_maximized() { m_platform_window->toggle_maximized(); }
    void minimize_window() { m_platform_window->minimize(); }
    bool is_maximized() const { return m_platform_window->is_maximized(); }
    // Where the desktop wants the buttons of a title bar the app draws itself.
    WindowButtonLayout window_button_layout() const;
    WindowDecorations window_decorations() const { return m_platform_window->window_decorations(); }
    Edges<Pixels> client_inset() const {
        return window_decorations() == WindowDecorations::Server ? Edges<Pixels> {}
                                                                 : m_platform_window->client_inset();
    }
    void show_character_palette() { m_platform_window->show_character_palette(); }
    // Runs `f(Window&, App&)` after the current update, if the window is still open then.
    template<typename F> void defer(F f);
    // Closes the window once the current update is done.
    void remove_window();
    // Asked when the user closes the window (the window manager's close, the close button of a
    // frame the app draws, `request_close`): false keeps it open, for the app to end it later.
    void set_close_guard(std::function<bool(Window&, App&)> guard) { m_close_guard = std::move(guard); }
    // The user's close: closes the window unless its guard keeps it open.
    void request_close();
    bool is_removed() const { return m_removed; }

    // The view at the window's root, kept alive by the window; the element layer renders it.
    void set_root_view(AnyEntity view) { m_root_view.emplace(std::move(view)); }
    const std::optional<AnyEntity>& root_view() const { return m_root_view; }
    // What the element layer keeps per window between frames (layout, scene, element state).
    // Only its base is known here, so that the runtime does not depend on layout, scene or text.
    struct ElementLayer {
        virtual ~ElementLayer() = default;
    };
    ElementLayer* element_layer() const { return m_element_layer.get(); }
    void set_element_layer(std::unique_ptr<ElementLayer> layer) { m_element_layer = std::move(layer); }

    // Frames.
    using FrameBuilder = std::function<void(Window&, App&)>;
    void set_frame_builder(FrameBuilder builder) { m_frame_builder = std::move(builder); }
    // The frame being built; only meaningful inside the frame builder.
    Frame& next_frame() { return m_next_frame; }
    const Frame& rendered_frame() const { return m_rendered_frame; }
    // Marks the window for redrawing on the next frame.
    void refresh();
    bool is_dirty() const { return m_dirty; }
    void on_next_frame(std::function<void(Window&, App&)> callback);
    // Keeps frames coming while an animation runs: asks for the frame after this one.
    void request_animation_frame();
    // The platform is ready for a frame: runs the next-frame callbacks, then draws if dirty.
    void on_frame_requested();
    // Builds a frame now with the frame builder.
    void draw();

    // Registration during the frame build.
    // What a press on `bounds` does, over the regions registered before it (see WindowHitArea).
    void add_window_region(Bounds<Pixels> bounds, WindowHitArea area) {
        m_next_frame.window_regions.push_back({ bounds, area });
    }
    // The content's answer for a point as of the last frame: the topmost region holding it.
    WindowHitArea content_hit_test(Point<Pixels> point) const;
    void on_mouse_event(MouseListener listener) {
        m_next_frame.mouse_listeners.push_back(std::move(listener));
    }
    // The focused element's text input handler; kept only while `focus` has the focus.
    void handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler);

    // Focus.
    void focus(const FocusHandle& handle);
    void blur();
    std::optional<FocusHandle> focused() const;
    std::optional<FocusId> focused_id() const { return m_focus; }
    bool is_focused(const FocusHandle& handle) const { return m_focus == handle.id(); }
    bool contains_focused(const FocusHandle& handle) const;
    void focus_next();
    void focus_prev();
    // `callback` runs when the handle itself gains (on_focus) or loses (on_blur) the focus, or
    // when focus enters or leaves the handle's element including what is inside it. Changes
    // are reported once, after the update that made them.
    Subscription on_focus(const FocusHandle& handle, std::function<void(Window&, App&)> callback);
    Subscription on_blur(const FocusHandle& handle, std::function<void(Window&, App&)> callback);
    Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> callback);
    Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> callback);

    Subscription observe_window_activation(std::function<void(Window&, App&)> callback);
    Subscription observe_window_bounds(std::function<void(Window&, App&)> callback);
    Subscription observe_window_appearance(std::function<void(Window&, App&)> callback);

    // Input.
    DispatchEventResult dispatch_event(const PlatformInput& input);
    // While held, input waits in order, answered as handled, until `release_input` dispatches
    // it: for a window whose view is still reading what its handlers would act on. The
    // window's own frame acts at once all the same, as it acts on no view: its title bar moves
    // the window and a double click on it maximises, its buttons minimise, maximise and close.
    void hold_input() {
        m_input_held = true;
        m_release_posted = false;
    }
    // The input that waited is dispatched from the main loop, in order, each key on a frame that
    // shows what the input before it did; input that comes meanwhile waits behind it.
    void release_input();
    bool is_input_held() const { return m_input_held; }
    // Dispatches along the focus path (or from `from`'s element): capture, bubble, then the
    // app's handlers. Returns whether a handler consumed it.
    bool dispatch_action(const Action& action);
    bool dispatch_action_from(std::optional<FocusId> from, const Action& action);
    // The key contexts on the current focus path, root first.
    std::vector<const KeyContext*> context_stack() const;
    // The shortcut that would dispatch `action` from the focused element.
    std::optional<Keystroke> keystroke_for_action(const Action& action) const;

    // The entity that owns the touch gesture under way (a long press, a touch drag): set by the
    // listener that claims it, kept across the gesture's events, gone once it ended.
    std::optional<EntityId> gesture_owner() const { return m_gesture_owner; }
    void set_gesture_owner(std::optional<EntityId> owner) { m_gesture_owner = owner; }
    // Listeners of the current event: a listener that acted on the touch marks it taken, so
    // that those after it leave it alone.
    void mark_touch_taken() { m_touch_taken = true; }
    bool is_touch_taken() const { return m_touch_taken; }

    // Listeners of the current event: the window-level default-prevented mark.
    void prevent_default() { m_default_prevented = true; }
    bool default_prevented() const { return m_default_prevented; }

    // Called by the app after each update that changed focus.
    void report_focus_change();
    bool has_pending_focus_change() const { return m_focus_change_pending; }

private:
    friend class App;
    class PlatformInputBridge;
    enum class FocusEvent { Focus, Blur, FocusIn, FocusOut };

    // Held by every call into the window from outside (events, frames, text input): a window
    // closed by its own handler is destroyed only once the outermost such call has returned.
    auto keep_alive() {
        ++m_busy;
        return base::ScopeExit([this] { release_busy(); });
    }
    void release_busy();
    void install_callbacks();
    DispatchEventResult dispatch_now(const PlatformInput& input);
    bool take_frame_gesture(const PlatformInput& input);
    void dispatch_held_input();
    bool dispatch_key_down(const KeyDownEvent& event);
    void dispatch_key_up(const KeyUpEvent& event);
    void dispatch_mouse_event(const PlatformInput& input);
    bool dispatch_action_on_path(const std::vector<DispatchTree::NodeId>& path, const Action& action);
    bool insert_text(const std::string& text);
    void deliver_pending_text();
    void sync_input_handler();
    void set_active(bool active);
    void notify_window_observers(SubscriberSet<int, std::function<void(Window&, App&)>>& observers);
    bool may_close();

    App& m_app;
    WindowId m_id;
    std::unique_ptr<PlatformWindow> m_platform_window;
    std::unique_ptr<PlatformInputBridge> m_input_bridge;
    FrameBuilder m_frame_builder;
    std::optional<AnyEntity> m_root_view;
    std::unique_ptr<ElementLayer> m_element_layer;
    std::function<bool(Window&, App&)> m_close_guard;
    Frame m_rendered_frame;
    Frame m_next_frame;
    bool m_dirty { true };
    bool m_drawing { false };
    int m_dispatching { 0 };
    int m_busy { 0 };
    bool m_removed { false };
    bool m_active { false };
    bool m_default_prevented { false };
    bool m_touch_taken { false };
    std::optional<EntityId> m_gesture_owner;
    bool m_input_held { false };
    bool m_release_posted { false };
    std::vector<PlatformInput> m_held_input;
    // A left press on the window's frame taken while input waited, until its release.
    struct FramePress {
        WindowHitArea area;
        int click_count;
        // The window manager has the pointer: the rest of the press is not the app's.
        bool moving { false };
    };
    std::optional<FramePress> m_frame_press;
    Pixels m_rem_size { px(16) };
    Point<Pixels> m_mouse_position;
    Modifiers m_modifiers;
    std::vector<std::function<void(Window&, App&)>> m_next_frame_callbacks;
    // Typed after a key listener moved the focus, for the newly focused element's input handler.
    struct PendingText {
        FocusId focus;
        std::string text;
    };
    std::optional<PendingText> m_pending_text;

    std::optional<FocusId> m_focus;
    WeakFocusHandle m_focus_weak;
    bool m_focus_change_pending { false };
    std::vector<FocusId> m_reported_focus_path;
    std::optional<FocusId> m_reported_focus;
    // Keyed by focus id * 4 + FocusEvent.
    SubscriberSet<uint64_t, std::function<void(Window&, App&)>> m_focus_listeners;
    SubscriberSet<int, std::function<void(Window&, App&)>> m_activation_observers;
    SubscriberSet<int, std::function<void(Window&, App&)>> m_bounds_observers;
    SubscriberSet<int, std::function<void(Window&, App&)>> m_appearance_observers;
};

} // namespace ui
