// Keyboard movement over combining marks, emoji sequences, CJK, CRLF, tabs, wrapped and folded
// lines, for one cursor and for several; the remembered goal x of vertical moves; declining at
// the edges; and the keyboard and programmatic selection commands.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velloc/input/tests/laid_field.h"

namespace velloc::test {
namespace {

// Checks where keyboard and programmatic commands leave the cursors of a laid-out field, mostly
// through tables that pair a text and starting selections with keys and expected results. Offsets
// are UTF-8 bytes. The expected results rest on a layout where a narrow character is 10 px wide
// and a row 20 px high. Tests go through a LaidField: they set the text and selections, send keys
// and read the heads or ranges back, and some first change the layout by folding lines, wrapping
// or marking the field unpainted. Any such change must come before the keys that depend on it.
struct MoveCase {
    const char* name;
    FieldMode mode;
    // Wrap width in pixels; empty means that lines do not wrap.
    std::optional<float> wrap;
    std::string text;
    std::vector<size_t> carets;
    std::string keys;
    // Heads after the last key. The list is shorter than the starting carets when some of them
    // meet and merge.
    std::vector<size_t> expected;
};

TEST(CursorMovement, MovesLandWhereTheRulesSay) {
    constexpr auto area = FieldMode::Textarea;
    constexpr auto editor = FieldMode::Editor;
    // The accent takes two bytes, so the valid stops are 0, 1, 3 and 4.
    const std::string e_acute = "e\xCC\x81x";                                  // e, U+0301, x
    // Four bytes, three for the joiner, then four: the valid stops are 0, 4, 7 and 11.
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // woman ZWJ girl
    // Vertical moves aim at an x, not at a character count: one CJK character is as wide as two
    // Latin ones, so going down from 3 in the CJK text lands at 7 + 2 = 9. For the goal cases the
    // lines start at 0, 9 and 12. From 6, down stops at 11, the end of "ab", and a second down
    // returns to column 6 at 18. With a left in between, the caret goes to 10, column 1 becomes
    // the goal, and down gives 13.
    std::vector<MoveCase> cases = {
        // Steps are by scalar value: a combining mark and each part of a ZWJ sequence is a step.
        { "combining right", area, {}, e_acute, { 0 }, "right", { 1 } },
        { "combining right twice", area, {}, e_acute, { 0 }, "right right", { 3 } },
        { "combining left", area, {}, e_acute, { 4 }, "left left", { 1 } },
        { "zwj right", area, {}, family, { 0 }, "right", { 4 } },
        { "zwj left", area, {}, family, { 11 }, "left", { 7 } },
        { "zwj many cursors", area, {}, family + " " + family, { 0, 12 }, "right", { 4, 16 } },
        { "cjk right", area, {}, "日本語", { 3 }, "right", { 6 } },
        { "cjk down by x", area, {}, "日本\nabcd", { 3 }, "down", { 9 } },
        { "cjk up by x", area, {}, "日本\nabcd", { 11 }, "up", { 6 } },
        // Never between CR and LF; the line's end stops before the CR.
        { "crlf right", area, {}, "ab\r\ncd", { 2 }, "right", { 4 } },
        { "crlf left", area, {}, "ab\r\ncd", { 4 }, "left", { 2 } },
        { "crlf end", area, {}, "ab\r\ncd", { 0 }, "end", { 2 } },
        { "crlf down", area, {}, "ab\r\ncd", { 1 }, "down", { 5 } },
        { "crlf many", area, {}, "ab\r\ncd\r\nef", { 2, 6 }, "right", { 4, 8 } },
        { "tab down by x", area, {}, "\tx\n\ty", { 2 }, "down", { 5 } },
        { "tab right", area, {}, "a\tb", { 1 }, "right", { 2 } },
        // Wrapped at five narrow characters: rows abcde, fghij, then xy.
        { "wrap down", area, 50.0F, "abcdefghij\nxy", { 1 }, "down", { 6 } },
        { "wrap down twice", area, 50.0F, "abcdefghij\nxy", { 1 }, "down down", { 12 } },
        { "wrap round trip", area, 50.0F, "abcdefghij\nxy", { 1 }, "down down up up", { 1 } },
        { "wrap area end is the line's", area, 50.0F, "abcdefghij\nxy", { 1 }, "end", { 10 } },
        { "wrap editor end is the row's", editor, 50.0F, "abcdefghij\nxy", { 1 }, "end", { 5 } },
        { "wrap editor end then home", editor, 50.0F, "abcdefghij\nxy", { 1 }, "end home", { 0 } },
        { "wrap editor home twice", editor, 50.0F, "abcdefghij\nxy", { 7 }, "home", { 5 } },
        { "wrap editor second home", editor, 50.0F, "abcdefghij\nxy", { 7 }, "home home", { 0 } },
        { "wrap many cursors", area, 50.0F, "abcdefghij\nxy", { 1, 3 }, "down", { 6, 8 } },
        // The goal x survives a short line.
        { "goal over short line", area, {}, "abcdefgh\nab\nabcdefgh", { 6 }, "down", { 11 } },
        { "goal comes back", area, {}, "abcdefgh\nab\nabcdefgh", { 6 }, "down down", { 18 } },
        { "goal replaced by a horizontal move",
          area,
          {},
          "abcdefgh\nab\nabcdefgh",
          { 6 },
          "down left down",
          { 13 } },
        { "up on the first row stays", area, {}, "abc\nd", { 2 }, "up", { 2 } },
        { "down on the last row stays", area, {}, "abc\nd", { 5 }, "down", { 5 } },
        { "words", area, {}, "can't stop, now", { 0 }, "cmd-right cmd-right", { 10 } },
        { "words back", area, {}, "can't stop, now", { 15 }, "cmd-left cmd-left", { 10 } },
        { "words many", area, {}, "ab cd\nef gh", { 0, 6 }, "cmd-right", { 2, 8 } },
        { "two carets meet and merge", area, {}, "abc", { 0, 1 }, "left", { 0 } },
        { "one caret at 0 and one inside", area, {}, "abcdef", { 0, 5 }, "left", { 0, 4 } },
        { "single line home and end", FieldMode::Input, {}, "abc def", { 3 }, "end", { 7 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidField lf(c.mode, c.wrap);
        lf.f.set(c.text, carets(std::initializer_list<size_t> {}));
        std::vector<ByteRange> ranges;
        for (size_t at : c.carets) {
            // Start equal to end makes an empty range, which is a caret.
            ranges.push_back({ at, at });
        }
        lf.f.set(c.text, ranges);
        lf.f.keys(c.keys);
        EXPECT_EQ(lf.heads(), c.expected);
    }
}

// Commands on many cursors read the text in one forward pass; each cursor must still land where
// it would alone. The text spans several chunks and tree levels, with lines longer than a short
// read, CR LF pairs and multi-byte characters.
TEST(CursorMovement, ManyCursorsOverALongTextLandWhereEachWouldAlone) {
    std::string text;
    std::vector<size_t> starts;
    // Every seventh line is a long run of x ended by LF. The others are short, hold multi-byte
    // characters and end in CR LF, so a forward pass meets both kinds of line and of ending.
    for (size_t i = 0; text.size() < 60'000; ++i) {
        starts.push_back(text.size());
        if (i % 7 == 3) {
            text += std::string(300 + i % 50, 'x') + " tail\n";
        } else {
            text += "wörd" + std::to_string(i) + " it's 3,14 foo_bar ✓ end\r\n";
        }
    }
    std::vector<ByteRange> ranges;
    // The step spreads about twenty cursors over the whole text. It needs at least 20 lines, or
    // the division gives 0 and the loop never ends; 60,000 bytes give several hundred.
    for (size_t i = 1; i < starts.size(); i += starts.size() / 20) {
        // Line starts, and a few bytes in (on an ASCII character or a CR).
        size_t at = starts[i] + (i % 3 == 0 ? 3 : 0);
        ranges.push_back({ at, at });
    }
    LaidField lf(FieldMode::Textarea);
    lf.f.set(text, ranges);
    // Guards the premise of the test: if the whole text sat in a single leaf, no read would cross
    // from one tree node to another.
    ASSERT_GT(lf.state().text().tree().height(), 0U);
    // The text stays; only the selections are set before each command.
    auto ranges_after = [&](const std::vector<ByteRange>& from, const std::string& keys) {
        lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
            std::vector<CursorSelection> list;
            for (ByteRange range : from) {
                // Each selection gets a fresh id, so the cursors of one run are not confused with
                // those of the run before.
                list.push_back({ std::nullopt, s.selections.take_next_id(), range, false });
            }
            s.selections.replace_all(std::move(list));
        });
        lf.f.keys(keys);
        std::vector<ByteRange> out;
        for (const auto& s : lf.state().selections) {
            out.push_back(s.range);
        }
        // Sorted by position, so the comparison does not depend on the order in which the field
        // stores its selections.
        std::sort(out.begin(), out.end(), [](ByteRange a, ByteRange b) { return a.start < b.start; });
        return out;
    };
    for (std::string keys : { "cmd-right", "end", "left", "shift-end", "cmd-shift-right" }) {
        SCOPED_TRACE(keys);
        std::vector<ByteRange> alone;
        for (ByteRange r : ranges) {
            // Each cursor runs the command by itself first, and these results are the reference
            // for the joint run.
            alone.push_back(ranges_after({ r }, keys).front());
        }
        // Comparing whole lists also catches a cursor that was lost or merged in the joint run.
        EXPECT_EQ(ranges_after(ranges, keys), alone);
    }
    EXPECT_EQ(lf.f.text(), text);
}

TEST(CursorMovement, FoldsAreSteppedOverInOneMove) {
    LaidField lf(FieldMode::Textarea);
    lf.g->folded = { { 3, 7 } };
    std::string text = "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8";
    lf.f.set(text, carets({ 21 })); // start of l7
    lf.f.keys("left");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 11 })); // end of l3
    lf.f.keys("right");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 21 }));
}

