// Enter (a line break, auto-indented in the code editor), and indenting and outdenting lines.

#include <algorithm>

#include "base/utf8.h"
#include "velloc/input/actions.h"
#include "velloc/input/input_state.h"

namespace velloc {

namespace {

// Leading white space of a line: spaces, tabs and other White_Space up to a line break.
size_t leading_white_space(std::string_view line) {
    // The result is a byte count, since `at` moves on by the encoded length of each character: a
    // tab followed by one three-byte space gives 4. Empty text, or text that begins with a line
    // break, gives 0.
    size_t at = 0;
    while (at < line.size()) {
        char32_t c = base::utf8::decode(line.substr(at));
        if (c == U'\n' || c == U'\r' || !is_white_space(c)) {
            break;
        }
        at += base::utf8::char_len(line[at]);
    }
    return at;
}

std::string line_break_then(const std::string& indent) {
    std::string text;
    text.reserve(indent.size() + 1);
    text.push_back('\n');
    text.append(indent);
    return text;
}

} // namespace

// A single-line field inserts nothing: the key is passed on and the event still goes out. In
// editor mode the context menu hook sees the key first, and when it takes it, no text is inserted
// and no event is emitted here.
void InputBaseState::enter(const input::Enter& action, ui::Window& window, Cx& cx) {
    if (is_single_line()) {
        history.break_transaction_coalescing();
        cx.propagate();
        cx.emit(InputEvent::enter(action.secondary, action.shift));
        return;
    }
    if (m_mode == FieldMode::Editor) {
        if (m_hooks->handle_action_for_context_menu(*this, action, window, cx)) {
            return;
        }
        m_hooks->clear_inline_completion(*this, cx);
    }
    bool editor = m_mode == FieldMode::Editor;
    if (selections.size() == 1) {
        size_t cursor = cursor_offset();
        const CursorSelection& active = selections.active();
        auto language = layout_mode.language_config();
        std::optional<std::string> bracket_inner;
        // Bracket splitting needs an empty selection whose caret is in code, directly between the
        // two sides of a configured pair. Pairs with identical sides are passed over, because the
        // text around the caret could not tell an opener from a closer.
        if (editor && active.is_empty() && language && layout_mode.auto_indent() &&
            layout_mode.syntax_context_at(m_text, cursor) == SyntaxContext::Code) {
            for (const auto& pair : language->brackets) {
                if (!pair.open.empty() && !pair.close.empty() && pair.open != pair.close &&
                    text_before_matches(cursor, pair.open) && text_after_matches(cursor, pair.close)) {
                    std::string line = text_in({ start_of_line_at(cursor, false), cursor });
                    bracket_inner = line.substr(0, leading_white_space(line));
                    break;
                }
            }
        }
        programmatic_edit = true;
        if (bracket_inner) {
            // With a base of two spaces and a unit of four, `{|}` receives a break plus six
            // spaces, then a break plus two spaces. The closing bracket so lands on its own line
            // at the base indentation.
            std::string base = *bracket_inner;
            std::string inner = base + layout_mode.tab_size().to_string().str();
            replace_text_in_range(std::nullopt, line_break_then(inner + line_break_then(base)), window, cx);
            programmatic_edit = false;
            selections.remove_all_but_active();
            // `cursor` was read before the edit and is the insertion point, so the end of the
            // inner line is one break plus `inner` further on: 7 bytes in the example above.
            set_cursor_to(cursor + inner.size() + 1);
            update_preferred_column();
            history.record_selections({}, selections.all());
        } else {
            std::string text = line_break_then(editor ? indent_of_next_line_at(cursor) : std::string());
            replace_text_in_range(std::nullopt, text, window, cx);
            programmatic_edit = false;
        }
    } else {
        // Overlapping selections are joined first so that the edits built from them do not
        // overlap. Each edit's indentation is worked out here, from the text as it stands before
        // any of them is applied.
        selections.merge_overlapping();
        std::vector<TextEdit> edits;
        for (const auto& selection : selections.all()) {
            edits.push_back(
                { selection.range,
                  line_break_then(editor ? indent_of_next_line_at(selection.head()) : std::string()) });
        }
        std::stable_sort(edits.begin(), edits.end(),
                         [](const TextEdit& a, const TextEdit& b) { return a.range.start < b.range.start; });
        replace_text_in_ranges(std::move(edits), window, cx);
    }
    pause_blink_cursor(cx);
    cx.emit(InputEvent::enter(action.secondary, action.shift));
}

// Starts from the indentation of the line holding `offset`. It goes one level deeper after an
// opener or one level back before a closer, and only with auto-indent on, a language set and
// `offset` in code.
std::string InputBaseState::indent_of_next_line_at(size_t offset) const {
    size_t line_start = start_of_line_at(offset, false);
    size_t line_end = end_of_line_at(offset, false);
    std::string line = text_in({ line_start, line_end });
    std::string indent = line.substr(0, leading_white_space(line));
    std::string after_end = text_in({ line_end, std::min(m_text.len(), line_end + 256) });
    std::string trailing = after_end.substr(0, leading_white_space(after_end));
    if (indent.size() < trailing.size()) {
        return trailing;
    }
    auto language = layout_mode.language_config();
    if (language && layout_mode.auto_indent() &&
        layout_mode.syntax_context_at(m_text, offset) == SyntaxContext::Code) {
        std::string before = text_in({ line_start, std::max(line_start, offset) });
        // Trailing white space is cut before the opener test, so `{` and `{` followed by spaces
        // give `opens_indent` the same text. A blank prefix becomes the empty string.
        size_t end = before.find_last_not_of(" \t\r\n\v\f");
        before = end == std::string::npos ? std::string() : before.substr(0, end + 1);
        if (language->opens_indent(before)) {
            indent += layout_mode.tab_size().to_string().view();
        } else if (language->closes_indent(text_in({ std::min(offset, line_end), line_end }))) {
            // One level is a single tab or at most `width` spaces. With a width of 4, six spaces
            // become two and three become none; a tab found behind removed spaces stops the loop
            // and stays.
            if (!indent.empty() && indent.back() == '\t') {
                indent.pop_back();
            } else {
                size_t removed = 0;
                while (!indent.empty() && indent.back() == ' ' && removed < layout_mode.tab_size().width) {
                    indent.pop_back();
                    ++removed;
                }
            }
        }
    }
    return indent;
}

// Works in two ways: with `block` set or something selected, whole rows move; otherwise each caret
// acts alone. Both ways collect edits in old-text offsets and compute the resulting selections by
// hand in `after`, then share the commit at the end.
void InputBaseState::apply_indent(bool outdent, bool block, ui::Window& window, Cx& cx) {
    if (disabled || read_only || layout_mode.is_auto_grow()) {
        cx.propagate();
        return;
    }
    std::string unit = layout_mode.tab_size().to_string().str();
    size_t u = unit.size();
    std::vector<CursorSelection> before = selections.all();
    bool any_selected =
        std::any_of(before.begin(), before.end(), [](const auto& s) { return !s.is_empty(); });
    std::vector<TextEdit> edits;
    std::vector<CursorSelection> after = before;
    if (block || any_selected) {
        std::vector<size_t> rows;
        for (const auto& selection : before) {
            // A row counts as soon as a selection touches it, including the last one when the
            // selection ends at its first column.
            size_t first = m_text.offset_to_point(selection.range.start).row;
            size_t last = m_text.offset_to_point(selection.range.end).row;
            for (size_t row = first; row <= last; ++row) {
                rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end());
        // Several selections can share a row, which must still move by only one unit. Sorting also
        // leaves the edits in ascending order, which `map` below relies on.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (size_t row : rows) {
            size_t start = m_text.line_start(row);
            if (!outdent) {
                edits.push_back({ { start, start }, unit });
            } else if (text_after_matches(start, unit) && u > 0) {
                edits.push_back({ { start, start + u }, "" });
            }
        }
        // Turns an old offset into its place after all the edits. Indenting with a unit of 4 at
        // offsets 0 and 10 takes offset 12 to 20; an offset exactly at a row start moves along
        // with the inserted text.
        auto map = [&](size_t offset) {
            if (!outdent) {
                size_t moved = 0;
                for (const auto& edit : edits) {
                    moved += edit.range.start <= offset ? u : 0;
                }
                return offset + moved;
            }
            size_t k = 0;
            for (const auto& edit : edits) {
                if (edit.range.end <= offset) {
                    ++k;
                } else if (edit.range.start < offset) {
                    // The offset lies inside a removed unit, so it falls back to where that unit
                    // began. Removing 0..4 and 10..14 takes offset 12 to 10 - 4 = 6. Later edits
                    // start further on and cannot matter.
                    return edit.range.start - k * u;
                }
            }
            return offset - k * u;
        };
        for (auto& selection : after) {
            selection.range = { map(selection.range.start), map(selection.range.end) };
            selection.preferred_column.reset();
        }
    } else {
        for (const auto& selection : before) {
            size_t caret = selection.head();
            if (!outdent) {
                // Without a selection the unit goes in at the caret itself, while outdenting still
                // takes it from the start of the line.
                edits.push_back({ { caret, caret }, unit });
            } else {
                size_t start = start_of_line_at(caret, false);
                if (u > 0 && text_after_matches(start, unit)) {
                    edits.push_back({ { start, start + u }, "" });
                }
            }
        }
        std::stable_sort(edits.begin(), edits.end(),
                         [](const TextEdit& a, const TextEdit& b) { return a.range.start < b.range.start; });
        std::vector<TextEdit> kept;
        for (auto& edit : edits) {
            // The list is sorted by start, so comparing with the last kept edit is enough.
            // Insertions have empty ranges and therefore pass this test even at equal offsets.
            if (!kept.empty() && edit.range.start < kept.back().range.end) {
                continue;
            }
            // Two carets on one line outdent it once; two carets at one place indent twice.
            if (outdent && !kept.empty() && edit.range == kept.back().range) {
                continue;
            }
            kept.push_back(std::move(edit));
        }
        edits = std::move(kept);
        for (auto& selection : after) {
            size_t caret = selection.head();
            // Signed, because outdenting moves carets back. On a line starting at 10 with a unit
            // of 4, a caret at 12 moves by -2 to the line start, while one at 16 moves by the full
            // -4.
            int64_t moved = 0;
            for (const auto& edit : edits) {
                if (!outdent && edit.range.start <= caret) {
                    moved += static_cast<int64_t>(u);
                } else if (outdent && edit.range.end <= caret) {
                    moved -= static_cast<int64_t>(u);
                } else if (outdent && edit.range.start < caret) {
                    moved -= static_cast<int64_t>(caret - edit.range.start);
                }
            }
            size_t next = static_cast<size_t>(static_cast<int64_t>(caret) + moved);
            selection = CursorSelection { std::nullopt, selection.id, { next, next }, false };
        }
    }
    // Outdenting lines that have no full unit ends here, without an empty history transaction.
    if (edits.empty()) {
        return;
    }
    // The edit and the selection change are recorded in one transaction. `after` holds new-text
    // offsets, so it is installed only once the text has changed, and it is moved into the history
    // last.
    history.begin_transaction();
    replace_text_in_ranges(std::move(edits), window, cx);
    selections.replace_all(after);
    history.record_selections(std::move(before), std::move(after));
    history.commit_transaction();
    scroll_to_with_padding(cursor_offset(), cx);
    cx.notify();
}

} // namespace velloc
