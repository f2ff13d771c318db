#pragma once

// The undo history of one text field. The field records each replacement as a Change; the
// manager groups them into transactions, coalesces runs of typing, backspacing and deleting into
// one step, keeps the selections and auto-closed pairs from before and after each step, and hands
// back what undo and redo must replay. It never touches the text. Main thread only; never fails.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/auto_closed_pairs.h"
#include "velloc/input/inline_tokens.h"
#include "velloc/input/selections.h"

namespace velloc {

// 0 typing, 1 backspace, 2 delete, 3 other; a value above 3 leaves the kind open.
using EditKind = uint8_t;
inline constexpr EditKind edit_kind_typing = 0;
inline constexpr EditKind edit_kind_backspace = 1;
inline constexpr EditKind edit_kind_delete = 2;
inline constexpr EditKind edit_kind_other = 3;
inline constexpr EditKind edit_kind_open = 0xFF;

// Both sides of a bulk change (a replace-all of a large text) as ropes: they share their chunks
// with the field's text before and after the edit, where two flat copies would double the text.
struct ChangeRopes {
    rope::Rope old_text;
    rope::Rope new_text;
    bool operator==(const ChangeRopes&) const = default;
};

struct Change {
    ByteRange old_range;
    std::string old_text;
    ByteRange new_range;
    std::string new_text;
    std::optional<TokenDelta> token_delta;
    // Set for a bulk change, whose `old_text` and `new_text` then stay empty.
    std::optional<ChangeRopes> ropes;

    static Change make(ByteRange old_range, std::string_view old_text, ByteRange new_range,
                       std::string_view new_text) {
        return { old_range,    std::string(old_text), new_range, std::string(new_text),
                 std::nullopt, std::nullopt };
    }
    static Change make_bulk(ByteRange old_range, rope::Rope old_text, ByteRange new_range,
                            rope::Rope new_text) {
        return { old_range, {},           new_range,
                 {},        std::nullopt, ChangeRopes { std::move(old_text), std::move(new_text) } };
    }
    size_t old_len() const { return ropes ? ropes->old_text.len() : old_text.size(); }
    size_t new_len() const { return ropes ? ropes->new_text.len() : new_text.size(); }
    // Both ranges moved by `delta`, saturating at 0.
    static Change shifted(const Change& change, int64_t delta);
    bool operator==(const Change&) const = default;
};

struct UndoTransaction {
    std::vector<Change> changes;
    std::optional<std::vector<CursorSelection>> selections_before;
    std::optional<std::vector<CursorSelection>> selections_after;
    std::optional<AutoClosedPairs> pairs_before;
    std::optional<AutoClosedPairs> pairs_after;
    size_t last_batch_count { 0 };
    size_t total { 0 };
    EditKind kind { edit_kind_other };
};

struct PendingTransaction {
    std::vector<Change> changes;
    std::optional<std::vector<CursorSelection>> selections_before;
    std::optional<std::vector<CursorSelection>> selections_after;
    std::optional<AutoClosedPairs> pairs_before;
    std::optional<AutoClosedPairs> pairs_after;
    EditKind kind { edit_kind_other };
};

struct Replay {
    std::vector<Change> changes;
    std::optional<std::vector<CursorSelection>> selections;
    std::optional<AutoClosedPairs> pairs;
};

class UndoManager {
public:
    static constexpr size_t max_steps = 1000;
    static constexpr size_t max_changes_per_step = 1000;

    void push_batch(std::vector<Change> changes, EditKind kind);
    bool record_transaction(Change change, EditKind kind);
    void begin_transaction() { begin_transaction_with(edit_kind_other); }
    void begin_transaction_with(EditKind kind);
    void commit_transaction();
    void record_selections(std::vector<CursorSelection> before, std::vector<CursorSelection> after);
    void record_auto_closed_pairs(AutoClosedPairs before, AutoClosedPairs after);
    void record_auto_closed_pairs_after(AutoClosedPairs after);
    void set_ignoring(bool ignoring);
    void break_transaction_coalescing() { m_coalescing_broken = true; }
    void clear();
    std::optional<Replay> undo();
    std::optional<Replay> redo();

    // The one-shot kind of the next replacement; edit_kind_open when none.
    EditKind next_edit_kind { edit_kind_open };
    EditKind take_next_edit_kind() {
        EditKind kind = next_edit_kind;
        next_edit_kind = edit_kind_open;
        return kind;
    }

    bool is_ignoring() const { return m_ignoring; }
    bool is_coalescing_broken() const { return m_coalescing_broken; }
    bool has_open_transaction() const { return m_depth > 0; }
    size_t depth() const { return m_depth; }
    const std::deque<UndoTransaction>& undo_stack() const { return m_undo; }
    const std::vector<UndoTransaction>& redo_stack() const { return m_redo; }

private:
    bool continues_last_batch(const UndoTransaction& top, const std::vector<Change>& batch,
                              EditKind kind) const;
    void commit_all();

    std::deque<UndoTransaction> m_undo;
    std::vector<UndoTransaction> m_redo;
    std::optional<PendingTransaction> m_pending;
    size_t m_depth { 0 };
    bool m_ignoring { false };
    bool m_coalescing_broken { false };
};

} // namespace velloc
