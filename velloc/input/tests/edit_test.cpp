// Multi-cursor edits through the field's real key bindings and text input, with the exact text
// and selections after each edit, and undo and redo restoring every step.

#include <gtest/gtest.h>

#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// The quote pair opens and closes with the same character, unlike the other two.
std::shared_ptr<const LanguageConfig> braces_language() {
    auto config = std::make_shared<LanguageConfig>();
    config->brackets = { { "(", ")" }, { "{", "}" }, { "\"", "\"" } };
    return config;
}

struct EditCase {
    const char* name;
    bool code_editor;
    std::string text;
    // May be listed out of text order, as in one of the paste cases. Results and undo are expected
    // in text order.
    std::vector<ByteRange> selections;
    // Left empty, the case runs without putting anything on the clipboard.
    std::optional<std::string> clipboard;
    std::function<void(FieldFixture&)> act;
    std::string expected_text;
    std::vector<ByteRange> expected_selections;
};

TEST(MultiCursorEdit, TableOfEditsUndoesAndRedoesExactly) {
    // Expected carets include the shift from edits before them. Typing "xy" at 2 and 5 puts the
    // second insertion at 5 + 2 = 7 and its caret at 9. Backspace at 3 and 7 leaves the second
    // caret at 7 - 1 - 1 = 5. Delete at 1 and 2 in "abc" removes both "b" and "c", so the carets
    // meet at 1 and become one. When clipboard lines and carets are equal in number, lines are
    // handed out in text order, whatever order the carets were listed in.
    std::vector<EditCase> cases = {
        { "typing at two carets",
          false,
          "0123456789",
          carets({ 2, 5 }),
          {},
          [](auto& f) { f.type("xy"); },
          "01xy234xy56789",
          carets({ 4, 9 }) },
        { "backspace at two carets",
          false,
          "abc def ghi",
          carets({ 3, 7 }),
          {},
          [](auto& f) { f.keys("backspace"); },
          "ab de ghi",
          carets({ 2, 5 }) },
        { "delete at touching carets merges",
          false,
          "abc",
          carets({ 1, 2 }),
          {},
          [](auto& f) { f.keys("delete"); },
          "a",
          carets({ 1 }) },
        { "delete to previous word start",
          false,
          "foo bar\nbaz qux",
          carets({ 7, 15 }),
          {},
          [](auto& f) { f.keys("cmd-backspace"); },
          "foo \nbaz ",
          carets({ 4, 9 }) },
        { "delete to next word end",
          false,
          "foo bar baz",
          carets({ 0, 8 }),
          {},
          [](auto& f) { f.keys("cmd-delete"); },
          " bar ",
          carets({ 0, 5 }) },
        { "delete to beginning of line",
          false,
          "abcdef\nghijkl",
          carets({ 3, 10 }),
          {},
          [](auto& f) { f.keys("cmd-shift-backspace"); },
          "def\njkl",
          carets({ 0, 4 }) },
        { "delete to end of line joins at line end",
          false,
          "ab\ncd",
          carets({ 2 }),
          {},
          [](auto& f) { f.keys("cmd-shift-delete"); },
          "abcd",
          carets({ 2 }) },
        { "paste one line at every caret", false, "abcd", carets({ 1, 3 }), "X",
          [](auto& f) { f.keys("cmd-v"); }, "aXbcXd", carets({ 2, 5 }) },
        { "paste as many lines as carets", false, "a\nb\nc", carets({ 5, 1, 3 }), "1\n2\n3",
          [](auto& f) { f.keys("cmd-v"); }, "a1\nb2\nc3", carets({ 2, 5, 8 }) },
        { "paste of more lines than carets goes whole to each", false, "ab", carets({ 1, 2 }), "x\ny\n",
          [](auto& f) { f.keys("cmd-v"); }, "ax\ny\nbx\ny\n", carets({ 5, 10 }) },
        { "enter in a text area is a bare line break",
          false,
          "  ab",
          carets({ 4 }),
          {},
          [](auto& f) { f.keys("enter"); },
          "  ab\n",
          carets({ 5 }) },
        { "tab indents at every caret",
          false,
          "ab\ncd",
          carets({ 0, 3 }),
          {},
          [](auto& f) { f.keys("tab"); },
          "  ab\n  cd",
          carets({ 2, 7 }) },
        { "typed opener gets its closer",
          true,
          "f",
          carets({ 1 }),
          {},
          [](auto& f) { f.type("("); },
          "f()",
          carets({ 2 }) },
        { "enter between braces auto-indents",
          true,
          "    if {}",
          carets({ 8 }),
          {},
          [](auto& f) { f.keys("enter"); },
          "    if {\n      \n    }",
          carets({ 15 }) },
        { "enter after an opener indents one unit",
          true,
          "  x(",
          carets({ 4 }),
          {},
          [](auto& f) { f.keys("enter"); },
          "  x(\n    ",
          carets({ 9 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto configure = [&](InputBaseState s) {
            // Only the code editor cases get brackets and a tab size. The text area cases run
            // without a language, so their enter adds a bare line break.
            return c.code_editor ? std::move(s).language(braces_language(), TabSize { 2, false })
                                 : std::move(s);
        };
        FieldFixture f(c.code_editor ? FieldMode::Editor : FieldMode::Textarea, configure);
        f.set(c.text, c.selections);
        if (c.clipboard) {
            f.t.platform.write_to_clipboard(ui::ClipboardItem::plain(*c.clipboard));
        }
        c.act(f);
        EXPECT_EQ(f.text(), c.expected_text);
        EXPECT_EQ(f.ranges(), c.expected_selections);
        f.keys("cmd-z");
        EXPECT_EQ(f.text(), c.text);
        std::vector<ByteRange> original = c.selections;
        // Undo gives the carets back in text order, so the case's own list is sorted before
        // comparing. For carets 5, 1, 3 the expected list is 1, 3, 5.
        std::sort(original.begin(), original.end(), [](auto a, auto b) { return a.start < b.start; });
        EXPECT_EQ(f.ranges(), original);
        f.keys("cmd-shift-z");
        EXPECT_EQ(f.text(), c.expected_text);
        EXPECT_EQ(f.ranges(), c.expected_selections);
        // One step only: a second undo has nothing before the edit left.
        f.keys("cmd-z cmd-z");
        EXPECT_EQ(f.text(), c.text);
    }
}

TEST(UndoCoalescing, TypedRunsMergeAndBreakWhereTheyShould) {
    FieldFixture f(TextareaMode {});
    f.set("", carets({ 0 }));
    f.type("abc");
    // Moving the caret ends the typing run. The "d" typed at 2 is therefore a step of its own, and
    // so are the line break and the "e" after it, which makes four undos back to the empty text.
    f.keys("left");
    f.type("d");
    f.keys("enter");
    f.type("e");
    EXPECT_EQ(f.text(), "abd\nec");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "abd\nc");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "abdc");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "abc");
    // Undo restores the caret to where it stood before the "d", not to the end of the text.
    EXPECT_EQ(f.ranges(), carets({ 2 }));
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.ranges(), carets({ 0 }));
}

