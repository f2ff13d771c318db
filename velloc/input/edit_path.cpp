// The multi-range edit path of text areas and code editors, and the undo recording and replay
// that every edit of a field goes through.

#include <algorithm>

#include "velloc/input/input_state.h"

namespace velloc {

namespace {

// Applies a batch of edits to the text rope from back to front, records what is needed to undo
// them, and then works out where the carets land. An edit runs through replace_text_in_ranges,
// whose push_history calls move the inline tokens and build the undo step, and rebuild_selections
// places the carets last. replay_history sends recorded changes back through the editing methods
// while history is set to ignore them, and puts the tokens back itself. The steps share history,
// inline_tokens and selections, so their order matters: snapshots come before the loop, selection
// records after it.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\n\r") != std::string_view::npos;
}

// Edits from this size on keep both sides in their undo step as ropes, not flat copies.
constexpr size_t bulk_history_min_len = 64 * 1024;

} // namespace

// All ranges refer to the text as it stands before the call. A refused call returns before
// take_next_edit_kind, so a kind set beforehand is not consumed here.
void InputBaseState::replace_text_in_ranges(std::vector<TextEdit> edits, ui::Window&, Cx& cx) {
    if (edits.empty() || disabled || read_only) {
        return;
    }
    if (m_mode == FieldMode::Editor) {
        m_hooks->hide_context_menu(*this, cx);
        m_hooks->clear_inline_completion(*this, cx);
    }
    for (auto& edit : edits) {
        edit.range = normalize_token_range(edit.range);
    }
    // Working from the highest start down keeps the remaining ranges valid, since an edit at 10
    // does not move text at 2. The sort is stable, so edits with the same start keep the caller's
    // order.
    if (edits.size() >= 2) {
        std::stable_sort(edits.begin(), edits.end(),
                         [](const TextEdit& a, const TextEdit& b) { return a.range.start > b.range.start; });
    }
    if (inline_tokens && !inline_tokens->is_empty() && edits.size() >= 2) {
        // Edits that overlap (or share one place) become one, so no token is edited twice.
        std::vector<TextEdit> merged;
        for (auto& edit : edits) {
            if (!merged.empty()) {
                TextEdit& kept = merged.back();
                // Starts descend, so comparing this end with the kept start is enough to find an
                // overlap. After {5, 9}, an edit at {3, 6} widens the kept one to {3, 9}, while
                // {3, 5} only touches it and stays separate. The kept edit's text stands for both.
                if (edit.range.end > kept.range.start || edit.range == kept.range) {
                    kept.range = { std::min(kept.range.start, edit.range.start),
                                   std::max(kept.range.end, edit.range.end) };
                    continue;
                }
            }
            merged.push_back(std::move(edit));
        }
        edits = std::move(merged);
    }
    size_t n = edits.size();
    EditKind kind = history.take_next_edit_kind();

    CursorSelection active_before = selections.active();
    // Two copies are needed: at_start must keep the exact ranges, because rebuild_selections
    // matches edits against them, while selections_before may be collapsed for the undo record.
    std::vector<CursorSelection> at_start = selections.all();
    std::vector<CursorSelection> selections_before = at_start;
    // Undoing a backspace should leave a caret after the restored text, and undoing a delete one
    // before it, rather than a selection. For a range {4, 5} that means 5 and 4.
    if (kind == edit_kind_backspace || kind == edit_kind_delete) {
        for (auto& selection : selections_before) {
            size_t at = kind == edit_kind_backspace ? selection.range.end : selection.range.start;
            selection = CursorSelection::caret(selection.id, at);
        }
    }
    // Several edits share one transaction so that they undo together. While it is open,
    // record_change leaves the selections alone, and they are recorded after the loop.
    if (n >= 2) {
        history.begin_transaction();
    }
    AutoClosedPairs pairs_before = layout_mode.auto_closed_pairs();
    bool recorded = false;
    for (const auto& edit : edits) {
        // Taken anew for each edit, so it already contains the edits applied further back.
        // History, folds and the highlighter need the text on both sides of this one replacement.
        rope::Rope before = m_text;
        size_t inserted = edit.len();
        layout_mode.adjust_auto_closed_pair(edit.range, inserted);
        if (edit.bulk_text) {
            RopeExt::replace(m_text, edit.range, *edit.bulk_text);
        } else {
            RopeExt::replace(m_text, edit.range, edit.text);
        }
        if (m_mode == FieldMode::Editor) {
            m_hooks->adjust_annotations(*this, edit.range, inserted);
            text_layout.text_decorations.adjust_for_edit(edit.range, inserted);
            text_layout.range_decorations.adjust_for_edit(edit.range, inserted);
        }
        // push_history may rewrite the selection it is given, so each edit starts from a fresh
        // copy.
        CursorSelection selection = active_before;
        if (edit.bulk_text) {
            // The call stands left of the || on purpose: with recorded first, short-circuiting
            // would skip push_history after the first success, losing undo steps and token
            // updates.
            recorded =
                push_history(before, edit.range, *edit.bulk_text, kind, selection, std::nullopt) || recorded;
            display_map.adjust_folds_for_edit(before, edit.range, edit.bulk_text->max_point().row);
        } else if (kind == edit_kind_other && edit.text.size() >= bulk_history_min_len) {
            // A large paste: its step keeps the inserted text as the rope now holds it.
            size_t start = RopeExt::clip_offset(before, edit.range.start, rope::Bias::Left);
            // The slice begins at the clipped start, the same place where push_history begins the
            // new range, so the stored text and its range agree even if the edit started inside a
            // character.
            rope::Rope inserted = m_text.slice({ start, start + edit.text.size() });
            recorded = push_history(before, edit.range, inserted, kind, selection, std::nullopt) || recorded;
            display_map.adjust_folds_for_edit(before, edit.range, edit.text);
        } else {
            recorded = push_history(before, edit.range, edit.text, kind, selection, std::nullopt) || recorded;
            display_map.adjust_folds_for_edit(before, edit.range, edit.text);
        }
        display_map.on_text_changed(m_text, edit.range, inserted);
        if (m_mode == FieldMode::Editor) {
            layout_mode.update_highlighter({ edit.range, &before, &m_text, inserted, true });
        }
        if (n == 1 && m_mode == FieldMode::Editor && !edit.bulk_text) {
            m_hooks->drive_highlighter(*this, edit.range, edit.text);
        }
    }
    if (n >= 2) {
        history.commit_transaction();
    }
    // Fold candidates need places in the final text: ascending, with the growth of earlier edits.
    int64_t shift = 0;
    // Reverse order walks the edits upwards through the text. With {2, 4} replaced by 5 bytes and
    // 3 bytes inserted at 10, the first starts at 2 and adds a shift of 3, so the second starts at
    // 13.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        size_t from = static_cast<size_t>(static_cast<int64_t>(edit->range.start) + shift);
        merge_fold_candidates(from, from + edit->len());
        // A range that ends before it starts counts as removing nothing; a plain unsigned
        // subtraction would wrap to a huge value.
        size_t removed = edit->range.end > edit->range.start ? edit->range.end - edit->range.start : 0;
        shift += static_cast<int64_t>(edit->len()) - static_cast<int64_t>(removed);
    }
    if (m_mode == FieldMode::Editor) {
        m_hooks->refresh_language_features(*this);
    }
    after_text_changed();
    rebuild_selections(edits, at_start);
    // Nothing is recorded while history ignores edits, as in a replay. The selections must already
    // be rebuilt here, because the record pairs the old set with the new one.
    if (recorded) {
        history.record_auto_closed_pairs(std::move(pairs_before), layout_mode.auto_closed_pairs());
        history.record_selections(std::move(selections_before), selections.all());
    }
    marked_range.reset();
    update_preferred_column();
    layout_mode.update_auto_grow(display_map);
    emit_change(cx);
    cx.notify();
}

