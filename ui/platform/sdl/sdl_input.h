#pragma once

// Turns one window's SDL events into the framework's input and drives its text input:
//
// - Keys: a key that may type text is held until the next event; when that is its
//   SDL_TEXTINPUT the text becomes the keystroke's key_char, so a handled key's text is
//   dropped and an unhandled one is typed by the window. A key pressed with AltGr that typed
//   a character is reported without alt: AltGr selects characters, it is no modifier chord.
//   Text input without a key (IME
//   commits, which SDL splits into 32-byte chunks) is joined and committed once.
// - Composition: SDL_TEXTEDITING and SDL_TEXTEDITING_EXT (long compositions) mark text in
//   the handler; SDL's cursor and selection, counted in code points, become UTF-16 ranges.
//   After each update the IME's candidate window is placed at the marked text.
// - Mouse: positions scaled to logical pixels, SDL's click counts, the pressed button.
// - Wheel: SDL's precise steps (positive y scrolls toward the top, positive x toward the left)
//   go through `WheelGestures`, which tells line from pixel deltas and makes the touch phases
//   SDL does not report.
//
// Events are fed in batches (everything SDL had queued); finish_batch delivers what is held.

#include <SDL2/SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/input_event.h"
#include "ui/input_handler.h"
#include "ui/platform/wheel_gestures.h"
#include "ui/task.h"

namespace ui {

// UTF-16 code units in the first `code_points` code points of `text` (all of it when shorter).
uint32_t utf16_length_of_code_points(std::string_view text, size_t code_points);
uint32_t utf16_length(std::string_view text);

class SdlInputTranslator {
public:
    struct Target {
        std::function<DispatchEventResult(const PlatformInput&)> dispatch;
        std::function<PlatformInputHandler*()> input_handler;
        // Where the IME should show its candidates, in logical pixels of the window.
        std::function<void(Bounds<Pixels>)> set_candidate_rect;
    };

    explicit SdlInputTranslator(Target target) : m_target(std::move(target)) {}

    // Logical pixels per SDL window unit (1 unless a scale factor applies).
    void set_position_scale(float logical_per_unit) { m_position_scale = logical_per_unit; }

    void process(const SDL_Event& event, Instant now);
    void finish_batch();

    // When the current wheel gesture ends unless another wheel event comes first.
    std::optional<Instant> scroll_end_deadline() const { return m_wheel.end_deadline(); }
    // Ends the wheel gesture if its pause has passed.
    void fire_timers(Instant now);

    // Places the IME's candidate window at the marked text, or the selection.
    void update_candidate_rect();

    Modifiers modifiers() const { return m_modifiers; }
    // The keyboard state when the window gains focus (keys pressed elsewhere).
    void set_modifiers(Modifiers modifiers) { m_modifiers = modifiers; }
    Point<Pixels> mouse_position() const { return m_mouse_position; }
    // The buttons' releases go elsewhere (the window manager took the pointer to move us); one
    // that comes anyway, as the platform's own to settle SDL, is no release of the app's.
    void forget_pressed_buttons() {
        m_forgotten_buttons |= m_buttons_down;
        m_buttons_down = 0;
    }

private:
    DispatchEventResult dispatch(const PlatformInput& input);
    bool note_modifiers(const SDL_KeyboardEvent& key, Modifiers modifiers);
    void key_down(const SDL_KeyboardEvent& key);
    void key_up(const SDL_KeyboardEvent& key);
    void text_input(std::string_view text);
    void text_editing(std::string_view text, int start, int length);
    void mouse_button(const SDL_MouseButtonEvent& button, bool down);
    void mouse_motion(const SDL_MouseMotionEvent& motion);
    void mouse_wheel(const SDL_MouseWheelEvent& wheel, Instant now);
    void flush_held_key(std::optional<std::string> key_char);
    void flush_text();
    Point<Pixels> logical(float x, float y) const;

    Target m_target;
    float m_position_scale { 1 };
    Modifiers m_modifiers;
    Point<Pixels> m_mouse_position;
    uint32_t m_buttons_down { 0 };
    uint32_t m_forgotten_buttons { 0 };
    bool m_just_activated { false };
    std::optional<KeyDownEvent> m_held_key;
    bool m_held_alt_gr { false };
    bool m_held_mode_switch { false };
    // A Ctrl or Super chord was dispatched: the text X11 still reports for it (the "." of
    // Ctrl+.) is not typed.
    bool m_chord_sent { false };
    std::string m_pending_text;
    bool m_text_pending { false };
    WheelGestures m_wheel;
};

} // namespace ui
