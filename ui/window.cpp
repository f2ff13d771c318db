/*
 * Runs one window between the platform and the elements drawn in it: input goes to the listeners
 * of the last drawn frame, and changes ask for a new one. Drawing fills m_next_frame and swaps it
 * into m_rendered_frame, which dispatch, focus lookups and hit tests read. While m_dispatching is
 * above zero, draw() leaves that frame alone, because listeners and handlers of it are running.
 * Focus moves are recorded first and told to listeners later, in report_focus_change(). Calls that
 * may remove the window hold it with keep_alive(), and the last release reports a removed window
 * to the app.
 */
#include "ui/window.h"

#include <algorithm>
#include <utility>

#include "base/scope_exit.h"
#include "ui/app.h"

namespace ui {

void Frame::clear() {
    dispatch_tree.clear();
    mouse_listeners.clear();
    input_handler_focus.reset();
    input_handler.reset();
    window_regions.clear();
}

// Hands the platform's text-input calls to the focused element's handler, each as one update.
class Window::PlatformInputBridge final : public PlatformInputHandler {
public:
    explicit PlatformInputBridge(Window& window) : m_window(window) {}

    std::optional<Utf16Selection> selected_text_range(bool ignore_disabled) override {
        return with_handler<std::optional<Utf16Selection>>([&](InputHandler& h, Window& w, App& app) {
            return h.selected_text_range(ignore_disabled, w, app);
        });
    }
    std::optional<Utf16Range> marked_text_range() override {
        return with_handler<std::optional<Utf16Range>>(
            [&](InputHandler& h, Window& w, App& app) { return h.marked_text_range(w, app); });
    }
    std::optional<std::string> text_for_range(Utf16Range range,
                                              std::optional<Utf16Range>& adjusted) override {
        return with_handler<std::optional<std::string>>(
            [&](InputHandler& h, Window& w, App& app) { return h.text_for_range(range, adjusted, w, app); });
    }
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) override {
        // The result is dropped here; `true` only gives with_handler a value to return.
        with_handler<bool>([&](InputHandler& h, Window& w, App& app) {
            h.replace_text_in_range(range, text, w, app);
            return true;
        });
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                        std::optional<Utf16Range> selected) override {
        with_handler<bool>([&](InputHandler& h, Window& w, App& app) {
            h.replace_and_mark_text_in_range(range, text, selected, w, app);
            return true;
        });
    }
    void unmark_text() override {
        with_handler<bool>([&](InputHandler& h, Window& w, App& app) {
            h.unmark_text(w, app);
            return true;
        });
    }
    std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range range) override {
        return with_handler<std::optional<Bounds<Pixels>>>(
            [&](InputHandler& h, Window& w, App& app) { return h.bounds_for_range(range, w, app); });
    }
    std::optional<uint32_t> character_index_for_point(Point<Pixels> point) override {
        return with_handler<std::optional<uint32_t>>(
            [&](InputHandler& h, Window& w, App& app) { return h.character_index_for_point(point, w, app); });
    }
    bool accepts_text_input() override {
        return with_handler<bool>(
            [&](InputHandler& h, Window& w, App& app) { return h.accepts_text_input(w, app); });
    }

private:
    // Answers a default R (no range, no text, false) when the rendered frame has no handler, or
    // when its handler belongs to another element than the focused one, as after a focus move and
    // before the next draw.
    template<typename R, typename F> R with_handler(F&& f) {
        InputHandler* handler = m_window.m_rendered_frame.input_handler.get();
        if (!handler || m_window.m_rendered_frame.input_handler_focus != m_window.m_focus) {
            return R {};
        }
        // The handler belongs to the rendered frame, which must not be replaced under it.
        auto busy = m_window.keep_alive();
        // A draw() asked for by the handler sees the raised count and returns without swapping
        // frames, which keeps `handler` valid. `done` is declared after `busy`, so the count is
        // lowered while the window is still held.
        ++m_window.m_dispatching;
        base::ScopeExit done([&] { --m_window.m_dispatching; });
        return m_window.m_app.update([&] { return f(*handler, m_window, m_window.m_app); });
    }

    Window& m_window;
};

