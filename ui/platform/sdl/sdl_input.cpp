/*
 * Turns SDL events into the app's input events and text edits. SDL reports a key press and the
 * text it types as two events, so key_down() holds back a key that may type until the next event
 * shows whether text came with it; the joined event then goes out through flush_held_key(). Text
 * without a held key collects in m_pending_text until another kind of event or the end of the
 * batch. The caller feeds events to process() in order, then calls finish_batch() so that nothing
 * stays held, and fire_timers() drives the wheel's timed events.
 */
#include "ui/platform/sdl/sdl_input.h"

#include <algorithm>

#include "ui/platform/sdl/sdl_keys.h"

namespace ui {

namespace {

std::optional<MouseButton> mouse_button_for(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_X1:
        return MouseButton::NavigateBack;
    case SDL_BUTTON_X2:
        return MouseButton::NavigateForward;
    default:
        return std::nullopt;
    }
}

// A move event carries one button, so left wins over right and right over middle when several are
// down.
std::optional<MouseButton> pressed_button_for(Uint32 state) {
    if (state & SDL_BUTTON_LMASK) {
        return MouseButton::Left;
    }
    if (state & SDL_BUTTON_RMASK) {
        return MouseButton::Right;
    }
    if (state & SDL_BUTTON_MMASK) {
        return MouseButton::Middle;
    }
    return std::nullopt;
}

// Whether `text` is what `key` types by itself or with shift (letters only).
bool is_keys_own_character(std::string_view key, std::string_view text) {
    if (text == key) {
        return true;
    }
    // "q" with "Q" matches; "q" with "@" does not, which is how AltGr is told from a plain right
    // Alt.
    return key.size() == 1 && text.size() == 1 && key[0] >= 'a' && key[0] <= 'z' &&
           text[0] == static_cast<char>(key[0] - 'a' + 'A');
}

} // namespace

// Counts the UTF-16 units of the first `code_points` characters: for "a😀b" and 2 it is 1 + 2 = 3.
// A count past the end gives the length of the whole text.
uint32_t utf16_length_of_code_points(std::string_view text, size_t code_points) {
    uint32_t units = 0;
    size_t seen = 0;
    for (size_t i = 0; i < text.size() && seen < code_points; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) {
            continue; // continuation byte
        }
        ++seen;
        units += c >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return units;
}

uint32_t utf16_length(std::string_view text) {
    // A string never has more code points than bytes, so its size serves as "all of them".
    return utf16_length_of_code_points(text, text.size());
}

Point<Pixels> SdlInputTranslator::logical(float x, float y) const {
    return { px(x * m_position_scale), px(y * m_position_scale) };
}

DispatchEventResult SdlInputTranslator::dispatch(const PlatformInput& input) {
    if (!m_target.dispatch) {
        return {};
    }
    return m_target.dispatch(input);
}

void SdlInputTranslator::process(const SDL_Event& event, Instant now) {
    // Any event but text ends the wait: a held key goes out without a character and collected text
    // is inserted, both before the new event is handled, so the app sees things in the order they
    // were typed. Clearing the chord flag here limits it to text that directly follows the chord.
    if (event.type != SDL_TEXTINPUT) {
        if (m_held_key) {
            flush_held_key(std::nullopt);
        }
        flush_text();
        m_chord_sent = false;
    }
    switch (event.type) {
    case SDL_KEYDOWN:
        key_down(event.key);
        break;
    case SDL_KEYUP:
        key_up(event.key);
        break;
    case SDL_TEXTINPUT:
        text_input(event.text.text);
        break;
    case SDL_TEXTEDITING:
        text_editing(event.edit.text, event.edit.start, event.edit.length);
        break;
    case SDL_TEXTEDITING_EXT:
        text_editing(event.editExt.text ? event.editExt.text : "", event.editExt.start, event.editExt.length);
        break;
    case SDL_MOUSEBUTTONDOWN:
        mouse_button(event.button, true);
        break;
    case SDL_MOUSEBUTTONUP:
        mouse_button(event.button, false);
        break;
    case SDL_MOUSEMOTION:
        mouse_motion(event.motion);
        break;
    case SDL_MOUSEWHEEL:
        mouse_wheel(event.wheel, now);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
            dispatch(MouseExitEvent { m_mouse_position, m_modifiers });
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            // Remembered until the next press, which is then marked as the one that came with
            // activating the window.
            m_just_activated = true;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            m_just_activated = false;
            // Releases may go to another window once focus is lost, so the held buttons are not
            // carried over.
            m_buttons_down = 0;
        }
        break;
    default:
        break;
    }
}

void SdlInputTranslator::finish_batch() {
    // The last key of a batch may have no text event behind it; without this it would wait for the
    // next input.
    if (m_held_key) {
        flush_held_key(std::nullopt);
    }
    flush_text();
}

