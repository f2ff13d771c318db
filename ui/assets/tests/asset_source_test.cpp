/*
 * Checks the path rules alone, then both kinds of source against real files. The fallback test
 * puts a scratch folder in front of the test data, so the content that comes back shows which
 * source answered.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ui/assets/asset_source.h"
#include "ui/assets/tests/test_data.h"

namespace ui {
namespace {

TEST(AssetSourceTest, PathsThatCouldLeaveTheFolderAreInvalid) {
    struct Case {
        const char* path;
        bool valid;
    };
    // The rules look at the text, not at where a path would lead, so a ".." is refused even after
    // a folder name.
    for (auto c : { Case { "icons/check.svg", true }, Case { "app.png", true }, Case { "a/b/c.svg", true },
                    Case { "", false }, Case { "/etc/passwd", false }, Case { "../secret", false },
                    Case { "icons/../../x", false }, Case { "icons//x.svg", false }, Case { "./x", false },
                    Case { "icons/", false }, Case { "icons\\x.svg", false } }) {
        EXPECT_EQ(is_valid_asset_path(c.path), c.valid) << c.path;
    }
}

TEST(AssetSourceTest, DirectorySourceLoadsFilesUnderItsRoot) {
    DirectoryAssetSource source(assets_test_data());
    auto bytes = source.load("shapes.svg");
    ASSERT_TRUE(bytes) << bytes.error().message();
    std::string text(bytes->begin(), bytes->end());
    EXPECT_NE(text.find("<svg"), std::string::npos);

    auto missing = source.load("icons/nope.svg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "The asset \"icons/nope.svg\" was not found.");

    // This path leads back to a file that exists, so only the path check can refuse it.
    auto escaping = source.load("../data/shapes.svg");
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().message(), "\"../data/shapes.svg\" is not a valid asset path.");
}

TEST(AssetSourceTest, FallbackSourceTriesThePrimaryFirst) {
    auto temp = std::filesystem::temp_directory_path() / ("quenza-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp);
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // loaded.
    std::ofstream(temp / "shapes.svg") << "primary";
    FallbackAssetSource source(std::make_unique<DirectoryAssetSource>(temp),
                               std::make_unique<DirectoryAssetSource>(assets_test_data()));
    auto own = source.load("shapes.svg");
    ASSERT_TRUE(own);
    EXPECT_EQ(std::string(own->begin(), own->end()), "primary");
    // Only the test data has this file, so it comes from the fallback.
    EXPECT_TRUE(source.load("pixels.png"));
    EXPECT_FALSE(source.load("none.png"));
    std::filesystem::remove_all(temp);
}

} // namespace
} // namespace ui
