/*
 * Exercises the line cache through TextSystem, which shapes a line on a miss and reuses it on a
 * hit. Whether two lines share glyphs tells a hit from a fresh shaping, and cached_line_count
 * tells what is still held. Frames pass only when a test calls finish_frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ui/text/text_system.h"

namespace ui {
namespace {

std::vector<TextRun> runs_for(std::string_view text, Hsla color = black()) {
    return { TextRun { .len = text.size(), .font = font(".SystemUIFont"), .color = color } };
}

TEST(ShapedLineCacheTest, SameKeyInOneFrameSharesTheShape) {
    TextSystem text_system;
    auto runs = runs_for("cached");
    ShapedLine first = text_system.shape_line("cached", px(14), runs);
    ShapedLine second = text_system.shape_line("cached", px(14), runs);
    EXPECT_TRUE(first.shares_glyphs_with(second));
    EXPECT_EQ(text_system.cached_line_count(), 1u);
}

TEST(ShapedLineCacheTest, TextSizeAndRunsAreAllPartOfTheKey) {
    TextSystem text_system;
    auto runs = runs_for("cached");
    ShapedLine base = text_system.shape_line("cached", px(14), runs);
    EXPECT_FALSE(base.shares_glyphs_with(text_system.shape_line("cached", px(15), runs)));
    // "cachet" is as long as "cached", so the same runs fit and the text is the only difference.
    EXPECT_FALSE(base.shares_glyphs_with(text_system.shape_line("cachet", px(14), runs)));
    auto red = runs_for("cached", rgb(0xff0000));
    EXPECT_FALSE(base.shares_glyphs_with(text_system.shape_line("cached", px(14), red)));
    auto underlined = runs;
    underlined[0].underline = UnderlineStyle { .wavy = true };
    EXPECT_FALSE(base.shares_glyphs_with(text_system.shape_line("cached", px(14), underlined)));
    // The base line and four variants: size, text, colour and underline.
    EXPECT_EQ(text_system.cached_line_count(), 5u);
}

TEST(ShapedLineCacheTest, LinesLiveWhileFramesUseThem) {
    TextSystem text_system;
    auto kept_runs = runs_for("kept");
    auto dropped_runs = runs_for("dropped");
    ShapedLine kept = text_system.shape_line("kept", px(14), kept_runs);
    ShapedLine dropped = text_system.shape_line("dropped", px(14), dropped_runs);
    text_system.finish_frame();

    // Frame 2 uses only "kept".
    EXPECT_TRUE(kept.shares_glyphs_with(text_system.shape_line("kept", px(14), kept_runs)));
    text_system.finish_frame();
    // The first finish_frame aged both lines, the lookup brought "kept" forward, and the second
    // dropped "dropped".
    EXPECT_EQ(text_system.cached_line_count(), 1u);

    // Frame 3: "kept" is still there, "dropped" was forgotten and is shaped anew.
    EXPECT_TRUE(kept.shares_glyphs_with(text_system.shape_line("kept", px(14), kept_runs)));
    EXPECT_FALSE(dropped.shares_glyphs_with(text_system.shape_line("dropped", px(14), dropped_runs)));

    // A line outlives the cache entry that produced it.
    text_system.finish_frame();
    text_system.finish_frame();
    // Two frames without a lookup empty the cache: the first ages the lines, the second drops
    // them.
    EXPECT_EQ(text_system.cached_line_count(), 0u);
    EXPECT_EQ(kept.text(), "kept");
    EXPECT_GT(kept.x_for_index(2).value, 0);
}

} // namespace
} // namespace ui
