/*
 * Checks the undo history and the tracking of auto-closed pairs on their own, with no field or
 * text behind them. Changes are described by hand as byte ranges and recorded with an edit kind,
 * and the tests then read the undo and redo stacks to see what was merged, kept or dropped.
 * Merging depends on the kind and on what was recorded just before, so the order of the calls
 * matters in each test. The pair tests feed edits to copies of one pair and compare where its two
 * halves end up.
 */
#include "velloc/input/undo_manager.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

// A pure insertion: the old range is empty and the new one spans the text, so insert(1, "pasted")
// turns 1..1 into 1..7.
Change insert(size_t at, std::string_view text) {
    return Change::make({ at, at }, "", { at, at + text.size() }, text);
}
// A pure deletion: remove(2, "c") turns 2..3 into the empty range at 2.
Change remove(size_t start, std::string_view old) {
    return Change::make({ start, start + old.size() }, old, { start, start }, "");
}

// Adjacent typed characters are joined into one stored change, while total still counts all three.
TEST(UndoManager, TypingRunFoldsIntoOneChange) {
    UndoManager history;
    history.record_transaction(insert(0, "a"), edit_kind_typing);
    history.record_transaction(insert(1, "b"), edit_kind_typing);
    history.record_transaction(insert(2, "c"), edit_kind_typing);
    ASSERT_EQ(history.undo_stack().size(), 1u);
    EXPECT_EQ(history.undo_stack().back().changes.size(), 1u);
    EXPECT_EQ(history.undo_stack().back().changes.front().new_text, "abc");
    EXPECT_EQ(history.undo_stack().back().total, 3u);
}

// A typing run is cut after 1000 characters, so that one undo never takes back an unlimited amount
// of text.
TEST(UndoManager, TheThousandAndFirstTypedCharacterStartsANewStep) {
    UndoManager history;
    for (size_t i = 0; i < 1001; ++i) {
        history.record_transaction(insert(i, "x"), edit_kind_typing);
    }
    ASSERT_EQ(history.undo_stack().size(), 2u);
    EXPECT_EQ(history.undo_stack().front().changes.front().new_text.size(), 1000u);
}

// Deletions of one kind share a step but stay separate changes, unlike typed text. The delete run
// begins at 0, just where the backspaces ended, so only the kind keeps the two apart.
TEST(UndoManager, BackspaceAndDeleteRunsCoalesceButNotWithEachOther) {
    UndoManager history;
    history.record_transaction(remove(2, "c"), edit_kind_backspace);
    history.record_transaction(remove(1, "b"), edit_kind_backspace);
    history.record_transaction(remove(0, "a"), edit_kind_backspace);
    EXPECT_EQ(history.undo_stack().size(), 1u);
    EXPECT_EQ(history.undo_stack().back().changes.size(), 3u);
    history.record_transaction(remove(0, "d"), edit_kind_delete);
    history.record_transaction(remove(0, "e"), edit_kind_delete);
    EXPECT_EQ(history.undo_stack().size(), 2u);
    auto replay = history.undo();
    ASSERT_TRUE(replay);
    // Undo hands back the newest change first: "e" was deleted last and has to be restored first.
    EXPECT_EQ(replay->changes.front().old_text, "e");
}

TEST(UndoManager, OtherKindNeverMergesAndBreaksTheNext) {
    UndoManager history;
    history.record_transaction(insert(0, "a"), edit_kind_typing);
    history.record_transaction(insert(1, "pasted"), edit_kind_other);
    // Offset 7 is exactly where the pasted text ends, so position alone would allow a merge; the
    // step of the other kind prevents it.
    history.record_transaction(insert(7, "b"), edit_kind_typing);
    EXPECT_EQ(history.undo_stack().size(), 3u);
}

TEST(UndoManager, NoOpChangeIsDroppedAndBreaksCoalescing) {
    UndoManager history;
    history.record_transaction(insert(0, "a"), edit_kind_typing);
    // Replacing "a" with "a" alters nothing, so it is refused and leaves no step. It still ends
    // the run: the "b" at 1 would otherwise have joined the "a".
    EXPECT_FALSE(history.record_transaction(Change::make({ 0, 1 }, "a", { 0, 1 }, "a"), edit_kind_other));
    history.record_transaction(insert(1, "b"), edit_kind_typing);
    EXPECT_EQ(history.undo_stack().size(), 2u);
}