// The bridge only stores the reference, so it can be made before the window is complete. The
// callbacks go in last, once the state they use has been read from the platform.
Window::Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> platform_window)
    : m_app(app), m_id(id), m_platform_window(std::move(platform_window)),
      m_input_bridge(std::make_unique<PlatformInputBridge>(*this)) {
    m_active = m_platform_window->is_active();
    m_mouse_position = m_platform_window->mouse_position();
    m_modifiers = m_platform_window->modifiers();
    install_callbacks();
}

// The platform window holds a pointer to the bridge and callbacks that capture `this`, so all of
// them are taken back before the members are destroyed.
Window::~Window() {
    m_platform_window->set_input_handler(nullptr);
    m_platform_window->set_callbacks({});
    m_platform_window->set_hit_test({});
}

// Later regions win: when regions A and B overlap and B was added after A, a point in both answers
// B's area. A point in no region is Normal.
WindowHitArea Window::content_hit_test(Point<Pixels> point) const {
    const auto& regions = m_rendered_frame.window_regions;
    for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
        if (region->bounds.contains(point)) {
            return region->area;
        }
    }
    return WindowHitArea::Normal;
}

WindowButtonLayout Window::window_button_layout() const {
    return m_app.platform().window_button_layout();
}

// Callbacks that run observers or the close guard hold the window for that time. The frame and
// input callbacks take no hold here, since on_frame_requested() and dispatch_now() take their own.
void Window::install_callbacks() {
    PlatformWindow::Callbacks callbacks;
    callbacks.on_request_frame = [this] { on_frame_requested(); };
    callbacks.on_input = [this](const PlatformInput& input) { return dispatch_event(input); };
    callbacks.on_active_status_change = [this](bool active) {
        auto busy = keep_alive();
        set_active(active);
    };
    callbacks.on_resize = [this] {
        auto busy = keep_alive();
        m_app.update([&] {
            refresh();
            notify_window_observers(m_bounds_observers);
        });
    };
    callbacks.on_moved = [this] {
        auto busy = keep_alive();
        m_app.update([&] { notify_window_observers(m_bounds_observers); });
    };
    callbacks.on_appearance_changed = [this] {
        auto busy = keep_alive();
        m_app.update([&] {
            refresh();
            notify_window_observers(m_appearance_observers);
        });
    };
    callbacks.on_should_close = [this] {
        auto busy = keep_alive();
        return may_close();
    };
    // The platform's close is not a call into the window: it may go at once.
    callbacks.on_close = [this] { remove_window(); };
    m_platform_window->set_callbacks(std::move(callbacks));
    m_platform_window->set_hit_test([this](Point<Pixels> point) { return content_hit_test(point); });
}

// Ends one hold. Only the last one reports a removed window, so nested calls can finish first. No
// member is touched after window_released().
void Window::release_busy() {
    if (--m_busy == 0 && m_removed) {
        m_app.window_released(m_id);
    }
}

// The observe_ methods insert under key 0, so one retain() reaches all observers of a set.
// Returning true keeps the observer subscribed.
void Window::notify_window_observers(SubscriberSet<int, std::function<void(Window&, App&)>>& observers) {
    observers.retain(0, [&](std::function<void(Window&, App&)>& observer) {
        observer(*this, m_app);
        return true;
    });
}

// The id is queued once, however often this is called. The flag is set before the update, so code
// run by it already sees a removed window. The platform's close comes here without a hold, so no
// member is touched after the update.
void Window::remove_window() {
    if (m_removed) {
        return;
    }
    m_removed = true;
    m_app.m_windows_to_close.push_back(m_id);
    m_app.update([] {});
}

