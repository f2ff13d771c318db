#include "velloc/input/blink_cursor.h"

namespace velloc::input {

void BlinkCursor::blink(uint64_t epoch, ui::Context<BlinkCursor>& cx) {
    if (epoch != m_epoch) {
        return;
    }
    if (m_paused) {
        if (!m_visible) {
            m_visible = true;
            cx.notify();
        }
        return;
    }
    m_visible = !m_visible;
    cx.notify();
    uint64_t next = ++m_epoch;
    m_next = cx.spawn_after(
        interval, [next](BlinkCursor& cursor, ui::Context<BlinkCursor>& cx) { cursor.blink(next, cx); });
}

void BlinkCursor::pause(ui::Context<BlinkCursor>& cx) {
    m_paused = true;
    ++m_epoch;
    blink(m_epoch, cx);
}

void BlinkCursor::resume(ui::Context<BlinkCursor>& cx) {
    m_paused = false;
    ++m_epoch;
    blink(m_epoch, cx);
}

} // namespace velloc::input