// True for a modifier key, which only reports the modifiers when they changed.
bool SdlInputTranslator::note_modifiers(const SDL_KeyboardEvent& key, Modifiers modifiers) {
    bool modifier_key = is_sdl_modifier_key(key.keysym.sym);
    // Holding a modifier repeats its key event with the same state; only a real change is
    // dispatched.
    if (modifier_key && modifiers != m_modifiers) {
        m_modifiers = modifiers;
        dispatch(ModifiersChangedEvent { modifiers });
    }
    m_modifiers = modifiers;
    return modifier_key;
}

void SdlInputTranslator::key_down(const SDL_KeyboardEvent& key) {
    Modifiers modifiers = sdl_modifiers(key.keysym.mod);
    if (note_modifiers(key, modifiers)) {
        return;
    }
    std::optional<std::string> name = sdl_key_name(key.keysym.sym);
    if (!name) {
        return;
    }
    KeyDownEvent event { Keystroke { modifiers, *name, std::nullopt }, key.repeat != 0 };
    // Shift and alt do not rule out typing, since either may pick a character. Control and
    // platform chords, and control keys, go out at once.
    bool may_type = !is_control_key(*name) && !modifiers.platform && !modifiers.control;
    if (may_type) {
        m_held_key = std::move(event);
        // X11 reports AltGr as the mode switch or as the right Alt key.
        m_held_alt_gr = (key.keysym.mod & KMOD_MODE) != 0 ||
                        ((key.keysym.mod & KMOD_RALT) != 0 && (key.keysym.mod & KMOD_LALT) == 0);
        m_held_mode_switch = (key.keysym.mod & KMOD_MODE) != 0;
        return;
    }
    // Some chords are still followed by a text event; the flag lets text_input() drop it so that
    // the shortcut does not also type.
    m_chord_sent = modifiers.platform || modifiers.control;
    dispatch(event);
}

void SdlInputTranslator::key_up(const SDL_KeyboardEvent& key) {
    Modifiers modifiers = sdl_modifiers(key.keysym.mod);
    if (note_modifiers(key, modifiers)) {
        return;
    }
    if (std::optional<std::string> name = sdl_key_name(key.keysym.sym)) {
        dispatch(KeyUpEvent { Keystroke { modifiers, *name, std::nullopt } });
    }
}

void SdlInputTranslator::flush_held_key(std::optional<std::string> key_char) {
    // Requires a held key; callers check. It is taken out before dispatching, so that a handler
    // that leads back here cannot send it twice.
    KeyDownEvent event = std::move(*m_held_key);
    m_held_key.reset();
    // AltGr picks a character (the "@" of AltGr-q): the key types it and is not an alt chord.
    // A right Alt that typed the key's own character is the plain Alt of layouts without AltGr.
    if (m_held_alt_gr && key_char &&
        (m_held_mode_switch || !is_keys_own_character(event.keystroke.key, *key_char))) {
        // AltGr-q typing "@" leaves here as key "@" with neither alt nor shift. Had the right Alt
        // typed "q" itself, the key and its alt modifier would stay, unless the mode switch was
        // on.
        event.keystroke.modifiers.alt = false;
        // The keystroke is the character it typed: it matches bindings of "@", never of "q".
        event.keystroke.key = *key_char;
        // Shift was spent on choosing the character, so it must not count again when bindings are
        // matched.
        event.keystroke.modifiers.shift = false;
    }
    event.keystroke.key_char = std::move(key_char);
    // Handled or not, the key's text is spent: a handled key drops it, and an unhandled one
    // is typed by the window from key_char.
    dispatch(event);
}

void SdlInputTranslator::text_input(std::string_view text) {
    if (m_held_key) {
        // The text belongs to the key just pressed and travels with it as key_char, instead of
        // being inserted directly.
        flush_held_key(std::string(text));
        return;
    }
    if (m_chord_sent) {
        m_chord_sent = false;
        return;
    }
    // Text with no key behind it, such as an input method's commit. Consecutive pieces are joined
    // and reach the handler as one edit.
    m_pending_text += text;
    m_text_pending = true;
}

void SdlInputTranslator::flush_text() {
    if (!m_text_pending) {
        return;
    }
    std::string text = std::move(m_pending_text);
    // A moved-from string has unspecified contents, so it is emptied explicitly before more text
    // is appended. State is reset before the handler runs.
    m_pending_text.clear();
    m_text_pending = false;
    PlatformInputHandler* handler = m_target.input_handler ? m_target.input_handler() : nullptr;
    // Without an input handler the text is dropped, not kept for a later one.
    if (!handler || text.empty()) {
        return;
    }
    handler->replace_text_in_range(std::nullopt, text);
    update_candidate_rect();
}

