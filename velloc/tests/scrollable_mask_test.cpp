/*
 * Checks how a wheel delta becomes a scroll offset on one axis, first as a plain calculation and
 * then through a window. The calculation answers with the new offset, or with nullopt when the
 * mask does not take the event and it goes on to whatever lies around it. The windowed test
 * follows the same decision end to end, with a counter on the surrounding element showing whether
 * the event got past the area. Offsets are zero or negative and fall as the content moves up or
 * left.
 */
#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "velloc/scrollable_mask.h"
#include "velloc/tests/window_fixture.h"

namespace {

using ui::px;
using ui::ScrollUnit;
using velloc::MaskAxis;
using velloc::ScrollableMask;

TEST(ScrollableMask, WheelDeltasOnOneAxis) {
    struct Case {
        const char* name;
        MaskAxis axis;
        ui::ScrollDelta delta;
        float start_y;
        std::optional<ui::Point<ui::Pixels>> expected;
    };
    const std::vector<Case> cases {
        { "3 lines of 20 px move a vertical mask 60 px",
          MaskAxis::Vertical,
          { ScrollUnit::Lines, 0, -3 },
          0,
          ui::Point<ui::Pixels> { px(0), px(-60) } },
        { "diagonal (12, 5) moves a horizontal area by 12",
          MaskAxis::Horizontal,
          { ScrollUnit::Pixels, -12, 5 },
          0,
          ui::Point<ui::Pixels> { px(-12), px(0) } },
        { "diagonal (5, 12) leaves a horizontal area alone",
          MaskAxis::Horizontal,
          { ScrollUnit::Pixels, 5, 12 },
          0,
          std::nullopt },
        { "a tie drops the horizontal component",
          MaskAxis::Horizontal,
          { ScrollUnit::Pixels, 7, 7 },
          0,
          std::nullopt },
        { "at the bottom a further downward delta passes on",
          MaskAxis::Vertical,
          { ScrollUnit::Pixels, 0, -10 },
          -100,
          std::nullopt },
        { "at the top an upward delta passes on",
          MaskAxis::Vertical,
          { ScrollUnit::Pixels, 0, 10 },
          0,
          std::nullopt },
        { "a vertical mask clamps to its range",
          MaskAxis::Vertical,
          { ScrollUnit::Pixels, 0, -50 },
          -80,
          ui::Point<ui::Pixels> { px(0), px(-100) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScrollHandle handle;
        // Vertical offsets run from 0 at the top to -100 at the bottom, so -80 with a delta of -50
        // would reach -130 and stops at -100. The horizontal maximum is 0, yet the (-12, 5) case
        // expects -12: the calculation itself does not bound the horizontal axis.
        handle.state().max_offset = { px(0), px(100) };
        handle.set_offset({ px(0), px(c.start_y) });
        EXPECT_EQ(ScrollableMask::scrolled(c.axis, handle, c.delta, 20), c.expected);
    }
}

TEST(ScrollableMask, HorizontalAreaScrollsWideContentAndPassesVerticalGesturesOn) {
    ui::ScrollHandle area;
    int page_wheel = 0;
    // The builder captures area and page_wheel by reference, so both are declared before the
    // fixture that calls it. Without flex_shrink_0 the wide child could be shrunk to fit, leaving
    // nothing to scroll.
    velloc::test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            return ui::into_any_element(
                ui::div()
                    .size_full()
                    .on_scroll_wheel(
                        [&](const ui::ScrollWheelEvent&, ui::Window&, ui::App&) { ++page_wheel; })
                    .child(velloc::scrollable_mask::horizontal_scroll_area(
                        "table", area, {},
                        ui::into_any_element(ui::div().w(px(1000)).h(px(50)).flex_shrink_0()))));
        },
        true, { px(400), px(300) });
    auto& pw = f.platform_window();
    pw.simulate_scroll_wheel({ px(100), px(20) }, { ScrollUnit::Pixels, -30, 0 }, ui::TouchPhase::Started);
    f.redraw();
    EXPECT_FLOAT_EQ(area.offset().x.value, -30);
    EXPECT_EQ(page_wheel, 0);
    pw.simulate_scroll_wheel({ px(100), px(20) }, { ScrollUnit::Pixels, 0, -30 }, ui::TouchPhase::Started);
    f.redraw();
    EXPECT_FLOAT_EQ(area.offset().x.value, -30);
    EXPECT_EQ(page_wheel, 1) << "a vertical gesture scrolls the page";
    pw.simulate_scroll_wheel({ px(100), px(20) }, { ScrollUnit::Pixels, -5000, 0 }, ui::TouchPhase::Started);
    f.redraw();
    // Content 1000 px wide in a 400 px window leaves 600 px to scroll.
    EXPECT_FLOAT_EQ(area.offset().x.value, -600) << "the container brings the offset back within its content";
}

} // namespace
