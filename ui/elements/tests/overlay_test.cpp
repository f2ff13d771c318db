/*
 * Checks floating menus in two ways. The first test draws a real element tree through ElementTest,
 * scrolls it, then reads single pixels and sends clicks, so painting and hit testing are checked
 * against the same layout. The second draws nothing: it hands anchor points, sizes and options
 * straight to place_anchored and compares the returned bounds and corner. Expected positions
 * follow from the sizes set in each test, so changing a size means working them out again.
 */
#include <gtest/gtest.h>

#include "ui/elements/anchored.h"
#include "ui/elements/deferred.h"
#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

using test::ElementTest;

// Pixels read back as 0xAARRGGBB, so the menu's rgb(0x0000ff) becomes 0xff0000ff: opaque alpha
// first, blue last.
constexpr uint32_t blue_pixel = 0xff0000ffu;
constexpr uint32_t row_pixel = 0xffe0e0e0u;
constexpr uint32_t white_pixel = 0xffffffffu;

Bounds<Pixels> rect(float x, float y, float w, float h) {
    return { { px(x), px(y) }, { px(w), px(h) } };
}

// A 100×90 list clipped and scrolled by a wheel; row 2 opens a menu from inside it.
TEST(Overlays, ADeferredMenuInAClippedScrolledListPaintsAndTakesClicksOutsideTheList) {
    // The counters are declared before the fixture because the click handlers hold references to
    // them and must not outlive them.
    int menu_clicks = 0;
    int row_clicks = 0;
    ElementTest e([&](Window&, App&) {
        auto list = v_flex().id("list").w(px(100)).h(px(90)).overflow_y_scroll();
        for (int i = 0; i < 6; ++i) {
            // Six rows of 30 make 180 px of content in a 90 px list. Without flex_shrink_0 the
            // flex column could squeeze the rows to fit, leaving nothing to scroll.
            auto row = div().id(ElementId(int64_t(i))).h(px(30)).flex_shrink_0().bg(rgb(0xe0e0e0));
            if (i == 2) {
                row = std::move(row).on_click([&](const ClickEvent&, Window&, App&) { ++row_clicks; });
                // The offset counts from where the anchored element sits in row 2, so the menu
                // moves with the row when the list scrolls.
                row = std::move(row).child(deferred(
                    anchored()
                        .offset({ px(60), px(10) })
                        .child(div()
                                   .id("menu")
                                   .w(px(80))
                                   .h(px(60))
                                   .bg(rgb(0x0000ff))
                                   .on_click([&](const ClickEvent&, Window&, App&) { ++menu_clicks; }))));
            }
            list = std::move(list).child(std::move(row));
        }
        return into_any_element(div().size_full().bg(white()).child(std::move(list)));
    });
    auto& w = e.platform_window();
    w.simulate_scroll_wheel({ px(20), px(20) }, ScrollDelta { ScrollUnit::Pixels, 0, -30 });

    // Row 2 now starts at y 30, so the menu spans 60..140 × 40..100: across the list's right
    // edge (x 100) and its bottom edge (y 90).
    const PixelBuffer& frame = w.last_frame();
    EXPECT_EQ(frame.pixel(70, 45), blue_pixel) << "inside the list";
    EXPECT_EQ(frame.pixel(130, 45), blue_pixel) << "right of the list's clip";
    EXPECT_EQ(frame.pixel(70, 95), blue_pixel) << "below the list's clip";
    EXPECT_EQ(frame.pixel(139, 99), blue_pixel);
    EXPECT_EQ(frame.pixel(141, 45), white_pixel);
    EXPECT_EQ(frame.pixel(130, 101), white_pixel);
    EXPECT_EQ(frame.pixel(20, 45), row_pixel) << "rows still paint under their clip";
    EXPECT_EQ(frame.pixel(20, 95), white_pixel) << "rows scrolled below the list stay clipped";

    // (130, 95) is past both the right and the bottom edge of the list, so a menu hit tested with
    // the list's clip would miss this click.
    w.simulate_click({ px(130), px(95) });
    EXPECT_EQ(menu_clicks, 1) << "a click outside the list reaches the menu";
    w.simulate_click({ px(70), px(45) });
    EXPECT_EQ(menu_clicks, 2) << "over the row the menu is on top";
    EXPECT_EQ(row_clicks, 1) << "the row beneath sees the click too; the menu does not block it";
}