// The insertion and the removal cancel out within the transaction. Committing it adds no step, and
// the change undone earlier can still be redone.
TEST(UndoManager, NetNoOpTransactionLeavesNoStepAndKeepsRedo) {
    UndoManager history;
    history.record_transaction(insert(0, "a"), edit_kind_other);
    history.undo();
    ASSERT_EQ(history.redo_stack().size(), 1u);
    history.begin_transaction();
    history.record_transaction(insert(0, "x"), edit_kind_other);
    history.record_transaction(remove(0, "x"), edit_kind_other);
    history.commit_transaction();
    EXPECT_TRUE(history.undo_stack().empty());
    EXPECT_EQ(history.redo_stack().size(), 1u);
}

// The other kind never merges, so each of the 1001 insertions is a step. The oldest is discarded,
// which leaves the one at offset 1 in front.
TEST(UndoManager, KeepsAtMostAThousandSteps) {
    UndoManager history;
    for (size_t i = 0; i < 1001; ++i) {
        history.record_transaction(insert(i, "x"), edit_kind_other);
    }
    EXPECT_EQ(history.undo_stack().size(), 1000u);
    EXPECT_EQ(history.undo_stack().front().changes.front().old_range.start, 1u);
}

TEST(UndoManager, SelectionsBeforeStayAndAfterAreReplaced) {
    UndoManager history;
    history.begin_transaction_with(edit_kind_typing);
    history.record_transaction(insert(0, "a"), edit_kind_typing);
    history.record_selections({ CursorSelection::caret(0, 0) }, { CursorSelection::caret(0, 1) });
    // A later call in the same transaction updates only the selections after the edit: the 9 is
    // ignored and undo still returns to 0, while redo goes to 2 instead of 1.
    history.record_selections({ CursorSelection::caret(0, 9) }, { CursorSelection::caret(0, 2) });
    history.commit_transaction();
    auto undo = history.undo();
    ASSERT_TRUE(undo && undo->selections);
    EXPECT_EQ(undo->selections->front().range, (ByteRange { 0, 0 }));
    auto redo = history.redo();
    ASSERT_TRUE(redo && redo->selections);
    EXPECT_EQ(redo->selections->front().range, (ByteRange { 2, 2 }));
}

// Clearing abandons the open transaction as well, so no commit follows: the depth is back at 0 and
// the kind set for the next edit is forgotten.
TEST(UndoManager, ClearDuringATransactionLeavesItIdle) {
    UndoManager history;
    history.begin_transaction();
    history.next_edit_kind = edit_kind_delete;
    history.clear();
    EXPECT_EQ(history.depth(), 0u);
    EXPECT_EQ(history.next_edit_kind, edit_kind_open);
    EXPECT_FALSE(history.undo());
}

// adjust takes the replaced range and the change in length. An insertion before the opener shifts
// both halves, one between them shifts only the closer, and one at 6, right behind the closer,
// shifts neither.
TEST(AutoClosedPairs, AdjustMovesKeepsOrDropsPairs) {
    AutoClosedPairs pairs(std::vector<AutoClosedPair> { { { 2, 3 }, { 5, 6 } } });
    AutoClosedPairs before_opener = pairs;
    before_opener.adjust({ 0, 0 }, 2);
    EXPECT_EQ(before_opener.pairs().front(), (AutoClosedPair { { 4, 5 }, { 7, 8 } }));
    AutoClosedPairs between = pairs;
    between.adjust({ 3, 3 }, 1);
    EXPECT_EQ(between.pairs().front(), (AutoClosedPair { { 2, 3 }, { 6, 7 } }));
    AutoClosedPairs after = pairs;
    after.adjust({ 6, 6 }, 4);
    EXPECT_EQ(after.pairs().front(), pairs.pairs().front());
    AutoClosedPairs touching = pairs;
    // The edit over 4..6 covers the closer at 5..6, so the pair no longer exists in the text and
    // is dropped.
    touching.adjust({ 4, 6 }, -2);
    EXPECT_TRUE(touching.pairs().empty());
    EXPECT_TRUE(pairs.contains_closer(5, 0, 1));
    EXPECT_FALSE(pairs.contains_closer(5, 0, 2));
}

} // namespace
} // namespace velloc
