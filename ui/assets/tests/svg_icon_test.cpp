/*
 * Tests rasterising alone, then the cache in memory, then the masks on disk. The disk tests
 * overwrite the coverage in a mask file with a marker value, so the mask that comes back tells
 * whether the file was read or the icon drawn again. The fixture makes a new cache for each icon
 * it asks for, which stands in for a new start of the app: only the files carry over.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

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
    // At scale 2 the rectangle covers columns 0 to 15, and the dot's centre moves from (12, 4) to
    // (24, 8).
    EXPECT_EQ(mask->at(4, 16), 255);      // inside the rectangle
    EXPECT_EQ(mask->at(15, 31), 255);     // its bottom-right pixel
    EXPECT_EQ(mask->at(16, 16), 0);       // just right of it
    // Half opacity is 127.5 of 255, hence the small tolerance.
    EXPECT_NEAR(mask->at(24, 8), 128, 2); // the dot's centre
    EXPECT_EQ(mask->at(30, 30), 0);

    // A wider box keeps the aspect and centres the drawing: the rectangle starts 8 px in.
    auto wide = rasterize_svg(*bytes, { px(32), px(16) }, 1);
    ASSERT_TRUE(wide);
    // The 16 px drawing leaves 16 px of the 32 px box, 8 on each side, so columns 7 and 9 lie on
    // either side of the rectangle's left edge.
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
    // These are pointers: the same address means the second call made no new mask.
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
    // A drawing failure is reported with the icon's path, while the failed load above keeps the
    // asset source's own message.
    EXPECT_EQ(broken.error().message(), "The icon \"broken.svg\" could not be shown.");
    auto bytes = assets.load("shapes.svg");
    // 100000 is over the 4096 pixel side limit, so this fails before librsvg sees the document.
    EXPECT_FALSE(rasterize_svg(*bytes, { px(100000), px(16) }, 1));
    auto empty = rasterize_svg(*bytes, { px(0), px(16) }, 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->alpha.empty());
}

// One asset whose bytes a test can change.
class OneAsset final : public AssetSource {
public:
    std::vector<uint8_t> bytes;
    // Any path gives the current bytes, so a test can change the icon without changing its path.
    base::Result<std::vector<uint8_t>> load(std::string_view) const override { return bytes; }
};

// A scratch folder for mask files, removed after the test.
class SvgMaskFolder : public ::testing::Test {
protected:
    SvgMaskFolder() {
        static int next = 0;
        // The process id separates test runs going on at once, and the counter separates the
        // fixtures within one run.
        folder = std::filesystem::temp_directory_path() /
                 ("quenza-masks-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
        std::filesystem::remove_all(folder);
        shapes.bytes = *DirectoryAssetSource(assets_test_data()).load("shapes.svg");
    }
    ~SvgMaskFolder() override { std::filesystem::remove_all(folder); }

    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> found;
        // With an error code a missing folder gives an empty list instead of an exception; the
        // folder does not exist until the first mask is written.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            found.push_back(entry.path());
        }
        return found;
    }
    // Replaces the coverage at the end of a mask file, keeping its header.
    static void mark(const std::filesystem::path& file, size_t pixels, uint8_t value) {
        // Opening for input as well as output keeps the existing content; output alone would empty
        // the file and lose the header.
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        // Counting back from the end finds the coverage without knowing the header's size.
        io.seekp(-std::streamoff(pixels), std::ios::end);
        std::string marker(pixels, char(value));
        io.write(marker.data(), std::streamsize(marker.size()));
    }
    AlphaMask icon(const std::filesystem::path& mask_folder, float scale = 2) {
        SvgIconCache cache(shapes, mask_folder);
        auto mask = cache.icon("shapes.svg", { px(16), px(16) }, scale);
        EXPECT_TRUE(mask) << mask.error().message();
        // Returned by copy, because the cache and the mask it owns are gone when this function
        // returns.
        return mask ? **mask : AlphaMask {};
    }

    std::filesystem::path folder;
    OneAsset shapes;
};

TEST_F(SvgMaskFolder, AKeptMaskIsWhatTheNextStartDraws) {
    AlphaMask drawn = icon(folder);
    // The empty path turns the disk masks off, so this one is always rasterised and adds no file.
    EXPECT_EQ(drawn.alpha, icon({}).alpha) << "the same mask as without a folder";
    auto kept = files();
    ASSERT_EQ(kept.size(), 1u);
    // Read back as it is: a marker written into the file comes back, so nothing was rasterised.
    mark(kept[0], 32 * 32, 7);
    AlphaMask read = icon(folder);
    EXPECT_EQ(read.width, 32u);
    // A drawn mask holds 255 inside the rectangle and 0 outside, so sevens throughout can only
    // come from the file.
    EXPECT_EQ(read.alpha, std::vector<uint8_t>(32 * 32, 7));
    icon(folder, 1);
    // Scale 1 makes 16×16 device pixels, and the size is part of the file's name.
    EXPECT_EQ(files().size(), 2u) << "another device size is another file";
}

TEST_F(SvgMaskFolder, AChangedIconOrADamagedFileIsRasterisedAgain) {
    AlphaMask drawn = icon({});
    struct Case {
        const char* name;
        std::function<void(OneAsset&, const std::filesystem::path&)> spoil;
    };
    const Case cases[] = {
        { "the icon changed",
          [](OneAsset& icon, const std::filesystem::path&) {
              // An XML comment changes the content hash but not the picture, so the expected mask
              // stays the same while the marked file no longer matches.
              std::string comment = "<!-- redrawn -->";
              icon.bytes.insert(icon.bytes.end(), comment.begin(), comment.end());
          } },
        { "the file is cut short",
          [](OneAsset&, const std::filesystem::path& file) {
              // The header still matches, so it is the read of the coverage that comes up one byte
              // short.
              std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
          } },
        { "the file is longer",
          [](OneAsset&, const std::filesystem::path& file) {
              // Here the coverage reads in full, and only the check for the end of the file
              // notices the extra byte.
              std::ofstream(file, std::ios::binary | std::ios::app).put('\0');
          } },
    };
    std::vector<uint8_t> original = shapes.bytes;
    for (const Case& c : cases) {
        // Each case starts with no folder and the original bytes, so the one file found below is
        // its own.
        std::filesystem::remove_all(folder);
        shapes.bytes = original;
        icon(folder);
        auto kept = files();
        ASSERT_EQ(kept.size(), 1u) << c.name;
        // Marked before it is spoiled: if the spoiled file were still accepted, sevens would come
        // back and the comparison would fail.
        mark(kept[0], 32 * 32, 7);
        c.spoil(shapes, kept[0]);
        EXPECT_EQ(icon(folder).alpha, drawn.alpha) << c.name;
    }
}

} // namespace
} // namespace ui