TEST(UndoCoalescing, BackspaceRunIsOneStepAndPasteStandsAlone) {
    FieldFixture f(TextareaMode {});
    f.set("hello", carets({ 5 }));
    f.keys("backspace backspace backspace");
    EXPECT_EQ(f.text(), "he");
    f.t.platform.write_to_clipboard(ui::ClipboardItem::plain("XY"));
    // Follows a run of deletions and must not join it. The paste splits the typing around it as
    // well, so the steps are the deletions, "a", "XY" and "b".
    f.type("a");
    f.keys("cmd-v");
    f.type("b");
    EXPECT_EQ(f.text(), "heaXYb");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "heaXY");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "hea");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "he");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "hello");
    EXPECT_EQ(f.ranges(), carets({ 5 }));
}

// A paste of a large text keeps ropes in its undo step instead of copies; undo and redo give the
// exact texts and carets back all the same, also over a multi-byte character at the paste point.
TEST(UndoCoalescing, LargePasteUndoesAndRedoesExactly) {
    FieldFixture f(TextareaMode {});
    const std::string before = "start \u00E9\u00E9 end";
    // "start " takes six bytes and the selected "é" two, so the paste replaces exactly one of the
    // two accented characters.
    f.set(before, { { 6, 8 } });
    std::string pasted;
    // Large enough for the undo step to keep ropes. The check on the history further down confirms
    // it; with copies, the rest would pass without testing them.
    while (pasted.size() < 200'000) {
        pasted += "line of pasted text \u65E5\u672C\n";
    }
    f.t.platform.write_to_clipboard(ui::ClipboardItem::plain(pasted));
    f.keys("cmd-v");
    std::string after = "start " + pasted + "\u00E9 end";
    ASSERT_EQ(f.text(), after);
    EXPECT_EQ(f.ranges(), carets({ 6 + pasted.size() }));
    EXPECT_TRUE(f.state().history.undo_stack().back().changes.back().ropes.has_value());
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), before);
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange> { { 6, 8 } }));
    f.keys("cmd-shift-z");
    EXPECT_EQ(f.text(), after);
    EXPECT_EQ(f.ranges(), carets({ 6 + pasted.size() }));
    // Typing after the redo shows that the restored text and caret can be edited further and are
    // not merely displayed correctly.
    f.type("!");
    EXPECT_EQ(f.text(), "start " + pasted + "!\u00E9 end");
}

