/*
 * Simulates windows, input and time in memory, with Cairo drawing into pixel buffers. Simulated
 * pointer and key events go through simulate_event to the app's on_input callback and then to the
 * gesture recogniser, whose own events come back the same way. Most input helpers then call
 * run_until_parked, which drains the dispatcher, lets windows that asked for a frame draw, and
 * drains it again. The platform and its windows share a list of raw window pointers: a window adds
 * itself on construction and removes itself on destruction, while the caller of open_window owns
 * it.
 */
#include "ui/platform/headless_platform.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "ui/platform/window_frame.h"

namespace ui {

namespace {

// The key a keystroke names on `layout` and the text it types there. A keystroke written as a
// character the layout types with shift or AltGr ("?", "@") presses that key at that level, as
// a user would; keys the layout lacks type themselves.
Keystroke press_on_layout(Keystroke keystroke, const KeyboardLayout& layout) {
    using Level = KeyboardLayout::Level;
    // A reference into the local copy, so changes to `m` reach the returned keystroke.
    Modifiers& m = keystroke.modifiers;
    Level level = m.shift ? Level::Shift : Level::Plain;
    // "space" is a key name rather than a character to look up; layout.character turns it into " "
    // below.
    bool printable = !is_control_key(keystroke.key) && keystroke.key != "space";
    // On the US layout "?" is no key of its own, so it becomes key "/" at the Shift level with
    // shift set.
    if (printable && !layout.has_key(keystroke.key)) {
        if (auto press = layout.press_for(keystroke.key)) {
            keystroke.key = press->key;
            level = press->level;
            m.shift = m.shift || level == Level::Shift;
        }
    }
    // Command shortcuts carry no text, but the key is already the physical one: "cmd-?" on the US
    // layout leaves here as "/" with shift and platform set.
    if (m.platform || m.control || m.function) {
        return keystroke;
    }
    keystroke.key_char = layout.character(keystroke.key, level);
    // A character typed through AltGr is the keystroke, as the SDL platform reports it: it
    // matches bindings of that character only, never the plain key's.
    if (level == Level::AltGr && keystroke.key_char) {
        keystroke.key = *keystroke.key_char;
        m.shift = false;
    }
    // True when the first byte's UTF-8 length covers the whole key. "é" passes with two bytes of
    // two; a longer name such as "abc" fails with one of three and so types nothing below.
    bool one_character =
        !keystroke.key.empty() && base::utf8::char_len(keystroke.key[0]) == keystroke.key.size();
    if (!keystroke.key_char && printable && one_character && !layout.has_key(keystroke.key)) {
        keystroke.key_char = keystroke.key;
    }
    return keystroke;
}

} // namespace

// The gesture callback feeds recognised input back through simulate_event, so the app receives it
// like any other event. Registering here is what makes the window visible to run_until_parked and
// activation changes.
HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, Bounds<Pixels> bounds, float scale_factor,
                               bool active)
    : m_platform(platform), m_bounds(bounds), m_scale_factor(scale_factor), m_active(active),
      m_gestures(platform.dispatcher(), [this](const PlatformInput& input) { simulate_event(input); }) {
    m_platform.m_windows.push_back(this);
}

// Leaving the list tells a run_until_parked in progress, which works from a copy, to skip this
// window.
HeadlessWindow::~HeadlessWindow() {
    std::erase(m_platform.m_windows, this);
}

void HeadlessWindow::draw(const Scene& scene) {
    // Rounded up so that a partly covered last pixel still has a place: 100.5 logical pixels at
    // scale 1.5 give 150.75, hence 151 device pixels.
    int width = static_cast<int>(std::ceil(m_bounds.size.width.value * m_scale_factor));
    int height = static_cast<int>(std::ceil(m_bounds.size.height.value * m_scale_factor));
    // The buffer is replaced only when its size changes, because a partial redraw paints over the
    // pixels of the previous frame.
    if (m_last_frame.width() != width || m_last_frame.height() != height) {
        m_last_frame = PixelBuffer(width, height);
    }
    if (!m_renderer) {
        m_renderer = std::make_unique<CairoRenderer>();
    }
    if (m_platform.m_partial_redraw) {
        m_last_damage = m_renderer->render_changes(scene, m_last_frame.view(), m_scale_factor, white());
    } else {
        m_renderer->render(scene, m_last_frame.view(), m_scale_factor, white());
        m_last_damage.assign(1, { 0, 0, width, height });
    }
    ++m_frames_drawn;
}

