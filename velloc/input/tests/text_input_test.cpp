// The platform side of a field: IME compositions through the headless window's text input,
// UTF-16 ranges, and text from outside that is invalid, huge or has NULs.

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// "a", an emoji (4 bytes, 2 UTF-16 units) and a CJK character (3 bytes, 1 unit).
const std::string emoji_cjk = "a\xF0\x9F\x98\x80\xE4\xB8\xAD";

// The committed text must be a single undo step no matter how often the composition was revised,
// and offsets must stay right after characters whose byte and UTF-16 lengths differ. The caret at
// byte 8 is unit 4, because the three characters take 1 + 4 + 3 bytes but 1 + 2 + 1 units.
TEST(Ime, CompositionAfterEmojiAndCjkIsOneUndoStep) {
    FieldFixture f(TextareaMode {});
    f.set(emoji_cjk, carets({ 8 }));
    ui::HeadlessWindow& w = f.platform_window();
    ASSERT_NE(w.input_handler(), nullptr);
    EXPECT_EQ(w.input_handler()->selected_text_range(false)->range, (ui::Utf16Range { 4, 4 }));

    w.simulate_ime_composition("\xE3\x81\xAB", std::nullopt);
    EXPECT_EQ(w.input_handler()->marked_text_range(), (ui::Utf16Range { 4, 5 }));
    // Each composition replaces the previous marked text instead of adding to it, so the mark
    // still starts at unit 4 and now ends at 6. The caret range given here counts from the start
    // of the composed text: 1 becomes 4 + 1 = 5 in the field.
    w.simulate_ime_composition("\xE3\x81\xAB\xE3\x81\xBB", ui::Utf16Range { 1, 1 });
    EXPECT_EQ(w.input_handler()->marked_text_range(), (ui::Utf16Range { 4, 6 }));
    EXPECT_EQ(w.input_handler()->selected_text_range(false)->range, (ui::Utf16Range { 5, 5 }));
    // Composed text is already in the field but still provisional, so no change is announced until
    // the commit.
    EXPECT_EQ(f.change_events(), 0u);

    auto candidate = w.input_handler()->bounds_for_range({ 4, 6 });
    ASSERT_TRUE(candidate);
    auto before = w.input_handler()->bounds_for_range({ 0, 4 });
    ASSERT_TRUE(before);
    EXPECT_GT(candidate->origin.x.value, before->origin.x.value);
    EXPECT_GT(candidate->size.width.value, 0);
    EXPECT_GT(candidate->size.height.value, 0);

    // The commit swaps the marked text for two characters of 3 bytes each, which puts the caret at
    // byte 8 + 6 = 14.
    w.simulate_ime_commit("\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(f.text(), emoji_cjk + "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(w.input_handler()->marked_text_range(), std::nullopt);
    EXPECT_EQ(f.ranges(), carets({ 14 }));
    EXPECT_EQ(f.change_events(), 1u);

    // One undo goes straight back to the text before the composition, with none of the provisional
    // states in between.
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), emoji_cjk);
    EXPECT_EQ(f.ranges(), carets({ 8 }));
    f.keys("cmd-shift-z");
    EXPECT_EQ(f.text(), emoji_cjk + "\xE6\x97\xA5\xE6\x9C\xAC");
}

// An empty composition removes the marked text and must leave no history step. The undo that
// follows therefore takes back the typed "z", not the cancelled composition.
TEST(Ime, CancelledCompositionLeavesTextAndHistoryAsTheyWere) {
    FieldFixture f(InputMode {});
    f.set(emoji_cjk, carets({ 8 }));
    f.type("z");
    ui::HeadlessWindow& w = f.platform_window();
    w.simulate_ime_composition("\xE3\x81\x8B", std::nullopt);
    EXPECT_EQ(f.text(), emoji_cjk + "z\xE3\x81\x8B");
    w.simulate_ime_composition("", std::nullopt);
    EXPECT_EQ(f.text(), emoji_cjk + "z");
    EXPECT_EQ(w.input_handler()->marked_text_range(), std::nullopt);
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), emoji_cjk);
}

// Unmarking accepts the provisional text as it stands. The "x" typed afterwards must open a new
// step, or the one undo would take the composed character away with it.
TEST(Ime, UnmarkKeepsTheComposedTextAndEndsTheStep) {
    FieldFixture f(TextareaMode {});
    f.set("", carets({ 0 }));
    ui::HeadlessWindow& w = f.platform_window();
    w.simulate_ime_composition("\xE3\x81\x8B", std::nullopt);
    w.input_handler()->unmark_text();
    f.t.platform.run_until_parked();
    f.type("x");
    EXPECT_EQ(f.text(), "\xE3\x81\x8Bx");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "\xE3\x81\x8B");
}

// An offset inside a character moves back to that character's start, in both directions, and
// offsets past the end are clamped to it. Here unit 2 falls between the emoji's surrogates and
// byte 2 inside its encoding, so they map to byte 1 and unit 1.
TEST(Utf16Ranges, ConvertWithoutSplittingCharacters) {
    FieldFixture f(TextareaMode {});
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    f.set("a\xF0\x9F\x98\x80"
          "b",
          carets({ 0 }));
    const InputBaseState& s = f.state();
    EXPECT_EQ(s.range_to_utf16({ 0, 6 }), (ui::Utf16Range { 0, 4 }));
    EXPECT_EQ(s.range_from_utf16({ 0, 4 }), (ByteRange { 0, 6 }));
    EXPECT_EQ(s.range_from_utf16({ 2, 2 }), (ByteRange { 1, 1 }));
    EXPECT_EQ(s.range_to_utf16({ 2, 2 }), (ui::Utf16Range { 1, 1 }));
    f.set("a\xE4\xB8\xAD"
          "b",
          carets({ 0 }));
    EXPECT_EQ(f.state().range_from_utf16({ 10, 20 }), (ByteRange { 5, 5 }));
    EXPECT_EQ(f.state().range_to_utf16({ 0, 100 }), (ui::Utf16Range { 0, 3 }));
}