TEST(UndoCoalescing, BlurInTheMiddleOfATypingRunStartsANewStep) {
    FieldFixture f(TextareaMode {});
    f.set("", carets({ 0 }));
    f.type("ab");
    f.window().blur();
    // Lets pending work finish, so the blur has taken effect before focus returns. Otherwise the
    // field might never notice that it was left, and "c" could join "ab".
    f.t.platform.run_until_parked();
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.focus(w, cx); });
    f.type("c");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "ab");
}

TEST(EditPath, EveryChangeEmitsOneEventAndSetValueNone) {
    FieldFixture f(TextareaMode {});
    f.set("abc", carets({ 1, 2 }));
    // Setting up the text through the fixture emits no event, so the counts below start from zero.
    EXPECT_EQ(f.change_events(), 0u);
    f.type("x");
    EXPECT_EQ(f.change_events(), 1u);
    // Without inline tokens an undo emits once per replayed change: one per caret here.
    f.keys("cmd-z");
    // One event from the typing plus two from the undo, one for each caret's change.
    EXPECT_EQ(f.change_events(), 3u);
    f.update([](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.set_value("new", w, cx); });
    EXPECT_EQ(f.change_events(), 3u);
    // A value set by the program cannot be undone, and the earlier typing cannot be reached past
    // it either, so the text stays "new".
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "new");
    EXPECT_EQ(f.ranges(), carets({ 0 }));
}

TEST(SingleLine, LineBreaksAreRemovedAndValidationRefuses) {
    auto digits = [](InputBaseState s) { return std::move(s).pattern("^[0-9]*$"); };
    FieldFixture f(InputMode {}, digits);
    f.set("12", carets({ 2 }));
    EXPECT_EQ(f.ranges(), carets({ 2 }));
    f.type("a");
    // The pattern is tested against the whole resulting text. "12a" does not match, so the edit is
    // dropped entirely and no event is sent.
    EXPECT_EQ(f.text(), "12");
    EXPECT_EQ(f.change_events(), 0u);
    f.t.platform.write_to_clipboard(ui::ClipboardItem::plain("3\n4\r\n"));
    f.keys("cmd-v");
    // The line breaks must go before the pattern is tested: "3\n4\r\n" becomes "34", and "1234" is
    // all digits.
    EXPECT_EQ(f.text(), "1234");

    FieldFixture plain(InputMode {});
    plain.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.set_value("a\nb\r\nc", w, cx); });
    EXPECT_EQ(plain.text(), "abc");
    // In a single-line field the caret goes to the end of a newly set value, while the text area
    // above expects it at 0.
    EXPECT_EQ(plain.ranges(), carets({ 3 }));
    // Enter adds nothing to a single-line field but still reports an event, so the owner can react
    // to it.
    plain.keys("enter");
    EXPECT_EQ(plain.text(), "abc");
    ASSERT_FALSE(plain.events.empty());
    EXPECT_EQ(plain.events.back(), InputEvent::enter(false, false));
}