// The other windows lose activation first, so the app hears of the loss before the gain. Windows
// already in the right state get no callback.
void HeadlessWindow::activate() {
    for (HeadlessWindow* other : m_platform.m_windows) {
        if (other != this) {
            other->simulate_activation(false);
        }
    }
    simulate_activation(true);
}

// Marked text takes precedence over the selection. The last candidate rectangle stays when the
// handler is null or gives no range or bounds.
void HeadlessWindow::set_input_handler(PlatformInputHandler* handler) {
    if (handler == m_input_handler) {
        return;
    }
    m_input_handler = handler;
    if (!handler) {
        return;
    }
    std::optional<Utf16Range> range = handler->marked_text_range();
    if (!range) {
        if (std::optional<Utf16Selection> selection = handler->selected_text_range(false)) {
            range = selection->range;
        }
    }
    if (range) {
        if (std::optional<Bounds<Pixels>> bounds = handler->bounds_for_range(*range)) {
            m_candidate_rect = bounds;
        }
    }
}

void HeadlessWindow::request_frame() {
    if (!m_needs_frame) {
        return;
    }
    // Cleared before the callback, so an invalidate made while drawing counts as a request for the
    // next frame instead of being lost.
    m_needs_frame = false;
    if (m_callbacks.on_request_frame) {
        m_callbacks.on_request_frame();
    }
}

// The common route for simulated pointer and key input. Without an on_input callback the pointer
// state is still updated, but the gesture recogniser does not see the event.
DispatchEventResult HeadlessWindow::simulate_event(const PlatformInput& input) {
    std::visit(
        [&](const auto& event) {
            // Position and modifiers are stored before dispatch, so a handler that asks the window
            // for them gets this event's values. Event types without such a member leave the
            // stored value alone.
            if constexpr (requires { event.position; }) {
                m_mouse_position = event.position;
            }
            if constexpr (requires { event.modifiers; }) {
                m_modifiers = event.modifiers;
            }
        },
        input);
    if (!m_callbacks.on_input) {
        return {};
    }
    // The app may destroy the window inside on_input. The weak pointer lives on the stack and can
    // be checked afterwards without touching the window's members.
    std::weak_ptr<bool> alive = m_alive;
    DispatchEventResult result = m_callbacks.on_input(input);
    if (!alive.expired()) {
        m_gestures.observe(input);
    }
    return result;
}

bool HeadlessWindow::simulate_key_down(const Keystroke& keystroke, bool is_held) {
    // The event holds its modifiers inside the keystroke, so they are stored here by hand. Later
    // mouse events carry them until simulate_key_up clears them.
    m_modifiers = keystroke.modifiers;
    auto result = simulate_event(KeyDownEvent { keystroke, is_held });
    return !result.propagate;
}