// Each invalid byte and each NUL turns into one U+FFFD, so the stored text is valid UTF-8 without
// NULs whatever the platform delivers.
TEST(BadInput, InvalidBytesNulsAndLoneSurrogateRangesAreRepaired) {
    FieldFixture f(TextareaMode {});
    f.set("\xF0\x9F\x98\x80", carets({ 4 }));
    ui::HeadlessWindow& w = f.platform_window();
    w.simulate_text_input("a\xFF\xC3");
    // The explicit length of 3 keeps the NUL and the "y"; built from the literal alone, the string
    // would end after "x".
    w.simulate_text_input(std::string("x\0y", 3));
    std::string text = f.text();
    EXPECT_TRUE(base::utf8::is_valid(text));
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text, "\xF0\x9F\x98\x80"
                    "a\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBDy");

    // A range between the two halves of a surrogate pair lands on the character's start.
    f.update([](InputBaseState& s, ui::Window& win, InputBaseState::Cx& cx) {
        s.replace_text_in_range(ui::Utf16Range { 1, 1 }, "z", win, cx);
    });
    EXPECT_TRUE(f.text().starts_with("z\xF0\x9F\x98\x80"));
    std::optional<ui::Utf16Range> adjusted;
    // With "z" in front, the emoji covers units 1 to 3. The request starts on its second half, so
    // the range grows to the whole character and the range really used comes back in adjusted.
    EXPECT_EQ(w.input_handler()->text_for_range({ 2, 3 }, adjusted), "\xF0\x9F\x98\x80");
    EXPECT_EQ(adjusted, (ui::Utf16Range { 1, 3 }));

    // These are only the first two bytes of a three-byte character, as if the clipboard text had
    // been cut short.
    f.t.platform.write_to_clipboard(ui::ClipboardItem::plain("\xE4\xB8"));
    f.keys("cmd-v");
    EXPECT_TRUE(base::utf8::is_valid(f.text()));
}

// Each line is 21 bytes, so the loop stops after 476,191 lines at 10,000,011 bytes. The text area
// must take all of them as one undoable edit; the single-line field loses just the newlines and
// keeps 20 bytes a line.
TEST(BadInput, TenMegabytePasteArrivesWholeInBothModes) {
    std::string big;
    while (big.size() < 10'000'000) {
        big += "line \xE4\xB8\xAD\xF0\x9F\x98\x80 of text\n";
    }
    FieldFixture area(TextareaMode {});
    area.set("", carets({ 0 }));
    area.t.platform.write_to_clipboard(ui::ClipboardItem::plain(big));
    area.keys("cmd-v");
    EXPECT_EQ(area.state().text().len(), big.size());
    EXPECT_EQ(area.ranges(), carets({ big.size() }));
    area.keys("cmd-z");
    EXPECT_EQ(area.state().text().len(), 0u);

    FieldFixture single(InputMode {});
    single.set("", carets({ 0 }));
    single.t.platform.write_to_clipboard(ui::ClipboardItem::plain(big));
    single.keys("cmd-v");
    std::string flat = big;
    std::erase(flat, '\n');
    EXPECT_EQ(single.state().text().len(), flat.size());
    EXPECT_TRUE(base::utf8::is_valid(single.text()));
}

} // namespace
} // namespace velloc::test

namespace velloc::test {
namespace {

// Escape accepts the composed text rather than discarding it, and keys still returns false for the
// press. The first undo removes the "x" typed later, the second both composed characters together.
TEST(Ime, EscapeEndsTheCompositionKeepingItsTextAsOneStepAndPropagates) {
    FieldFixture f(TextareaMode {});
    f.set("ab", carets({ 2 }));
    f.platform_window().simulate_ime_composition("\xE3\x81\x8B\xE3\x81\xAA", std::nullopt);
    EXPECT_FALSE(f.keys("escape"));
    EXPECT_EQ(f.text(), "ab\xE3\x81\x8B\xE3\x81\xAA");
    EXPECT_EQ(f.platform_window().input_handler()->marked_text_range(), std::nullopt);
    f.type("x");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "ab\xE3\x81\x8B\xE3\x81\xAA");
    f.keys("cmd-z");
    EXPECT_EQ(f.text(), "ab");
}

// The pattern is anchored and allows digits only, so the composed character never enters the text
// and no mark is left behind. Typing "3" then shows that the field still accepts valid input at
// the old caret.
TEST(Ime, SingleLineFieldRefusesACompositionItsValidationRejects) {
    FieldFixture f(InputMode {}, [](InputBaseState s) { return std::move(s).pattern("^[0-9]*$"); });
    f.set("12", carets({ 2 }));
    f.platform_window().simulate_ime_composition("\xE3\x81\x8B", std::nullopt);
    EXPECT_EQ(f.text(), "12");
    EXPECT_EQ(f.platform_window().input_handler()->marked_text_range(), std::nullopt);
    f.type("3");
    EXPECT_EQ(f.text(), "123");
}

} // namespace
} // namespace velloc::test
