#pragma once

// Long presses and touch drags, recognised from the pointer events a platform window delivers.
// Only presses made by touch start a gesture, so a mouse button held still on the desktop stays
// an ordinary press. A touch held within `touch_slop` of where it landed for
// `long_press_delay` (on the dispatcher's clock, virtual under test) begins a long press: its
// later moves are changes and its release ends it. A touch that moves further first is a touch
// drag instead. Each gesture event goes out through `deliver` after the pointer event that
// caused it.

#include <functional>
#include <memory>

#include "ui/input_event.h"
#include "ui/platform/platform.h"

namespace ui {

inline constexpr Duration long_press_delay = std::chrono::milliseconds(500);
inline constexpr Pixels touch_slop = px(10);

class TouchGestures {
public:
    using Deliver = std::function<void(const PlatformInput&)>;

    TouchGestures(PlatformDispatcher& dispatcher, Deliver deliver);
    TouchGestures(const TouchGestures&) = delete;
    TouchGestures& operator=(const TouchGestures&) = delete;

    // Called with each pointer event after the window has handled it.
    void observe(const PlatformInput& input);
    // The window lost the touch (deactivated): a long press or touch drag is cancelled.
    void cancel();

private:
    enum class State { Idle, Pending, LongPress, Drag };

    void begin_long_press(uint64_t generation);

    PlatformDispatcher& m_dispatcher;
    Deliver m_deliver;
    State m_state { State::Idle };
    Point<Pixels> m_start;
    Point<Pixels> m_position;
    Modifiers m_modifiers;
    // Bumped whenever a pending long press can no longer begin; its timer checks it.
    uint64_t m_generation { 0 };
    // Timers outlive this object; they hold a weak reference.
    std::shared_ptr<TouchGestures*> m_self;
};

} // namespace ui
