// Keyboard and programmatic selection: every cursor's head moves to a target while its anchor
// stays; SelectAll; the pointer's and the owner's ways of selecting a given range.

#include <algorithm>

#include "velloc/input/input_state.h"

namespace velloc {

// Each cursor's new selection goes into `next` while `list` still refers to the old ones, and the
// whole set is replaced at the end. Index 0 is the active cursor and the only one that uses
// `active_affinity`; the others are computed with false.
void InputBaseState::select_all_cursors_to(SelectTarget target, Cx& cx) {
    history.break_transaction_coalescing();
    pause_blink_cursor(cx);
    m_hooks->clear_inline_completion(*this, cx);
    bool vertical = target == SelectTarget::Up || target == SelectTarget::Down;
    bool has_frame = geometry->has_frame(*this);

    std::vector<CursorSelection> next;
    next.reserve(selections.size());
    bool remembered_affinity = active_affinity;
    rope::ForwardReader reader(m_text);
    const std::vector<CursorSelection>& list = selections.all();
    for (size_t index = 0; index < list.size(); ++index) {
        const CursorSelection& selection = list[index];
        if (index + rope::ForwardReader::read_ahead < list.size()) {
            reader.prefetch(list[index + rope::ForwardReader::read_ahead].head());
        }
        bool is_active = index == 0;
        bool cursor_affinity = is_active && active_affinity;
        size_t head = selection.head();
        size_t anchor = selection.tail();

        size_t t = head;
        bool t_affinity = false;
        switch (target) {
        case SelectTarget::Left: {
            // The guard keeps an unsigned head of 0 from wrapping around to a huge offset.
            t = cursor_boundary(head > 0 ? head - 1 : 0, Bias::Left, reader);
            size_t line = RopeExt::offset_to_point(m_text, t).row;
            // A step left can land inside folded text. The head then goes to the end of the fold's
            // first line rather than onto a hidden line.
            if (geometry->is_line_hidden(*this, line)) {
                if (auto fold = geometry->fold_around(*this, line)) {
                    t = RopeExt::line_end_offset(m_text, fold->first);
                }
            }
            break;
        }
        case SelectTarget::Right:
            t = next_boundary(head);
            break;
        case SelectTarget::Up:
        case SelectTarget::Down: {
            int64_t delta = target == SelectTarget::Up ? -1 : 1;
            auto [offset, affinity] =
                vertical_target(head, selection.preferred_column, cursor_affinity, delta);
            t = offset;
            t_affinity = affinity;
            // If the move leaves the head on the same wrapped row, there is no row further that
            // way, so the head goes to the edge of the text: Up on row 0 selects to offset 0, Down
            // on the last row to the text's length. Rows can be compared only once there is a
            // frame.
            if (has_frame) {
                size_t from_row = geometry->offset_to_wrap_point(*this, head, cursor_affinity).row;
                size_t to_row = geometry->offset_to_wrap_point(*this, offset, affinity).row;
                if (from_row == to_row) {
                    t = target == SelectTarget::Up ? 0 : m_text.len();
                    t_affinity = false;
                }
            }
            break;
        }
        case SelectTarget::Start:
            t = 0;
            break;
        case SelectTarget::End:
            t = m_text.len();
            break;
        case SelectTarget::StartOfLine:
            t = start_of_line_at(head, cursor_affinity);
            break;
        case SelectTarget::EndOfLine:
            t = end_of_line_at(head, cursor_affinity, reader);
            // An offset at a soft wrap can map to either of two rows; this affinity keeps the head
            // on the row whose end was asked for.
            t_affinity = true;
            break;
        case SelectTarget::PreviousWord:
            t = previous_start_of_word_at(head);
            break;
        case SelectTarget::NextWord:
            t = next_end_of_word_at(head, reader);
            break;
        }
        if (is_active) {
            remembered_affinity = t_affinity;
        }
        t = cursor_boundary(t, Bias::Left, reader);
        // The direction flips when the head passes its anchor. With 5..9 not reversed, the anchor
        // is 5; a target of 3 gives 3..5, reversed.
        bool crossed = (selection.reversed && anchor < t) || (!selection.reversed && t < anchor);
        CursorSelection moved = selection;
        moved.range = normalize_token_range({ std::min(anchor, t), std::max(anchor, t) });
        if (t != anchor) {
            moved.reversed = selection.reversed != crossed;
        }
        // A run of vertical moves keeps the column it began with, taken from the head before the
        // first move, so passing a short row does not lose it. Any other move sets the column anew
        // from its target.
        if (vertical) {
            if (!moved.preferred_column) {
                moved.preferred_column = laid_out_column(head, cursor_affinity);
            }
        } else {
            moved.preferred_column = laid_out_column(t, t_affinity);
        }
        next.push_back(moved);
    }
    active_affinity = remembered_affinity;
    selections.replace_all(std::move(next));
    // Heads that meet leave overlapping ranges: cursors at 4 and 9 sent to Start give 0..4 and
    // 0..9. Merging comes before the scroll, which reads the cursor offset from the final list.
    selections.merge_overlapping();
    scroll_to_with_padding(cursor_offset(), ScrollDirection::Either, false, cx);
    cx.notify();
}

void InputBaseState::on_action_select_all(Cx& cx) {
    history.break_transaction_coalescing();
    selections.remove_all_but_active();
    selections.active_mut().range = normalize_token_range({ 0, m_text.len() });
    cx.notify();
}

// Moves the active selection's head only; the other cursors stay. If the head crosses the anchor,
// the ends are swapped and the direction flips, so start never exceeds end.
void InputBaseState::select_to_with_affinity(size_t offset, bool affinity, Cx& cx) {
    m_hooks->clear_inline_completion(*this, cx);
    active_affinity = affinity;
    size_t t = cursor_boundary(offset, Bias::Left);
    CursorSelection& active = selections.active_mut();
    if (active.reversed) {
        active.range.start = t;
    } else {
        active.range.end = t;
    }
    if (active.range.end < active.range.start) {
        std::swap(active.range.start, active.range.end);
        active.reversed = !active.reversed;
    }
    // A drag after a double click never drops the range first selected. With 10..15 selected, a
    // drag to 4 gives 4..10 and is widened to 4..15; going on to 20 gives 15..20, widened to
    // 10..20.
    if (double_click_selection) {
        active.range.start = std::min(active.range.start, double_click_selection->range.start);
        active.range.end = std::max(active.range.end, double_click_selection->range.end);
    }
    active.range = normalize_token_range(active.range);
    if (active.is_empty()) {
        update_preferred_column();
    }
    cx.notify();
}

void InputBaseState::set_selected_range(size_t start, size_t end, Cx& cx) {
    ByteRange range = normalize_token_range({ start, end });
    // A nonempty range grows outward to whole characters, while an empty one clips both ends left
    // and so stays empty. For a character at bytes 4..7, 5..6 becomes 4..7 and 5..5 becomes 4..4.
    size_t s = RopeExt::clip_offset(m_text, range.start, rope::Bias::Left);
    size_t e = RopeExt::clip_offset(m_text, range.end,
                                    range.start != range.end ? rope::Bias::Right : rope::Bias::Left);
    move_to_with_affinity(s, false, cx);
    // The next call moves whichever end is the head, so the selection must run forward for `e` to
    // become its end. An old double-click range would widen the result, so it is dropped first.
    selections.active_mut().reversed = false;
    double_click_selection.reset();
    select_to_with_affinity(e, false, cx);
}

} // namespace velloc
