#pragma once

// A platform without a display, for tests and benchmarks. Windows have a given size and scale
// factor; tests type keystrokes ("cmd-n", "shift-cmd-left"), text and IME compositions, send
// mouse events, read and write the clipboard, and see which URLs the app opened. Time is
// virtual (see HeadlessDispatcher): advance_clock fires timers in order, run_until_parked
// runs everything that is ready and draws the windows that asked for a frame.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/headless_dispatcher.h"
#include "ui/platform/keyboard_layout.h"
#include "ui/platform/platform.h"
#include "ui/platform/touch_gestures.h"
#include "ui/render/cairo_renderer.h"
#include "ui/render/pixel_buffer.h"

namespace ui {

class HeadlessPlatform;

class HeadlessWindow final : public PlatformWindow {
public:
    HeadlessWindow(HeadlessPlatform& platform, Bounds<Pixels> bounds, float scale_factor, bool active);
    ~HeadlessWindow() override;

    void set_callbacks(Callbacks callbacks) override { m_callbacks = std::move(callbacks); }
    Bounds<Pixels> bounds() const override { return m_bounds; }
    Size<Pixels> content_size() const override { return m_bounds.size; }
    float scale_factor() const override { return m_scale_factor; }
    WindowAppearance appearance() const override { return m_appearance; }
    bool is_active() const override { return m_active; }
    bool is_fullscreen() const override { return m_fullscreen; }
    Point<Pixels> mouse_position() const override { return m_mouse_position; }
    Modifiers modifiers() const override { return m_modifiers; }
    void set_title(std::string_view title) override { m_title = title; }
    void activate() override;
    void invalidate() override { m_needs_frame = true; }
    // As the desktop platform does, a new handler is asked at once where its marked text or
    // selection is, for the input method's candidate window.
    void set_input_handler(PlatformInputHandler* handler) override;
    void set_cursor_style(CursorStyle style) override { m_cursor = style; }
    void start_window_move() override { ++m_window_moves; }
    // The window manager resizes a window it maximises or restores.
    void toggle_maximized() override;
    void minimize() override { m_minimized = true; }
    bool is_maximized() const override { return m_maximized; }
    WindowDecorations window_decorations() const override { return m_decorations; }
    void set_hit_test(std::function<WindowHitArea(Point<Pixels>)> content_hit_test) override {
        m_content_hit_test = std::move(content_hit_test);
    }
    // What a press at `point` would do, as the desktop platform answers its window system:
    // Normal everywhere while the window manager draws the frame.
    WindowHitArea hit_test(Point<Pixels> point) const;
    bool is_minimized() const { return m_minimized; }
    bool is_resizable() const { return m_resizable; }
    Edges<Pixels> client_inset() const override { return m_client_inset; }
    void draw(const Scene& scene) override;

    // The pixels of the last drawn frame (device pixels: content size times scale factor).
    const PixelBuffer& last_frame() const { return m_last_frame; }
    int frames_drawn() const { return m_frames_drawn; }
    // The device rectangles the last frame repainted; the whole frame unless the platform
    // repaints only changes.
    const std::vector<DeviceRect>& last_damage() const { return m_last_damage; }
    base::Result<void> save_png(const std::string& path) const { return m_last_frame.write_png(path); }

    const std::string& title() const { return m_title; }
    // How often the app asked the window manager to move the window.
    int window_moves() const { return m_window_moves; }
    // Pretends the app draws its own frame, reaching `inset` into the content.
    void simulate_client_decorations(Edges<Pixels> inset) {
        m_decorations = WindowDecorations::Client;
        m_client_inset = inset;
    }
    // The window manager put the window back from its minimised state.
    void simulate_unminimize() { m_minimized = false; }
    // The cursor the window was last asked to show.
    CursorStyle cursor_style() const { return m_cursor; }
    PlatformInputHandler* input_handler() const { return m_input_handler; }
    // Where the input method's candidate window was last placed, in logical pixels.
    std::optional<Bounds<Pixels>> candidate_rect() const { return m_candidate_rect; }
    bool needs_frame() const { return m_needs_frame; }
    // Draws now if the window asked for a frame.
    void request_frame();