bool Window::may_close() {
    if (!m_close_guard) {
        return true;
    }
    // A copy: the guard may replace itself.
    auto guard = m_close_guard;
    return m_app.update([&] { return guard(*this, m_app); });
}

// Unlike the platform's on_close, this asks the guard first. The hold covers the guard, which may
// remove the window itself; the second remove_window() then does nothing.
void Window::request_close() {
    if (m_removed) {
        return;
    }
    auto busy = keep_alive();
    if (may_close()) {
        remove_window();
    }
}

// Only the step from clean to dirty asks the platform for a frame, so many changes before one draw
// cost one request.
void Window::refresh() {
    if (!m_dirty) {
        m_dirty = true;
        m_platform_window->invalidate();
    }
}

// Asks for a frame without marking the window dirty: the callback runs at the next frame request,
// but a draw follows only if something has called refresh().
void Window::on_next_frame(std::function<void(Window&, App&)> callback) {
    m_next_frame_callbacks.push_back(std::move(callback));
    m_platform_window->invalidate();
}

// on_frame_requested() runs the callbacks before it tests m_dirty, so this refresh leads to a draw
// in the same request. An animation goes on by asking again in each frame.
void Window::request_animation_frame() {
    on_next_frame([](Window& window, App&) { window.refresh(); });
}

void Window::draw() {
    if (m_removed) {
        return;
    }
    // Input is dispatched against the rendered frame; it is replaced only between events.
    if (m_drawing || m_dispatching > 0) {
        refresh();
        return;
    }
    auto busy = keep_alive();
    m_drawing = true;
    base::ScopeExit done([&] { m_drawing = false; });
    m_app.update([&] {
        // Cleared before building, so that a change made while building asks for another frame.
        m_dirty = false;
        // Drops whatever handle_input() or others have registered since the last draw, so the
        // frame holds only what this build puts in.
        m_next_frame.clear();
        if (m_frame_builder) {
            m_frame_builder(*this, m_app);
        }
        // From here on input sees the new frame. The old one, now in m_next_frame, is emptied at
        // once, which lets go of its listeners and input handler instead of keeping them until the
        // next draw.
        std::swap(m_rendered_frame, m_next_frame);
        m_next_frame.clear();
        sync_input_handler();
        // The new frame may place the focused element elsewhere (or for the first time): the
        // elements that now contain it hear about it.
        if (m_rendered_frame.dispatch_tree.focus_path(m_focus) != m_reported_focus_path) {
            m_focus_change_pending = true;
            m_app.mark_focus_changed(*this);
        }
        // Has to come after the swap: the element that was waiting for its first draw has its
        // input handler in m_rendered_frame only now.
        deliver_pending_text();
    });
}

void Window::on_frame_requested() {
    if (m_removed) {
        return;
    }
    auto busy = keep_alive();
    if (!m_next_frame_callbacks.empty()) {
        m_app.update([&] {
            // Taken out as a whole, so a callback that registers another one adds it to the
            // emptied list for the next frame and does not disturb this loop.
            auto callbacks = std::exchange(m_next_frame_callbacks, {});
            for (auto& callback : callbacks) {
                callback(*this, m_app);
            }
        });
    }
    // Tested after the callbacks, since they may have refreshed the window or removed it.
    if (m_dirty && !m_removed) {
        draw();
    }
}

// Meant to be called while a frame is built. Handlers of unfocused elements are dropped, a later
// call for the focused one replaces the earlier, and the handler takes effect when draw() swaps
// the frames.
void Window::handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler) {
    if (m_focus != focus.id()) {
        return;
    }
    m_next_frame.input_handler_focus = focus.id();
    m_next_frame.input_handler = std::move(handler);
}

// The platform is given the bridge and not the handler itself, because handlers come and go with
// each frame while the bridge lives as long as the window.
void Window::sync_input_handler() {
    bool has_handler = m_rendered_frame.input_handler && m_rendered_frame.input_handler_focus == m_focus;
    m_platform_window->set_input_handler(has_handler ? m_input_bridge.get() : nullptr);
}