TEST(CursorMovement, AnEdgeMoveWithOneCaretIsDeclined) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abc", carets({ 0 }));
    // The key returns false when the lone caret has nowhere to go, so a caller can tell a declined
    // move from one that was carried out.
    EXPECT_FALSE(lf.f.keys("left"));
    lf.f.set("abc", carets({ 3 }));
    EXPECT_FALSE(lf.f.keys("right"));
    // The selection already touches the start of the text, yet left still has work to do: it
    // collapses to 0 and is not declined.
    lf.f.set("abc", { { 0, 3 } });
    EXPECT_TRUE(lf.f.keys("left"));
    EXPECT_EQ(lf.f.ranges(), carets({ 0 }));
}

TEST(CursorMovement, BeforeTheFirstPaintVerticalMovesOnlyCollapse) {
    LaidField lf(FieldMode::Textarea);
    // Without a painted layout there are no rows or x positions to aim at, so down can only
    // collapse the selection to its end at 5, and up then finds a caret and leaves it there.
    lf.g->painted = false;
    lf.f.set("abc\ndef", { { 1, 5 } });
    lf.f.keys("down");
    EXPECT_EQ(lf.f.ranges(), carets({ 5 }));
    lf.f.keys("up");
    EXPECT_EQ(lf.f.ranges(), carets({ 5 }));
}