// Leaves one caret per edit, at the end of its inserted text, before overlapping ones are merged.
// A selection whose range equals an edit's keeps its id; one that matches no edit is dropped.
void InputBaseState::rebuild_selections(const std::vector<TextEdit>& applied,
                                        const std::vector<CursorSelection>& at_start) {
    struct Entry {
        ByteRange range;
        size_t caret;
        bool claimed;
    };
    std::vector<const TextEdit*> ascending;
    ascending.reserve(applied.size());
    for (const auto& edit : applied) {
        ascending.push_back(&edit);
    }
    std::stable_sort(ascending.begin(), ascending.end(),
                     [](const TextEdit* a, const TextEdit* b) { return a->range.start < b->range.start; });
    size_t len = m_text.len();
    int64_t shift = 0;
    std::vector<Entry> table;
    table.reserve(ascending.size());
    for (const TextEdit* edit : ascending) {
        // The shift carries the growth of the edits before this one. Replacing {2, 4} with 5 bytes
        // puts a caret at 7 and shifts by 3; inserting 3 bytes at 10 then gives 10 + 3 + 3 = 16.
        int64_t caret = static_cast<int64_t>(edit->range.start) + shift + static_cast<int64_t>(edit->len());
        table.push_back(
            { edit->range, std::min(len, static_cast<size_t>(std::max<int64_t>(caret, 0))), false });
        int64_t old_len = edit->range.end < edit->range.start ? 0 : static_cast<int64_t>(edit->range.len());
        shift += static_cast<int64_t>(edit->len()) - old_len;
    }
    std::vector<CursorSelection> next;
    next.reserve(table.size());
    for (const auto& selection : at_start) {
        auto it = std::lower_bound(table.begin(), table.end(), selection.range.start,
                                   [](const Entry& e, size_t start) { return e.range.start < start; });
        // Several edits can share a start, such as {5, 5} and {5, 8}, so the whole run is searched
        // for an exact match. The claimed flag keeps two equal selections from taking the same
        // caret.
        for (; it != table.end() && it->range.start == selection.range.start; ++it) {
            if (it->range == selection.range && !it->claimed) {
                it->claimed = true;
                next.push_back(CursorSelection::caret(selection.id, it->caret));
                break;
            }
        }
    }
    for (auto& entry : table) {
        if (!entry.claimed) {
            next.push_back(CursorSelection::caret(selections.take_next_id(), entry.caret));
        }
    }
    selections.replace_all(std::move(next));
    selections.merge_overlapping();
}