// Records the move and asks for a redraw; no listener runs here. Focusing the element that already
// has the focus changes nothing and reports nothing.
void Window::focus(const FocusHandle& handle) {
    if (m_focus == handle.id()) {
        return;
    }
    m_focus = handle.id();
    m_focus_weak = handle.downgrade();
    m_focus_change_pending = true;
    refresh();
    m_app.mark_focus_changed(*this);
}

void Window::blur() {
    if (!m_focus) {
        return;
    }
    m_focus.reset();
    m_focus_weak = {};
    m_focus_change_pending = true;
    refresh();
    m_app.mark_focus_changed(*this);
}

std::optional<FocusHandle> Window::focused() const {
    if (!m_focus) {
        return std::nullopt;
    }
    // m_focus is only an id, so the handle comes from the weak reference that focus() and blur()
    // change together with it.
    return m_focus_weak.upgrade();
}

// Answered from the rendered frame: a focus move counts at once, a changed element tree only after
// the next draw.
bool Window::contains_focused(const FocusHandle& handle) const {
    auto path = m_rendered_frame.dispatch_tree.focus_path(m_focus);
    return std::ranges::find(path, handle.id()) != path.end();
}

void Window::focus_next() {
    auto stops = m_rendered_frame.dispatch_tree.tab_stops();
    if (stops.empty()) {
        return;
    }
    auto it = std::ranges::find_if(stops, [&](const FocusHandle& h) { return h.id() == m_focus; });
    // Wraps at the end: with 3 stops and the focus on index 2, (2 + 1) % 3 gives 0. Without a
    // focused stop it starts at the first.
    size_t next = it == stops.end() ? 0 : (static_cast<size_t>(it - stops.begin()) + 1) % stops.size();
    focus(stops[next]);
}

void Window::focus_prev() {
    auto stops = m_rendered_frame.dispatch_tree.tab_stops();
    if (stops.empty()) {
        return;
    }
    auto it = std::ranges::find_if(stops, [&](const FocusHandle& h) { return h.id() == m_focus; });
    size_t index = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
    // The size is added before 1 is taken away, so the unsigned index cannot drop below zero: with
    // 3 stops, index 0 gives (0 + 3 - 1) % 3 = 2. Without a focused stop, index 0 stands in and
    // the last stop is chosen.
    focus(stops[(index + stops.size() - 1) % stops.size()]);
}

namespace {
// Gives each id four keys of its own, one for each event: id 5 has 20 to 23 and id 6 starts at 24.
// An event value above 3 would run into the keys of the next id.
uint64_t focus_key(FocusId id, int event) {
    return id * 4 + static_cast<uint64_t>(event);
}
} // namespace

// Focus and Blur go to the element that gained or lost the focus itself. FocusIn and FocusOut go
// to elements that join or leave the focus path, so a move between two children of one element
// tells that element nothing.
Subscription Window::on_focus(const FocusHandle& handle, std::function<void(Window&, App&)> callback) {
    return m_focus_listeners.insert(focus_key(handle.id(), static_cast<int>(FocusEvent::Focus)),
                                    std::move(callback));
}

Subscription Window::on_blur(const FocusHandle& handle, std::function<void(Window&, App&)> callback) {
    return m_focus_listeners.insert(focus_key(handle.id(), static_cast<int>(FocusEvent::Blur)),
                                    std::move(callback));
}

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&, App&)> callback) {
    return m_focus_listeners.insert(focus_key(handle.id(), static_cast<int>(FocusEvent::FocusIn)),
                                    std::move(callback));
}

Subscription Window::on_focus_out(const FocusHandle& handle, std::function<void(Window&, App&)> callback) {
    return m_focus_listeners.insert(focus_key(handle.id(), static_cast<int>(FocusEvent::FocusOut)),
                                    std::move(callback));
}

