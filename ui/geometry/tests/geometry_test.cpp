#include "ui/geometry/color.h"
#include "ui/geometry/geometry.h"

#include <gtest/gtest.h>

namespace {

using ui::Bounds;
using ui::Pixels;
using ui::px;

TEST(Bounds, ContainsIsHalfOpenSoNeighboursNeverShareAPoint) {
    Bounds<Pixels> left { { px(0), px(0) }, { px(10), px(10) } };
    Bounds<Pixels> right { { px(10), px(0) }, { px(10), px(10) } };
    ui::Point<Pixels> edge { px(10), px(5) };
    EXPECT_FALSE(left.contains(edge));
    EXPECT_TRUE(right.contains(edge));
}

TEST(Bounds, IntersectionOfDisjointRectanglesIsEmpty) {
    Bounds<Pixels> a { { px(0), px(0) }, { px(10), px(10) } };
    Bounds<Pixels> b { { px(20), px(20) }, { px(5), px(5) } };
    EXPECT_TRUE(a.intersect(b).is_empty());
    Bounds<Pixels> c { { px(5), px(5) }, { px(10), px(10) } };
    EXPECT_EQ(a.intersect(c), (Bounds<Pixels> { { px(5), px(5) }, { px(5), px(5) } }));
}

TEST(Color, HexRoundTripsThroughHsla) {
    for (uint32_t hex : { 0x0066ccu, 0xff0000u, 0x00ff00u, 0x123456u, 0xffffffu, 0x000000u, 0x808080u }) {
        auto c = ui::rgb(hex).to_rgba();
        auto back = (static_cast<uint32_t>(std::lround(c.r * 255)) << 16) |
                    (static_cast<uint32_t>(std::lround(c.g * 255)) << 8) | static_cast<uint32_t>(std::lround(c.b * 255));
        EXPECT_EQ(back, hex) << std::hex << hex;
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
}

} // namespace
