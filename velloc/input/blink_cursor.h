#pragma once

// The caret blink of one text field: an entity of its own, so the field repaints only when the
// caret toggles. Focus starts it (visible at once, then 500 ms phases on the app's clock);
// typing pauses it (solid until 300 ms after the last keystroke); blur stops it. A timer that
// fires with an older epoch does nothing, so at most one pending step ever acts.

#include <chrono>
#include <cstdint>
#include <optional>

#include "ui/context.h"

namespace velloc {

class BlinkCursor {
public:
    static constexpr std::chrono::milliseconds blink_interval { 500 };
    static constexpr std::chrono::milliseconds pause_interval { 300 };

    void start(ui::Context<BlinkCursor>& cx) { blink(m_epoch, cx); }
    void blink(uint64_t epoch, ui::Context<BlinkCursor>& cx);
    void pause(ui::Context<BlinkCursor>& cx);
    void stop(ui::Context<BlinkCursor>& cx);

    uint64_t epoch() const { return m_epoch; }
    bool visible() const { return m_visible; }
    bool paused() const { return m_paused; }
    // Whether the caret shows now: paused carets always do.
    bool is_showing() const { return m_paused || m_visible; }

private:
    std::optional<ui::Task<void>> m_task;
    uint64_t m_epoch { 0 };
    bool m_visible { false };
    bool m_paused { false };
};

} // namespace velloc
