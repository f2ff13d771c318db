#pragma once

// The state of the one-time-code input: its focus handle and its caret. The input redraws
// whenever the caret blinks, and the caret starts blinking once the state exists.

#include "ui/context.h"
#include "velloc/input/blink_cursor.h"

namespace velloc {

class OtpState {
public:
    explicit OtpState(ui::Context<OtpState>& cx);

    ui::FocusHandle focus_handle() const { return m_focus; }
    const ui::Entity<BlinkCursor>& blink_cursor() const { return m_blink; }

private:
    ui::FocusHandle m_focus;
    ui::Entity<BlinkCursor> m_blink;
    ui::Subscription m_blink_observer;
};

} // namespace velloc
