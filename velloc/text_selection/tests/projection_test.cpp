/*
 * Checks the projection of two window points onto monospaced text, where the expected offsets can
 * be worked out by hand. A table covers the position of the ends relative to the rows, and further
 * tests cover runs that yield nothing and the height of wrapped lines. The layouts are stand-alone
 * objects, so no window or app is needed.
 */
#include "velloc/text_selection/projection.h"

#include <gtest/gtest.h>

#include "velloc/text_selection/tests/test_participant.h"

namespace velloc {
namespace {

using test::char_px;
using test::row_px;

// The layout takes its own copy of the text before the string is moved into the run, so both have
// the same length. Rows start at y 100 and are 20 px high.
TextSelectionRun run_of(std::string text) {
    auto layout = std::make_shared<test::MonoLayout>(text, ui::Point<ui::Pixels> { ui::px(0), ui::px(100) });
    return { std::make_shared<const std::string>(std::move(text)), layout, 0, layout->bounds() };
}

ui::Point<ui::Pixels> at(float x, float y) {
    return { ui::px(x), ui::px(y) };
}

TEST(Projection, RangesOfARunBetweenTwoEnds) {
    // Three rows of ten characters from y 100: "abcdefghij", "klmnopqrst", "uvwxyz0123".
    TextSelectionRun run = run_of("abcdefghij\nklmnopqrst\nuvwxyz0123");
    using Range = std::optional<std::pair<size_t, size_t>>;
    struct Case {
        const char* name;
        ui::Point<ui::Pixels> anchor;
        ui::Point<ui::Pixels> head;
        Range expected;
    };
    // The rows cover y 100 to 160, and lines start at bytes 0, 11 and 22. For the case from (75,
    // 105) to (20, 145), "j" has its centre at 76 and is byte 9; on the last row the centres 4, 12
    // and 20 are in, so the range ends at 25. Only the first case takes the shortcut for whole
    // runs; the others that select something walk the characters.
    const Case cases[] = {
        { "anchor above, head below: all", at(5, 50), at(5, 200), { { 0, 32 } } },
        { "both ends above the run", at(5, 10), at(5, 60), std::nullopt },
        { "both ends below the run", at(5, 170), at(5, 200), std::nullopt },
        // Centres at 4, 12, 20, …: x from 12 to 28 takes b, c, d (both ends inclusive).
        { "one row, centres between the ends", at(12, 105), at(28, 105), { { 1, 4 } } },
        { "one row, reversed ends", at(28, 105), at(12, 105), { { 1, 4 } } },
        { "first row from the upper end, last row up to the lower", at(75, 105), at(20, 145), { { 9, 25 } } },
        { "rows between are whole", at(-5, 95), at(400, 125), { { 0, 22 } } },
        // A character whose end lies on another row is half a line height wide: the line break
        // after "j" has its centre at 80 + 5.
        { "a line break is half a line height wide", at(81, 105), at(90, 105), { { 10, 11 } } },
        { "nothing between two centres", at(13, 105), at(19, 105), std::nullopt },
    };
    for (const Case& c : cases) {
        std::optional<ByteRange> r = selection_range_for_run(run, c.anchor, c.head);
        // Converted to a pair of offsets so that it compares directly with the table's values.
        Range got = r ? Range { { r->start, r->end } } : std::nullopt;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(Projection, StaleOrEmptyRunsProjectNothing) {
    TextSelectionRun run = run_of("abc");
    // The layout still covers three bytes while the text now has four, which marks the run as
    // stale.
    run.text = std::make_shared<const std::string>("abcd");
    EXPECT_FALSE(selection_range_for_run(run, at(0, 0), at(400, 400)));
    // Here both lengths are 0 and agree, so it is the check for empty text that rejects the run.
    EXPECT_FALSE(selection_range_for_run(run_of(""), at(0, 0), at(400, 400)));

    auto [none, had_none] = project_ranges(std::nullopt, { run_of("abc") });
    EXPECT_FALSE(had_none);
    EXPECT_FALSE(none[0]);
    // A snapshot without positions still counts as present: the flag is true though every range is
    // empty.
    TextSelectionSnapshot without_positions;
    auto [ranges, had] = project_ranges(without_positions, { run_of("abc") });
    EXPECT_TRUE(had);
    EXPECT_FALSE(ranges[0]);
}

TEST(Projection, RowsExtentCountsWrappedRows) {
    // Only the line height, the origin and the wrap counts enter the extent; the remaining
    // overrides are there because the interface requires them.
    struct Wrapped final : TextSelectionLayout {
        size_t len() const override { return 0; }
        ui::Pixels line_height() const override { return ui::px(10); }
        ui::Bounds<ui::Pixels> bounds() const override { return { { ui::px(0), ui::px(5) }, {} }; }
        std::vector<size_t> wrap_counts() const override { return { 2, 0, 1 }; }
        std::optional<ui::Point<ui::Pixels>> position_for_index(size_t) const override {
            return std::nullopt;
        }
        std::optional<size_t> index_for_position(ui::Point<ui::Pixels>) const override {
            return std::nullopt;
        }
    };
    auto [top, bottom] = text_rows_extent(Wrapped {}, ui::px(10));
    EXPECT_EQ(top, ui::px(5));
    // Three rows, one row, then one wrap of the last line plus the extra line height.
    EXPECT_EQ(bottom, ui::px(5 + 30 + 10 + 10 + 10));
}

} // namespace
} // namespace velloc
