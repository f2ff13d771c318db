#pragma once

// A text caret's blinking: every step flips whether the caret shows, notifies observers and
// schedules the next step on the app's clock. Steps carry an epoch; a step whose epoch is
// stale (the caret was restarted or paused since) does nothing. Main thread only.

#include <chrono>
#include <cstdint>

#include "ui/context.h"

namespace velloc::input {

class BlinkCursor {
public:
    static constexpr std::chrono::milliseconds interval { 500 };

    uint64_t epoch() const { return m_epoch; }
    bool visible() const { return m_visible; }
    bool paused() const { return m_paused; }

    // One step; calling it with the current epoch starts the blinking.
    void blink(uint64_t epoch, ui::Context<BlinkCursor>& cx);
    // Shows the caret steadily until resumed (while typing).
    void pause(ui::Context<BlinkCursor>& cx);
    void resume(ui::Context<BlinkCursor>& cx);

private:
    uint64_t m_epoch { 0 };
    bool m_visible { false };
    bool m_paused { false };
    ui::Task<void> m_next;
};

} // namespace velloc::input
