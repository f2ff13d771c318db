// The platform text-input entry of a field (typing, IME composition, programmatic insertion),
// the single-line edit step, whole-text replacement and the UTF-16 boundary.

#include <algorithm>

#include <re2/re2.h>

#include "base/utf8.h"
#include "velloc/input/input_state.h"

namespace velloc {

namespace {

// Text from outside (platform, clipboard, callers) becomes valid UTF-8 without NULs before it
// reaches the rope, so every byte count below is the count the rope stores.
std::string sanitized(std::string_view text) {
    // Repair comes before the NUL scan, so the loop below works on valid UTF-8 and can go byte by
    // byte: a zero byte there is a whole character, never part of one.
    std::string valid = base::utf8::is_valid(text) ? std::string(text) : base::utf8::make_valid(text);
    if (valid.find('\0') == std::string::npos) {
        return valid;
    }
    std::string out;
    out.reserve(valid.size() + 8);
    for (char c : valid) {
        if (c == '\0') {
            // One byte becomes three, so "a\0b" grows from 3 bytes to 5. Callers must therefore
            // measure the returned string, not the raw input.
            out += "\xEF\xBF\xBD";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\n\r") != std::string_view::npos;
}

} // namespace

// Converts each end on its own. An offset past the text becomes the text's UTF-16 length, and one
// inside a character moves left to its start: in "a😀b" byte 3 clips to byte 1 and gives unit 1,
// while byte 5, just after the emoji, gives unit 3.
ui::Utf16Range InputBaseState::range_to_utf16(ByteRange range) const {
    auto convert = [&](size_t offset) {
        if (offset > m_text.len()) {
            return static_cast<uint32_t>(m_text.len_utf16());
        }
        return static_cast<uint32_t>(
            m_text.offset_to_offset_utf16(m_text.clip_offset(offset, rope::Bias::Left)));
    };
    return { convert(range.start), convert(range.end) };
}

// The reverse conversion, with the same clamp at the end of the text. The two ends are not put in
// order, so a caller that can be given a reversed range has to handle it, as `text_for_range`
// does.
ByteRange InputBaseState::range_from_utf16(ui::Utf16Range range) const {
    auto convert = [&](uint32_t offset) {
        if (offset > m_text.len_utf16()) {
            return m_text.len();
        }
        return m_text.offset_utf16_to_offset(offset);
    };
    return { convert(range.start), convert(range.end) };
}

// Judges the whole text of the field, not the inserted piece. Empty text passes before any check
// runs, so a field can be cleared whatever its rules; otherwise the validator, the mask and the
// pattern must all agree.
bool InputBaseState::is_valid_input(std::string_view text, ui::App& app) const {
    if (text.empty()) {
        return true;
    }
    if (validator && !validator(text, app)) {
        return false;
    }
    if (!mask_pattern.is_valid(text)) {
        return false;
    }
    if (validation_pattern) {
        // A partial match is enough: the pattern `\d` accepts "a1" unless the pattern carries its
        // own anchors.
        return re2::RE2::PartialMatch(text, *validation_pattern);
    }
    return true;
}

// Line breaks are dropped rather than turned into spaces, so pasting "ab\ncd" into a single-line
// field gives "abcd".
std::string InputBaseState::normalize_input(std::string_view text) const {
    std::string out =
        mask_pattern.is_number() ? mask_pattern::normalize_number_input(text) : std::string(text);
    std::erase_if(out, [](char c) { return c == '\n' || c == '\r'; });
    return out;
}

// Entry point for typed, committed and programmatic text. It settles the edit kind, the cleaned
// text and the target range, then hands over to the single-line or multi-line step, which changes
// the text and records the history.
void InputBaseState::replace_text_in_range(std::optional<ui::Utf16Range> given, std::string_view raw,
                                           ui::Window& window, Cx& cx) {
    // Taken before the refusal below, so that an edit kind set for a refused edit does not wait
    // for the next one.
    EditKind kind = history.take_next_edit_kind();
    if (disabled || read_only) {
        return;
    }
    CursorSelection selection_before = selections.active();
    // Remembered now because the edit steps may clear the marked range, yet they still have to
    // close the transaction that the composition opened.
    bool had_marked = marked_range.has_value();
    pause_blink_cursor(cx);
    std::string text = sanitized(raw);
    // Undo and redo must put back exactly the recorded text, so replayed edits skip normalization.
    if (!replaying_history) {
        if (is_single_line()) {
            text = normalize_input(text);
        } else if (mask_pattern.is_number()) {
            text = mask_pattern::normalize_number_input(text);
        }
    }
    // An explicit range wins, then the text under composition, then the active selection. Sending
    // the marked range through UTF-16 and back clamps it to the current text and to character
    // boundaries.
    ByteRange range = given          ? range_from_utf16(*given)
                      : marked_range ? range_from_utf16(range_to_utf16(*marked_range))
                                     : selections.active().range;
    range = normalize_token_range(range);
    if (is_single_line()) {
        replace_single_line(range, std::move(text), kind, had_marked, selection_before, window, cx);
    } else {
        replace_multi_line(given, range, std::move(text), kind, had_marked, window, cx);
    }
}

void InputBaseState::replace_multi_line(std::optional<ui::Utf16Range> given, ByteRange range,
                                        std::string text, EditKind kind, bool had_marked, ui::Window& window,
                                        Cx& cx) {
    // Plain typing means one empty cursor, no composition, no programmatic caller and a target
    // exactly at the caret. Skipping over a closer and adding one both depend on this.
    const CursorSelection& active = selections.active();
    bool typed_at_caret = !had_marked && !programmatic_edit && selections.size() == 1 && active.is_empty() &&
                          range.is_empty() && range.start == active.range.start;
    if (typed_at_caret && m_mode == FieldMode::Editor) {
        // Typing over an existing target only moves the caret. The text stays as it is, so this
        // path records no history and does not call the typing hook.
        if (auto target = skip_over_target(text)) {
            set_cursor_to(*target);
            update_preferred_column();
            cx.notify();
            return;
        }
    }
    // An explicit range names a single place, so the other cursors are given up instead of
    // receiving the text as well.
    if (given) {
        selections.remove_all_but_active();
    }
    // Several cursors each receive the same text. Overlapping selections are merged first, since
    // otherwise two edits could claim the same bytes.
    if (!given && !had_marked && selections.size() > 1) {
        selections.merge_overlapping();
        std::vector<TextEdit> edits;
        bool all_empty = true;
        for (const auto& selection : selections.all()) {
            edits.push_back({ selection.range, text });
            all_empty = all_empty && selection.is_empty();
        }
        std::stable_sort(edits.begin(), edits.end(),
                         [](const TextEdit& a, const TextEdit& b) { return a.range.start < b.range.start; });
        // An open kind is decided here: text without a line break inserted at empty carets counts
        // as typing, while a deletion, a line break or a replaced selection does not.
        if (kind == edit_kind_open) {
            kind = !text.empty() && !has_line_break(text) && all_empty ? edit_kind_typing : edit_kind_other;
        }
        history.begin_transaction_with(kind);
        // Set again because `replace_text_in_range` already took it on entry.
        history.next_edit_kind = kind;
        replace_text_in_ranges(std::move(edits), window, cx);
        history.commit_transaction();
    } else {
        if (kind != edit_kind_open) {
            history.next_edit_kind = kind;
        }
        std::optional<std::string> closer;
        if (typed_at_caret) {
            closer = auto_close_target(text);
        }
        if (closer) {
            CursorSelection before = selections.active();
            // The caret belongs between the two halves. If "(" is typed at 5 and the closer is
            // ")", the edit inserts "()", the caret goes to 6, and the tracked pair is 5..6 and
            // 6..7.
            size_t caret = range.start + text.size();
            replace_text_in_ranges({ { range, text + *closer } }, window, cx);
            set_cursor_to(caret);
            layout_mode.track_auto_closed_pair({ { range.start, caret }, { caret, caret + closer->size() } });
            // Recorded only after the pair is tracked, so that the history entry includes it.
            history.record_auto_closed_pairs_after(layout_mode.auto_closed_pairs());
            history.record_selections({ before }, selections.all());
        } else {
            // Built in place: a list from braces would copy a pasted text twice.
            std::vector<TextEdit> edits;
            edits.push_back({ range, text, std::nullopt });
            replace_text_in_ranges(std::move(edits), window, cx);
        }
    }
    // Committing the composed text ends the composition, so the transaction opened by its first
    // marked step is closed here.
    if (had_marked) {
        history.commit_transaction();
    }
    if (!programmatic_edit) {
        // The hook gets the range as it was before the edit and the text without any added closer.
        m_hooks->on_text_typed(*this, range, text, window, cx);
    }
}

void InputBaseState::replace_single_line(ByteRange range, std::string text, EditKind kind, bool had_marked,
                                         CursorSelection selection_before, ui::Window&, Cx& cx) {
    // The edit is applied first and judged afterwards. The old rope is kept for putting the text
    // back, for the history entry and for the fold adjustment.
    rope::Rope before = m_text;
    RopeExt::replace(m_text, range, text);
    size_t start = RopeExt::clip_offset(before, range.start, rope::Bias::Left);
    size_t caret = std::min(m_text.len(), start + text.size());
    // An edit is refused only if it turns valid text into invalid text. A field that already holds
    // invalid text stays editable, so it can be corrected step by step. The selection has not been
    // touched yet, so restoring the rope is enough.
    if (!replaying_history && !is_valid_input(m_text.to_string(), cx) &&
        is_valid_input(before.to_string(), cx)) {
        m_text = before;
        return;
    }
    bool mask_changed = false;
    if (!replaying_history && mask_pattern.is_in_force()) {
        std::string unmasked = m_text.to_string();
        std::string masked_text = mask_pattern.mask(unmasked);
        if (masked_text != unmasked) {
            mask_changed = true;
            // The caret moves by the inserted bytes plus whatever the mask added or removed. If
            // "4" is appended to "123" and the mask yields "123-4", that is 1 + 5 - 4 = 2, so the
            // caret goes from 3 to 5. A deletion can make the sum negative, hence the floor at
            // zero.
            int64_t grown = static_cast<int64_t>(text.size()) + static_cast<int64_t>(masked_text.size()) -
                            static_cast<int64_t>(unmasked.size());
            caret = std::min(masked_text.size(), start + static_cast<size_t>(std::max<int64_t>(0, grown)));
            m_text = rope::Rope(masked_text);
        }
    }
    CursorSelection selection = selection_before;
    if (mask_changed) {
        // A mask may change characters far from the edit, so the entry replaces the whole text and
        // states the resulting caret explicitly.
        push_history(before, { 0, before.len() }, m_text.to_string(), edit_kind_other, selection,
                     CursorSelection::caret(selection_before.id, caret));
    } else {
        push_history(before, range, text, kind, selection, std::nullopt);
    }
    display_map.adjust_folds_for_edit(before, range, text);
    display_map.on_text_changed(m_text, range, text);
    // A caret that would land inside an inline token moves to the token's end.
    if (inline_tokens) {
        if (const auto* span = inline_tokens->span_strictly_containing(caret)) {
            caret = span->range.end;
        }
    }
    CursorSelection& active = selections.active_mut();
    active.range = { caret, caret };
    active.reversed = false;
    marked_range.reset();
    // The selections are recorded before the commit so that they belong to the composition's
    // transaction.
    if (had_marked) {
        history.record_selections({ selection_before }, { selections.active() });
        history.commit_transaction();
    }
    after_text_changed();
    update_preferred_column();
    emit_change(cx);
    cx.notify();
}

// One step of an IME composition: it replaces the previously marked text with the new text and
// marks that. The transaction opened by the first step stays open across the later ones, so the
// steps are grouped in the history until the text is committed, emptied or unmarked.
void InputBaseState::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> given, std::string_view raw,
                                                    std::optional<ui::Utf16Range> selected, ui::Window&,
                                                    Cx& cx) {
    EditKind kind = history.take_next_edit_kind();
    if (disabled || read_only) {
        return;
    }
    CursorSelection selection_before = selections.active();
    bool opened = false;
    // No marked range means a composition is starting. Coalescing is broken first to keep it apart
    // from the typing before it.
    if (!marked_range) {
        history.break_transaction_coalescing();
        history.begin_transaction();
        opened = true;
    }
    selections.remove_all_but_active();
    if (m_mode == FieldMode::Editor) {
        m_hooks->reset_language_features(*this);
    }
    std::string text = sanitized(raw);
    if (!replaying_history) {
        if (is_single_line()) {
            text = normalize_input(text);
        } else if (mask_pattern.is_number()) {
            text = mask_pattern::normalize_number_input(text);
        }
    }
    ByteRange range = given          ? range_from_utf16(*given)
                      : marked_range ? range_from_utf16(range_to_utf16(*marked_range))
                                     : selections.active().range;
    range = normalize_token_range(range);
    // Taken before the pairs are adjusted, both for the refusal below and for the history entry.
    AutoClosedPairs pairs_before = layout_mode.auto_closed_pairs();
    rope::Rope before = m_text;
    layout_mode.adjust_auto_closed_pair(range, text.size());
    RopeExt::replace(m_text, range, text);
    if (is_single_line() && !replaying_history && !is_valid_input(m_text.to_string(), cx) &&
        is_valid_input(before.to_string(), cx)) {
        m_text = before;
        layout_mode.set_auto_closed_pairs(pairs_before);
        // Only a transaction opened by this call is closed; one from an earlier step still belongs
        // to the running composition.
        if (opened) {
            history.commit_transaction();
        }
        return;
    }
    // Decorations are held by byte range, so they have to be shifted along with the text.
    if (m_mode == FieldMode::Editor) {
        text_layout.text_decorations.adjust_for_edit(range, text.size());
        text_layout.range_decorations.adjust_for_edit(range, text.size());
    }
    display_map.adjust_folds_for_edit(before, range, text);
    display_map.on_text_changed(m_text, range, text);
    size_t start = RopeExt::clip_offset(before, range.start, rope::Bias::Left);
    if (m_mode == FieldMode::Editor) {
        layout_mode.update_highlighter({ range, &before, &m_text, text.size(), true });
    }
    merge_fold_candidates(start, start + text.size());
    if (m_mode == FieldMode::Editor) {
        m_hooks->refresh_language_features(*this);
    }
    after_text_changed();
    CursorSelection& active = selections.active_mut();
    if (!text.empty()) {
        marked_range = ByteRange { start, start + text.size() };
        if (selected) {
            // Offsets within the new marked text: UTF-16 units to bytes, past its end its end.
            auto to_bytes = [&](uint32_t units) {
                // Walks whole characters until enough units are seen. In "é😀x", 3 units give 2 + 4
                // = 6 bytes; 2 units, which fall inside the emoji's surrogate pair, also give 6,
                // so the result is always a character boundary.
                size_t bytes = 0;
                uint32_t seen = 0;
                while (bytes < text.size() && seen < units) {
                    seen += static_cast<uint32_t>(base::utf8::utf16_len(text[bytes]));
                    bytes += base::utf8::char_len(text[bytes]);
                }
                return std::min(bytes, text.size());
            };
            // The selection handed over counts from the start of the marked text, so `start` is
            // added to place it in the field.
            active.range =
                normalize_token_range({ start + to_bytes(selected->start), start + to_bytes(selected->end) });
        } else {
            active.range = normalize_token_range({ start + text.size(), start + text.size() });
        }
    } else {
        // Empty text cancels the composition: nothing stays marked and the caret returns to where
        // the text was.
        size_t caret = start;
        if (inline_tokens) {
            if (const auto* span = inline_tokens->span_strictly_containing(caret)) {
                caret = span->range.end;
            }
        }
        active.range = { caret, caret };
        active.reversed = false;
        marked_range.reset();
    }
    layout_mode.update_auto_grow(display_map);
    CursorSelection recorded_before = selection_before;
    // Selections and pairs are attached only if an entry was really recorded.
    if (push_history(before, range, text, kind, recorded_before, selections.active())) {
        history.record_selections({ selection_before }, { selections.active() });
        history.record_auto_closed_pairs(std::move(pairs_before), layout_mode.auto_closed_pairs());
    }
    if (text.empty()) {
        history.commit_transaction();
    }
    cx.notify();
}

// Keeps the composed text as it stands; only the marking and the open transaction end.
void InputBaseState::unmark_text(Cx&) {
    marked_range.reset();
    history.commit_transaction();
}

std::optional<ui::Utf16Range> InputBaseState::marked_text_range() const {
    if (!marked_range) {
        return std::nullopt;
    }
    return range_to_utf16(*marked_range);
}

ui::Utf16Selection InputBaseState::selected_text_range() const {
    // A backward selection is reported by the flag, while the range is passed on unchanged.
    const CursorSelection& active = selections.active();
    return { range_to_utf16(active.range), active.reversed };
}

std::optional<std::string> InputBaseState::text_for_range(ui::Utf16Range range,
                                                          std::optional<ui::Utf16Range>& adjusted) const {
    ByteRange bytes = range_from_utf16(range);
    // Tells the caller which range was actually read: asking for 0..99 in a text of 5 units
    // reports 0..5.
    adjusted = range_to_utf16(bytes);
    if (bytes.end < bytes.start) {
        return std::string();
    }
    return m_text.to_string(bytes);
}

std::optional<ui::Bounds<ui::Pixels>> InputBaseState::bounds_for_range(ui::Utf16Range range,
                                                                       ui::Bounds<ui::Pixels> element) const {
    if (!last_layout) {
        return std::nullopt;
    }
    ByteRange bytes = range_from_utf16(range);
    // The rectangle starts at the range's first position and is one line high, even if the range
    // covers several lines. A start with no position in the layout falls back to the element's
    // origin.
    auto start = velloc::line_and_position_for_offset(*last_layout, bytes.start);
    auto end = velloc::line_and_position_for_offset(*last_layout, bytes.end);
    ui::Point<ui::Pixels> origin = start ? start->point : ui::Point<ui::Pixels> {};
    float right = end ? end->point.x.value : 0;
    return ui::Bounds<ui::Pixels> { { element.origin.x + origin.x, element.origin.y + origin.y },
                                    { ui::px(right - origin.x.value), ui::px(last_layout->line_height) } };
}

std::optional<uint32_t> InputBaseState::character_index_for_point(ui::Point<ui::Pixels> point) const {
    if (!last_layout || !input_bounds) {
        return std::nullopt;
    }
    const auto& b = *input_bounds;
    // The left and top edges count as inside, the right and bottom ones as outside.
    if (point.x.value < b.origin.x.value || point.x.value >= b.origin.x.value + b.size.width.value ||
        point.y.value < b.origin.y.value || point.y.value >= b.origin.y.value + b.size.height.value) {
        return std::nullopt;
    }
    float x = point.x.value - b.origin.x.value - last_layout->gutter_width;
    float y = point.y.value - b.origin.y.value;
    float top = last_layout->visible_top;
    // Walks down the laid-out lines, giving each the point relative to its own top. With a line
    // height of 20 and a top of 0, a first line wrapped onto two rows puts the second line at 40,
    // so y = 50 is asked there as 10. A point that no line claims gives no index.
    for (size_t i = 0; i < last_layout->line_count(); ++i) {
        const LineLayout& line = (*last_layout->lines)[i];
        if (auto index = line.index_for_position({ ui::px(x), ui::px(y - top) }, *last_layout)) {
            size_t offset = last_layout->visible_line_starts[i] + *index;
            return range_to_utf16({ offset, offset }).start;
        }
        top += static_cast<float>(line.row_count()) * last_layout->line_height;
    }
    return std::nullopt;
}

// --- Whole-text replacement ---

void InputBaseState::replace_text_in_range_silent(std::optional<ui::Utf16Range> range, std::string_view text,
                                                  ui::Window& window, Cx& cx) {
    // While this flag is set, the multi-line step neither skips over nor adds closers and does not
    // call the typing hook.
    programmatic_edit = true;
    replace_text_in_range(range, text, window, cx);
    programmatic_edit = false;
}

void InputBaseState::replace_text(std::string_view text, ui::Window& window, Cx& cx) {
    // `replace_text_in_range` refuses disabled and read-only fields, so both flags are lifted for
    // this call and put back afterwards.
    bool was_disabled = std::exchange(disabled, false);
    bool was_read_only = std::exchange(read_only, false);
    history.next_edit_kind = edit_kind_other;
    auto len = static_cast<uint32_t>(m_text.len_utf16());
    replace_text_in_range_silent(ui::Utf16Range { 0, len }, text, window, cx);
    reset_highlighter(cx);
    disabled = was_disabled;
    read_only = was_read_only;
}

// Loads new content as a fresh start: no history entry and no change event. The old tokens go
// first, as they describe the text being replaced, and the new ones are installed once their text
// is in place.
void InputBaseState::set_value(InputContent content, ui::Window& window, Cx& cx) {
    inline_tokens.reset();
    history.set_ignoring(true);
    emit_change_events = false;
    replace_text(content.text.view(), window, cx);
    install_tokens(std::move(content));
    history.set_ignoring(false);
    emit_change_events = true;
    selections.remove_all_but_active();
    set_cursor_to(is_single_line() ? m_text.len() : 0);
    scroll_handle.set_offset({});
    // The caret sits at the end of a single-line field, and keeping it in view would scroll a long
    // value; the pinned offset shows its beginning instead.
    if (is_single_line()) {
        pinned_scroll_offset = ui::Point<ui::Pixels> {};
    }
    history.clear();
    cx.notify();
}

// Empties the field through the ordinary edit path. Unlike `set_value` it neither suspends nor
// clears the history and leaves change events on.
void InputBaseState::clean(ui::Window& window, Cx& cx) {
    bool was_disabled = std::exchange(disabled, false);
    bool was_read_only = std::exchange(read_only, false);
    history.next_edit_kind = edit_kind_other;
    auto len = static_cast<uint32_t>(m_text.len_utf16());
    replace_text_in_range_silent(ui::Utf16Range { 0, len }, "", window, cx);
    reset_highlighter(cx);
    disabled = was_disabled;
    read_only = was_read_only;
    CursorSelection& active = selections.active_mut();
    active.range = { 0, 0 };
    active.reversed = false;
    scroll_to_with_padding(0, cx);
}

} // namespace velloc
