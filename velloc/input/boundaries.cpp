// Where a cursor may stand and where the next character, word and line boundaries are.

#include <algorithm>
#include <limits>

#include "velloc/input/input_state.h"
#include "velloc/input/text_boundary.h"

namespace velloc {

// For a single query; callers making several can pass their own reader to the overload below.
size_t InputBaseState::cursor_boundary(size_t offset, Bias bias) const {
    rope::ForwardReader reader(m_text);
    return cursor_boundary(offset, bias, reader);
}

// Rounds an offset to a place where a caret may stand, toward the side given by bias. The steps
// run in order: character, inline token, line break. With a three-byte character at 2..5, offset 3
// becomes 2 on the left and 5 on the right.
size_t InputBaseState::cursor_boundary(size_t offset, Bias bias, rope::ForwardReader& reader) const {
    size_t len = m_text.len();
    offset = std::min(offset, len);
    // A few bytes either side, read at once, decide both the character boundary and the
    // carriage-return test.
    size_t lo = 0;
    std::string_view bytes;
    auto load = [&](size_t around) {
        // Four bytes each way are enough: a UTF-8 character has at most three continuation bytes,
        // and the line-break test looks one byte further back.
        lo = around >= 4 ? around - 4 : 0;
        bytes = reader.bytes(lo, std::min(len, around + 4));
    };
    auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at - lo]); };
    load(offset);
    while (offset < len && (byte(offset) & 0xC0) == 0x80) {
        offset = bias == Bias::Left ? offset - 1 : offset + 1;
    }
    if (inline_tokens) {
        if (const auto* span = inline_tokens->span_strictly_containing(offset)) {
            offset = bias == Bias::Left ? span->range.start : span->range.end;
            // The token's edge may lie outside the bytes loaded before, so the window is read
            // again around it.
            load(offset);
        }
    }
    if (offset == 0) {
        return 0;
    }
    // Never between a carriage return and its line feed.
    if (offset < len && byte(offset - 1) == '\r' && byte(offset) == '\n') {
        offset = bias == Bias::Left ? offset - 1 : offset + 1;
    }
    return offset;
}

// Steps one byte on and rounds right, which lands after the next whole character or token; at the
// end of the text it stays there.
size_t InputBaseState::next_boundary(size_t offset) const {
    size_t step = offset == std::numeric_limits<size_t>::max() ? offset : offset + 1;
    size_t p = cursor_boundary(step, Bias::Right);
    if (!geometry->has_folds(*this)) {
        return p;
    }
    size_t line = RopeExt::offset_to_point(m_text, p).row;
    // A step that lands in folded text continues to the start of the fold's last line, or to the
    // end of the text if there is no such line.
    if (geometry->is_line_hidden(*this, line)) {
        if (auto fold = geometry->fold_around(*this, line)) {
            return fold->last < m_text.line_count() ? m_text.line_start(fold->last) : m_text.len();
        }
    }
    return p;
}

ByteRange InputBaseState::normalize_token_range(ByteRange range) const {
    if (replaying_history || !inline_tokens) {
        return range;
    }
    // An inverted range is treated as empty, at its start.
    if (range.start >= range.end) {
        if (const auto* span = inline_tokens->span_strictly_containing(range.start)) {
            return { span->range.end, span->range.end };
        }
        return { range.start, range.start };
    }
    if (const auto* span = inline_tokens->span_strictly_containing(range.start)) {
        range.start = span->range.start;
    }
    if (const auto* span = inline_tokens->span_strictly_containing(range.end)) {
        range.end = span->range.end;
    }
    return range;
}

size_t InputBaseState::next_end_of_word_at(size_t offset) const {
    rope::ForwardReader reader(m_text);
    return next_end_of_word_at(offset, reader);
}

size_t InputBaseState::next_end_of_word_at(size_t offset, rope::ForwardReader& reader) const {
    // A masked field counts as a single word, so word moves go straight to the end here and to 0
    // in previous_start_of_word_at.
    if (masked) {
        return m_text.len();
    }
    size_t end = text_boundary::next_word_end(m_text, std::min(offset, m_text.len()), reader);
    if (inline_tokens) {
        if (const auto* span = inline_tokens->span_strictly_containing(end)) {
            end = span->range.end;
        }
    }
    return end;
}