TEST(Escape, ReducesCursorsFirstThenLetsTheKeyThrough) {
    FieldFixture f(TextareaMode {});
    f.set("abc", carets({ 0, 1, 2 }));
    // keys returns whether the field consumed the key. With one cursor left there is nothing to
    // reduce, so the second escape is passed on.
    EXPECT_TRUE(f.keys("escape"));
    EXPECT_EQ(f.state().selections.size(), 1u);
    EXPECT_FALSE(f.keys("escape"));
}

TEST(Escape, CleaningFieldClearsEmojiTextAsOneUndoStep) {
    FieldFixture f(TextareaMode {}, [](InputBaseState s) { return std::move(s).clean_on_escape(); });
    // The emoji is four bytes long, so the caret at 10 is the end of the text. Clearing must
    // remove all four in a single change.
    f.set("abcdef\xF0\x9F\x98\x80", carets({ 10 }));
    EXPECT_TRUE(f.keys("escape"));
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.ranges(), carets({ 0 }));
    EXPECT_EQ(f.change_events(), 1u);
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "abcdef\xF0\x9F\x98\x80");
}

TEST(Backspace, AtTheStartLetsTheKeyThroughAndRemovesAnAutoClosedPair) {
    FieldFixture f(TextareaMode {});
    f.set("abc", carets({ 0 }));
    // Nothing stands before the caret, so the key is not consumed and the text is unchanged.
    EXPECT_FALSE(f.keys("backspace"));
    EXPECT_EQ(f.text(), "abc");

    auto code = [](InputBaseState s) {
        auto config = std::make_shared<LanguageConfig>();
        config->brackets = { { "(", ")" } };
        return std::move(s).language(config, TabSize {});
    };
    FieldFixture editor(EditorMode {}, code);
    editor.set("x", carets({ 1 }));
    editor.type("(");
    EXPECT_EQ(editor.text(), "x()");
    // The closer is already there, so typing it only moves the caret over it, from 2 to 3, and
    // adds no second one.
    editor.type(")");
    EXPECT_EQ(editor.text(), "x()");
    EXPECT_EQ(editor.ranges(), carets({ 3 }));
    // Left puts the caret back between the two brackets, where backspace removes both, leaving it
    // at 1.
    editor.keys("left backspace");
    EXPECT_EQ(editor.text(), "x");
    EXPECT_EQ(editor.ranges(), carets({ 1 }));
}

TEST(Clipboard, CopyJoinsSelectionsInTextOrderAndMaskedFieldsCopyNothing) {
    FieldFixture f(TextareaMode {});
    // The selections are listed out of text order and the last one is empty. The copy has "one"
    // before "two", and the empty one adds neither text nor a line break.
    f.set("one two three", { { 4, 7 }, { 0, 3 }, { 9, 9 } });
    f.keys("cmd-c");
    EXPECT_EQ(f.t.platform.read_from_clipboard()->text_value, "one\ntwo");
    f.keys("cmd-x");
    EXPECT_EQ(f.text(), "  three");
    // Each caret moves back by what was cut before it: 4 - 3 = 1 and 9 - 6 = 3.
    EXPECT_EQ(f.ranges(), carets({ 0, 1, 3 }));

    // A known value goes in first, so a masked field that wrote anything to the clipboard would be
    // noticed. Cut must leave the text alone as well, or it would be lost without a copy.
    f.t.platform.write_to_clipboard(ui::ClipboardItem::plain("kept"));
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.toggle_masked(cx); });
    f.set("secret", { { 0, 6 } });
    f.keys("cmd-c cmd-x");
    EXPECT_EQ(f.t.platform.read_from_clipboard()->text_value, "kept");
    EXPECT_EQ(f.text(), "secret");
}

} // namespace
} // namespace velloc::test
