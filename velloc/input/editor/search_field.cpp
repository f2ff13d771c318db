// The field's side of find and replace: opening the panel seeded from the selection, stepping
// through matches, the two replace operations, and the kit's whole-text replacement.

#include <algorithm>

#include "base/utf8.h"
#include "rope/rope_builder.h"
#include "velloc/input/input_state.h"

namespace velloc {

// A field without search passes the action on, so that an outer handler can take it.
void InputBaseState::on_action_search(ui::Window& window, Cx& cx) {
    if (!searchable) {
        cx.propagate();
        return;
    }
    open_search(false, window, cx);
}

void InputBaseState::on_action_replace(ui::Window& window, Cx& cx) {
    if (!searchable) {
        cx.propagate();
        return;
    }
    open_search(true, window, cx);
}

// Seeds the query from the active selection, or keeps the previous query when the selection is
// empty. The current match moves to the visible part of the text only when the query has changed.
void InputBaseState::open_search(bool replace, ui::Window&, Cx& cx) {
    if (!searchable) {
        return;
    }
    ++search_open_count;
    search.panel_open = true;
    search.active = true;
    // A field that cannot be edited still opens, but for finding only.
    search.replace_mode = replace && replace_allowed && !disabled && !read_only;

    ByteRange selected = selections.active().range;
    // The ends are put in order and taken through UTF-16 and back, a unit that cannot name a byte
    // inside a character, before the text is cut there.
    ByteRange snapped = range_from_utf16(
        range_to_utf16({ std::min(selected.start, selected.end), std::max(selected.start, selected.end) }));
    std::string candidate = snapped.start < snapped.end ? m_text.to_string(snapped) : search.query;
    bool changed = candidate != search.query;
    if (changed) {
        // The top of the visible text is remembered, so that later query changes pick their match
        // from the same place even after scrolling. Before the first layout there is none.
        search.anchor = last_layout ? std::optional(last_layout->visible_range_offset.start) : std::nullopt;
        search.query = std::move(candidate);
        search.matcher.update_query(search.query, search.ignore_case);
    } else {
        search.anchor.reset();
    }
    search.matcher.update(m_text);
    // Must follow the update above, which sets the index back to the first match when the text has
    // changed.
    if (changed && search.anchor) {
        search.matcher.update_cursor_by_offset(*search.anchor);
    }
    cx.notify();
}

// Runs the matcher twice when both query and text have changed: once for the query over the old
// snapshot, once for the new text. The anchor is applied last, on the final list.
void InputBaseState::search_query_changed(std::string_view query, bool ignore_case, Cx& cx) {
    search.active = true;
    search.update_query(query, ignore_case);
    search.matcher.update(m_text);
    if (search.anchor) {
        search.matcher.update_cursor_by_offset(*search.anchor);
    }
    cx.notify();
}

std::optional<ByteRange> InputBaseState::go_to_search_match(bool forward, Cx& cx) {
    // Brings the matches in line with the present text, since their offsets are used for
    // scrolling.
    search.matcher.update(m_text);
    std::optional<ByteRange> match = forward ? search.matcher.next() : search.matcher.next_back();
    if (match) {
        // Scrolls to the edge that lies in the direction of travel.
        scroll_to_with_padding(forward ? match->end : match->start, ScrollDirection::Either, false, cx);
    }
    cx.notify();
    return match;
}

void InputBaseState::close_search(bool refocus, ui::Window& window, Cx& cx) {
    // The query and its matches stay, so opening again without a selection continues with the same
    // query.
    search.panel_open = false;
    search.active = false;
    if (refocus) {
        focus(window, cx);
    }
    cx.notify();
}

// Replaces the match at the current index and leaves the index on the one to replace next, so
// repeated calls walk through the text. False means that nothing was replaced.
bool InputBaseState::replace_current_search_match(std::string_view replacement, ui::Window& window, Cx& cx) {
    if (!replace_allowed || disabled || read_only) {
        return false;
    }
    SearchMatcher& matcher = search.matcher;
    matcher.update(m_text);
    std::optional<ByteRange> match = matcher.current_match();
    if (!match) {
        return false;
    }
    // The value is present because a current match exists, so the list is not empty. The offset
    // belongs to the text before the edit, which is why the scroll below comes first.
    size_t target = matcher.peek()->end;
    bool editor = m_mode == FieldMode::Editor;
    ScrollDirection direction = ScrollDirection::Either;
    bool padding = false;
    // While matches follow, the next one lies further down. After the last, the index wraps to the
    // first, which may lie above, so either direction is allowed.
    if (matcher.current + 1 < matcher.count()) {
        direction = ScrollDirection::Down;
        padding = editor;
    } else {
        matcher.set_current_match_index(0);
    }
    // Without this the next re-match would return to the first match. Replacing index 1 of five
    // leaves four, and index 1 is then the former index 2, unless the replacement itself matches.
    matcher.keep_current = true;
    scroll_to_with_padding(target, direction, padding, cx);
    replace_text_in_range_silent(range_to_utf16(*match), replacement, window, cx);
    return true;
}

// Tries the rope path first and falls back to building one flat string when that path declines.
// The answer is the number of matches replaced, zero when editing is not allowed.
size_t InputBaseState::replace_all_search_matches(std::string_view replacement, ui::Window& window, Cx& cx) {
    if (!replace_allowed || disabled || read_only) {
        return 0;
    }
    SearchMatcher& matcher = search.matcher;
    matcher.update(m_text);
    // Holds on to this list, because the edit may lead to a re-match that puts another in the
    // matcher, and the count returned is that of the old one.
    MatchList matches = matcher.matches;
    if (matches->empty()) {
        return 0;
    }
    if (replace_all_matches_in_rope(matches, replacement, window, cx)) {
        scroll_to_with_padding(0, ScrollDirection::Down, m_mode == FieldMode::Editor, cx);
        return matches->size();
    }
    // The new text in one pass over the snapshot the matches refer to.
    std::string text = matcher.snapshot.to_string();
    std::string replaced;
    replaced.reserve(text.size() + matches->size() * replacement.size());
    size_t at = 0;
    for (ByteRange match : *matches) {
        // Matches are sorted and do not overlap, so each gap starts where the last match ended:
        // replacing "-" by "+" in "a-b-c" appends "a", "+", "b", "+" and, after the loop, "c".
        replaced.append(text, at, match.start - at);
        replaced.append(replacement);
        at = match.end;
    }
    replaced.append(text, at, std::string::npos);
    matcher.keep_current = true;
    // UTF-8 takes at least as many bytes as UTF-16 takes units, so the byte length reaches the end
    // of the text without counting units.
    auto whole = static_cast<uint32_t>(std::min<size_t>(m_text.len(), UINT32_MAX));
    history.next_edit_kind = edit_kind_other;
    replace_text_in_range_silent(ui::Utf16Range { 0, whole }, replaced, window, cx);
    scroll_to_with_padding(0, ScrollDirection::Down, m_mode == FieldMode::Editor, cx);
    return matches->size();
}

// False means that nothing has been changed yet, so the caller can still take the flat path.
bool InputBaseState::replace_all_matches_in_rope(const MatchList& matches, std::string_view replacement,
                                                 ui::Window& window, Cx& cx) {
    // The flat path runs the text through the single-line and number rules, and turns invalid
    // UTF-8 and NULs into replacement characters; none of that applies to a valid replacement in
    // a text area, where matches of a valid query fall on character boundaries.
    const SearchMatcher& matcher = search.matcher;
    if (is_single_line() || mask_pattern.is_number() || !matcher.finder ||
        !base::utf8::is_valid(matcher.finder->query()) || !base::utf8::is_valid(replacement) ||
        replacement.find('\0') != std::string_view::npos) {
        return false;
    }
    // One pass over the snapshot's chunks: the stretches between matches and the replacements
    // go straight into the new rope's chunks.
    rope::RopeBuilder builder;
    auto next = matches->begin();
    size_t at = 0;
    size_t chunk_start = 0;
    for (std::string_view chunk : matcher.snapshot.chunks()) {
        size_t chunk_end = chunk_start + chunk.size();
        while (at < chunk_end) {
            // A match may run past its chunk. With a chunk ending at 10 and a match at 8 to 13,
            // `at` jumps to 13, this chunk's loop ends, and copying resumes at byte 3 of the next
            // chunk; a chunk wholly inside a match is passed over.
            if (next != matches->end() && next->start <= at) {
                builder.push(replacement);
                at = next->end;
                ++next;
                continue;
            }
            // Copies up to the next match or the chunk's end, whichever comes first, so the slice
            // stays inside this chunk.
            size_t stop = next != matches->end() ? std::min(next->start, chunk_end) : chunk_end;
            builder.push(chunk.substr(at - chunk_start, stop - at));
            at = stop;
        }
        chunk_start = chunk_end;
    }
    search.matcher.keep_current = true;
    history.next_edit_kind = edit_kind_other;
    // Set for this one edit and cleared right after it, so that later edits do not count as
    // programmatic.
    programmatic_edit = true;
    replace_range_with_rope({ 0, m_text.len() }, builder.finish(), window, cx);
    programmatic_edit = false;
    return true;
}

void InputBaseState::replace_all(std::string text, ui::Window& window, Cx& cx) {
    // Both locks are lifted for the edit, so that code can set the text of a field the user cannot
    // change, and are put back afterwards.
    bool was_disabled = std::exchange(disabled, false);
    bool was_read_only = std::exchange(read_only, false);
    history.next_edit_kind = edit_kind_other;
    auto len = static_cast<uint32_t>(m_text.len_utf16());
    replace_text_in_range_silent(ui::Utf16Range { 0, len }, text, window, cx);
    reset_highlighter(cx);
    disabled = was_disabled;
    read_only = was_read_only;

    // Offsets of the other cursors belong to the old text, so only the active one stays. It goes
    // to the end of a single-line field and to the start of any other.
    selections.remove_all_but_active();
    size_t caret = 0;
    if (is_single_line()) {
        caret = m_text.len();
        if (inline_tokens) {
            if (const auto* span = inline_tokens->span_strictly_containing(caret)) {
                caret = span->range.end;
            }
        }
    }
    CursorSelection& active = selections.active_mut();
    active.range = { caret, caret };
    active.reversed = false;
    if (m_mode == FieldMode::Editor) {
        // Highlighting and language results describe the text just replaced, so both are marked
        // for renewal.
        highlighter_dirty = true;
        language_refresh_pending = true;
        m_hooks->reset_language_features(*this);
    }
    scroll_handle.set_offset({});
    if (is_single_line()) {
        pinned_scroll_offset = ui::Point<ui::Pixels> {};
    }
    cx.notify();
}

} // namespace velloc