void HeadlessWindow::simulate_mouse_move(Point<Pixels> position) {
    simulate_event(MouseMoveEvent { position, m_pressed_button, m_modifiers });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_mouse_down(Point<Pixels> position, MouseButton button, int click_count) {
    m_pressed_button = button;
    simulate_event(MouseDownEvent { button, position, m_modifiers, click_count });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_mouse_up(Point<Pixels> position, MouseButton button, int click_count) {
    // Cleared before dispatch, so a move simulated by a handler of the release already reports no
    // button.
    m_pressed_button.reset();
    simulate_event(MouseUpEvent { button, position, m_modifiers, click_count });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_touch_down(Point<Pixels> position) {
    // A finger counts as a held left button, so simulate_touch_move reports it until
    // simulate_touch_up.
    m_pressed_button = MouseButton::Left;
    simulate_event(MouseDownEvent { MouseButton::Left, position, m_modifiers, 1, false, true });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_touch_move(Point<Pixels> position) {
    simulate_event(MouseMoveEvent { position, m_pressed_button, m_modifiers, true });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_touch_up(Point<Pixels> position) {
    m_pressed_button.reset();
    simulate_event(MouseUpEvent { MouseButton::Left, position, m_modifiers, 1, true });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_click(Point<Pixels> position, MouseButton button, int click_count) {
    simulate_mouse_down(position, button, click_count);
    simulate_mouse_up(position, button, click_count);
}

void HeadlessWindow::simulate_drag(Point<Pixels> from, Point<Pixels> to, int steps) {
    simulate_mouse_down(from);
    // At least one move is made, even for zero or negative `steps`. Moves are evenly spaced and
    // the last lands on `to`: from x 0 to 100 in 4 steps gives 25, 50, 75, 100.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        float t = float(i) / float(steps);
        simulate_mouse_move({ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t });
    }
    simulate_mouse_up(to);
}

void HeadlessWindow::simulate_scroll_wheel(Point<Pixels> position, ScrollDelta delta, TouchPhase phase) {
    simulate_event(ScrollWheelEvent { position, delta, m_modifiers, phase });
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_key_up(const Keystroke& keystroke) {
    simulate_event(KeyUpEvent { keystroke });
    // Cleared after dispatch, so handlers of the key-up still see the modifiers of the press.
    m_modifiers = {};
}

// Splits on spaces and skips empty pieces, so the space key must be written "space". An empty
// string returns false, and a keystroke that does not parse is fatal. Work and frames run after
// each keystroke, so the next one meets the state the previous one left.
bool HeadlessWindow::simulate_keystrokes(std::string_view keystrokes) {
    bool handled = false;
    size_t pos = 0;
    while (pos < keystrokes.size()) {
        size_t end = keystrokes.find(' ', pos);
        if (end == std::string_view::npos) {
            end = keystrokes.size();
        }
        std::string_view text = keystrokes.substr(pos, end - pos);
        pos = end + 1;
        if (text.empty()) {
            continue;
        }
        auto keystroke = Keystroke::parse(text);
        if (!keystroke) {
            base::fatal(fmt::format("simulate_keystrokes: {:#}", keystroke.error()));
        }
        Keystroke pressed = press_on_layout(std::move(*keystroke), m_platform.keyboard_layout());
        handled = simulate_key_down(pressed);
        simulate_key_up(pressed);
        m_platform.run_until_parked();
    }
    return handled;
}

void HeadlessWindow::simulate_input(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Clamped to what is left, so a multi-byte character cut off at the end of `text` does not
        // read past it.
        size_t length = std::min(base::utf8::char_len(text[pos]), text.size() - pos);
        std::string character(text.substr(pos, length));
        pos += length;
        const KeyboardLayout& layout = m_platform.keyboard_layout();
        Keystroke keystroke;
        // The text is the character itself, while key and shift come from the layout: "A" on the
        // US layout is key "a" with shift and text "A". A character the layout lacks serves as its
        // own key.
        keystroke.key_char = character;
        if (auto press = layout.press_for(character)) {
            keystroke.key = press->key;
            keystroke.modifiers.shift = press->level == KeyboardLayout::Level::Shift;
        } else {
            keystroke.key = character;
        }
        simulate_key_down(keystroke);
        simulate_key_up(keystroke);
    }
    // Unlike simulate_keystrokes, this runs pending work and frames once, after the last
    // character.
    m_platform.run_until_parked();
}

// Sends no key events, so on_input is not called. Without an input handler the text is dropped,
// but pending work still runs.
void HeadlessWindow::simulate_text_input(std::string_view text) {
    if (m_input_handler) {
        m_input_handler->replace_text_in_range(std::nullopt, text);
    }
    m_platform.run_until_parked();
}

void HeadlessWindow::simulate_ime_composition(std::string_view text, std::optional<Utf16Range> selected) {
    if (m_input_handler) {
        m_input_handler->replace_and_mark_text_in_range(std::nullopt, text, selected);
    }
    m_platform.run_until_parked();
}

// The scale factor stays as it was unless one is given. The pixel buffer follows at the next draw,
// and this call does not request a frame itself.
void HeadlessWindow::simulate_resize(Size<Pixels> size, std::optional<float> scale_factor) {
    m_bounds.size = size;
    if (scale_factor) {
        m_scale_factor = *scale_factor;
    }
    if (m_callbacks.on_resize) {
        m_callbacks.on_resize();
    }
}

void HeadlessWindow::simulate_move(Point<Pixels> origin) {
    m_bounds.origin = origin;
    if (m_callbacks.on_moved) {
        m_callbacks.on_moved();
    }
}

// Reported through on_resize although m_bounds keeps its size; simulate_resize changes that.
void HeadlessWindow::simulate_fullscreen(bool fullscreen) {
    m_fullscreen = fullscreen;
    if (m_callbacks.on_resize) {
        m_callbacks.on_resize();
    }
}

// Repeating the current state does nothing, so the callback marks real changes only. Losing
// activation also cancels any gesture in progress, after the app has been told.
void HeadlessWindow::simulate_activation(bool active) {
    if (m_active == active) {
        return;
    }
    m_active = active;
    if (m_callbacks.on_active_status_change) {
        m_callbacks.on_active_status_change(active);
    }
    if (!active) {
        m_gestures.cancel();
    }
}

void HeadlessWindow::simulate_appearance(WindowAppearance appearance) {
    m_appearance = appearance;
    if (m_callbacks.on_appearance_changed) {
        m_callbacks.on_appearance_changed();
    }
}

void HeadlessWindow::toggle_maximized() {
    m_maximized = !m_maximized;
    if (m_callbacks.on_resize) {
        m_callbacks.on_resize();
    }
}

WindowHitArea HeadlessWindow::hit_test(Point<Pixels> point) const {
    if (m_decorations != WindowDecorations::Client) {
        return WindowHitArea::Normal;
    }
    // Resizing is offered only while the window is resizable and neither maximised nor full
    // screen.
    return client_frame_hit_test(point, m_bounds.size, m_resizable && !m_maximized && !m_fullscreen,
                                 m_content_hit_test);
}

// An app without on_should_close agrees to close. The window object stays in the platform's list
// until its owner destroys it, normally in response to on_close.
void HeadlessWindow::simulate_close() {
    if (m_callbacks.on_should_close && !m_callbacks.on_should_close()) {
        return;
    }
    if (m_callbacks.on_close) {
        m_callbacks.on_close();
    }
}

HeadlessPlatform::HeadlessPlatform() {
    Bounds<Pixels> screen { { px(0), px(0) }, { px(1920), px(1080) } };
    m_displays.push_back({ 1, screen, screen, 1 });
}

HeadlessPlatform::~HeadlessPlatform() = default;

// Returns once ready work and one round of frames are done; there is no lasting event loop, and
// later progress comes from the test's own calls.
void HeadlessPlatform::run(std::function<void()> on_launch) {
    if (on_launch) {
        on_launch();
    }
    run_until_parked();
}

base::Result<std::unique_ptr<PlatformWindow>> HeadlessPlatform::open_window(const WindowOptions& options) {
    Bounds<Pixels> bounds;
    if (options.bounds) {
        bounds = *options.bounds;
    } else {
        // Without given bounds the window is centred on the first display's visible area. With no
        // displays that area is empty.
        Bounds<Pixels> screen = m_displays.empty() ? Bounds<Pixels> {} : m_displays.front().visible_bounds;
        Point<Pixels> centre = screen.center();
        bounds = { { centre.x - default_window_size.width / 2, centre.y - default_window_size.height / 2 },
                   default_window_size };
    }
    // Done before the new window is built and joins the list, so only existing windows are
    // deactivated. The new one starts active without an activation callback.
    if (options.focus) {
        for (HeadlessWindow* other : m_windows) {
            other->simulate_activation(false);
        }
    }
    auto window = std::make_unique<HeadlessWindow>(*this, bounds, m_scale_factor, options.focus);
    window->set_title(options.title);
    window->m_resizable = options.resizable;
    if (options.decorations == WindowDecorations::Client && !m_refuses_client_decorations) {
        window->m_decorations = WindowDecorations::Client;
    }
    return window;
}

void HeadlessPlatform::run_until_parked() {
    m_dispatcher.run_until_idle();
    // Each window draws at most once per call, so an animation asking for the next frame
    // does not spin here; it advances with the clock.
    auto windows = m_windows;
    for (HeadlessWindow* window : windows) {
        if (std::ranges::find(m_windows, window) != m_windows.end()) {
            window->request_frame();
        }
    }
    // Runs the work that the frames queued; frames requested here wait for the next call.
    m_dispatcher.run_until_idle();
}

void HeadlessPlatform::advance_clock(Duration duration) {
    // Fixed before any work runs. Ready work goes first, since it may start timers that fall due
    // within the duration.
    Instant target = m_dispatcher.now() + duration;
    run_until_parked();
    // The earliest timer is looked up afresh each round, because a callback may start another.
    // With a timer that rearms every 30 ms, advancing by 100 ms stops at 30, 60 and 90, then moves
    // to 100. A timer due exactly at the target still fires.
    while (auto next = m_dispatcher.next_timer()) {
        if (*next > target) {
            break;
        }
        m_dispatcher.set_now(*next);
        run_until_parked();
    }
    m_dispatcher.set_now(target);
    run_until_parked();
}

void HeadlessPlatform::simulate_open_urls(std::vector<std::string> urls) {
    if (m_open_urls_handler) {
        m_open_urls_handler(std::move(urls));
    }
    run_until_parked();
}

} // namespace ui
