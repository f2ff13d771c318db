// Caret movement and selection by character, row, line, word and text end. The layout side of
// the field replaces the row motions with display rows and preferred columns.

#include <algorithm>

#include "velloc/input/input_state.h"

namespace velloc {

namespace {

size_t row_motion(const rope::Rope& text, size_t offset, bool up) {
    rope::Point point = RopeExt::offset_to_point(text, offset);
    if (up && point.row == 0) {
        return 0;
    }
    if (!up && point.row + 1 >= text.line_count()) {
        return text.len();
    }
    size_t row = up ? point.row - 1 : point.row + 1;
    size_t target = text.line_start(row) + std::min<size_t>(point.column, text.line_len(row));
    return text.clip_offset(target, rope::Bias::Left);
}

} // namespace

void InputBaseState::move(Motion motion, Cx& cx) {
    if (motion == Motion::Start || motion == Motion::TextEnd) {
        selections.remove_all_but_active();
    }
    std::vector<CursorSelection> next = selections.all();
    for (auto& selection : next) {
        size_t h = selection.head();
        size_t at = h;
        switch (motion) {
        case Motion::Left:
            at =
                selection.is_empty() ? cursor_boundary(h > 0 ? h - 1 : 0, Bias::Left) : selection.range.start;
            break;
        case Motion::Right:
            at = selection.is_empty() ? cursor_boundary(h + 1, Bias::Right) : selection.range.end;
            break;
        case Motion::Up:
        case Motion::Down:
            at = is_single_line() ? h : row_motion(m_text, h, motion == Motion::Up);
            break;
        case Motion::Home:
            at = is_single_line() ? 0 : start_of_line_at(h, false);
            break;
        case Motion::End:
            at = is_single_line() ? m_text.len() : end_of_line_at(h, false);
            break;
        case Motion::Start:
            at = 0;
            break;
        case Motion::TextEnd:
            at = m_text.len();
            break;
        case Motion::PreviousWord:
            at = previous_start_of_word_at(h);
            break;
        case Motion::NextWord:
            at = next_end_of_word_at(h);
            break;
        }
        selection = CursorSelection { std::nullopt, selection.id, { at, at }, false };
    }
    selections.replace_all(std::move(next));
    selections.merge_overlapping();
    history.break_transaction_coalescing();
    pause_blink_cursor(cx);
    cx.notify();
}

void InputBaseState::select(Motion motion, Cx& cx) {
    std::vector<CursorSelection> next = selections.all();
    for (auto& selection : next) {
        size_t h = selection.head();
        size_t tail = selection.tail();
        size_t at = h;
        switch (motion) {
        case Motion::Left:
            at = cursor_boundary(h > 0 ? h - 1 : 0, Bias::Left);
            break;
        case Motion::Right:
            at = cursor_boundary(h + 1, Bias::Right);
            break;
        case Motion::Up:
        case Motion::Down:
            at = is_single_line() ? h : row_motion(m_text, h, motion == Motion::Up);
            break;
        case Motion::Home:
            at = is_single_line() ? 0 : start_of_line_at(h, false);
            break;
        case Motion::End:
            at = is_single_line() ? m_text.len() : end_of_line_at(h, false);
            break;
        case Motion::Start:
            at = 0;
            break;
        case Motion::TextEnd:
            at = m_text.len();
            break;
        case Motion::PreviousWord:
            at = previous_start_of_word_at(h);
            break;
        case Motion::NextWord:
            at = next_end_of_word_at(h);
            break;
        }
        selection.reversed = at < tail;
        selection.range = { std::min(at, tail), std::max(at, tail) };
        selection.preferred_x.reset();
    }
    selections.replace_all(std::move(next));
    selections.merge_overlapping();
    history.break_transaction_coalescing();
    pause_blink_cursor(cx);
    cx.notify();
}

void InputBaseState::on_action_select_all(Cx& cx) {
    selections.remove_all_but_active();
    CursorSelection& active = selections.active_mut();
    active.range = { 0, m_text.len() };
    active.reversed = false;
    history.break_transaction_coalescing();
    cx.notify();
}

void InputBaseState::add_cursor(bool above, Cx& cx) {
    std::vector<CursorSelection> next = selections.all();
    for (const auto& selection : selections.all()) {
        size_t h = selection.head();
        rope::Point point = RopeExt::offset_to_point(m_text, h);
        if ((above && point.row == 0) || (!above && point.row + 1 >= m_text.line_count())) {
            continue;
        }
        size_t at = row_motion(m_text, h, above);
        next.push_back(CursorSelection::caret(selections.take_next_id(), at));
    }
    selections.replace_all(std::move(next));
    selections.merge_overlapping();
    history.break_transaction_coalescing();
    cx.notify();
}

void InputBaseState::on_action_search(Cx& cx) {
    // The search panel arrives with the editor services; until then the action goes on.
    cx.propagate();
}

} // namespace velloc