void Window::report_focus_change() {
    if (!m_focus_change_pending) {
        return;
    }
    // Cleared before the listeners run, so a focus move made by one of them sets it again and gets
    // its own report.
    m_focus_change_pending = false;
    // The platform is given the focused element's input handler here, once the updates are over,
    // not where the focus moved: it asks a new handler about its text at once (the input
    // method's candidate window), and the focus may move from inside that field's own update.
    sync_input_handler();
    // The old values are what listeners were last told, not the last move: when the focus goes
    // from A to B to C between two reports, A hears Blur, C hears Focus and B hears nothing. The
    // new values are stored before the first listener runs.
    std::vector<FocusId> old_path = std::move(m_reported_focus_path);
    std::vector<FocusId> new_path = m_rendered_frame.dispatch_tree.focus_path(m_focus);
    m_reported_focus_path = new_path;
    std::optional<FocusId> old_focus = std::exchange(m_reported_focus, m_focus);
    // A copy, because a listener may change m_focus while the events of this move are still being
    // sent.
    std::optional<FocusId> new_focus = m_focus;
    auto fire = [&](FocusId id, FocusEvent event) {
        m_focus_listeners.retain(focus_key(id, static_cast<int>(event)),
                                 [&](std::function<void(Window&, App&)>& listener) {
                                     listener(*this, m_app);
                                     return true;
                                 });
    };
    // False when only the tree around the focused element changed, as draw() can report; then only
    // FocusOut and FocusIn are sent.
    bool focus_moved = old_focus != new_focus;
    if (focus_moved && old_focus) {
        fire(*old_focus, FocusEvent::Blur);
    }
    // Leaving is told before arriving. For a path that changes from root, a to root, b, a hears
    // FocusOut, b hears FocusIn and root hears neither.
    for (FocusId id : old_path) {
        if (std::ranges::find(new_path, id) == new_path.end()) {
            fire(id, FocusEvent::FocusOut);
        }
    }
    for (FocusId id : new_path) {
        if (std::ranges::find(old_path, id) == old_path.end()) {
            fire(id, FocusEvent::FocusIn);
        }
    }
    if (focus_moved && new_focus) {
        fire(*new_focus, FocusEvent::Focus);
    }
}

Subscription Window::observe_window_activation(std::function<void(Window&, App&)> callback) {
    return m_activation_observers.insert(0, std::move(callback));
}

Subscription Window::observe_window_bounds(std::function<void(Window&, App&)> callback) {
    return m_bounds_observers.insert(0, std::move(callback));
}

Subscription Window::observe_window_appearance(std::function<void(Window&, App&)> callback) {
    return m_appearance_observers.insert(0, std::move(callback));
}

// A repeated state is dropped, so observers hear changes only.
void Window::set_active(bool active) {
    if (m_active == active) {
        return;
    }
    m_active = active;
    m_app.update([&] {
        refresh();
        notify_window_observers(m_activation_observers);
    });
}

namespace {

// True for the event that finishes or cancels a touch drag or a long press; dispatch_now() then
// forgets the gesture's owner.
bool is_gesture_end(const PlatformInput& input) {
    if (auto* drag = std::get_if<TouchDragEvent>(&input)) {
        return drag->phase == TouchPhase::Ended || drag->phase == TouchPhase::Cancelled;
    }
    if (auto* press = std::get_if<LongPressEvent>(&input)) {
        return press->phase == LongPressPhase::Ended || press->phase == LongPressPhase::Cancelled;
    }
    return false;
}

} // namespace

// Frame gestures are tried first, even while input is held. Held events are copied into
// m_held_input in order of arrival and answered as not propagating, since their listeners have not
// run yet.
DispatchEventResult Window::dispatch_event(const PlatformInput& input) {
    if ((m_input_held || m_frame_press) && take_frame_gesture(input)) {
        return DispatchEventResult { .propagate = false, .default_prevented = false };
    }
    if (m_input_held) {
        m_held_input.push_back(input);
        return DispatchEventResult { .propagate = false, .default_prevented = false };
    }
    return dispatch_now(input);
}