// Must run once per edit, even if history drops the change, because it moves the live tokens along
// with the text. During a token replay it only counts the revision; restore_tokens does the rest.
std::optional<TokenDelta> InputBaseState::take_token_delta(ByteRange range, size_t inserted_len) {
    ++edit_revision;
    if (replaying_history) {
        return std::nullopt;
    }
    // Taking the token out ties it to this edit alone, so a later edit cannot insert it again.
    std::optional<InlineToken> token = std::exchange(pending_token, std::nullopt);
    if (!token && !inline_tokens) {
        return std::nullopt;
    }
    if (!inline_tokens) {
        inline_tokens = std::make_unique<InlineTokenStore>();
    }
    std::vector<InlineTokenSpan> spans;
    if (token) {
        // The span is relative to the inserted text, so {0, inserted_len} makes the token cover
        // all of it.
        spans.push_back({ std::move(*token), { 0, inserted_len } });
    }
    return inline_tokens->replace(range, inserted_len, std::move(spans));
}

namespace {

// Widens a range to whole characters. With a two-byte character at 4 to 6, {3, 5} becomes {3, 6}.
// The max keeps the end from falling before the start.
ByteRange clipped_to_characters(const rope::Rope& text, ByteRange range) {
    size_t start = RopeExt::clip_offset(text, range.start, rope::Bias::Left);
    size_t end = std::max(start, RopeExt::clip_offset(text, range.end, rope::Bias::Right));
    return { start, end };
}

} // namespace

bool InputBaseState::push_history(const rope::Rope& before, ByteRange range, std::string_view new_text,
                                  EditKind kind, CursorSelection& selection_before,
                                  std::optional<CursorSelection> selection_after) {
    // This comes before the ignoring check because tokens have to follow the text whether or not
    // the change is recorded.
    std::optional<TokenDelta> delta = take_token_delta(range, new_text.size());
    if (history.is_ignoring()) {
        return false;
    }
    ByteRange clipped = clipped_to_characters(before, range);
    std::string old_text = before.to_string(clipped);
    // Kinds above edit_kind_other are settled here by what the edit did. Inserting "a" at an empty
    // range counts as typing; a line break, an empty text or a replaced selection becomes
    // edit_kind_other.
    if (kind > edit_kind_other) {
        bool typing =
            clipped.is_empty() && old_text.empty() && !new_text.empty() && !has_line_break(new_text);
        kind = typing ? edit_kind_typing : edit_kind_other;
    }
    // The new range is measured from the clipped start: replacing {3, 5} with 4 bytes gives {3,
    // 7}, the range an undo has to replace.
    Change change =
        Change::make(clipped, old_text, { clipped.start, clipped.start + new_text.size() }, new_text);
    change.token_delta = std::move(delta);
    return record_change(std::move(change), kind, selection_before, selection_after);
}

// Follows the flat overload but stores rope slices. The min turns kinds above edit_kind_other into
// that kind, so a bulk change is not recorded as typing.
bool InputBaseState::push_history(const rope::Rope& before, ByteRange range, const rope::Rope& new_text,
                                  EditKind kind, CursorSelection& selection_before,
                                  std::optional<CursorSelection> selection_after) {
    std::optional<TokenDelta> delta = take_token_delta(range, new_text.len());
    if (history.is_ignoring()) {
        return false;
    }
    ByteRange clipped = clipped_to_characters(before, range);
    Change change = Change::make_bulk(clipped, before.slice(clipped),
                                      { clipped.start, clipped.start + new_text.len() }, new_text);
    change.token_delta = std::move(delta);
    return record_change(std::move(change), std::min(kind, edit_kind_other), selection_before,
                         selection_after);
}