TEST(CursorMovement, MoveToStartLeavesOneCaretWithTheActiveId) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abc\ndef\nghi", carets({ 5, 1, 9 }));
    // Read before the key is sent, because the move reduces the three cursors to one and the
    // survivor must carry this id.
    uint64_t active = lf.state().selections.active().id;
    lf.f.keys("cmd-home");
    ASSERT_EQ(lf.state().selections.size(), 1U);
    EXPECT_EQ(lf.state().selections.active().id, active);
    EXPECT_EQ(lf.f.ranges(), carets({ 0 }));
}

TEST(CursorMovement, APageMoveGoesByTheFieldsHeightInRows) {
    LaidField lf(FieldMode::Textarea);
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "line\n";
    }
    lf.f.set(text, carets({ 2 }));
    float height = lf.state().input_bounds->size.height.value;
    // The cast drops a partly visible row: a height of 190 would give 9 rows and a caret at 9 * 5
    // + 2 = 47. The 60 lines must outnumber the rows, or the move would hit the end of the text.
    auto rows = static_cast<size_t>(height / 20);
    lf.f.keys("pagedown");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { rows * 5 + 2 }));
}

struct SelectCase {
    const char* name;
    std::string text;
    // Stored with start before end whatever the direction; the flag tells which end moves.
    // Reversed means that the head is the start, so 4 to 5 reversed has its head at 4 and its
    // anchor at 5.
    ByteRange range;
    bool reversed;
    std::string keys;
    ByteRange expected;
    bool expected_reversed;
};