    // Space-separated keystrokes, each pressed and released: "cmd-n", "shift-cmd-left escape".
    // They are typed on the platform's keyboard layout: printable keys without command modifiers
    // carry the text they type, and a character typed with shift or AltGr ("?", "@") is pressed
    // as that key with that level. Returns whether the last key-down was handled.
    bool simulate_keystrokes(std::string_view keystrokes);
    bool simulate_key_down(const Keystroke& keystroke, bool is_held = false);
    void simulate_key_up(const Keystroke& keystroke);
    // Types `text` one character at a time as key presses.
    void simulate_input(std::string_view text);
    // A committed text event (an IME commit or a platform text event), straight to the handler.
    void simulate_text_input(std::string_view text);
    // An IME composition update; `selected` is relative to the composed text, in UTF-16 units.
    void simulate_ime_composition(std::string_view text, std::optional<Utf16Range> selected);
    void simulate_ime_commit(std::string_view text) { simulate_text_input(text); }
    DispatchEventResult simulate_event(const PlatformInput& input);
    // Pointer input like a user's: each event is dispatched, then pending work and frames run.
    // A button held since `simulate_mouse_down` is reported on moves until it is released.
    void simulate_mouse_move(Point<Pixels> position);
    void simulate_mouse_down(Point<Pixels> position, MouseButton button = MouseButton::Left,
                             int click_count = 1);
    void simulate_mouse_up(Point<Pixels> position, MouseButton button = MouseButton::Left,
                           int click_count = 1);
    // Press and release at one point; a double click is `click_count` 2.
    void simulate_click(Point<Pixels> position, MouseButton button = MouseButton::Left, int click_count = 1);
    // Press at `from`, move to `to` in `steps` moves, release there.
    void simulate_drag(Point<Pixels> from, Point<Pixels> to, int steps = 4);
    // A finger on the screen: left-button pointer events marked as touch, as the desktop
    // delivers them. Held still past long_press_delay (advance_clock) it becomes a long press;
    // moved past touch_slop first, a touch drag.
    void simulate_touch_down(Point<Pixels> position);
    void simulate_touch_move(Point<Pixels> position);
    void simulate_touch_up(Point<Pixels> position);
    void simulate_scroll_wheel(Point<Pixels> position, ScrollDelta delta,
                               TouchPhase phase = TouchPhase::Moved);
    void simulate_resize(Size<Pixels> size, std::optional<float> scale_factor = {});
    void simulate_activation(bool active);
    // The window manager moved the window, or put it into or out of full screen.
    void simulate_move(Point<Pixels> origin);
    void simulate_fullscreen(bool fullscreen);
    void simulate_appearance(WindowAppearance appearance);
    // The user's close button: asks the app, then closes.
    void simulate_close();

private:
    friend class HeadlessPlatform;

