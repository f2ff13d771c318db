// Keyboard cursor movement: every cursor by a character, a word, to its line's edge, by display
// rows or to an end of the text. Rows and goal x come from the last painted frame.

#include <algorithm>
#include <cmath>
#include <limits>

#include "velloc/input/actions.h"
#include "velloc/input/input_state.h"

namespace velloc {

// Gives the goal column for vertical movement: the painted x together with the byte column, which
// `vertical_target` falls back on for lines outside the frame. None means the offset has no
// painted position.
std::optional<PreferredColumn> InputBaseState::laid_out_column(size_t offset, bool affinity) const {
    // Most cursors of a long text lie outside the painted lines: answer those without a seek.
    if (!masked) {
        ByteRange painted = geometry->laid_out_bytes(*this);
        if (offset < painted.start || offset > painted.end) {
            return std::nullopt;
        }
    }
    rope::Point point = RopeExt::offset_to_point(m_text, offset);
    auto i = geometry->find_laid_out(*this, point.row);
    // The range test alone is not enough: a folded line can lie between painted ones without being
    // laid out itself.
    if (!i) {
        return std::nullopt;
    }
    auto p = geometry->position_for_index(*this, *i, point.column, affinity);
    if (!p) {
        return std::nullopt;
    }
    return PreferredColumn { p->x, point.column };
}

void InputBaseState::update_preferred_column() {
    // Reads the cursor offset and `active_affinity`, so both must be up to date before this is
    // called.
    selections.active_mut().preferred_column = laid_out_column(cursor_offset(), active_affinity);
}

void InputBaseState::move_all_cursors(Step step, Cx& cx) {
    // A lone cursor that already stands at the end it is pushed towards has nothing to do, so the
    // key is passed on to other handlers. This returns before the undo grouping is broken or
    // anything is scrolled.
    if ((step == Step::Left || step == Step::Right) && selections.size() == 1 &&
        selections.active().is_empty()) {
        size_t at = cursor_offset();
        if ((step == Step::Left && at == 0) || (step == Step::Right && at == m_text.len())) {
            cx.propagate();
            return;
        }
    }
    // Typing after a cursor movement starts a new undo step instead of joining the one before it.
    history.break_transaction_coalescing();
    std::vector<CursorSelection> next;
    next.reserve(selections.size());
    rope::ForwardReader reader(m_text);
    const std::vector<CursorSelection>& list = selections.all();
    for (size_t index = 0; index < list.size(); ++index) {
        const CursorSelection& selection = list[index];
        // Asks for the text around a later cursor ahead of time; the bounds test keeps the
        // look-ahead inside the list.
        if (index + rope::ForwardReader::read_ahead < list.size()) {
            reader.prefetch(list[index + rope::ForwardReader::read_ahead].head());
        }
        size_t head = selection.head();
        // Affinity is stored once per field and belongs to the active cursor, the first in the
        // list; the other cursors move as if it were false.
        bool affinity = index == 0 && active_affinity;
        size_t target = head;
        switch (step) {
        case Step::Left:
            if (!selection.is_empty()) {
                // With text selected, Left collapses to the start of the selection instead of
                // stepping one character further.
                target = selection.range.start;
            } else {
                // Steps back one byte and then left to a cursor boundary, which clears a
                // multi-byte character whole: from offset 5 after a three-byte character, byte 4
                // rounds down to 2.
                target = cursor_boundary(head > 0 ? head - 1 : 0, Bias::Left, reader);
                size_t line = geometry->has_folds(*this) ? RopeExt::offset_to_point(m_text, target).row : 0;
                if (geometry->has_folds(*this) && geometry->is_line_hidden(*this, line)) {
                    if (auto fold = geometry->fold_around(*this, line)) {
                        target = RopeExt::line_end_offset(m_text, fold->first);
                    }
                }
            }
            break;
        case Step::Right:
            target = selection.is_empty() ? next_boundary(head) : selection.range.end;
            break;
        case Step::Home:
            target = start_of_line_at(head, affinity);
            break;
        case Step::End:
            target = end_of_line_at(head, affinity, reader);
            break;
        case Step::PreviousWord:
            target = previous_start_of_word_at(head);
            break;
        case Step::NextWord:
            target = next_end_of_word_at(head, reader);
            break;
        }
        // Word ends and starts already are cursor positions: segments never split a character
        // or a CR LF pair, and tokens were stepped over.
        bool word = step == Step::NextWord || step == Step::PreviousWord;
        size_t at = word ? target : cursor_boundary(target, Bias::Left, reader);
        next.push_back({ laid_out_column(at, false), selection.id, { at, at }, false });
    }
    // The new list is built in full before it replaces the old one, because the loop reads the old
    // list by reference. Cursors that met at one offset are merged afterwards.
    selections.replace_all(std::move(next));
    selections.merge_overlapping();
    // After End on a soft-wrapped row, the offset is also the start of the next row; true keeps
    // the caret on the row it ended. Other steps clear the flag.
    active_affinity = step == Step::End;
    bool editor = m_mode == FieldMode::Editor;
    ScrollDirection direction = step == Step::Home  ? ScrollDirection::Up
                                : step == Step::End ? ScrollDirection::Down
                                                    : ScrollDirection::Either;
    scroll_to_with_padding(cursor_offset(), direction, editor && (step == Step::Home || step == Step::End),
                           cx);
    pause_blink_cursor(cx);
    m_hooks->hide_context_menu(*this, cx);
    m_hooks->clear_inline_completion(*this, cx);
    cx.notify();
}

void InputBaseState::up(ui::Window& window, Cx& cx) {
    // In an editor an open context menu gets the key first, and the cursor stays put if the menu
    // takes it.
    if (m_mode == FieldMode::Editor &&
        m_hooks->handle_action_for_context_menu(*this, input::MoveUp {}, window, cx)) {
        return;
    }
    move_vertical(-1, true, cx);
}

void InputBaseState::down(ui::Window& window, Cx& cx) {
    if (m_mode == FieldMode::Editor &&
        m_hooks->handle_action_for_context_menu(*this, input::MoveDown {}, window, cx)) {
        return;
    }
    move_vertical(1, true, cx);
}

namespace {

// Counts the whole rows that fit in a height: 605 over a line height of 20 gives 30. The result is
// clamped before the cast, because converting an out-of-range double to an integer is undefined.
int64_t page_rows(float height, float line_height) {
    double n = std::trunc(static_cast<double>(height) / static_cast<double>(line_height));
    // Zero height over zero line height is not a number; it counts as no movement.
    if (std::isnan(n)) {
        return 0;
    }
    if (n >= static_cast<double>(std::numeric_limits<int64_t>::max())) {
        return std::numeric_limits<int64_t>::max();
    }
    if (n <= static_cast<double>(std::numeric_limits<int64_t>::min())) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(n);
}

} // namespace

void InputBaseState::page_up(Cx& cx) {
    // The line height comes from the painted layout, so it cannot be read before there is a frame.
    if (!geometry->has_frame(*this)) {
        return;
    }
    float height = input_bounds ? input_bounds->size.height.value : 0;
    // Passing false for `collapse` makes a page move start from the head of a selection, where the
    // arrow keys start from its edge.
    move_vertical(-page_rows(height, geometry->line_height(*this)), false, cx);
}

void InputBaseState::page_down(Cx& cx) {
    if (!geometry->has_frame(*this)) {
        return;
    }
    float height = input_bounds ? input_bounds->size.height.value : 0;
    move_vertical(page_rows(height, geometry->line_height(*this)), false, cx);
}

// Moves each cursor by `delta` display rows, negative for up, and leaves it without a selection.
// The goal column is carried along in the new selection, so crossing a short line does not lose
// the original x.
void InputBaseState::move_vertical(int64_t delta, bool collapse, Cx& cx) {
    pause_blink_cursor(cx);
    history.break_transaction_coalescing();
    std::vector<CursorSelection> next;
    next.reserve(selections.size());
    bool new_affinity = active_affinity;
    bool first = true;
    for (const CursorSelection& selection : selections) {
        bool is_active = first;
        first = false;
        size_t start = selection.head();
        bool affinity = is_active && active_affinity;
        std::optional<PreferredColumn> goal;
        if (selection.is_empty() || !collapse) {
            // A remembered goal wins over the present position; the position is measured only when
            // no goal is stored.
            goal = selection.preferred_column ? selection.preferred_column : laid_out_column(start, affinity);
        } else if (delta < 0) {
            // With `collapse`, Up starts from the selection's first offset, or from the end of the
            // fold's first line if that offset is hidden.
            start = selection.range.start;
            size_t line = RopeExt::offset_to_point(m_text, start).row;
            if (geometry->is_line_hidden(*this, line)) {
                if (auto fold = geometry->fold_around(*this, line)) {
                    start = RopeExt::line_end_offset(m_text, fold->first);
                }
            }
            affinity = false;
            goal = laid_out_column(start, false);
        } else {
            // The selection is not empty here, so its end is at least 1 and the subtraction cannot
            // wrap. Stepping forward from the byte before the end arrives at a cursor boundary.
            start = next_boundary(selection.range.end - 1);
            affinity = is_active && start == cursor_offset() && active_affinity;
            goal = laid_out_column(start, affinity);
        }
        auto [target, target_affinity] = vertical_target(start, goal, affinity, delta);
        size_t at = cursor_boundary(target, Bias::Left);
        next.push_back({ goal, selection.id, { at, at }, false });
        if (is_active) {
            // Only the active cursor's result is kept, since the field has a single affinity flag.
            new_affinity = target_affinity;
        }
    }
    selections.replace_all(std::move(next));
    selections.merge_overlapping();
    active_affinity = new_affinity;
    scroll_to_with_padding(cursor_offset(), delta >= 0 ? ScrollDirection::Down : ScrollDirection::Up,
                           m_mode == FieldMode::Editor, cx);
    m_hooks->hide_context_menu(*this, cx);
    m_hooks->clear_inline_completion(*this, cx);
    cx.notify();
}

std::pair<size_t, bool> InputBaseState::vertical_target(size_t offset, std::optional<PreferredColumn> goal,
                                                        bool affinity, int64_t delta) const {
    // Without a painted frame there is no row height or x to aim for, so the cursor stays where it
    // is.
    if (!geometry->has_frame(*this)) {
        return { offset, affinity };
    }
    const CursorGeometry& g = *geometry;
    WrapPoint from = g.offset_to_wrap_point(*this, offset, affinity);
    size_t display_row = g.wrap_row_to_display_row(*this, from.row);
    if (delta > 0) {
        auto down = static_cast<size_t>(delta);
        // Makes the rows down to the target exact before they are counted. The sum is capped at
        // the largest `size_t` so that a huge page distance cannot wrap.
        g.prepare_display_row(*this,
                              std::min(down, std::numeric_limits<size_t>::max() - display_row) + display_row);
    }
    size_t rows = g.display_row_count(*this);
    size_t last = rows == 0 ? 0 : rows - 1;
    size_t target_row = 0;
    if (delta < 0) {
        // Negating `delta` directly would overflow for the smallest int64. Adding 1 first avoids
        // this: -3 becomes 2 and then 3.
        auto up = static_cast<size_t>(-(delta + 1)) + 1;
        target_row = up > display_row ? 0 : display_row - up;
    } else {
        auto down = static_cast<size_t>(delta);
        // Compares with the rows left instead of adding first, so the sum cannot overflow. With
        // last row 9 and current row 7, two rows are left, so moving down 5 stops at 9.
        target_row = down > last - std::min(last, display_row) ? last : display_row + down;
    }
    target_row = std::min(target_row, last);
    size_t wrap_row = g.display_row_to_wrap_row(*this, target_row);
    size_t row_start = g.wrap_point_to_offset(*this, wrap_row, 0);

    if (!goal) {
        goal = laid_out_column(offset, affinity);
        if (!goal) {
            return { row_start, false };
        }
    }
    size_t line = RopeExt::offset_to_point(m_text, row_start).row;
    size_t sub_row = g.offset_to_wrap_point(*this, row_start, false).row_in_line;
    if (auto i = g.find_laid_out(*this, line)) {
        // The point is relative to the top of the buffer line: the third row of a wrapped line,
        // `sub_row` 2, at a line height of 20 gives y 40. The hit's affinity is returned too, so a
        // caret at a row's end stays on that row.
        auto hit = g.closest_index_for_position(
            *this, *i, { goal->x, static_cast<float>(sub_row) * g.line_height(*this) });
        if (!hit) {
            return { row_start, false };
        }
        return { m_text.line_start(line) + hit->first, hit->second };
    }
    size_t line_start = line < m_text.line_count() ? m_text.line_start(line) : m_text.len();
    // The line is not painted, so the byte column replaces x, capped at the line's length: column
    // 12 on a line of 5 bytes gives its end. The caller rounds this to a cursor boundary.
    return { line_start + std::min(goal->column, m_text.line_len(line)), false };
}

void InputBaseState::move_to_with_affinity(size_t offset, bool affinity, Cx& cx) {
    history.break_transaction_coalescing();
    // Must come before `active_mut` is taken, so that the reference is to the one selection left.
    selections.remove_all_but_active();
    size_t p = cursor_boundary(offset, Bias::Left);
    active_affinity = affinity;
    CursorSelection& active = selections.active_mut();
    active.range = { p, p };
    active.reversed = false;
    scroll_to_with_padding(p, ScrollDirection::Either, false, cx);
    pause_blink_cursor(cx);
    // Runs after the range and the affinity are set, because the new goal column is measured from
    // them.
    update_preferred_column();
    m_hooks->hide_context_menu(*this, cx);
    m_hooks->clear_inline_completion(*this, cx);
    cx.notify();
}

} // namespace velloc
