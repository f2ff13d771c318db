#pragma once

// The input events a platform window delivers, in window coordinates (logical pixels from the
// content's top-left). Key events carry logical modifiers (see keystroke.h). Mouse events are
// routed to the listeners the element tree registers each frame.

#include <optional>
#include <variant>

#include "ui/geometry/geometry.h"
#include "ui/keystroke.h"

namespace ui {

enum class DispatchPhase { Capture, Bubble };

enum class MouseButton { Left, Right, Middle, NavigateBack, NavigateForward };

struct KeyDownEvent {
    Keystroke keystroke;
    // A key repeat: interceptors see repeats too.
    bool is_held { false };
};

struct KeyUpEvent {
    Keystroke keystroke;
};

struct ModifiersChangedEvent {
    Modifiers modifiers;
};

struct MouseDownEvent {
    MouseButton button { MouseButton::Left };
    Point<Pixels> position;
    Modifiers modifiers;
    int click_count { 1 };
    // The press that activated the window.
    bool first_mouse { false };
    // Made by a finger on a touch screen; the platform recognises gestures from these.
    bool from_touch { false };
};

struct MouseUpEvent {
    MouseButton button { MouseButton::Left };
    Point<Pixels> position;
    Modifiers modifiers;
    int click_count { 1 };
    bool from_touch { false };
};

struct MouseMoveEvent {
    Point<Pixels> position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
    bool from_touch { false };
};

struct MouseExitEvent {
    Point<Pixels> position;
    Modifiers modifiers;
};

// Cancelled ends a touch drag the window lost (deactivated mid-drag); wheels never report it.
enum class TouchPhase { Started, Moved, Ended, Cancelled };
enum class ScrollUnit { Pixels, Lines };

struct ScrollDelta {
    ScrollUnit unit { ScrollUnit::Pixels };
    float x { 0 };
    float y { 0 };
};

struct ScrollWheelEvent {
    Point<Pixels> position;
    ScrollDelta delta;
    Modifiers modifiers;
    TouchPhase touch_phase { TouchPhase::Moved };
};

// Touch gestures, recognised by the platform from touch presses (see touch_gestures.h). Each
// arrives after the pointer event that caused it; `position` is where the finger is now.
enum class LongPressPhase { Began, Changed, Ended, Cancelled };

struct LongPressEvent {
    LongPressPhase phase { LongPressPhase::Began };
    // Where the finger landed.
    Point<Pixels> press_position;
    Point<Pixels> position;
    Modifiers modifiers;
};

struct TouchDragEvent {
    TouchPhase phase { TouchPhase::Started };
    Point<Pixels> start_position;
    Point<Pixels> position;
    Modifiers modifiers;
};

using PlatformInput =
    std::variant<KeyDownEvent, KeyUpEvent, ModifiersChangedEvent, MouseDownEvent, MouseUpEvent,
                 MouseMoveEvent, MouseExitEvent, ScrollWheelEvent, LongPressEvent, TouchDragEvent>;

inline bool is_mouse_event(const PlatformInput& input) {
    return std::holds_alternative<MouseDownEvent>(input) || std::holds_alternative<MouseUpEvent>(input) ||
           std::holds_alternative<MouseMoveEvent>(input) || std::holds_alternative<MouseExitEvent>(input) ||
           std::holds_alternative<ScrollWheelEvent>(input) || std::holds_alternative<LongPressEvent>(input) ||
           std::holds_alternative<TouchDragEvent>(input);
}

// What the window did with an event. A key-down that was handled must not be followed by the
// platform's text event for the same key.
struct DispatchEventResult {
    bool propagate { true };
    bool default_prevented { false };
};

} // namespace ui