TEST(KeyboardSelection, HeadsMoveAndAnchorsStay) {
    // From 5 to 8 the anchor is 5. Three steps left empty the selection with the flag still false,
    // and only the fourth, which crosses the anchor, gives 4 to 5 reversed. Coming back, the flag
    // likewise stays true on the anchor and turns false one step beyond it. On the top and bottom
    // rows a vertical selection extends to the start or end of the text, where a plain move stays
    // put.
    std::vector<SelectCase> cases = {
        { "left once", "abcdefghij", { 5, 8 }, false, "shift-left", { 5, 7 }, false },
        { "left to the anchor",
          "abcdefghij",
          { 5, 8 },
          false,
          "shift-left shift-left shift-left",
          { 5, 5 },
          false },
        { "left past the anchor",
          "abcdefghij",
          { 5, 8 },
          false,
          "shift-left shift-left shift-left shift-left",
          { 4, 5 },
          true },
        { "right onto the anchor", "abcdefghij", { 4, 5 }, true, "shift-right", { 5, 5 }, true },
        { "right past the anchor", "abcdefghij", { 4, 5 }, true, "shift-right shift-right", { 5, 6 }, false },
        { "left at 0", "abc", { 0, 0 }, false, "shift-left", { 0, 0 }, false },
        { "up on the top row", "abc\ndef", { 2, 2 }, false, "shift-up", { 0, 2 }, true },
        { "down on the last row", "abc\ndef", { 5, 5 }, false, "shift-down", { 5, 7 }, false },
        { "down a row", "abc\ndef", { 1, 1 }, false, "shift-down", { 1, 5 }, false },
        { "to line end", "abc\ndef", { 1, 1 }, false, "shift-end", { 1, 3 }, false },
        { "to line start over crlf", "ab\r\ncd", { 5, 5 }, false, "shift-home", { 4, 5 }, true },
        { "to next word", "can't stop", { 0, 0 }, false, "cmd-shift-right", { 0, 5 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaidField lf(FieldMode::Textarea);
        lf.f.set(c.text, { c.range });
        lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
            // The ranges passed to set carry no direction, so the flag is put on the active
            // selection afterwards.
            s.selections.active_mut().reversed = c.reversed;
        });
        lf.f.keys(c.keys);
        EXPECT_EQ(lf.state().selections.active().range, c.expected);
        EXPECT_EQ(lf.state().selections.active().reversed, c.expected_reversed);
    }
}

TEST(KeyboardSelection, VerticalSelectionAimsAtTheRecordedX) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abcdefgh\nab\nabcdefgh", carets({ 7 }));
    // The head goes left to 6, which records column 6 as the goal, then down to 11 at the end of
    // "ab" and down again to 12 + 6 = 18. Aiming from the short line instead would give 14.
    lf.f.keys("shift-left shift-down shift-down");
    EXPECT_EQ(lf.state().selections.active().range, (ByteRange { 7, 18 }));
}

TEST(KeyboardSelection, SelectToStartMergesEveryCursor) {
    LaidField lf(FieldMode::Textarea);
    // Both selections reach back to 0, giving 0 to 3 and 0 to 9. They overlap, so one selection up
    // to 9 remains.
    lf.f.set("abc\ndefgh", carets({ 3, 9 }));
    lf.f.keys("cmd-shift-home");
    EXPECT_EQ(lf.f.ranges(), (std::vector<ByteRange> { { 0, 9 } }));
}

TEST(KeyboardSelection, SelectAllKeepsTheActiveCursorsIdAndDirection) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abc\ndef", { { 1, 2 }, { 4, 4 }, { 6, 6 } });
    lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx&) {
        // Set to true because a rebuilt selection would most easily come out as false; a lost
        // direction then fails the test.
        s.selections.active_mut().reversed = true;
    });
    uint64_t active = lf.state().selections.active().id;
    lf.f.keys("cmd-a");
    ASSERT_EQ(lf.state().selections.size(), 1U);
    EXPECT_EQ(lf.state().selections.active().id, active);
    EXPECT_TRUE(lf.state().selections.active().reversed);
    EXPECT_EQ(lf.state().selections.active().range, (ByteRange { 0, 7 }));
}