DispatchEventResult Window::dispatch_now(const PlatformInput& input) {
    auto busy = keep_alive();
    m_default_prevented = false;
    m_touch_taken = false;
    ++m_dispatching;
    // An event dispatched from inside a handler keeps the outer handler's propagation as it was.
    bool outer_propagate = m_app.m_propagate_event;
    base::ScopeExit done([&] {
        --m_dispatching;
        m_app.m_propagate_event = outer_propagate;
    });
    return m_app.update([&] {
        DispatchEventResult result;
        if (auto* key_down = std::get_if<KeyDownEvent>(&input)) {
            // Modifiers and mouse position are updated before any listener runs, so a listener
            // that asks the window gets the state of this event.
            m_modifiers = key_down->keystroke.modifiers;
            result.propagate = !dispatch_key_down(*key_down);
        } else if (auto* key_up = std::get_if<KeyUpEvent>(&input)) {
            m_modifiers = key_up->keystroke.modifiers;
            dispatch_key_up(*key_up);
        } else {
            std::visit(
                [&](const auto& event) {
                    using E = std::decay_t<decltype(event)>;
                    // Event types differ in their fields: one without modifiers or a position
                    // leaves the last known value in place.
                    if constexpr (requires { event.modifiers; }) {
                        m_modifiers = event.modifiers;
                    }
                    if constexpr (requires { event.position; }) {
                        m_mouse_position = event.position;
                    }
                    (void)sizeof(E);
                },
                input);
            dispatch_mouse_event(input);
            result.propagate = m_app.m_propagate_event;
        }
        result.default_prevented = m_default_prevented;
        // Comes after the dispatch, so listeners of the closing event still find the owner set.
        if (is_gesture_end(input)) {
            m_gesture_owner.reset();
        }
        return result;
    });
}

// Takes all input but keys. Listeners A, B, C are called as A, B, C in the capture phase and C, B,
// A in the bubble phase, until one stops propagation. There is no hit test here: a listener is
// called wherever the pointer is.
void Window::dispatch_mouse_event(const PlatformInput& input) {
    // Listeners of this frame only; a listener may cause a redraw that replaces them.
    auto listeners = m_rendered_frame.mouse_listeners;
    m_app.m_propagate_event = true;
    for (auto& listener : listeners) {
        listener(input, DispatchPhase::Capture, *this, m_app);
        if (!m_app.m_propagate_event) {
            return;
        }
    }
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
        (*it)(input, DispatchPhase::Bubble, *this, m_app);
        if (!m_app.m_propagate_event) {
            return;
        }
    }
}

