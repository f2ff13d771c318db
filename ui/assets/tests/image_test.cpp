/*
 * Decodes small files from the test data and compares exact pixels or error messages. The failures
 * cover each stage in turn: an unknown signature, dimensions over the limits, and data that breaks
 * off after a good start.
 */
#include <gtest/gtest.h>

#include <array>

#include "ui/assets/asset_source.h"
#include "ui/assets/image.h"
#include "ui/assets/tests/test_data.h"

namespace ui {
namespace {

// A file that cannot be loaded becomes empty input, which `decode_image` then refuses.
std::vector<uint8_t> load(const char* name) {
    DirectoryAssetSource assets(assets_test_data());
    auto bytes = assets.load(name);
    return bytes ? *bytes : std::vector<uint8_t> {};
}

std::array<int, 4> bgra_at(const DecodedImage& image, uint32_t x, uint32_t y) {
    // Pixel (1, 1) of a 3 pixel wide image starts at byte (3 + 1) × 4 = 16.
    const uint8_t* p = &image.bgra[(size_t(y) * image.width + x) * 4];
    return { p[0], p[1], p[2], p[3] };
}

// pixels.png is 3×2 RGBA: red, green at alpha 128, transparent blue; white, black, white at
// alpha 64.
TEST(ImageTest, PngDecodesToPremultipliedBgra) {
    auto image = decode_image(load("pixels.png"));
    ASSERT_TRUE(image) << image.error().message();
    ASSERT_EQ(image->width, 3u);
    ASSERT_EQ(image->height, 2u);
    ASSERT_EQ(image->bgra.size(), 24u);
    EXPECT_EQ(bgra_at(*image, 0, 0), (std::array { 0, 0, 255, 255 }));
    // Green 255 at alpha 128 is stored as (255 × 128 + 127) / 255 = 128.
    EXPECT_EQ(bgra_at(*image, 1, 0), (std::array { 0, 128, 0, 128 }));
    EXPECT_EQ(bgra_at(*image, 2, 0), (std::array { 0, 0, 0, 0 }));
    EXPECT_EQ(bgra_at(*image, 0, 1), (std::array { 255, 255, 255, 255 }));
    EXPECT_EQ(bgra_at(*image, 1, 1), (std::array { 0, 0, 0, 255 }));
    EXPECT_EQ(bgra_at(*image, 2, 1), (std::array { 64, 64, 64, 64 }));
}

TEST(ImageTest, HugeDimensionsAreRefusedBeforeDecoding) {
    // huge.png declares 100000×100000 pixels.
    auto image = decode_image(load("huge.png"));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(), "The image is too large (100000×100000 pixels).");
    // Limits are the caller's to tighten.
    auto small = decode_image(load("pixels.png"), ImageLimits { .max_width = 2 });
    // Only the width is over its limit here; the limits not named keep their defaults.
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().message(), "The image is too large (3×2 pixels).");
}

TEST(ImageTest, OtherInputIsAnError) {
    auto svg = decode_image(load("shapes.svg"));
    ASSERT_FALSE(svg);
    EXPECT_EQ(svg.error().message(), "The image format is not supported.");
    EXPECT_FALSE(decode_image({}));
    auto png = load("pixels.png");
    // Half the file still has the PNG signature, so it passes the format check and fails in the
    // decoder.
    png.resize(png.size() / 2);
    auto truncated = decode_image(png);
    ASSERT_FALSE(truncated);
    EXPECT_TRUE(truncated.error().message().starts_with("The image could not be decoded"));
}

} // namespace
} // namespace ui