TEST(KeyboardSelection, SetSelectedRangeClampsAndDropsOtherCursors) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abc\ndef", carets({ 1, 5 }));
    // The text is 7 bytes long, so 7 is the last valid offset and needs no clamping, while the end
    // of 100 in the next call is cut back to it.
    lf.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_selected_range(7, 7, cx); });
    EXPECT_EQ(lf.f.ranges(), carets({ 7 }));
    lf.update(
        [](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_selected_range(2, 100, cx); });
    EXPECT_EQ(lf.f.ranges(), (std::vector<ByteRange> { { 2, 7 } }));
}

TEST(AddCursors, AColumnGrowsOneRowPerPressAtTheGoalX) {
    LaidField lf(FieldMode::Textarea);
    std::string text;
    for (int i = 0; i < 6; ++i) {
        text += "abcdefgh\n";
    }
    // Each line takes 9 bytes, so this is column 4 of row 5, offset 49. The first press adds 40
    // and the second 31: the column grows from its top row, and the carets already there gain no
    // duplicates.
    lf.f.set(text, carets({ 5 * 9 + 4 }));
    uint64_t active = lf.state().selections.active().id;
    lf.f.keys("cmd-shift-up");
    lf.f.keys("cmd-shift-up");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 3 * 9 + 4, 4 * 9 + 4, 5 * 9 + 4 }));
    EXPECT_EQ(lf.state().selections.active().id, active);
}

TEST(AddCursors, EdgesCoincidingTargetsAndUnpaintedFieldsAddNothingExtra) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abcdef\nabcdef", carets({ 2 }));
    lf.f.keys("cmd-shift-up");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 2 }));
    // Two carets on one row whose targets coincide on a short row give one new caret.
    lf.f.set("ab\nabcdef", carets({ 8, 9 }));
    lf.f.keys("cmd-shift-up");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 2, 8, 9 }));
    // Rows are known only from a painted layout, so although there is a line above the caret,
    // nothing is added.
    lf.g->painted = false;
    lf.f.set("abc\nabc", carets({ 5 }));
    lf.f.keys("cmd-shift-up");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 5 }));
}

TEST(AddCursors, WrappedRowsAreRowsOfTheirOwn) {
    LaidField lf(FieldMode::Textarea, 50.0F);
    // The single line wraps after five characters, so 7 is column 2 of the second row and the new
    // caret goes to 2, in the same logical line.
    lf.f.set("abcdefghij", carets({ 7 }));
    lf.f.keys("cmd-shift-up");
    EXPECT_EQ(lf.heads(), (std::vector<size_t> { 2, 7 }));
}

TEST(BoxSelection, OneSelectionPerRowOverTheSameColumns) {
    LaidField lf(FieldMode::Textarea);
    lf.f.set("abcdef\nab\nabcdef", carets({ 0 }));
    // The box is built from either corner, and both directions must give the same ranges with no
    // selection reversed.
    for (auto [anchor, head] : { std::pair<size_t, size_t> { 3, 15 }, { 15, 3 } }) {
        lf.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
            s.build_columnar_selection(anchor, 0, head, 0, cx);
        });
        std::vector<std::pair<ByteRange, bool>> got;
        for (const auto& s : lf.state().selections) {
            got.push_back({ s.range, s.reversed });
        }
        // The corners 3 and 15 are columns 3 and 5. The middle line has only two characters, so
        // its part shrinks to a caret at its end, 9, and the last line gives 13 to 15.
        EXPECT_EQ(got, (std::vector<std::pair<ByteRange, bool>> {
                           { { 3, 5 }, false }, { { 9, 9 }, false }, { { 13, 15 }, false } }));
    }
    // Virtual columns past a short line's end reach into the longer lines.
    lf.f.set("ab\nabcdefgh", carets({ 0 }));
    lf.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
        // The anchor sits at the end of "ab" plus 4 virtual columns, which is column 6, and the
        // head is at column 8. The short line keeps only a caret at 2, and the long one, which
        // starts at 3, is selected from 9 to 11.
        s.build_columnar_selection(2, 4, 11, 0, cx);
    });
    EXPECT_EQ(lf.f.ranges(), (std::vector<ByteRange> { { 2, 2 }, { 9, 11 } }));
}

} // namespace
} // namespace velloc::test
