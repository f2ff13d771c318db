// Adding cursors: a caret one display row above or below every cursor, a caret at a click with
// the option key, and the box selection of an option-drag (one selection per display row).

#include <algorithm>
#include <unordered_set>

#include "velloc/input/input_state.h"

namespace velloc {

// Works from a snapshot of the present heads, so carets added in this call don't spawn further
// ones. Existing selections are kept and the new carets are appended.
void InputBaseState::add_cursor_vertical(int64_t delta, Cx& cx) {
    pause_blink_cursor(cx);
    history.break_transaction_coalescing();
    struct Entry {
        size_t head;
        std::optional<PreferredColumn> goal;
        bool affinity;
    };
    std::vector<Entry> snapshot;
    snapshot.reserve(selections.size());
    // Holds heads only, not whole ranges: a target inside a selection but away from its head is
    // still accepted.
    std::unordered_set<size_t> occupied;
    bool first = true;
    for (const CursorSelection& selection : selections) {
        snapshot.push_back({ selection.head(), selection.preferred_column, first && active_affinity });
        occupied.insert(selection.head());
        first = false;
    }
    std::vector<CursorSelection> list = selections.all();
    std::optional<size_t> last_added;
    for (const Entry& entry : snapshot) {
        // A remembered column takes precedence over the laid-out one, and the new caret inherits
        // it, so repeated calls keep aiming at the same column across short rows.
        std::optional<PreferredColumn> goal = entry.goal ? entry.goal : laid_out_column(entry.head, false);
        size_t target = vertical_target(entry.head, goal, entry.affinity, delta).first;
        target = RopeExt::clip_offset(m_text, target, rope::Bias::Left);
        // Skips a caret that couldn't move or would land on another. With carets in one column on
        // rows 2 and 3 and delta 1, row 2 adds nothing and row 3 adds row 4.
        if (target == entry.head || occupied.contains(target)) {
            continue;
        }
        occupied.insert(target);
        list.push_back({ goal, selections.take_next_id(), { target, target }, false });
        last_added = target;
    }
    // No merge: a new caret inside another selection stays beside it until the next move.
    selections.replace_all(std::move(list));
    if (last_added) {
        scroll_to_with_padding(*last_added, ScrollDirection::Either, false, cx);
    }
    cx.notify();
}

void InputBaseState::add_cursor_at(size_t offset, Cx& cx) {
    for (const CursorSelection& selection : selections) {
        // The range is half-open: for a selection 3..7, offsets 3 to 6 are refused while 7 gets a
        // caret. A refused click changes neither history nor selections.
        bool inside = selection.range.start <= offset && offset < selection.range.end;
        if (inside || (selection.is_empty() && selection.range.start == offset)) {
            return;
        }
    }
    history.break_transaction_coalescing();
    std::vector<CursorSelection> list = selections.all();
    list.push_back({ laid_out_column(offset, false), selections.take_next_id(), { offset, offset }, false });
    selections.replace_all(std::move(list));
    cx.notify();
}

// Replaces all selections with one per display row between the two corners, whichever way the drag
// went.
void InputBaseState::build_columnar_selection(size_t anchor, uint32_t anchor_columns, size_t head,
                                              uint32_t head_columns, Cx& cx) {
    history.break_transaction_coalescing();
    const CursorGeometry& g = *geometry;
    WrapPoint a = g.offset_to_wrap_point(*this, anchor, false);
    WrapPoint h = g.offset_to_wrap_point(*this, head, false);
    size_t a_row = g.wrap_row_to_display_row(*this, a.row);
    size_t h_row = g.wrap_row_to_display_row(*this, h.row);
    // The extra columns extend a corner beyond its text column: column 5 plus 3 extra gives 8, so
    // an anchor at column 2 yields the span 2 to 8 on every row.
    size_t a_col = a.column + anchor_columns;
    size_t h_col = h.column + head_columns;
    size_t left = std::min(a_col, h_col);
    size_t right = std::max(a_col, h_col);
    size_t top = std::min(a_row, h_row);
    size_t bottom = std::max(a_row, h_row);
    std::vector<CursorSelection> list;
    list.reserve(bottom - top + 1);
    // Counting goes by display row and is mapped back to a wrap row each time, since the
    // geometry's offsets are addressed by wrap row.
    for (size_t row = top; row <= bottom; ++row) {
        size_t wrap_row = g.display_row_to_wrap_row(*this, row);
        size_t start =
            RopeExt::clip_offset(m_text, g.wrap_point_to_offset(*this, wrap_row, left), rope::Bias::Left);
        size_t end =
            RopeExt::clip_offset(m_text, g.wrap_point_to_offset(*this, wrap_row, right), rope::Bias::Left);
        list.push_back({ std::nullopt, selections.take_next_id(), { start, end }, false });
    }
    selections.replace_all(std::move(list));
    cx.notify();
}

} // namespace velloc
