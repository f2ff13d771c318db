/*
 * Pins down the edge behaviour of rectangles and the arithmetic of colours: which neighbour owns a
 * shared edge, what an empty overlap looks like, and how hex conversion, alpha scaling and
 * blending come out. Each test builds its own values, so they share no state and can run in any
 * order.
 */
#include "ui/geometry/color.h"
#include "ui/geometry/geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using ui::Bounds;
using ui::Pixels;
using ui::px;

TEST(Bounds, ContainsIsHalfOpenSoNeighboursNeverShareAPoint) {
    Bounds<Pixels> left { { px(0), px(0) }, { px(10), px(10) } };
    Bounds<Pixels> right { { px(10), px(0) }, { px(10), px(10) } };
    // x = 10 is the far edge of `left`, where the test is `<`, and the near edge of `right`, where
    // it is `>=`.
    ui::Point<Pixels> edge { px(10), px(5) };
    EXPECT_FALSE(left.contains(edge));
    EXPECT_TRUE(right.contains(edge));
}

TEST(Bounds, IntersectionOfDisjointRectanglesIsEmpty) {
    Bounds<Pixels> a { { px(0), px(0) }, { px(10), px(10) } };
    Bounds<Pixels> b { { px(20), px(20) }, { px(5), px(5) } };
    // The corners start at (20, 20) while the nearer far edges are at 10; intersect() raises those
    // to 20, giving zero width and height instead of -10.
    EXPECT_TRUE(a.intersect(b).is_empty());
    Bounds<Pixels> c { { px(5), px(5) }, { px(10), px(10) } };
    EXPECT_EQ(a.intersect(c), (Bounds<Pixels> { { px(5), px(5) }, { px(5), px(5) } }));
}

TEST(Color, HexRoundTripsThroughHsla) {
    for (uint32_t hex : { 0x0066ccu, 0xff0000u, 0x00ff00u, 0x123456u, 0xffffffu, 0x000000u, 0x808080u }) {
        auto c = ui::rgb(hex).to_rgba();
        // Rounding rather than truncating absorbs small float errors from the conversion, so the
        // packed value can be compared exactly.
        auto back = (static_cast<uint32_t>(std::lround(c.r * 255)) << 16) |
                    (static_cast<uint32_t>(std::lround(c.g * 255)) << 8) |
                    static_cast<uint32_t>(std::lround(c.b * 255));
        EXPECT_EQ(back, hex) << std::hex << hex;
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
}

TEST(Color, OpacityAndFadeOutKeepAlphaWithinRange) {
    struct Case {
        float alpha;
        float factor;
        float opacity;
        float faded;
    };
    // The expected values take the factor as limited to 0..1 and NaN as 0: opacity is alpha ×
    // factor, fade_out is alpha × (1 - factor). So 0.5 with factor 3 gives 0.5 and 0.
    const Case cases[] = {
        { 0.8f, 0.5f, 0.4f, 0.4f }, { 0.5f, 3.0f, 0.5f, 0.0f }, { 0.5f, -1.0f, 0.0f, 0.5f },
        { 1.0f, 1.0f, 1.0f, 0.0f }, { 1.0f, NAN, 0.0f, 1.0f },  { 0.6f, 0.0f, 0.0f, 0.6f },
    };
    for (const Case& c : cases) {
        ui::Hsla color = ui::hsla(0.5f, 0.5f, 0.5f, c.alpha);
        EXPECT_FLOAT_EQ(color.opacity(c.factor).a, c.opacity) << c.alpha << " x " << c.factor;
        EXPECT_FLOAT_EQ(color.fade_out(c.factor).a, c.faded) << c.alpha << " fade " << c.factor;
        EXPECT_EQ(color.opacity(c.factor).h, color.h);
    }
}

// In the last case the lower layer shows through the uncovered half of the upper one: 0.5 + 0.5 ×
// 0.5 = 0.75.
TEST(Color, BlendCompositesSourceOver) {
    ui::Hsla red = ui::rgb(0xff0000);
    ui::Hsla blue = ui::rgb(0x0000ff);
    // Opaque on top hides what is below; transparent leaves it.
    EXPECT_EQ(red.blend(blue), blue);
    EXPECT_EQ(red.blend(blue.opacity(0)), red);
    // Half blue over opaque red is an even mix, still opaque.
    ui::Rgba mixed = red.blend(blue.opacity(0.5f)).to_rgba();
    EXPECT_NEAR(mixed.r, 0.5f, 1e-4);
    EXPECT_NEAR(mixed.g, 0.0f, 1e-4);
    EXPECT_NEAR(mixed.b, 0.5f, 1e-4);
    EXPECT_NEAR(mixed.a, 1.0f, 1e-6);
    // Two half-transparent layers cover three quarters.
    EXPECT_NEAR(red.opacity(0.5f).blend(blue.opacity(0.5f)).a, 0.75f, 1e-6);
}

} // namespace
