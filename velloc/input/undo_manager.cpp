/*
 * Keeps the undo and redo stacks of a text field, turning recorded changes into steps and handing
 * them back as replays for the caller to apply. A change goes straight to `push_batch` when no
 * transaction is open; otherwise it waits until the outermost commit delivers the whole batch.
 * There a batch either joins the top step, if it carries on the same typing or deleting, or opens
 * a new one. Selections and auto-closed pairs attach to the open transaction or else to the top
 * step, so they have to be recorded after their change. Undo and redo first commit whatever is
 * still open.
 */
#include "velloc/input/undo_manager.h"

#include <algorithm>

namespace velloc {

namespace {

// Stops at 0 instead of wrapping round: offset 3 moved by -5 gives 0.
size_t moved(size_t offset, int64_t delta) {
    int64_t value = static_cast<int64_t>(offset) + delta;
    return value < 0 ? 0 : static_cast<size_t>(value);
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\n\r") != std::string_view::npos;
}

// Signed, because a change may shrink the text: 5 bytes replaced by 2 give -3.
int64_t growth(const Change& change) {
    return static_cast<int64_t>(change.new_len()) - static_cast<int64_t>(change.old_len());
}

// Whether `later` puts back exactly the text `earlier` replaced.
bool restores_text(const Change& earlier, const Change& later) {
    // A change with ropes has its text read from them, not from its strings, so each mix of the
    // two forms needs its own comparison.
    if (earlier.ropes && later.ropes) {
        return earlier.ropes->old_text == later.ropes->new_text;
    }
    if (earlier.ropes) {
        return earlier.ropes->old_text == std::string_view(later.new_text);
    }
    if (later.ropes) {
        return later.ropes->new_text == std::string_view(earlier.old_text);
    }
    return earlier.old_text == later.new_text;
}

// The earliest "before" and the latest "after" win, so a step grown from several batches spans
// from the state ahead of its first edit to the state behind its last.
template<typename Step, typename Pending> void attach(Step& step, Pending& pending) {
    if (!step.selections_before && pending.selections_before) {
        step.selections_before = std::move(pending.selections_before);
    }
    if (pending.selections_after) {
        step.selections_after = std::move(pending.selections_after);
    }
    if (!step.pairs_before && pending.pairs_before) {
        step.pairs_before = std::move(pending.pairs_before);
    }
    if (pending.pairs_after) {
        step.pairs_after = std::move(pending.pairs_after);
    }
}

} // namespace

Change Change::shifted(const Change& change, int64_t delta) {
    Change copy = change;
    copy.old_range = { moved(change.old_range.start, delta), moved(change.old_range.end, delta) };
    copy.new_range = { moved(change.new_range.start, delta), moved(change.new_range.end, delta) };
    return copy;
}

// Pairs each change with the one at the same index in the step's last batch, so a multi-caret run
// joins only if every caret carries on its own edit.
bool UndoManager::continues_last_batch(const UndoTransaction& top, const std::vector<Change>& batch,
                                       EditKind kind) const {
    size_t n = batch.size();
    // The step's last batch is its last n changes, except for a typing run folded into one change.
    if (top.changes.size() < n) {
        return false;
    }
    auto previous = top.changes.end() - static_cast<ptrdiff_t>(n);
    for (size_t k = 0; k < n; ++k) {
        // Changes later in the batch have since moved this one. Typing one letter at carets 10 and
        // then 4 records new ranges 10..11 and 4..5; the second adds 1, so the first now ends at
        // 12, where the next letter must start.
        int64_t delta = 0;
        for (size_t j = k + 1; j < n; ++j) {
            delta += growth(previous[static_cast<ptrdiff_t>(j)]);
        }
        Change before = Change::shifted(previous[static_cast<ptrdiff_t>(k)], delta);
        const Change& next = batch[k];
        if (before.token_delta || next.token_delta || before.ropes || next.ropes) {
            return false;
        }
        switch (kind) {
        case edit_kind_typing:
            // Only pure insertions without a line break join, each starting where the last ended.
            // A newline therefore ends the run before it and cannot be joined by the text after
            // it.
            if (!before.old_range.is_empty() || !next.old_range.is_empty() ||
                has_line_break(before.new_text) || has_line_break(next.new_text) ||
                next.old_range.start != before.new_range.end) {
                return false;
            }
            break;
        case edit_kind_backspace:
            // Backspacing runs leftwards: after 7..8 is removed, the next removal must end at 7,
            // as 6..7 does.
            if (!before.new_text.empty() || !next.new_text.empty() ||
                next.old_range.end != before.old_range.start) {
                return false;
            }
            break;
        case edit_kind_delete:
            // Forward deletion stays in place: after 7..8 is removed, the next removal must again
            // start at 7.
            if (!before.new_text.empty() || !next.new_text.empty() ||
                next.old_range.start != before.old_range.start) {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

void UndoManager::push_batch(std::vector<Change> changes, EditKind kind) {
    size_t n = changes.size();
    if (n == 0) {
        return;
    }
    // A new edit makes the undone steps unreachable, since their ranges no longer fit the text.
    m_redo.clear();
    if (kind != edit_kind_other && !m_coalescing_broken && !m_undo.empty()) {
        UndoTransaction& top = m_undo.back();
        // The limit is checked against `total`, not the number of stored changes, because a folded
        // typing run stays at one change however long it grows.
        if (top.kind == kind && top.last_batch_count == n && top.total + n <= max_changes_per_step &&
            continues_last_batch(top, changes, kind)) {
            top.last_batch_count = n;
            top.total += n;
            if (kind == edit_kind_typing && n == 1) {
                Change& last = top.changes.back();
                // Typing "c" after "ab" at 5 turns new range 5..7 into 5..8 with text "abc". Only
                // single-change batches fold; larger ones are appended so that the last n changes
                // still line up with the carets.
                last.new_text += changes.front().new_text;
                last.new_range.end = changes.front().new_range.end;
            } else {
                std::move(changes.begin(), changes.end(), std::back_inserter(top.changes));
            }
            return;
        }
    }
    if (m_undo.size() >= max_steps) {
        m_undo.pop_front();
    }
    UndoTransaction step;
    step.changes = std::move(changes);
    step.kind = kind;
    step.last_batch_count = n;
    step.total = n;
    m_undo.push_back(std::move(step));
    // Opening a step of a kind that can be joined also lifts an earlier break, so the next batch
    // may continue it.
    m_coalescing_broken = kind == edit_kind_other;
}

bool UndoManager::record_transaction(Change change, EditKind kind) {
    if (m_ignoring) {
        return false;
    }
    // Compares the change with itself: same range and same text means nothing happened. It is not
    // recorded, yet it still ends the current run.
    if (!change.token_delta && change.old_range == change.new_range && restores_text(change, change)) {
        m_coalescing_broken = true;
        return false;
    }
    if (!m_pending) {
        std::vector<Change> batch;
        batch.push_back(std::move(change));
        push_batch(std::move(batch), kind);
    } else {
        m_pending->changes.push_back(std::move(change));
    }
    return true;
}

void UndoManager::begin_transaction_with(EditKind kind) {
    // Only the outermost call sets the kind; nested ones just deepen the count.
    if (m_depth++ == 0) {
        m_pending = PendingTransaction { .kind = kind };
    }
}

void UndoManager::commit_transaction() {
    if (m_depth == 0) {
        return;
    }
    if (--m_depth > 0) {
        return;
    }
    if (!m_pending) {
        return;
    }
    PendingTransaction pending = std::move(*m_pending);
    m_pending.reset();
    if (pending.changes.empty()) {
        // Selections or pairs recorded without any change are dropped here and never reach the
        // step below.
        return;
    }
    bool no_tokens = std::none_of(pending.changes.begin(), pending.changes.end(),
                                  [](const Change& c) { return c.token_delta.has_value(); });
    bool chained = true;
    for (size_t i = 1; i < pending.changes.size(); ++i) {
        // Each change must cover exactly what the one before it produced; only then does comparing
        // the first and last tell the net effect.
        chained = chained && pending.changes[i].old_range == pending.changes[i - 1].new_range;
    }
    const Change& first = pending.changes.front();
    const Change& last = pending.changes.back();
    // Replacing "a" by "b" and back over the same range leaves no step, and the redo stack
    // survives because `push_batch` is not reached.
    if (no_tokens && chained && first.old_range == last.new_range && restores_text(first, last)) {
        return;
    }
    push_batch(std::move(pending.changes), pending.kind);
    if (!m_undo.empty()) {
        attach(m_undo.back(), pending);
    }
}

void UndoManager::commit_all() {
    if (m_depth > 0) {
        // Collapses all nesting so that one commit closes it. Commits still owed by the outer
        // levels then find depth 0 and do nothing.
        m_depth = 1;
        commit_transaction();
    }
}

void UndoManager::record_selections(std::vector<CursorSelection> before, std::vector<CursorSelection> after) {
    if (m_ignoring) {
        return;
    }
    auto apply = [&](auto& target) {
        if (!target.selections_before) {
            target.selections_before = std::move(before);
        }
        target.selections_after = std::move(after);
    };
    // An open transaction takes precedence, as its changes are not on the stack yet and the top
    // step belongs to an earlier edit.
    if (m_pending) {
        apply(*m_pending);
    } else if (!m_undo.empty()) {
        apply(m_undo.back());
    }
}

void UndoManager::record_auto_closed_pairs(AutoClosedPairs before, AutoClosedPairs after) {
    if (m_ignoring) {
        return;
    }
    if (m_pending) {
        if (!m_pending->pairs_before) {
            m_pending->pairs_before = std::move(before);
        }
    } else if (!m_undo.empty() && !m_undo.back().pairs_before) {
        m_undo.back().pairs_before = std::move(before);
    }
    // The state after is replaced on every call, unlike the state before, which keeps its first
    // value.
    record_auto_closed_pairs_after(std::move(after));
}

void UndoManager::record_auto_closed_pairs_after(AutoClosedPairs after) {
    if (m_ignoring) {
        return;
    }
    if (m_pending) {
        m_pending->pairs_after = std::move(after);
    } else if (!m_undo.empty()) {
        m_undo.back().pairs_after = std::move(after);
    }
}

void UndoManager::set_ignoring(bool ignoring) {
    // Work recorded before ignoring starts is committed first, so it becomes a step of its own.
    if (ignoring && !m_ignoring) {
        commit_all();
    }
    m_ignoring = ignoring;
}

// Also drops an open transaction and its depth, but leaves the ignoring switch as it is.
void UndoManager::clear() {
    m_undo.clear();
    m_redo.clear();
    m_pending.reset();
    m_depth = 0;
    m_coalescing_broken = false;
    next_edit_kind = edit_kind_open;
}

std::optional<Replay> UndoManager::undo() {
    commit_all();
    if (m_undo.empty()) {
        return std::nullopt;
    }
    UndoTransaction step = std::move(m_undo.back());
    m_undo.pop_back();
    Replay replay;
    // Newest first, because each change's ranges refer to the text as it stood when that change
    // was made. The changes are not inverted here.
    replay.changes.assign(step.changes.rbegin(), step.changes.rend());
    replay.selections = step.selections_before;
    replay.pairs = step.pairs_before;
    m_redo.push_back(std::move(step));
    m_coalescing_broken = true;
    return replay;
}

std::optional<Replay> UndoManager::redo() {
    // If an open transaction holds real changes, this commit clears the redo stack and there is
    // nothing left to redo.
    commit_all();
    if (m_redo.empty()) {
        return std::nullopt;
    }
    UndoTransaction step = std::move(m_redo.back());
    m_redo.pop_back();
    Replay replay;
    replay.changes = step.changes;
    replay.selections = step.selections_after;
    replay.pairs = step.pairs_after;
    // Goes back directly, not through `push_batch`, which would clear the remaining redo steps.
    m_undo.push_back(std::move(step));
    m_coalescing_broken = true;
    return replay;
}

} // namespace velloc