void SdlInputTranslator::text_editing(std::string_view text, int start, int length) {
    PlatformInputHandler* handler = m_target.input_handler ? m_target.input_handler() : nullptr;
    if (!handler) {
        return;
    }
    if (text.empty()) {
        // SDL also reports an empty composition after every commit; only a live one ends.
        if (handler->marked_text_range()) {
            handler->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
        }
        return;
    }
    // Start and length count code points, while the handler wants UTF-16 offsets. For "日本😀" with
    // start 2 and length 1, the range runs from 2 to 4. Negative values are taken as 0.
    size_t first = static_cast<size_t>(std::max(start, 0));
    size_t last = first + static_cast<size_t>(std::max(length, 0));
    Utf16Range selected { utf16_length_of_code_points(text, first), utf16_length_of_code_points(text, last) };
    handler->replace_and_mark_text_in_range(std::nullopt, text, selected);
    update_candidate_rect();
}

// Tells the platform where the text being composed is, so that the candidate list can appear
// beside it. The marked range is preferred, then the selection; with neither, or without bounds
// for the range, the last rectangle stays.
void SdlInputTranslator::update_candidate_rect() {
    PlatformInputHandler* handler = m_target.input_handler ? m_target.input_handler() : nullptr;
    if (!handler || !m_target.set_candidate_rect) {
        return;
    }
    std::optional<Utf16Range> range = handler->marked_text_range();
    if (!range) {
        if (std::optional<Utf16Selection> selection = handler->selected_text_range(false)) {
            range = selection->range;
        }
    }
    if (!range) {
        return;
    }
    if (std::optional<Bounds<Pixels>> bounds = handler->bounds_for_range(*range)) {
        m_target.set_candidate_rect(*bounds);
    }
}

void SdlInputTranslator::mouse_button(const SDL_MouseButtonEvent& event, bool down) {
    std::optional<MouseButton> button = mouse_button_for(event.button);
    // Updated even for a button that is not recognised, since later events without coordinates,
    // such as the pointer leaving, report this position.
    m_mouse_position = logical(static_cast<float>(event.x), static_cast<float>(event.y));
    if (!button) {
        return;
    }
    // A click count of 0 is raised to 1, so that the app gets at least a single click.
    int clicks = std::max<int>(event.clicks, 1);
    if (down) {
        // One bit per button: left is 1 and right is 4, so both held make 5.
        m_buttons_down |= SDL_BUTTON(event.button);
        // A new press is the app's own again, so a leftover mark must not swallow its release.
        m_forgotten_buttons &= ~SDL_BUTTON(event.button);
        // Read and cleared before dispatching: only the first recognised press after gaining focus
        // carries the flag.
        bool first_mouse = m_just_activated;
        m_just_activated = false;
        dispatch(MouseDownEvent { *button, m_mouse_position, m_modifiers, clicks, first_mouse,
                                  event.which == SDL_TOUCH_MOUSEID });
    } else {
        // The press went to the window manager (a window move): its release is no click.
        if ((m_forgotten_buttons & SDL_BUTTON(event.button)) != 0) {
            m_forgotten_buttons &= ~SDL_BUTTON(event.button);
            return;
        }
        m_buttons_down &= ~SDL_BUTTON(event.button);
        dispatch(MouseUpEvent { *button, m_mouse_position, m_modifiers, clicks,
                                event.which == SDL_TOUCH_MOUSEID });
    }
}

void SdlInputTranslator::mouse_motion(const SDL_MouseMotionEvent& motion) {
    m_mouse_position = logical(static_cast<float>(motion.x), static_cast<float>(motion.y));
    dispatch(MouseMoveEvent { m_mouse_position, pressed_button_for(motion.state), m_modifiers,
                              motion.which == SDL_TOUCH_MOUSEID });
}

void SdlInputTranslator::mouse_wheel(const SDL_MouseWheelEvent& wheel, Instant now) {
    float x = wheel.preciseX;
    float y = wheel.preciseY;
    // Flipped marks values whose sign the system has reversed; negating both restores SDL's usual
    // directions.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
    }
    m_mouse_position = logical(static_cast<float>(wheel.mouseX), static_cast<float>(wheel.mouseY));
    // The horizontal sign is turned round and the vertical one kept: SDL's (1, 1) is passed as
    // (-1, 1). The wheel may call back with events, which take the same dispatch path as other
    // input.
    m_wheel.step(m_mouse_position, -x, y, m_position_scale, m_modifiers, now,
                 [this](const ScrollWheelEvent& event) { dispatch(event); });
}

void SdlInputTranslator::fire_timers(Instant now) {
    // Needs calling as time passes, not only on input, because these events come from the clock
    // rather than from SDL.
    m_wheel.fire_timers(now, [this](const ScrollWheelEvent& event) { dispatch(event); });
}

} // namespace ui
