#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ui/platform/sdl/desktop_settings.h"
#include "ui/platform/sdl/url_opener.h"
#include "ui/platform/sdl/window_icon.h"

#include <cairo.h>

namespace ui {
namespace {

TEST(UrlOpener, OnlyTextWithASchemeIsHandedOver) {
    struct Case {
        const char* url;
        bool openable;
    };
    for (const Case& c : std::initializer_list<Case> { { "https://example.com/a?b=c&d", true },
                                                       { "quenza://oauth/callback?code=1", true },
                                                       { "mailto:someone@example.com", true },
                                                       { "--help", false },
                                                       { "-x:y", false },
                                                       { "example.com", false },
                                                       { ":nothing", false },
                                                       { "https://a/\nb", false },
                                                       { "ht tp://a", false } }) {
        EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
    }
    EXPECT_FALSE(spawn_url_opener("--version", "true"));
    EXPECT_FALSE(spawn_url_opener("https://example.com", "no-such-program-for-quenza-tests"));
}

TEST(UrlOpener, TheUrlReachesTheProgramAsOneArgumentWithoutAShell) {
    // mkdir makes a directory named exactly like its argument, in the working directory the
    // child inherits; through a shell, `touch` would have made a file "b".
    auto dir = std::filesystem::temp_directory_path() / "quenza-url-opener-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ASSERT_TRUE(spawn_url_opener("x:a;touch b", "mkdir"));
    std::filesystem::current_path(previous);
    // The child runs on its own; wait (bounded) for its directory.
    for (int i = 0; i < 300 && !std::filesystem::exists(dir / "x:a;touch b"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x:a;touch b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
    std::filesystem::remove_all(dir);
}

TEST(DesktopSettings, ThemeNamesAndDefaults) {
    EXPECT_EQ(appearance_for_theme("Adwaita-dark"), WindowAppearance::Dark);
    EXPECT_EQ(appearance_for_theme("Yaru-Dark"), WindowAppearance::Dark);
    EXPECT_EQ(appearance_for_theme("Adwaita"), WindowAppearance::Light);
    EXPECT_EQ(appearance_for_theme("darkness"), WindowAppearance::Light);

    // The memory backend holds the schema's defaults: light, animations on.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    DesktopSettings settings;
    EXPECT_EQ(settings.read(), DesktopAppearance {});
}

std::vector<uint8_t> png_of(int width, int height, uint32_t first_pixel, bool fill = false) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    std::fill_n(data, fill ? size_t(width) * size_t(height) : 1, first_pixel);
    cairo_surface_mark_dirty(surface);
    std::vector<uint8_t> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* chunk, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), chunk, chunk + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

TEST(WindowIcon, PngBecomesStraightAlphaArgb) {
    // Premultiplied half-transparent red: 0x80800000.
    auto icon = decode_window_icon(png_of(2, 1, 0x80800000));
    ASSERT_TRUE(icon) << icon.error().chain();
    EXPECT_EQ(icon->width, 2);
    EXPECT_EQ(icon->height, 1);
    uint32_t first = 0;
    std::memcpy(&first, icon->argb.data(), 4);
    EXPECT_EQ(first >> 24, 0x80u);
    EXPECT_EQ(first >> 16 & 0xFF, 0xFFu);
    EXPECT_EQ(first & 0xFFFF, 0u);

    EXPECT_FALSE(decode_window_icon(std::vector<uint8_t> { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0 }));
    EXPECT_FALSE(decode_window_icon(png_of(1100, 1, 0)));
    auto truncated = png_of(4, 4, 0);
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(decode_window_icon(truncated));
}

TEST(WindowIcon, LargePicturesAreScaledDownKeepingTheirShape) {
    auto icon = decode_window_icon(png_of(1024, 512, 0xFF00FF00, true));
    ASSERT_TRUE(icon) << icon.error().chain();
    EXPECT_EQ(icon->width, 256);
    EXPECT_EQ(icon->height, 128);
    ASSERT_EQ(icon->argb.size(), size_t(256) * 128 * 4);
    uint32_t middle = 0;
    std::memcpy(&middle, icon->argb.data() + (size_t(64) * 256 + 128) * 4, 4);
    EXPECT_EQ(middle, 0xFF00FF00u);

    auto small = decode_window_icon(png_of(256, 256, 0xFF0000FF));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 256);
}

} // namespace
} // namespace ui