// Offers the key in a fixed order: interceptors, capture listeners, key bindings, bubble
// listeners, then text input. The first taker ends the walk with true, so a key whose bound action
// was handled does not also type its character.
bool Window::dispatch_key_down(const KeyDownEvent& event) {
    std::optional<FocusId> focus_before = m_focus;
    bool consumed = false;
    m_app.m_interceptors.retain(0, [&](KeystrokeInterceptor& interceptor) {
        // Once one interceptor has stopped the key the others are not called, but retain() still
        // visits them and must get true to keep them.
        if (!consumed && interceptor(event, *this, m_app) == Propagation::Stop) {
            consumed = true;
        }
        return true;
    });
    if (consumed || m_removed) {
        return true;
    }

    const DispatchTree& tree = m_rendered_frame.dispatch_tree;
    // Taken once: a listener that moves the focus does not change which elements see the rest of
    // this key. The tree stays in place because dispatch_now() has raised m_dispatching.
    std::vector<DispatchTree::NodeId> path = tree.focus_dispatch_path(m_focus);

    m_app.m_propagate_event = true;
    for (DispatchTree::NodeId id : path) {
        for (const KeyDownListener& listener : tree.node(id).key_down_listeners) {
            listener(event, DispatchPhase::Capture, *this, m_app);
            if (!m_app.m_propagate_event) {
                return true;
            }
        }
    }

    std::vector<const KeyContext*> stack = tree.context_stack(path);
    const Keymap& keymap = m_app.m_keymap;
    uint64_t generation = keymap.generation();
    // A binding whose action nobody takes does not use up the key; the next match is tried.
    for (const KeyBinding* binding : keymap.bindings_for_input(event.keystroke, stack)) {
        // A handler may rebind keys: the action it runs is its own copy, and bindings of the
        // replaced keymap are not tried after it.
        if (keymap.generation() != generation) {
            break;
        }
        BoxedAction action = binding->action().boxed_clone();
        if (dispatch_action_on_path(path, *action)) {
            return true;
        }
    }

    // Running an action writes the same flag, so it is set again before the bubble phase.
    m_app.m_propagate_event = true;
    // The nodes are walked backwards, but listeners within one node keep their order.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        for (const KeyDownListener& listener : tree.node(*it).key_down_listeners) {
            listener(event, DispatchPhase::Bubble, *this, m_app);
            if (!m_app.m_propagate_event) {
                return true;
            }
        }
    }

    const Keystroke& keystroke = event.keystroke;
    // Only the platform, control and function modifiers rule text out: a shifted letter is still
    // typed, while Ctrl with a letter is not, even when it carries a key_char.
    bool is_text = keystroke.key_char && !keystroke.key_char->empty() && !is_control_key(keystroke.key) &&
                   !keystroke.modifiers.platform && !keystroke.modifiers.control &&
                   !keystroke.modifiers.function;
    if (!is_text) {
        return false;
    }
    if (insert_text(*keystroke.key_char)) {
        return true;
    }
    // A listener moved the focus (type to search): the newly focused element has no input
    // handler until it is drawn, so the text waits for that frame. So does what is typed
    // before it comes.
    bool focus_moved = m_focus && m_focus != focus_before;
    // Typing "a" moves the focus and starts a pending text; when "b" comes before the draw the
    // focus no longer moves, but this holds, so "ab" is delivered together.
    bool waiting = m_pending_text && m_pending_text->focus == m_focus;
    if (focus_moved || waiting) {
        if (!waiting) {
            // Also replaces text still waiting for an element that has since lost the focus.
            m_pending_text = PendingText { *m_focus, {} };
        }
        m_pending_text->text += *keystroke.key_char;
        refresh();
        return true;
    }
    return false;
}

// Returns false when the rendered frame has no handler for the focused element. It does not
// protect that frame itself: the callers run with m_dispatching raised or m_drawing set, which
// keeps the handler alive.
bool Window::insert_text(const std::string& text) {
    InputHandler* handler = m_rendered_frame.input_handler.get();
    if (!handler || m_rendered_frame.input_handler_focus != m_focus) {
        return false;
    }
    handler->replace_text_in_range(std::nullopt, text, *this, m_app);
    return true;
}

void Window::deliver_pending_text() {
    if (!m_pending_text) {
        return;
    }
    // Moved out before the insert, so the text gets one try, whether or not a handler takes it.
    PendingText pending = std::move(*m_pending_text);
    m_pending_text.reset();
    // Dropped when the focus moved on again or the focused element takes no text.
    if (pending.focus == m_focus) {
        insert_text(pending.text);
    }
}

// Walks the focus path down and back up as for a key press, but with no interceptors, bindings or
// text.
void Window::dispatch_key_up(const KeyUpEvent& event) {
    const DispatchTree& tree = m_rendered_frame.dispatch_tree;
    std::vector<DispatchTree::NodeId> path = tree.focus_dispatch_path(m_focus);
    m_app.m_propagate_event = true;
    for (DispatchTree::NodeId id : path) {
        for (const KeyUpListener& listener : tree.node(id).key_up_listeners) {
            listener(event, DispatchPhase::Capture, *this, m_app);
            if (!m_app.m_propagate_event) {
                return;
            }
        }
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        for (const KeyUpListener& listener : tree.node(*it).key_up_listeners) {
            listener(event, DispatchPhase::Bubble, *this, m_app);
            if (!m_app.m_propagate_event) {
                return;
            }
        }
    }
}