TEST(Overlays, AnchoredPlacementFlipsAndThenKeepsInsideTheWindow) {
    const Bounds<Pixels> window = rect(0, 0, 800, 600);
    const Size<Pixels> menu { px(100), px(30) };
    struct Case {
        const char* name;
        Point<Pixels> anchor;
        AnchoredOptions options;
        Bounds<Pixels> expected;
        // The menu corner that ends up at the anchor; after a flip it differs from the requested
        // one.
        AnchorCorner corner;
    };
    using enum AnchorCorner;
    // The offset of 4 is reversed by a vertical flip. An anchor at y 580 would put the menu at
    // 584..614, past 600, so it goes to 580 - 4 - 30 = 546.
    const AnchoredOptions below { TopLeft, { px(0), px(4) } };
    const AnchoredOptions snap { TopLeft, {}, AnchoredFitMode::SnapToWindow };
    // The margin narrows the usable height to 4..596, so an anchor at y 570, whose menu would end
    // at 600, flips to 540.
    const AnchoredOptions margin { TopLeft, {}, AnchoredFitMode::SwitchAnchor, px(4) };
    std::vector<Case> cases = {
        { "fits as asked", { px(100), px(100) }, below, rect(100, 104, 100, 30), TopLeft },
        { "near the bottom: flips above, offset mirrored",
          { px(100), px(580) },
          below,
          rect(100, 546, 100, 30),
          BottomLeft },
        { "near the right: flips left", { px(750), px(100) }, below, rect(650, 104, 100, 30), TopRight },
        { "bottom-right corner: flips both",
          { px(750), px(590) },
          below,
          rect(650, 556, 100, 30),
          BottomRight },
        { "top edge with a bottom corner: flips down",
          { px(200), px(10) },
          { BottomLeft },
          rect(200, 10, 100, 30),
          TopLeft },
        { "left edge with a right corner: flips right",
          { px(40), px(200) },
          { TopRight },
          rect(40, 200, 100, 30),
          TopLeft },
        { "centred near the left: clamped, nothing to flip",
          { px(20), px(200) },
          { TopCenter },
          rect(0, 200, 100, 30),
          TopCenter },
        { "right centre near the left: flips to left centre",
          { px(20), px(200) },
          { RightCenter },
          rect(20, 185, 100, 30),
          LeftCenter },
        { "snapping never flips", { px(750), px(590) }, snap, rect(700, 570, 100, 30), TopLeft },
        { "snapping keeps a margin",
          { px(790), px(-20) },
          { TopLeft, {}, AnchoredFitMode::SnapToWindow, px(8) },
          rect(692, 8, 100, 30),
          TopLeft },
        { "margin counts for flipping", { px(100), px(570) }, margin, rect(100, 540, 100, 30), BottomLeft },
        { "no room either side: the side with more room, then clamped",
          { px(100), px(20) },
          { BottomLeft, {}, AnchoredFitMode::SwitchAnchor, px(0) },
          rect(100, 20, 100, 30),
          TopLeft },
        { "whole pixels, halves away from zero",
          { px(10.5f), px(20.5f) },
          {},
          rect(11, 21, 100, 30),
          TopLeft },
    };
    for (const Case& c : cases) {
        AnchoredPlacement placement = place_anchored(c.anchor, menu, c.options, window);
        EXPECT_EQ(placement.bounds, c.expected) << c.name;
        EXPECT_EQ(placement.corner, c.corner) << c.name;
    }

    // Larger than the window: the near edge wins.
    AnchoredPlacement huge = place_anchored({ px(300), px(300) }, { px(900), px(700) }, margin, window);
    // Holding the far edge at x 796 would put the origin at -104; the margin of 4 on the near side
    // takes precedence.
    EXPECT_EQ(huge.bounds.origin, (Point<Pixels> { px(4), px(4) }));
}

} // namespace
} // namespace ui
