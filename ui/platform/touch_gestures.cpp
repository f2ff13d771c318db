/*
 * Turns a stream of pointer events into long press and touch drag events with a small state
 * machine. A touch press makes it Pending; then either the delayed task moves it to LongPress or a
 * far enough move makes it Drag, and a release or cancel returns it to Idle. Timers are never
 * withdrawn: each carries the generation it was started with and does nothing once that number has
 * moved on.
 */
#include "ui/platform/touch_gestures.h"

#include <cmath>

namespace ui {

TouchGestures::TouchGestures(PlatformDispatcher& dispatcher, Deliver deliver)
    : m_dispatcher(dispatcher), m_deliver(std::move(deliver)),
      m_self(std::make_shared<TouchGestures*>(this)) {}

void TouchGestures::observe(const PlatformInput& input) {
    if (const auto* down = std::get_if<MouseDownEvent>(&input)) {
        if (down->button != MouseButton::Left || !down->from_touch) {
            return;
        }
        // A second touch press while a gesture runs closes the first as cancelled, so each started
        // gesture gets its closing event.
        cancel();
        m_state = State::Pending;
        m_start = m_position = down->position;
        m_modifiers = down->modifiers;
        uint64_t generation = ++m_generation;
        std::weak_ptr<TouchGestures*> self = m_self;
        m_dispatcher.dispatch_after(long_press_delay, [self, generation] {
            if (auto alive = self.lock()) {
                (*alive)->begin_long_press(generation);
            }
        });
    } else if (const auto* move = std::get_if<MouseMoveEvent>(&input)) {
        if (m_state == State::Idle) {
            return;
        }
        m_position = move->position;
        m_modifiers = move->modifiers;
        switch (m_state) {
        case State::Pending: {
            Point<Pixels> delta = m_position - m_start;
            // The distance is a straight line and the limit itself still counts as still: a move
            // by (6, 8) is exactly 10 and stays pending, (8, 8) is about 11.3 and starts a drag.
            if (std::hypot(delta.x.value, delta.y.value) > touch_slop.value) {
                m_state = State::Drag;
                ++m_generation;
                m_deliver(TouchDragEvent { TouchPhase::Started, m_start, m_position, m_modifiers });
            }
            break;
        }
        case State::LongPress:
            m_deliver(LongPressEvent { LongPressPhase::Changed, m_start, m_position, m_modifiers });
            break;
        case State::Drag:
            m_deliver(TouchDragEvent { TouchPhase::Moved, m_start, m_position, m_modifiers });
            break;
        case State::Idle:
            break;
        }
    } else if (const auto* up = std::get_if<MouseUpEvent>(&input)) {
        if (up->button != MouseButton::Left || m_state == State::Idle) {
            return;
        }
        m_position = up->position;
        m_modifiers = up->modifiers;
        // The state is Idle before anything is delivered, so a receiver that calls back in finds
        // no gesture open. A release while still Pending is a plain tap and delivers nothing.
        State state = std::exchange(m_state, State::Idle);
        ++m_generation;
        if (state == State::LongPress) {
            m_deliver(LongPressEvent { LongPressPhase::Ended, m_start, m_position, m_modifiers });
        } else if (state == State::Drag) {
            m_deliver(TouchDragEvent { TouchPhase::Ended, m_start, m_position, m_modifiers });
        }
    }
}

void TouchGestures::cancel() {
    State state = std::exchange(m_state, State::Idle);
    ++m_generation;
    if (state == State::LongPress) {
        m_deliver(LongPressEvent { LongPressPhase::Cancelled, m_start, m_position, m_modifiers });
    } else if (state == State::Drag) {
        m_deliver(TouchDragEvent { TouchPhase::Cancelled, m_start, m_position, m_modifiers });
    }
}

void TouchGestures::begin_long_press(uint64_t generation) {
    // The state alone is not enough: after a quick tap and a new touch, the first timer would find
    // Pending again and begin the press early. From a fresh object, the first touch has generation
    // 2 and the second 5, so the first timer is turned away.
    if (generation != m_generation || m_state != State::Pending) {
        return;
    }
    m_state = State::LongPress;
    m_deliver(LongPressEvent { LongPressPhase::Began, m_start, m_position, m_modifiers });
}

} // namespace ui
