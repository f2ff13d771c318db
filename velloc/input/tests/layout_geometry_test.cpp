/*
 * Checks the geometry of laid-out text: rectangles and outlines for byte ranges, hit testing on
 * wrapped rows, the mapping between offsets and points, and the lines a viewport shows. Most tests
 * build a frame by hand from shaped rows, and take expected x values from shaping the same text
 * again rather than from fixed font widths. Vertical values rest on a line height of 20. The
 * visible range test works on a display map instead, with no shaped text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/elements/style.h"
#include "ui/text/text_system.h"
#include "velloc/input/frame_layout.h"
#include "velloc/input/range_geometry.h"
#include "velloc/input/visible_range.h"

namespace velloc {
namespace {

// Built on first use and then shared, so a frame's rows and the expected widths are measured by
// the same text system.
ui::TextSystem& text_system() {
    static ui::TextSystem system;
    return system;
}

// One run in the default style covers all the bytes of the text. Frames and x_of both shape
// through here at the same size, which makes their numbers comparable.
ui::ShapedLine shape(std::string_view text) {
    ui::TextRun run = ui::TextStyle {}.run(text.size());
    return text_system().shape_line(text, ui::px(16), { &run, 1 });
}

// A frame of unwrapped lines (or of the given rows per line), line height 20, space width 8.
LastLayout frame(const std::vector<std::vector<std::string>>& lines, TextAlign align = TextAlign::Left,
                 float width = 1000) {
    LastLayout layout;
    auto list = std::make_shared<std::vector<LineLayout>>();
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<ui::ShapedLine> rows;
        size_t len = 0;
        for (const auto& row : lines[i]) {
            rows.push_back(shape(row));
            len += row.size();
        }
        layout.visible_lines.push_back(i);
        layout.visible_line_starts.push_back(start);
        list->push_back(LineLayout().lines(std::move(rows)));
        // Wrapped rows of a line join without a separator, and the extra one stands for the
        // newline: "alpha" and "beta" as one line put the next line at 5 + 4 + 1 = 10.
        start += len + 1;
    }
    layout.lines = list;
    layout.visible_range = { 0, lines.size() };
    // No newline follows the last line, so one is taken back. The check keeps an empty frame from
    // wrapping the unsigned value below zero.
    layout.visible_range_offset = { 0, start > 0 ? start - 1 : 0 };
    layout.line_height = 20;
    layout.space_width = 8;
    layout.width = width;
    layout.alignment = align;
    return layout;
}

// An index equal to the text's length gives the full width of the row.
float x_of(std::string_view text, size_t index) {
    return shape(text).x_for_index(index).value;
}

TEST(RangeGeometryTest, RowRectanglesFollowTheRowsARangeTouches) {
    std::vector<std::vector<std::string>> text = {
        { "alpha beta" }, { "gamma" }, { "" }, { "delta epsilon" }
    };
    LastLayout layout = frame(text);
    // Offsets: line 0 at 0, line 1 at 11, line 2 at 17, line 3 at 18.
    struct Case {
        const char* name;
        ByteRange range;
        std::vector<std::array<float, 4>> rects; // left, top, right, bottom
    };
    // A range that goes on past a newline is drawn one space width beyond the text, which gives
    // even an empty line a visible rectangle. A range that stops before the newline, such as 11 to
    // 16, gets no such extra.
    float eol = 8;
    std::vector<Case> cases = {
        { "inside one row", { 2, 7 }, { { x_of("alpha beta", 2), 0, x_of("alpha beta", 7), 20 } } },
        { "over line ends and an empty line",
          { 6, 21 },
          { { x_of("alpha beta", 6), 0, x_of("alpha beta", 10) + eol, 20 },
            { 0, 20, x_of("gamma", 5) + eol, 40 },
            { 0, 40, eol, 60 },
            { 0, 60, x_of("delta epsilon", 3), 80 } } },
        { "ending exactly at a line's end", { 11, 16 }, { { 0, 20, x_of("gamma", 5), 40 } } },
        { "empty", { 4, 4 }, {} },
        { "past the visible text", { 40, 50 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rects = layout_range_corners(c.range, layout);
        // A range with nothing to show gives no value at all, rather than an empty list.
        ASSERT_EQ(rects.has_value(), !c.rects.empty());
        if (!rects) {
            continue;
        }
        ASSERT_EQ(rects->size(), c.rects.size());
        for (size_t i = 0; i < rects->size(); ++i) {
            // Corners run clockwise from the top left, so r[0] holds left and top, and r[2] holds
            // right and bottom.
            const RowRect& r = (*rects)[i];
            EXPECT_FLOAT_EQ(r[0].x.value, c.rects[i][0]);
            EXPECT_FLOAT_EQ(r[0].y.value, c.rects[i][1]);
            EXPECT_FLOAT_EQ(r[2].x.value, c.rects[i][2]);
            EXPECT_FLOAT_EQ(r[2].y.value, c.rects[i][3]);
        }
    }
}

TEST(RangeGeometryTest, WrappedRowsStartAtTheWrapIndentAndOnlyTheLastRowCarriesTheLineEnd) {
    LastLayout layout = frame({ { "  first row ", "second row" }, { "next" } });
    // The frame's lines were created as non-const objects, so casting const away to set the indent
    // is defined behaviour.
    auto& line = const_cast<LineLayout&>((*layout.lines)[0]);
    line.wrap_indent_x = 12;
    // The first line's rows take 12 and 10 bytes, so it ends at 22 and "next" starts at 23. The
    // range 5 to 26 therefore touches all three rows.
    auto rects = layout_range_corners({ 5, 26 }, layout);
    ASSERT_TRUE(rects);
    ASSERT_EQ(rects->size(), 3u);
    // A soft wrap has no newline to show, so this row ends at its text width. The second row
    // starts at the indent and, as the last of its line, also gets the 8 px.
    EXPECT_FLOAT_EQ((*rects)[0][2].x.value, x_of("  first row ", 12));
    EXPECT_FLOAT_EQ((*rects)[1][0].x.value, 12);
    EXPECT_FLOAT_EQ((*rects)[1][2].x.value, 12 + x_of("second row", 10) + 8);
    EXPECT_FLOAT_EQ((*rects)[2][1].y.value, 40);
}

TEST(RangeGeometryTest, CentredLinesShiftTheirRectangles) {
    // Eighty of these letters are wider than 300 px, so the line has no slack to share and stays
    // at the left edge instead of moving to a negative x.
    std::string wide(80, 'w');
    LastLayout layout = frame({ { "short" }, { wide } }, TextAlign::Center, 300);
    float shift = (300 - x_of("short", 5)) * 0.5F;
    auto rects = layout_range_corners({ 0, 5 }, layout);
    ASSERT_TRUE(rects);
    EXPECT_FLOAT_EQ((*rects)[0][0].x.value, shift);
    auto wide_rects = layout_range_corners({ 6, 10 }, layout);
    ASSERT_TRUE(wide_rects);
    EXPECT_FLOAT_EQ((*wide_rects)[0][0].x.value, 0);
}

TEST(RangeGeometryTest, OutlineWalksDownTheRightAndUpTheLeft) {
    auto rect = [](float l, float t, float r, float b) {
        return RowRect { { { ui::px(l), ui::px(t) },
                           { ui::px(r), ui::px(t) },
                           { ui::px(r), ui::px(b) },
                           { ui::px(l), ui::px(b) } } };
    };
    // The path starts at the top left, takes the right corners downwards and the left corners
    // upwards, and returns to its start. Points are not merged, so equal left edges give 0, 20
    // twice. That makes 4 points for each row plus the closing one: 9 for two rows, 5 for one.
    auto points = frame_outline_points({ rect(0, 0, 50, 20), rect(0, 20, 30, 40) });
    std::vector<std::pair<float, float>> expected = { { 0, 0 },   { 50, 0 },  { 50, 20 },
                                                      { 30, 20 }, { 30, 40 }, { 0, 40 },
                                                      { 0, 20 },  { 0, 20 },  { 0, 0 } };
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x.value, expected[i].first);
        EXPECT_EQ(points[i].y.value, expected[i].second);
    }
    EXPECT_EQ(frame_outline_points({ rect(1, 2, 3, 4) }).size(), 5u);
}

TEST(RangeGeometryTest, DecorationHitboxesAreClippedToTheElement) {
    LastLayout layout = frame({ { "alpha beta gamma" } });
    ui::Bounds<ui::Pixels> element { { ui::px(10), ui::px(10) }, { ui::px(40), ui::px(100) } };
    // The element spans x 10 to 50, so the full-text range is cut to 40 px. The second range may
    // begin beyond the right edge; it still yields an entry, with a width that must not go
    // negative.
    auto rects = decoration_row_bounds({ { 0, 16 }, { 6, 10 } }, layout, { ui::px(10), ui::px(10) }, element);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].origin.x.value, 10);
    EXPECT_EQ(rects[0].size.width.value, 40);
    EXPECT_GE(rects[1].size.width.value, 0);
}

TEST(LineLayoutTest, SoftWrapBoundaryAndHitTesting) {
    LastLayout layout = frame({ { "0123456789", "abcdefgh" } });
    const LineLayout& line = (*layout.lines)[0];
    // Offset 10 is both the end of the upper row and the start of the lower one. Affinity true
    // selects the upper row, false the lower.
    auto upper = line.position_for_index(10, layout, true);
    auto lower = line.position_for_index(10, layout, false);
    ASSERT_TRUE(upper && lower);
    EXPECT_FLOAT_EQ(upper->x.value, x_of("0123456789", 10));
    EXPECT_EQ(upper->y.value, 0);
    EXPECT_EQ(lower->x.value, 0);
    EXPECT_EQ(lower->y.value, 20);
    // Offset 18 ends the line without a wrap, so affinity makes no difference. Offset 19 is
    // outside the line and has no position.
    for (bool affinity : { false, true }) {
        auto end = line.position_for_index(18, layout, affinity);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->y.value, 20);
    }
    EXPECT_FALSE(line.position_for_index(19, layout, false));

    auto right_of_upper = line.closest_index_for_position({ ui::px(500), ui::px(5) }, layout);
    ASSERT_TRUE(right_of_upper);
    EXPECT_EQ(right_of_upper->index, 10u);
    // Without this affinity, offset 10 would put the caret on the row below the one that was hit.
    EXPECT_TRUE(right_of_upper->affinity);
    auto right_of_lower = line.closest_index_for_position({ ui::px(500), ui::px(25) }, layout);
    EXPECT_EQ(right_of_lower->index, 18u);
    EXPECT_FALSE(right_of_lower->affinity);
    // Two rows of 20 px end at 40, so y 45 misses the line, and even the closest-match lookup
    // returns nothing.
    EXPECT_FALSE(line.closest_index_for_position({ ui::px(5), ui::px(45) }, layout));
    EXPECT_FALSE(line.index_for_position({ ui::px(5), ui::px(45) }, layout));
    EXPECT_EQ(line.columns_past_line_end({ ui::px(5), ui::px(45) }, layout), 0u);

    float end_x = x_of("abcdefgh", 8);
    // The distance past the text is divided by the space width of 8 and rounded: 20 / 8 = 2.5
    // gives 3, and 3 / 8 gives 0.
    EXPECT_EQ(line.columns_past_line_end({ ui::px(end_x + 20), ui::px(25) }, layout), 3u);
    EXPECT_EQ(line.columns_past_line_end({ ui::px(end_x + 3), ui::px(25) }, layout), 0u);

    LastLayout empty = frame({ { "" } });
    auto at_start = (*empty.lines)[0].position_for_index(0, empty, false);
    ASSERT_TRUE(at_start);
    EXPECT_EQ(at_start->x.value, 0);
    EXPECT_FALSE((*empty.lines)[0].position_for_index(1, empty, true));
}

TEST(LineLayoutTest, SizeCountsTheWrapIndent) {
    LastLayout layout = frame({ { "wwwwwwwwww", "www" } });
    // A copy, so the indent set here does not reach the frame's own line.
    LineLayout line = (*layout.lines)[0];
    line.wrap_indent_x = 30;
    float first = x_of("wwwwwwwwww", 10);
    float second = x_of("www", 3) + 30;
    EXPECT_FLOAT_EQ(line.size(20).width.value, std::max(first, second));
    EXPECT_EQ(line.size(20).height.value, 40);
}

TEST(FrameLayoutTest, OffsetsAndContentPointsMapBothWays) {
    LastLayout layout = frame({ { "alpha", "beta" }, { "gamma" } });
    layout.gutter_width = 6;
    layout.visible_top = 100;
    // Offset 10 starts "gamma", below two rows, so y is 100 + 2 * 20 = 140. The gutter alone gives
    // x 6.
    auto p = line_and_position_for_offset(layout, 10);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->line_index, 1u);
    EXPECT_EQ(p->point.x.value, 6);
    EXPECT_EQ(p->point.y.value, 140);
    // Here x is measured from the text, without the gutter. y 125 lies 25 px below the top, in the
    // second row, which starts at offset 5, so the hit is 5 + 2 = 7.
    auto hit = offset_for_content_point(layout, { ui::px(x_of("beta", 2) + 0.5F), ui::px(125) });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->offset, 7u);
    // Above the first row and below the last one.
    EXPECT_EQ(offset_for_content_point(layout, { ui::px(0), ui::px(0) })->offset, 0u);
    // Unlike the lookups on a single line, this one clamps: the far point gives the end of
    // "gamma", 10 + 5 = 15.
    EXPECT_EQ(offset_for_content_point(layout, { ui::px(999), ui::px(999) })->offset, 15u);
}

TEST(FrameLayoutTest, CursorPaddingAndAlignment) {
    struct Case {
        bool auto_grow;
        std::optional<size_t> configured;
        size_t visible;
        float expected;
    };
    // Padding is in lines of 20 px. With nothing configured it goes from one line at 23 visible to
    // three at 24. A configured 10 is cut to three when six lines are visible, and auto-grow keeps
    // one line whatever is configured.
    for (const Case& c : std::vector<Case> { { false, std::nullopt, 23, 20 },
                                             { false, std::nullopt, 24, 60 },
                                             { false, 10, 6, 60 },
                                             { true, 10, 40, 20 } }) {
        EXPECT_EQ(cursor_surrounding_padding(c.auto_grow, c.configured, c.visible, 20), c.expected);
    }
    LastLayout layout;
    layout.width = 300;
    layout.alignment = TextAlign::Center;
    // Centring takes half the slack, (300 - 100) / 2 = 100. Content wider than the frame gets 0,
    // not a negative shift.
    EXPECT_EQ(layout.alignment_offset(100), 100);
    EXPECT_EQ(layout.alignment_offset(400), 0);
}

TEST(VisibleRangeTest, ViewportPicksLinesWithTwoOfOverscan) {
    DisplayMap map;
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "line\n";
    }
    // A trailing newline would add an empty line after the hundredth, and the end check below
    // expects exactly 100.
    text.pop_back();
    map.on_text_changed(rope::Rope(text), { 0, 0 }, text);
    VisibleRange range = calculate_visible_range(map, -50, false, 20, 100);
    EXPECT_EQ(range.range, (LineRange { 2, 10 }));
    EXPECT_EQ(range.lines.front(), 2u);
    EXPECT_EQ(range.lines.back(), 9u);
    EXPECT_EQ(range.top_offset, 40);

    VisibleRange end = calculate_visible_range(map, -1990, false, 20, 100);
    EXPECT_EQ(end.range.end, 100u);
    EXPECT_EQ(calculate_visible_range(map, 30, false, 20, 100).range.start, 0u);
    // Auto-grow with little content resets any scroll.
    DisplayMap small;
    small.on_text_changed(rope::Rope("a\nb\nc"), { 0, 0 }, "a\nb\nc");
    // Three lines need 60 px and fit in the 100 px viewport, so the scroll of -40 is ignored.
    EXPECT_EQ(calculate_visible_range(small, -40, true, 20, 100).range.start, 0u);

    // Folded lines are left out and the lines after follow.
    map.set_fold_candidates({ { 3, 7 } });
    map.fold_map().set_folded(3, true);
    // The fold was set directly on the fold map, so the projection is rebuilt before the range is
    // computed from it.
    map.rebuild_fold_projection();
    VisibleRange folded = calculate_visible_range(map, -50, false, 20, 100);
    // Folding 3 to 7 hides 4, 5 and 6 but keeps both ends. Eight lines are listed as before, so
    // three more come in at the bottom, up to 12.
    EXPECT_EQ(folded.lines, (std::vector<size_t> { 2, 3, 7, 8, 9, 10, 11, 12 }));
}

} // namespace
} // namespace velloc