size_t InputBaseState::previous_start_of_word_at(size_t offset) const {
    if (masked) {
        return 0;
    }
    // The word search starts from a character boundary within the text, whatever offset was
    // passed.
    size_t o = m_text.clip_offset(std::min(offset, m_text.len()), rope::Bias::Left);
    size_t start = text_boundary::previous_word_start(m_text, o);
    if (inline_tokens) {
        if (const auto* span = inline_tokens->span_strictly_containing(start)) {
            start = span->range.start;
        }
    }
    return start;
}

size_t InputBaseState::start_of_line_at(size_t offset, bool upper_row_affinity) const {
    if (is_single_line()) {
        return 0;
    }
    // An offset where a line wraps belongs to two rows; the affinity says which one is meant. For
    // a line starting at 100 that wraps at 180, the result from 200 is 180, and from 180 on the
    // lower row it is 100.
    size_t row = RopeExt::offset_to_point(m_text, offset).row;
    size_t line_start = m_text.line_start(row);
    if (m_mode == FieldMode::Editor && soft_wrap) {
        // A first Home goes to the start of the wrapped row, a second to the line's start.
        WrapPoint at = geometry->offset_to_wrap_point(*this, offset, upper_row_affinity);
        size_t row_start = geometry->wrap_point_to_offset(*this, at.row, 0);
        return row_start == offset ? line_start : row_start;
    }
    return line_start;
}

size_t InputBaseState::end_of_line_at(size_t offset, bool upper_row_affinity) const {
    rope::ForwardReader reader(m_text);
    return end_of_line_at(offset, upper_row_affinity, reader);
}

size_t InputBaseState::end_of_line_at(size_t offset, bool upper_row_affinity,
                                      rope::ForwardReader& reader) const {
    if (is_single_line()) {
        return m_text.len();
    }
    if (!(m_mode == FieldMode::Editor && soft_wrap)) {
        // Most lines end within a short read; a long one is found through the line index.
        constexpr size_t scan_bytes = 256;
        size_t len = m_text.len();
        // An offset at or past the end skips the loop and returns the text length.
        size_t scan_end = std::min(len, offset + scan_bytes);
        for (size_t at = offset; at < scan_end;) {
            std::string_view piece = reader.piece(at, scan_end);
            if (size_t found = piece.find('\n'); found != std::string_view::npos) {
                // The search index is relative to the piece, so the piece's own start is added.
                return at + found;
            }
            at += piece.size();
        }
        // The scan reached the end of the text without a newline, so this is the last line.
        // Otherwise the line is longer than the scan and the index takes over.
        if (scan_end == len) {
            return len;
        }
    }
    size_t row = RopeExt::offset_to_point(m_text, offset).row;
    size_t line_end = RopeExt::line_end_offset(m_text, row);
    if (m_mode == FieldMode::Editor && soft_wrap) {
        WrapPoint at = geometry->offset_to_wrap_point(*this, offset, upper_row_affinity);
        // The largest column asks for the end of the wrapped row. If the caret is already there,
        // the result is the end of the whole line, mirroring start_of_line_at.
        size_t row_end = geometry->wrap_point_to_offset(*this, at.row, std::numeric_limits<size_t>::max());
        return row_end == offset ? line_end : row_end;
    }
    return line_end;
}

// Leaves one selection covering the word at the offset, widened to whole tokens. If no word is
// found, the other cursors and the history stay untouched.
void InputBaseState::select_word(size_t offset, Cx& cx) {
    std::optional<ByteRange> range =
        masked ? std::optional(ByteRange { 0, m_text.len() }) : TextSelector::word_range(m_text, offset);
    if (!range) {
        return;
    }
    history.break_transaction_coalescing();
    selections.remove_all_but_active();
    selections.active_mut().range = normalize_token_range(*range);
    // Copied after the range is set, so it holds the widened word.
    double_click_selection = selections.active();
    cx.notify();
}

size_t InputBaseState::cursor_offset() const {
    // While text is being composed, the caret counts as standing at the end of the marked range,
    // whatever the active selection says.
    return marked_range ? marked_range->end : selections.active().head();
}

// Collapses the active selection to a caret and leaves other cursors alone. Only the text length
// and tokens are checked, so the offset must already be a character boundary; an offset inside a
// token goes to its end.
void InputBaseState::set_cursor_to(size_t offset) {
    offset = std::min(offset, m_text.len());
    if (inline_tokens) {
        if (const auto* span = inline_tokens->span_strictly_containing(offset)) {
            offset = span->range.end;
        }
    }
    CursorSelection& active = selections.active_mut();
    active.range = { offset, offset };
    active.reversed = false;
}

} // namespace velloc
