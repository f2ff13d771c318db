// Presses on inline tokens and fold chevrons, which reach their elements before the field: a
// plain press prepares the token's click, a double press selects the whole token, a move of
// more than 4 px cancels the click; a chevron press folds or unfolds its line.

#include <cmath>

#include "ui/window.h"
#include "velloc/input/input_state.h"

namespace velloc {

void InputBaseState::on_token_press(size_t token_start, const ui::MouseDownEvent& event, ui::Window& window,
                                    Cx& cx) {
    pending_token_press.reset();
    if (event.click_count == 1) {
        if (!event.modifiers.shift && !is_multi_cursor_chord(event.modifiers)) {
            pending_token_press = PendingTokenPress { token_start, edit_revision, event.position };
        }
        return;
    }
    if (event.click_count != 2 || !inline_tokens) {
        return;
    }
    for (const auto& span : inline_tokens->spans()) {
        if (span.range.start == token_start) {
            set_selected_range(token_start, span.range.end, cx);
            focus(window, cx);
            window.prevent_default();
            press_taken_by_token = true;
            return;
        }
    }
}

void InputBaseState::on_token_move(const ui::MouseMoveEvent& event) {
    constexpr float click_slop_px = 4;
    if (!pending_token_press) {
        return;
    }
    float distance = std::abs(event.position.x.value - pending_token_press->position.x.value) +
                     std::abs(event.position.y.value - pending_token_press->position.y.value);
    if (distance > click_slop_px) {
        pending_token_press.reset();
    }
}

void InputBaseState::on_chevron_press(size_t line, Cx& cx) {
    FoldMap& folds = display_map.fold_map();
    if (!folds.is_folded_at(line) && !folds.has_candidate_at(line)) {
        return;
    }
    folds.set_folded(line, !folds.is_folded_at(line));
    display_map.rebuild_fold_projection();
    cx.notify();
}

} // namespace velloc
