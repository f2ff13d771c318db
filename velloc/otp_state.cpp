#include "velloc/otp_state.h"

namespace velloc {

OtpState::OtpState(ui::Context<OtpState>& cx)
    : m_focus(cx.focus_handle()), m_blink(cx.new_entity<input::BlinkCursor>(
                                      [](ui::Context<input::BlinkCursor>&) { return input::BlinkCursor(); })),
      m_blink_observer(cx.observe(m_blink, [](OtpState&, const ui::Entity<input::BlinkCursor>&,
                                              ui::Context<OtpState>& cx) { cx.notify(); })) {
    cx.defer([](OtpState& state, ui::Context<OtpState>& cx) {
        state.m_blink.update(cx, [](input::BlinkCursor& cursor, ui::Context<input::BlinkCursor>& bcx) {
            cursor.blink(cursor.epoch(), bcx);
        });
    });
}

} // namespace velloc
