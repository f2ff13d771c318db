/*
 * Passes each notification of the caret on as the input's own and starts the blinking.
 */
#include "velloc/otp_state.h"

namespace velloc {

OtpState::OtpState(ui::Context<OtpState>& cx)
    : m_focus(cx.focus_handle()), m_blink(cx.new_entity<BlinkCursor>(
                                      [](ui::Context<BlinkCursor>&) { return BlinkCursor(); })),
      m_blink_observer(cx.observe(m_blink, [](OtpState&, const ui::Entity<BlinkCursor>&,
                                              ui::Context<OtpState>& cx) { cx.notify(); })) {
    // Deferred because the callback works on the OtpState itself, which is still under
    // construction here; the cursor's current epoch goes into its first blink.
    cx.defer([](OtpState& state, ui::Context<OtpState>& cx) {
        state.m_blink.update(cx, [](BlinkCursor& cursor, ui::Context<BlinkCursor>& bcx) {
            cursor.blink(cursor.epoch(), bcx);
        });
    });
}

} // namespace velloc