// Returns true when somebody consumed the action. The caller chooses the path, so an action can
// start at an element without the focus.
bool Window::dispatch_action_on_path(const std::vector<DispatchTree::NodeId>& path, const Action& action) {
    const DispatchTree& tree = m_rendered_frame.dispatch_tree;
    std::type_index type = action.type();
    size_t hash = DispatchTree::name_hash(type);
    // The hash is a quick first test; the type is compared too, since different types can share a
    // hash.
    auto other = [&](const DispatchTree::ActionListenerEntry& entry) {
        return entry.name_hash != hash || entry.type != type;
    };
    // Capture listeners observe on the way in and consume only by stopping propagation.
    m_app.m_propagate_event = true;
    for (DispatchTree::NodeId id : path) {
        for (const auto& entry : tree.node(id).action_listeners) {
            if (other(entry)) {
                continue;
            }
            const ActionListener& listener = entry.listener;
            listener(action, DispatchPhase::Capture, *this, m_app);
            if (!m_app.m_propagate_event) {
                return true;
            }
        }
    }
    // Bubble listeners consume unless they ask to propagate.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        for (const auto& entry : tree.node(*it).action_listeners) {
            if (other(entry)) {
                continue;
            }
            const ActionListener& listener = entry.listener;
            // Set before each call, because an earlier listener that asked to propagate has left
            // it true.
            m_app.m_propagate_event = false;
            listener(action, DispatchPhase::Bubble, *this, m_app);
            if (!m_app.m_propagate_event) {
                return true;
            }
        }
    }
    // Nobody on the path took the action, so the app's own handlers are asked last. An empty path
    // comes straight here.
    return m_app.dispatch_app_action(action);
}

bool Window::dispatch_action(const Action& action) {
    return dispatch_action_from(m_focus, action);
}

bool Window::dispatch_action_from(std::optional<FocusId> from, const Action& action) {
    auto busy = keep_alive();
    ++m_dispatching;
    // A handler that dispatches another action on the way keeps its own propagation flag.
    bool outer_propagate = m_app.m_propagate_event;
    base::ScopeExit done([&] {
        --m_dispatching;
        m_app.m_propagate_event = outer_propagate;
    });
    return m_app.update([&] {
        auto path = m_rendered_frame.dispatch_tree.focus_dispatch_path(from);
        return dispatch_action_on_path(path, action);
    });
}

// Do not keep the pointers past the next draw, which replaces the frame they were taken from.
std::vector<const KeyContext*> Window::context_stack() const {
    const DispatchTree& tree = m_rendered_frame.dispatch_tree;
    return tree.context_stack(tree.focus_dispatch_path(m_focus));
}

// Looked up in the context of the current focus, so the answer for one action can change as the
// focus moves. Empty when no binding fits.
std::optional<Keystroke> Window::keystroke_for_action(const Action& action) const {
    auto stack = context_stack();
    if (const KeyBinding* binding = m_app.keymap().binding_for_action(action, stack)) {
        return binding->keystroke();
    }
    return std::nullopt;
}

void FocusHandle::focus(Window& window) const {
    window.focus(*this);
}

bool FocusHandle::is_focused(const Window& window) const {
    return window.is_focused(*this);
}

bool FocusHandle::contains_focused(const Window& window) const {
    return window.contains_focused(*this);
}

// Starts at this element even when the focus is elsewhere; whether anybody consumed the action is
// not passed on.
void FocusHandle::dispatch_action(const Action& action, Window& window) const {
    window.dispatch_action_from(id(), action);
}

} // namespace ui
