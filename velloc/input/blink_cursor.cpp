/*
 * Toggles the caret through a chain of timers, each step scheduling the next under a new epoch;
 * pausing and stopping change the epoch to cut the chain.
 */
#include "velloc/input/blink_cursor.h"

namespace velloc {

void BlinkCursor::blink(uint64_t epoch, ui::Context<BlinkCursor>& cx) {
    if (epoch != m_epoch) {
        return;
    }
    if (m_paused) {
        m_visible = true;
        return;
    }
    m_visible = !m_visible;
    cx.notify();
    m_epoch = epoch + 1;
    uint64_t next = m_epoch;
    m_task = cx.spawn_after(
        blink_interval, [next](BlinkCursor& self, ui::Context<BlinkCursor>& cx) { self.blink(next, cx); });
}

void BlinkCursor::pause(ui::Context<BlinkCursor>& cx) {
    // Epoch 0 means stopped, so typing can't start a blink.
    if (m_epoch == 0) {
        return;
    }
    m_visible = true;
    m_paused = true;
    cx.notify();
    uint64_t epoch = ++m_epoch;
    m_task = cx.spawn_after(pause_interval, [epoch](BlinkCursor& self, ui::Context<BlinkCursor>& cx) {
        if (self.m_epoch == epoch) {
            self.m_paused = false;
            self.blink(epoch, cx);
        }
    });
}

void BlinkCursor::stop(ui::Context<BlinkCursor>& cx) {
    m_epoch = 0;
    m_visible = false;
    m_paused = false;
    // Epochs count from 0 again after a stop, so an old timer left running could match a restarted
    // blink.
    m_task.reset();
    cx.notify();
}

} // namespace velloc
