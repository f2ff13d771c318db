// Engine behaviour that the Chromium fixtures cannot show: root sizing under min/max-content
// space, scroll clamping, rem changes and reuse after `clear`.

#include <gtest/gtest.h>

#include "ui/layout/layout_engine.h"

namespace {

using ui::AvailableSpace;
using ui::LayoutEngine;
using ui::LayoutId;
using ui::LayoutStyle;
using ui::Length;
using ui::px;

// Two words of 30 and 50 px on 10 px lines.
ui::MeasureFn two_words() {
    return [](ui::Size<std::optional<ui::Pixels>> known, ui::Size<AvailableSpace> available) {
        // A known width wins over the available space. Min-content counts as a limit of 0, and any
        // other kind, a definite width included, as practically unlimited, so the words wrap only
        // for a known width or a min-content query.
        float limit = known.width                                                ? known.width->value
                      : available.width.kind == AvailableSpace::Kind::MinContent ? 0
                                                                                 : 1e9f;
        // 30 + 50 = 80 px fit on one line; anything less gives two lines as wide as the longer
        // word, even when the limit is below 50.
        if (limit >= 80)
            return ui::Size<ui::Pixels> { px(80), px(10) };
        return ui::Size<ui::Pixels> { px(50), px(20) };
    };
}

// The 4 px padding adds 8 to each axis of the text: 80x10 becomes 88x18 under max-content and
// 50x20 becomes 58x28 under min-content. With a definite width the root fills all 300 px and only
// its height follows the content.
TEST(LayoutEngine, RootSizesToContentUnderMinAndMaxContentSpace) {
    struct Case {
        AvailableSpace width;
        float expected_width;
        float expected_height;
    };
    const Case cases[] = {
        { AvailableSpace::max_content(), 88, 18 },
        { AvailableSpace::min_content(), 58, 28 },
        { AvailableSpace::definite(px(300)), 300, 18 },
    };
    for (const Case& c : cases) {
        LayoutEngine engine;
        LayoutStyle padded;
        padded.padding = ui::Edges<Length>::all(Length::px(4));
        LayoutId text = engine.request_measured_layout(LayoutStyle {}, two_words());
        LayoutId ids[] = { text };
        LayoutId root = engine.request_layout(padded, ids);
        engine.compute_layout(root, { c.width, AvailableSpace::max_content() });
        EXPECT_EQ(engine.layout(root).bounds.size,
                  (ui::Size<ui::Pixels> { px(c.expected_width), px(c.expected_height) }));
    }
}

TEST(LayoutEngine, ScrollOffsetsClampToTheOverflow) {
    LayoutEngine engine;
    LayoutStyle big;
    big.size = { Length::px(100), Length::px(300) };
    // At the default shrink factor of 1 the column could squeeze the 300 px child towards its own
    // inner height, and the vertical overflow this test needs would be lost.
    big.flex_shrink = 0;
    LayoutId child = engine.request_layout(big);
    LayoutStyle scroller;
    scroller.flex_direction = ui::FlexDirection::Column;
    scroller.size = { Length::px(100), Length::px(120) };
    scroller.border = ui::Edges<Length>::all(Length::px(10));
    scroller.overflow = { ui::Overflow::Hidden, ui::Overflow::Scroll };
    LayoutId ids[] = { child };
    LayoutId root = engine.request_layout(scroller, ids);
    engine.compute_layout(root, { AvailableSpace::definite(px(500)), AvailableSpace::definite(px(500)) });

    // The 10 px borders leave 80x100 inside the 100x120 box, so the 100x300 child overflows by 20
    // and 200. The horizontal axis is Hidden, not Scroll, and still reports its range.
    EXPECT_EQ(engine.max_scroll_offset(root), (ui::Size<ui::Pixels> { px(20), px(200) }));
    // Scroll offsets run from minus the maximum up to zero, so -50 and -500 stop at -20 and -200.
    EXPECT_EQ(engine.clamp_scroll_offset(root, { px(-50), px(-500) }),
              (ui::Point<ui::Pixels> { px(-20), px(-200) }));
    // A positive offset is pulled back to 0, while -42 lies within the range and passes unchanged.
    EXPECT_EQ(engine.clamp_scroll_offset(root, { px(5), px(-42) }),
              (ui::Point<ui::Pixels> { px(0), px(-42) }));
}

TEST(LayoutEngine, RemSizeAndClearedEngineLayOutAfresh) {
    LayoutEngine engine;
    LayoutStyle style;
    style.size = { Length::rem(2), Length::rem(1) };
    for (float rem : { 16.0f, 10.0f }) {
        // Ids start again at 0 after a clear, so an id kept from the previous round would name the
        // new node.
        engine.clear();
        engine.set_rem_size(px(rem));
        LayoutId root = engine.request_layout(style);
        EXPECT_EQ(root.value, 0u);
        engine.compute_layout(root, { AvailableSpace::max_content(), AvailableSpace::max_content() });
        // 2rem by 1rem gives 32x16 in the first round and 20x10 in the second; a size left over
        // from the first would fail here.
        EXPECT_EQ(engine.layout(root).bounds.size, (ui::Size<ui::Pixels> { px(2 * rem), px(rem) }));
    }
}

TEST(LayoutEngine, NestedPassOnASubtreeUsesItsOwnSpace) {
    LayoutEngine engine;
    LayoutId text = engine.request_measured_layout(LayoutStyle {}, two_words());
    LayoutId ids[] = { text };
    LayoutId inner = engine.request_layout(LayoutStyle {}, ids);
    LayoutId outer_ids[] = { inner };
    LayoutId root = engine.request_layout(LayoutStyle {}, outer_ids);
    engine.compute_layout(root, { AvailableSpace::definite(px(400)), AvailableSpace::max_content() });
    EXPECT_EQ(engine.layout(inner).bounds.size.width, px(80));
    // Laying out the inner node as a root replaces the results of the first pass for it and its
    // text. It now fills 60 px instead of taking 80 from its content, and the text has to wrap to
    // two lines.
    engine.compute_layout(inner, { AvailableSpace::definite(px(60)), AvailableSpace::max_content() });
    EXPECT_EQ(engine.layout(inner).bounds.size, (ui::Size<ui::Pixels> { px(60), px(20) }));
    EXPECT_EQ(engine.layout(text).bounds.size, (ui::Size<ui::Pixels> { px(60), px(20) }));
}

TEST(LayoutEngine, AbsoluteBoundsAddTheAncestorsOrigins) {
    LayoutEngine engine;
    LayoutStyle leaf;
    leaf.size = { Length::px(10), Length::px(10) };
    LayoutId a = engine.request_layout(leaf);
    LayoutId b = engine.request_layout(leaf);
    LayoutStyle padded;
    padded.padding = ui::Edges<Length>::all(Length::px(5));
    LayoutId pair[] = { a, b };
    LayoutId inner = engine.request_layout(padded, pair);
    LayoutStyle outer_style;
    outer_style.margin.left = Length::px(7);
    outer_style.padding.top = Length::px(3);
    LayoutId ids[] = { inner };
    LayoutId root = engine.request_layout(outer_style, ids);
    engine.compute_layout(root, { AvailableSpace::definite(px(100)), AvailableSpace::max_content() });

    EXPECT_EQ(engine.parent(b), inner);
    EXPECT_EQ(engine.parent(root), std::nullopt);
    // Bounds are relative to the parent: 5 px of padding plus the 10 px width of the first leaf
    // puts the second at x = 15.
    EXPECT_EQ(engine.layout(b).bounds.origin, (ui::Point<ui::Pixels> { px(15), px(5) }));
    // The root's left margin shifts its own origin to x = 7 and its top padding puts the inner
    // node at y = 3, which gives 7 + 15 = 22 and 3 + 5 = 8.
    EXPECT_EQ(engine.absolute_bounds(b).origin, (ui::Point<ui::Pixels> { px(22), px(8) }));
}

TEST(LayoutEngine, BadMeasurementsAndFactorsCountAsZero) {
    LayoutEngine engine;
    auto broken = [](ui::Size<std::optional<ui::Pixels>>, ui::Size<AvailableSpace>) {
        return ui::Size<ui::Pixels> { px(NAN), px(-5) };
    };
    LayoutStyle negative;
    negative.flex_grow = -1;
    // Counted as zero, the NaN shrink factor leaves the node at 300 px although the row is only
    // 100 px wide.
    negative.flex_shrink = NAN;
    negative.size.width = Length::px(300);
    LayoutId text = engine.request_measured_layout(LayoutStyle {}, broken);
    LayoutId stubborn = engine.request_layout(negative);
    LayoutId ids[] = { text, stubborn };
    LayoutStyle row;
    row.size.width = Length::px(100);
    LayoutId root = engine.request_layout(row, ids);
    engine.compute_layout(root, { AvailableSpace::max_content(), AvailableSpace::max_content() });
    EXPECT_EQ(engine.layout(text).bounds.size, (ui::Size<ui::Pixels> { px(0), px(0) }));
    EXPECT_EQ(engine.layout(stubborn).bounds.size.width, px(300));
}

} // namespace
