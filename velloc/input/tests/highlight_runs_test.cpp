/*
 * Checks the functions that combine, clip and cut text styling before it is drawn. Two shapes of
 * data are involved: highlights carry explicit byte ranges, while text runs carry only lengths, so
 * a run's position is the sum of the lengths before it. Most tests therefore compare ranges for
 * the first and lists of lengths for the second. The small builders set one attribute each, which
 * lets a test tell from the result which input a piece came from.
 */
#include "velloc/input/highlight_runs.h"

#include <gtest/gtest.h>

#include "velloc/input/decorations.h"

namespace velloc {
namespace {

HighlightStyle colored(ui::Hsla color) {
    HighlightStyle style;
    style.color = color;
    return style;
}

HighlightStyle weighted(float weight) {
    HighlightStyle style;
    style.font_weight = weight;
    return style;
}

// The colour is only a filler; the tests look at how the length is divided.
ui::TextRun run(size_t len) {
    ui::TextRun r;
    r.len = len;
    r.color = ui::black();
    return r;
}

std::vector<size_t> lengths(const std::vector<ui::TextRun>& runs) {
    std::vector<size_t> out;
    for (const auto& r : runs) {
        out.push_back(r.len);
    }
    return out;
}

// Cuts fall at each edge of an overlap: 0 to 10 and 5 to 15 give three pieces, and the middle one
// carries both the weight and the colour. The empty range at 20 adds nothing.
TEST(HighlightRunsTest, MergeLayersOverlapsIntoOrderedPieces) {
    HighlightList a = { { { 0, 10 }, weighted(700) } };
    HighlightList b = { { { 5, 15 }, colored(ui::rgb(0xFF0000)) }, { { 20, 20 }, weighted(100) } };
    HighlightList merged = merge_highlights(a, b);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].first, (ByteRange { 0, 5 }));
    EXPECT_EQ(merged[0].second.font_weight, 700.0F);
    EXPECT_FALSE(merged[0].second.color);
    EXPECT_EQ(merged[1].first, (ByteRange { 5, 10 }));
    EXPECT_EQ(merged[1].second.font_weight, 700.0F);
    EXPECT_TRUE(merged[1].second.color);
    EXPECT_EQ(merged[2].first, (ByteRange { 10, 15 }));
    EXPECT_FALSE(merged[2].second.font_weight);
    // Gaps produce nothing.
    EXPECT_EQ(merge_highlights({ { { 0, 2 }, {} } }, { { { 5, 6 }, {} } }).size(), 2u);
}

TEST(HighlightRunsTest, FadeOutsCompoundAndColoursBlend) {
    HighlightStyle older;
    older.fade_out = 0.5F;
    older.color = ui::hsla(0, 0, 1, 1);
    HighlightStyle newer;
    newer.fade_out = 0.5F;
    newer.color = ui::hsla(0, 0, 0, 0.5F);
    HighlightStyle layered = layer_highlight(older, newer);
    // What remains visible is multiplied: 0.5 of 0.5 leaves 0.25, so the combined fade is 0.75.
    EXPECT_FLOAT_EQ(*layered.fade_out, 0.75F);
    // Half-transparent black over opaque white comes out near lightness 0.5; the tolerance leaves
    // room for rounding in the colour conversion.
    EXPECT_NEAR(layered.color->l, 0.5F, 0.02F);
    // A fade above 1 must still give a result of at most 1.
    newer.fade_out = 2.0F;
    EXPECT_FLOAT_EQ(*layer_highlight(older, newer).fade_out, 1.0F);
}

// One style may be split among several ranges, as 0 to 30 is here. Both sides limit the result: 35
// to 40 against 38 to 50 leaves 38 to 40.
TEST(HighlightRunsTest, ClipKeepsOnlyTheHighlightedLines) {
    HighlightList list = { { { 0, 30 }, weighted(700) }, { { 35, 40 }, weighted(100) } };
    HighlightList clipped = clip_styles_to_ranges(list, { { 5, 10 }, { 20, 25 }, { 38, 50 } });
    ASSERT_EQ(clipped.size(), 3u);
    EXPECT_EQ(clipped[0].first, (ByteRange { 5, 10 }));
    EXPECT_EQ(clipped[1].first, (ByteRange { 20, 25 }));
    EXPECT_EQ(clipped[2].first, (ByteRange { 38, 40 }));
}