bool InputBaseState::record_change(Change change, EditKind kind, CursorSelection& selection_before,
                                   std::optional<CursorSelection> selection_after) {
    if (kind == edit_kind_backspace) {
        selection_before = CursorSelection::caret(selection_before.id, change.old_range.end);
    } else if (kind == edit_kind_delete) {
        selection_before = CursorSelection::caret(selection_before.id, change.old_range.start);
    }
    CursorSelection after =
        selection_after.value_or(CursorSelection::caret(selection_before.id, change.new_range.end));
    bool recorded = history.record_transaction(std::move(change), kind);
    // In an open transaction the selections belong to the whole group, so whoever opened it must
    // record them.
    if (recorded && !history.has_open_transaction()) {
        history.record_selections({ selection_before }, { after });
    }
    return recorded;
}

void InputBaseState::replace_range_with_rope(ByteRange range, rope::Rope text, ui::Window& window, Cx& cx) {
    // Taken before the refusal check, so a refused edit does not pass its kind on to the next one.
    EditKind kind = history.take_next_edit_kind();
    if (disabled || read_only) {
        return;
    }
    // Has to be read now, since replace_text_in_ranges resets marked_range before the commit
    // below.
    bool had_marked = marked_range.has_value();
    pause_blink_cursor(cx);
    range = normalize_token_range(range);
    selections.remove_all_but_active();
    // The kind was consumed above and replace_text_in_ranges takes it again, so it is handed back
    // first.
    if (kind != edit_kind_open) {
        history.next_edit_kind = kind;
    }
    std::vector<TextEdit> edits;
    edits.push_back({ range, {}, std::move(text) });
    replace_text_in_ranges(std::move(edits), window, cx);
    if (had_marked) {
        history.commit_transaction();
    }
}

// Even with no spans to restore, an existing store must see the replacement, or tokens behind it
// would keep outdated positions.
void InputBaseState::restore_tokens(ByteRange range, size_t inserted_len,
                                    std::vector<InlineTokenSpan> spans) {
    if (spans.empty() && !inline_tokens) {
        return;
    }
    if (!inline_tokens) {
        inline_tokens = std::make_unique<InlineTokenStore>();
    }
    (void)inline_tokens->replace(range, inserted_len, std::move(spans));
}

void InputBaseState::replay_history(HistoryDirection direction, ui::Window& window, Cx& cx) {
    if (disabled || read_only) {
        return;
    }
    std::optional<Replay> replay = direction == HistoryDirection::Undo ? history.undo() : history.redo();
    if (!replay) {
        return;
    }
    bool tokens =
        inline_tokens != nullptr || std::any_of(replay->changes.begin(), replay->changes.end(),
                                                [](const Change& c) { return c.token_delta.has_value(); });
    // With tokens involved, change events are held back until text and tokens agree again;
    // otherwise listeners could read restored text without its tokens. The former setting is kept
    // so that a caller's own muting survives.
    bool emitted = emit_change_events;
    if (tokens) {
        emit_change_events = false;
    }
    replaying_history = tokens;
    history.set_ignoring(true);
    for (const Change& change : replay->changes) {
        bool undoing = direction == HistoryDirection::Undo;
        // For a change from {3, 5} to {3, 7}, undo puts the old text over {3, 7} and redo puts the
        // new text over {3, 5}.
        ByteRange range = undoing ? change.new_range : change.old_range;
        programmatic_edit = true;
        if (change.ropes) {
            const rope::Rope& text = undoing ? change.ropes->old_text : change.ropes->new_text;
            if (is_single_line()) {
                replace_text_in_range(range_to_utf16(range), text.to_string(), window, cx);
            } else {
                replace_range_with_rope(range_from_utf16(range_to_utf16(range)), text, window, cx);
            }
        } else {
            replace_text_in_range(range_to_utf16(range), undoing ? change.old_text : change.new_text, window,
                                  cx);
        }
        programmatic_edit = false;
        std::vector<InlineTokenSpan> spans;
        if (change.token_delta) {
            spans = undoing ? change.token_delta->removed : change.token_delta->inserted;
        }
        // Uses the range from before the replacement and the length now standing there, which is
        // the old length for an undo and the new one for a redo.
        restore_tokens(range, undoing ? change.old_len() : change.new_len(), std::move(spans));
    }
    if (replay->selections) {
        // An empty recorded list leaves the carets where the replayed edits put them. Restored
        // ones are clamped so that none lies past the end of the text.
        if (!replay->selections->empty()) {
            std::vector<CursorSelection> restored = *replay->selections;
            selections.replace_all(std::move(restored));
            selections.clamp_to(m_text.len());
        }
        selections.merge_overlapping();
    }
    if (layout_mode.language_config()) {
        // A step without recorded pairs clears the current ones, as their positions belong to the
        // text before the replay.
        layout_mode.set_auto_closed_pairs(replay->pairs.value_or(AutoClosedPairs()));
    }
    if (tokens) {
        marked_range.reset();
    }
    history.set_ignoring(false);
    replaying_history = false;
    emit_change_events = emitted;
    if (tokens && emitted) {
        cx.emit(InputEvent::change());
    }
    cx.notify();
}

} // namespace velloc
