// Deleting at every cursor: by character (Backspace, Delete), to the line's start or end, and to
// the previous word start or next word end. All ranges go through the text-input entry in one
// undo transaction that remembers the selections from before the key press.

#include <algorithm>

#include "velloc/input/input_state.h"

namespace velloc {

// Finds the other end of the range to delete for a caret at `h`; the result may lie on either side
// of it. `index` is the caret's place in the selection list, where 0 is the active one.
size_t InputBaseState::delete_target(DeleteTarget target, size_t h, size_t index) const {
    size_t len = m_text.len();
    switch (target) {
    case DeleteTarget::Delete: {
        size_t t = cursor_boundary(std::min(h + 1, len), Bias::Right);
        size_t line = RopeExt::offset_to_point(m_text, t).row;
        if (!display_map.buffer_line_to_display_row_range(line)) {
            for (const auto& fold : display_map.folds()) {
                if (fold.start < line && line <= fold.end) {
                    return fold.end >= m_text.line_count() ? len : m_text.line_start(fold.end);
                }
            }
        }
        return t;
    }
    case DeleteTarget::Backspace: {
        size_t t = cursor_boundary(h > 0 ? h - 1 : 0, Bias::Left);
        size_t line = RopeExt::offset_to_point(m_text, t).row;
        if (!display_map.buffer_line_to_display_row_range(line)) {
            for (const auto& fold : display_map.folds()) {
                if (fold.start < line && line <= fold.end) {
                    return RopeExt::line_end_offset(m_text, fold.start);
                }
            }
        }
        return t;
    }
    case DeleteTarget::LineStart: {
        if (is_single_line()) {
            return 0;
        }
        // Only the active caret keeps its own affinity at a soft-wrap boundary.
        size_t t = start_of_line_at(h, index == 0);
        // A caret already at the line start steps back one byte, so a repeated press removes the
        // line break before it. At offset 0 the range stays empty.
        return t == h ? (h > 0 ? h - 1 : 0) : t;
    }
    case DeleteTarget::LineEnd: {
        if (is_single_line()) {
            return len;
        }
        size_t t = end_of_line_at(h, index == 0);
        // At the line end the step goes forward instead, bounded by the text length.
        return t == h ? std::min(h + 1, len) : t;
    }
    case DeleteTarget::NextWordEnd:
        return next_end_of_word_at(h);
    case DeleteTarget::PreviousWordStart:
        return previous_start_of_word_at(h);
    }
    return h;
}

void InputBaseState::delete_by(DeleteTarget target, ui::Window& window, Cx& cx) {
    if (disabled || read_only) {
        return;
    }
    std::vector<CursorSelection> before = selections.all();
    // Only a press where every selection is a bare caret gets the backspace or delete kind; one
    // non-empty selection makes the whole edit `edit_kind_other`.
    bool all_carets = std::all_of(before.begin(), before.end(), [](const auto& s) { return s.is_empty(); });
    EditKind kind = edit_kind_other;
    if (all_carets && target == DeleteTarget::Backspace) {
        kind = edit_kind_backspace;
    } else if (all_carets && target == DeleteTarget::Delete) {
        kind = edit_kind_delete;
    }
    std::vector<CursorSelection> ranges = before;
    for (size_t i = 0; i < ranges.size(); ++i) {
        CursorSelection& selection = ranges[i];
        // Non-empty selections are deleted as they stand; only carets grow to their target.
        // Backspace at 5 in plain ASCII text gives the range 4 to 5.
        if (selection.is_empty()) {
            size_t h = selection.head();
            size_t t = delete_target(target, h, i);
            selection.range = { std::min(h, t), std::max(h, t) };
        }
    }
    history.begin_transaction_with(kind);
    // Recorded before the carets are widened, so that undo brings back the carets and not the
    // ranges built for the deletion.
    history.record_selections(before, before);
    selections.replace_all(std::move(ranges));
    history.next_edit_kind = kind;
    bool typed = target == DeleteTarget::Backspace || target == DeleteTarget::Delete;
    // Line and word deletions run as programmatic edits, character deletions do not. The previous
    // flag is put back after the replacement.
    bool saved = std::exchange(programmatic_edit, !typed);
    // No explicit range is passed: the selections widened above say what to remove, so they must
    // be in place first.
    replace_text_in_range(std::nullopt, "", window, cx);
    programmatic_edit = saved;
    history.record_selections({}, selections.all());
    history.commit_transaction();
    pause_blink_cursor(cx);
}

void InputBaseState::backspace(ui::Window& window, Cx& cx) {
    // The special cases apply to a single caret only; several cursors or a selection go straight
    // to the common deletion.
    if (selections.size() == 1 && selections.active().is_empty()) {
        size_t cursor = selections.active().head();
        // Nothing lies before the caret, so the key press is passed on to other handlers.
        if (cursor == 0) {
            cx.propagate();
            return;
        }
        auto language = layout_mode.language_config();
        if (language && layout_mode.auto_close()) {
            for (const ClosingPair& pair : language->closing_pairs()) {
                // The first pair that yields a range wins, and both halves go in one replacement.
                // The entry takes UTF-16 offsets, hence the conversion from bytes.
                if (auto range = backspace_pair_range(cursor, pair)) {
                    programmatic_edit = true;
                    replace_text_in_range(range_to_utf16(*range), "", window, cx);
                    programmatic_edit = false;
                    return;
                }
            }
        }
    }
    delete_by(DeleteTarget::Backspace, window, cx);
}

void InputBaseState::delete_(ui::Window& window, Cx& cx) {
    delete_by(DeleteTarget::Delete, window, cx);
}

void InputBaseState::delete_to_beginning_of_line(ui::Window& window, Cx& cx) {
    delete_by(DeleteTarget::LineStart, window, cx);
}

void InputBaseState::delete_to_end_of_line(ui::Window& window, Cx& cx) {
    delete_by(DeleteTarget::LineEnd, window, cx);
}

void InputBaseState::delete_next_word(ui::Window& window, Cx& cx) {
    delete_by(DeleteTarget::NextWordEnd, window, cx);
}

void InputBaseState::delete_previous_word(ui::Window& window, Cx& cx) {
    delete_by(DeleteTarget::PreviousWordStart, window, cx);
}

} // namespace velloc
