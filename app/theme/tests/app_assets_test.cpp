// The built-in assets: served by exact path, everything else from the fallback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/theme/app_assets.h"

namespace quenza::theme {
namespace {

// The tests read the real icon files. Without the environment variable the folder is looked up
// relative to the working directory, which must then be the source root.
std::filesystem::path assets_folder() {
    const char* source = std::getenv("QUENZA_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "assets";
}

// Answers every path with the path itself, so a test sees where a request went.
class EchoSource final : public ui::AssetSource {
public:
    base::Result<std::vector<uint8_t>> load(std::string_view path) const override {
        // The prefix tells a fallback answer apart from the contents of a built-in file.
        std::string text = "fallback:" + std::string(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    }
};

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(AppAssetsTest, BuiltInPathsMatchExactlyAndTheRestGoToTheFallback) {
    auto assets = AppAssets::load_from(assets_folder(), std::make_unique<EchoSource>());
    ASSERT_TRUE(assets) << assets.error().chain();
    EXPECT_EQ(AppAssets::built_in_paths().size(), 30u);

    auto icon = (*assets)->load("icons/app.png");
    ASSERT_TRUE(icon);
    // The checks below index up to byte 23, so a shorter file has to stop the test here.
    ASSERT_GT(icon->size(), 24u);
    // A PNG file starts with a non-text byte, so the letters are bytes 1 to 3.
    EXPECT_EQ(text({ icon->begin() + 1, icon->begin() + 4 }), "PNG");
    // Width and height from the header: 1024 by 1024.
    EXPECT_EQ((*icon)[18] * 256 + (*icon)[19], 1024);
    // PNG stores sizes as four bytes, highest first. Only the low two are read: 4 * 256 + 0 =
    // 1024.
    EXPECT_EQ((*icon)[22] * 256 + (*icon)[23], 1024);

    for (std::string_view path : AppAssets::built_in_paths()) {
        auto bytes = (*assets)->load(path);
        ASSERT_TRUE(bytes) << path;
        if (path.ends_with(".svg")) {
            // An icon without `currentColor` would not follow the text colour it is drawn in.
            EXPECT_NE(text(*bytes).find("currentColor"), std::string::npos) << path;
        }
    }
    // Near misses of listed paths: a capital letter, a doubled slash, a missing extension, an
    // unlisted icon and the bare folder. Each must reach the fallback with its spelling unchanged.
    for (const char* other :
         { "icons/Flag.svg", "icons//flag.svg", "icons/flag", "icons/check.svg", "icons" }) {
        auto bytes = (*assets)->load(other);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(text(*bytes), std::string("fallback:") + other);
    }
}

TEST(AppAssetsTest, AMissingBuiltInFileIsAnError) {
    // The fallback could answer any path, yet it does not stand in for a built-in file that cannot
    // be opened.
    auto assets = AppAssets::load_from("/nonexistent-assets", std::make_unique<EchoSource>());
    EXPECT_FALSE(assets);
}

} // namespace
} // namespace quenza::theme