    HeadlessPlatform& m_platform;
    Callbacks m_callbacks;
    Bounds<Pixels> m_bounds;
    float m_scale_factor;
    bool m_active;
    WindowAppearance m_appearance { WindowAppearance::Light };
    Point<Pixels> m_mouse_position;
    Modifiers m_modifiers;
    std::optional<MouseButton> m_pressed_button;
    std::string m_title;
    CursorStyle m_cursor { CursorStyle::Arrow };
    int m_window_moves { 0 };
    bool m_maximized { false };
    bool m_minimized { false };
    bool m_resizable { true };
    bool m_fullscreen { false };
    std::function<WindowHitArea(Point<Pixels>)> m_content_hit_test;
    WindowDecorations m_decorations { WindowDecorations::Server };
    Edges<Pixels> m_client_inset;
    bool m_needs_frame { true };
    PlatformInputHandler* m_input_handler { nullptr };
    std::optional<Bounds<Pixels>> m_candidate_rect;
    std::unique_ptr<CairoRenderer> m_renderer;
    PixelBuffer m_last_frame;
    std::vector<DeviceRect> m_last_damage;
    int m_frames_drawn { 0 };
    TouchGestures m_gestures;
    // Expires with the window, which the app may close from inside an event.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

class HeadlessPlatform final : public Platform {
public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    PlatformDispatcher& dispatcher() override { return m_dispatcher; }
    void run(std::function<void()> on_launch) override;
    void quit() override { m_quit_requested = true; }
    void activate(bool) override { m_active = true; }
    void hide() override { m_active = false; }
    base::Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) override;
    std::vector<Display> displays() const override { return m_displays; }
    void open_url(std::string_view url) override { m_opened_urls.emplace_back(url); }
    void on_open_urls(std::function<void(std::vector<std::string>)> handler) override {
        m_open_urls_handler = std::move(handler);
    }
    void set_menus(const std::vector<Menu>& menus) override { m_menus = menus; }
    void write_to_clipboard(const ClipboardItem& item) override { m_clipboard = item; }
    std::optional<ClipboardItem> read_from_clipboard() override { return m_clipboard; }
    bool reduce_motion() const override { return m_reduce_motion; }
    void beep() override { ++m_beep_count; }

    // Runs ready work and draws windows that asked for a frame, until nothing is left to run.
    void run_until_parked();
    // Moves virtual time forward; each timer fires at its own instant, in order.
    void advance_clock(Duration duration);
    HeadlessDispatcher& headless_dispatcher() { return m_dispatcher; }

    void set_displays(std::vector<Display> displays) { m_displays = std::move(displays); }
    // The scale factor of windows opened from now on.
    void set_scale_factor(float scale_factor) { m_scale_factor = scale_factor; }
    void set_system_reduce_motion(bool reduce) { m_reduce_motion = reduce; }
    WindowButtonLayout window_button_layout() const override { return m_button_layout; }
    void set_window_button_layout(WindowButtonLayout layout) { m_button_layout = std::move(layout); }
    // A window manager that keeps its own frame: windows asking for client decorations get the
    // server's, as on the desktop.
    void set_refuses_client_decorations(bool refuses) { m_refuses_client_decorations = refuses; }
    // Whether windows repaint only where a frame differs from the last, as desktop windows do,
    // rather than every pixel of every frame.
    void set_partial_redraw(bool partial) { m_partial_redraw = partial; }
    void simulate_open_urls(std::vector<std::string> urls);
    // The keyboard simulated keystrokes and typing are made on (US by default).
    void set_keyboard_layout(KeyboardLayout layout) { m_keyboard_layout = std::move(layout); }
    const KeyboardLayout& keyboard_layout() const { return m_keyboard_layout; }

    const std::vector<std::string>& opened_urls() const { return m_opened_urls; }
    const std::vector<Menu>& menus() const { return m_menus; }
    int beep_count() const { return m_beep_count; }
    bool quit_requested() const { return m_quit_requested; }
    bool is_active() const { return m_active; }
    const std::vector<HeadlessWindow*>& windows() const { return m_windows; }
    // The most recently opened window that is still open.
    HeadlessWindow* last_window() const { return m_windows.empty() ? nullptr : m_windows.back(); }

private:
    friend class HeadlessWindow;

    HeadlessDispatcher m_dispatcher;
    std::vector<HeadlessWindow*> m_windows;
    std::vector<Display> m_displays;
    float m_scale_factor { 1 };
    bool m_partial_redraw { false };
    std::vector<std::string> m_opened_urls;
    std::function<void(std::vector<std::string>)> m_open_urls_handler;
    std::vector<Menu> m_menus;
    std::optional<ClipboardItem> m_clipboard;
    bool m_reduce_motion { false };
    WindowButtonLayout m_button_layout;
    bool m_refuses_client_decorations { false };
    bool m_quit_requested { false };
    bool m_active { true };
    int m_beep_count { 0 };
    KeyboardLayout m_keyboard_layout { KeyboardLayout::us() };
};

} // namespace ui
