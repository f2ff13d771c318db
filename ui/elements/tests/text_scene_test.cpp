/*
 * Draws one line of mixed scripts through a real element and compares the painted glyph runs with
 * the same line shaped directly by the text system. The scene supplies colours, fonts and
 * positions, the shaped line the expected x for each byte index.
 */
#include <gtest/gtest.h>

#include <set>

#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

std::vector<GlyphRun> glyph_runs(Window& window) {
    std::vector<GlyphRun> runs;
    for (const SceneCommand* command : element_window(window).scene().commands()) {
        if (const GlyphRun* run = std::get_if<GlyphRun>(command)) {
            runs.push_back(*run);
        }
    }
    return runs;
}

// Latin, Cyrillic, CJK (a fallback face) and Hebrew (right to left) on one line, with a
// coloured run in the middle.
TEST(TextInTheScene, GlyphRunsOfAMixedScriptLineSitWhereXForIndexPutsTheirCharacters) {
    // Indices are UTF-8 byte offsets: the Cyrillic word fills 6 to 12 and the CJK pair 13 to 19,
    // so the three runs are 6, 13 and 13 bytes long.
    const std::string line = "Hello мир 世界 שלום end";
    const size_t coloured_start = 6;
    const size_t coloured_end = line.find("世界") + std::string("世界").size();
    const Point<Pixels> origin { px(12), px(20) };
    test::ElementTest e(
        [&](Window&, App&) {
            TextStyle style;
            style.font_size = px(16);
            std::vector<TextRun> runs { style.run(coloured_start), style.run(coloured_end - coloured_start),
                                        style.run(line.size() - coloured_end) };
            runs[1].color = rgb(0xd02020);
            return into_any_element(div().size_full().bg(white()).pl(origin.x).pt(origin.y).child(
                div().text_size(px(16)).child(StyledText(line, runs))));
        },
        { px(400), px(80) });

    std::vector<GlyphRun> runs = glyph_runs(e.window());
    ASSERT_GE(runs.size(), 4u) << "Latin, the coloured run, CJK in its fallback face, Hebrew";

    TextStyle style;
    style.font_size = px(16);
    // The reference is shaped as a single run, so the match below also shows that splitting the
    // line by colour moves no glyph.
    std::vector<TextRun> text_runs { style.run(line.size()) };
    ShapedLine shaped = text_system(e.t.app).shape_line(line, px(16), text_runs);

    std::set<uint32_t> drawn;
    std::set<std::string> families;
    for (const GlyphRun& run : runs) {
        families.insert(run.font->family);
        EXPECT_EQ(run.font_size, px(16));
        EXPECT_EQ(run.origin.y, runs.front().origin.y) << "one baseline";
        for (const Glyph& glyph : run.glyphs) {
            drawn.insert(glyph.index);
            bool coloured = glyph.index >= coloured_start && glyph.index < coloured_end;
            EXPECT_EQ(run.color, coloured ? rgb(0xd02020) : black()) << glyph.index;
            Pixels x = run.origin.x + glyph.position.x - origin.x;
            // The small nudge puts the probe inside the glyph's box, not on the edge it shares
            // with its neighbour.
            EXPECT_EQ(shaped.index_for_x(x + px(0.01f)), glyph.index)
                << "the glyph lies in its character's box";
            // A right-to-left character begins at its right edge, so its glyph's left x is not
            // compared with x_for_index.
            bool rtl = glyph.index >= line.find("שלום") && glyph.index < line.find(" end");
            if (!rtl) {
                EXPECT_NEAR(x.value, shaped.x_for_index(glyph.index).value, 0.01) << glyph.index;
            }
        }
    }
    EXPECT_GE(families.size(), 2u) << "CJK comes from a fallback face";
    for (size_t i = 0; i < line.size(); ++i) {
        // UTF-8 continuation bytes have 10 as their top bits. Of the bytes D0 BC, the first starts
        // a character and the second does not.
        bool starts_char = (uint8_t(line[i]) & 0xC0) != 0x80;
        if (starts_char && line[i] != ' ') {
            EXPECT_TRUE(drawn.count(uint32_t(i))) << "character at " << i << " has a glyph";
        }
    }
}

} // namespace
} // namespace ui