TEST(HighlightRunsTest, RunHelpersCutSplitAndAlign) {
    std::vector<ui::TextRun> runs = { run(4), run(6), run(5) };
    // Starting at byte 2, five bytes cover 2 to 7. The first run ends at 4 and gives 2, the second
    // gives the other 3.
    EXPECT_EQ(lengths(runs_for_range(runs, 2, { 0, 5 })), (std::vector<size_t> { 2, 3 }));
    // Asking for more than the runs hold returns what is left, here the last 5 bytes; starting at
    // their very end returns nothing.
    EXPECT_EQ(lengths(runs_for_range(runs, 10, { 0, 10 })), (std::vector<size_t> { 5 }));
    EXPECT_TRUE(runs_for_range(runs, 15, { 0, 3 }).empty());

    ui::UnderlineStyle underline { ui::black(), ui::px(1), false };
    // The run spans bytes 10 to 20 of the text and the marked range uses the same offsets, so 12
    // to 15 leaves 2 bytes before it, 3 underlined and 5 after.
    auto split = split_run_for_ime_underline(run(10), 10, 20, ByteRange { 12, 15 }, underline);
    ASSERT_EQ(lengths(split), (std::vector<size_t> { 2, 3, 5 }));
    EXPECT_FALSE(split[0].underline);
    EXPECT_TRUE(split[1].underline);
    // A mark that begins before the run is cut to the part inside it, 10 to 12.
    EXPECT_EQ(lengths(split_run_for_ime_underline(run(10), 10, 20, ByteRange { 5, 12 }, underline)),
              (std::vector<size_t> { 2, 8 }));
    // Ranges exclude their end, so a mark that starts where the run stops does not touch it and
    // the run stays whole.
    EXPECT_EQ(split_run_for_ime_underline(run(10), 10, 20, ByteRange { 20, 25 }, underline).size(), 1u);
    EXPECT_TRUE(split_run_for_ime_underline(run(0), 0, 0, std::nullopt, underline).empty());

    std::string text = "a\xE6\xBC\xA2z"; // a, a three-byte character, z
    // An empty result means the runs already end on character boundaries and can be used as they
    // are.
    EXPECT_FALSE(align_runs_to_char_boundaries(text, { run(1), run(3), run(1) }));
    // The boundaries are 0, 1, 4 and 5. Run ends at 2 and 3 both fall inside the three-byte
    // character and move to 4, which leaves the middle run empty, so it is dropped.
    auto aligned = align_runs_to_char_boundaries(text, { run(2), run(1), run(2) });
    ASSERT_TRUE(aligned);
    EXPECT_EQ(lengths(*aligned), (std::vector<size_t> { 4, 1 }));
    // The first end moves from 3 to 4, and the second, at 13, is cut to the text's 5 bytes.
    auto clipped = align_runs_to_char_boundaries(text, { run(3), run(10) });
    ASSERT_TRUE(clipped);
    EXPECT_EQ(lengths(*clipped), (std::vector<size_t> { 4, 1 }));
}

TEST(HighlightRunsTest, PlaceholderSplitsIntoLinesWithTheirRuns) {
    // The single run covers all 16 bytes, line breaks included, but the breaks belong to no line's
    // runs. The final one still opens a third, empty line.
    auto lines = placeholder_line_runs("Write\nsomething\n", { run(16) });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "Write");
    EXPECT_EQ(lengths(lines[1].second), (std::vector<size_t> { 9 }));
    EXPECT_EQ(lines[2].first, "");
    EXPECT_TRUE(lines[2].second.empty());
}

TEST(HighlightRunsTest, EditorStyleFillsUnsetColoursFromTheTheme) {
    InputEditorStyle style;
    style.placeholder = ui::rgb(0x123456);
    InputEditorStyle resolved = style.resolved(InputEditorStyle::theme_tokens_light());
    EXPECT_EQ(resolved.placeholder, ui::rgb(0x123456));
    EXPECT_EQ(resolved.primary, ui::hsla(0, 0, 0.039F, 1));
    // With no cursor colour set, the cursor takes the primary colour after that has itself been
    // resolved.
    EXPECT_EQ(resolved.cursor, resolved.primary);
    EXPECT_EQ(resolved.background, ui::hsla(0, 0, 1.0F, 1));
    EXPECT_EQ(resolved.selection.l, 0.961F);
    EXPECT_EQ(resolved.selection.a, 0.4F);
}

// The result has no gaps: a decoration at 3 to 6 in a visible range of 0 to 10 is surrounded by
// unstyled pieces at 0 to 3 and 6 to 10. If no decoration touches the visible range there is no
// result at all.
TEST(DecorationsTest, ComposeFillsTheVisibleRangeAroundDecorations) {
    std::vector<TextDecoration> list = { { weighted(700), { 3, 6 } } };
    auto composed = compose_decoration_collections({}, { &list }, 0, 10);
    ASSERT_TRUE(composed);
    ASSERT_EQ(composed->size(), 3u);
    EXPECT_EQ((*composed)[0].first, (ByteRange { 0, 3 }));
    EXPECT_FALSE((*composed)[0].second.font_weight);
    EXPECT_EQ((*composed)[1].second.font_weight, 700.0F);
    EXPECT_EQ((*composed)[2].first, (ByteRange { 6, 10 }));
    std::vector<TextDecoration> outside = { { weighted(700), { 20, 30 } } };
    EXPECT_FALSE(compose_decoration_collections({}, { &outside }, 0, 10));

    TextareaExtras extras;
    extras.prepare_text(rope::Rope("no finder"));
    EXPECT_TRUE(extras.decorations.empty());
    // This finder needs "link" to occur in the text, so it is installed only after the first call,
    // which shows that no finder means no decorations.
    extras.range_finder = [](std::string_view text) {
        return std::vector<ByteRange> { { text.find("link"), text.find("link") + 4 } };
    };
    extras.prepare_text(rope::Rope("a link here"));
    ASSERT_EQ(extras.decorations.size(), 1u);
    // The finder returns bare ranges, and prepare_text turns each into a decoration with the
    // extras' own colour. In "a link here" the word begins at byte 2 and ends at 6.
    EXPECT_EQ(extras.decorations[0].range, (ByteRange { 2, 6 }));
    EXPECT_EQ(extras.decorations[0].style.color, extras.color);
}

} // namespace
} // namespace velloc
