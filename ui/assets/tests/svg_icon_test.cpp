#include <gtest/gtest.h>

#include "ui/assets/svg_icon.h"
#include "ui/assets/tests/test_data.h"

namespace ui {
namespace {

// shapes.svg (16×16): an opaque rectangle over the left half and a half-transparent dot
// of radius 2 at (12, 4). Colours don't matter to a mask.
TEST(SvgIconTest, MaskHasTheShapeAtSizeAndScale) {
    DirectoryAssetSource assets(assets_test_data());
    auto bytes = assets.load("shapes.svg");
    ASSERT_TRUE(bytes);
    auto mask = rasterize_svg(*bytes, { px(16), px(16) }, 2);
    ASSERT_TRUE(mask) << mask.error().message();
    EXPECT_EQ(mask->width, 32u);
    EXPECT_EQ(mask->height, 32u);
    EXPECT_EQ(mask->at(4, 16), 255);      // inside the rectangle
    EXPECT_EQ(mask->at(15, 31), 255);     // its bottom-right pixel
    EXPECT_EQ(mask->at(16, 16), 0);       // just right of it
    EXPECT_NEAR(mask->at(24, 8), 128, 2); // the dot's centre
    EXPECT_EQ(mask->at(30, 30), 0);

    // A wider box keeps the aspect and centres the drawing: the rectangle starts 8 px in.
    auto wide = rasterize_svg(*bytes, { px(32), px(16) }, 1);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->at(7, 8), 0);
    EXPECT_EQ(wide->at(9, 8), 255);
}

TEST(SvgIconTest, CacheKeepsOneMaskPerPathSizeAndScale) {
    DirectoryAssetSource assets(assets_test_data());
    SvgIconCache cache(assets);
    auto first = cache.icon("shapes.svg", { px(16), px(16) }, 1);
    ASSERT_TRUE(first);
    auto again = cache.icon("shapes.svg", { px(16), px(16) }, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(*first, *again);
    auto scaled = cache.icon("shapes.svg", { px(16), px(16) }, 2);
    ASSERT_TRUE(scaled);
    EXPECT_NE(*first, *scaled);
    EXPECT_EQ((*scaled)->width, 32u);
}

TEST(SvgIconTest, BadIconsAreErrors) {
    DirectoryAssetSource assets(assets_test_data());
    SvgIconCache cache(assets);
    auto missing = cache.icon("icons/none.svg", { px(16), px(16) }, 1);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "The asset \"icons/none.svg\" was not found.");
    auto broken = cache.icon("broken.svg", { px(16), px(16) }, 1);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "The icon \"broken.svg\" could not be shown.");
    auto bytes = assets.load("shapes.svg");
    EXPECT_FALSE(rasterize_svg(*bytes, { px(100000), px(16) }, 1));
    auto empty = rasterize_svg(*bytes, { px(0), px(16) }, 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->alpha.empty());
}

} // namespace
} // namespace ui
