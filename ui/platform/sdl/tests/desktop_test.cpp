/*
 * Checks the SDL desktop helpers from the outside: which text is passed to a URL-opening program,
 * how a theme name becomes light or dark, how a window is fitted into the work area, and how PNG
 * bytes become icon pixels. The URL tests start real child processes, and one of them changes the
 * working directory of the test process for a moment because the child inherits it. The icon tests
 * build their input with cairo in png_of and pass the bytes to decode_window_icon, so no picture
 * files are needed. Rules with many variants are written as tables whose failure message names the
 * case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "ui/platform/sdl/desktop_settings.h"
#include "ui/platform/sdl/url_opener.h"
#include "ui/platform/sdl/window_icon.h"
#include "ui/platform/sdl/x11_frame.h"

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
    // The program "true" exists, so a false result here comes from the check on the URL. The next
    // line turns this round: the URL is acceptable and the program cannot be started.
    EXPECT_FALSE(spawn_url_opener("--version", "true"));
    EXPECT_FALSE(spawn_url_opener("https://example.com", "no-such-program-for-quenza-tests"));
}

TEST(UrlOpener, TheUrlReachesTheProgramAsOneArgumentWithoutAShell) {
    // mkdir makes a directory named exactly like its argument, in the working directory the
    // child inherits; through a shell, `touch` would have made a file "b".
    auto dir = std::filesystem::temp_directory_path() / "quenza-url-opener-test";
    // A directory left by an earlier run would make mkdir fail and still satisfy the check below,
    // so the test starts from an empty one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ASSERT_TRUE(spawn_url_opener("x:a;touch b", "mkdir"));
    // The child got its working directory when it was spawned, so the parent can go back at once
    // without waiting for mkdir to finish.
    std::filesystem::current_path(previous);
    // The child runs on its own; wait (bounded) for its directory.
    for (int i = 0; i < 300 && !std::filesystem::exists(dir / "x:a;touch b"); ++i) {
        // At most 300 waits of 10 ms, about three seconds, before the checks below decide.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x:a;touch b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b"));
    std::filesystem::remove_all(dir);
}

TEST(DesktopSettings, ThemeNamesAndDefaults) {
    // The "-dark" ending counts in either letter case, while "darkness" merely starts with the
    // word and stays light.
    EXPECT_EQ(appearance_for_theme("Adwaita-dark"), WindowAppearance::Dark);
    EXPECT_EQ(appearance_for_theme("Yaru-Dark"), WindowAppearance::Dark);
    EXPECT_EQ(appearance_for_theme("Adwaita"), WindowAppearance::Light);
    EXPECT_EQ(appearance_for_theme("darkness"), WindowAppearance::Light);

    // The memory backend holds the schema's defaults: light, animations on.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // The backend variable has to be set before this constructor runs, because GSettings chooses
    // its backend on first use and would otherwise read the user's real settings.
    DesktopSettings settings;
    EXPECT_EQ(settings.read(), DesktopAppearance {});
}

// Encodes a picture in memory. Pixels are premultiplied ARGB as cairo stores them; without fill
// just the top left one is set and the rest keep cairo's initial transparent zero.
std::vector<uint8_t> png_of(int width, int height, uint32_t first_pixel, bool fill = false) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // Cairo's ARGB32 rows are exactly width * 4 bytes, so the whole picture can be filled as one
    // run. Writing to the data directly needs the flush before it and the mark_dirty after it.
    std::fill_n(data, fill ? size_t(width) * size_t(height) : 1, first_pixel);
    cairo_surface_mark_dirty(surface);
    std::vector<uint8_t> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* chunk, unsigned int length) {
            // Cairo hands over the encoded file in pieces, so each one is appended to what is
            // already there.
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), chunk, chunk + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

// Content plus frame stays inside the work area, short of filling it (window managers take a
// window that fills it for a maximised one); a placed window moves no further than it must.
TEST(FitToWorkArea, TheFrameStaysInsideTheWorkArea) {
    const FrameExtents frame { .left = 1, .right = 1, .top = 20, .bottom = 1 };
    // The largest content here is 1600 - 1 - 1 - 1 = 1597 wide and 970 - 20 - 1 - 1 = 948 high,
    // the last 1 being the gap that keeps it short of full. Its top left is (0 + 1, 30 + 20) = (1,
    // 50).
    const SDL_Rect work { 0, 30, 1600, 970 };
    struct Case {
        const char* name;
        SDL_Rect content;
        bool placed;
        SDL_Rect fitted;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "fits: unchanged", { 100, 200, 800, 600 }, true, { 100, 200, 800, 600 } },
             { "as tall as the work area", { 20, 30, 1560, 970 }, true, { 20, 50, 1560, 948 } },
             { "content and frame exactly fill it", { 1, 50, 1598, 949 }, true, { 1, 50, 1597, 948 } },
             { "above the work area", { 10, 0, 400, 300 }, true, { 10, 50, 400, 300 } },
             { "past the right and bottom", { 1500, 900, 400, 300 }, true, { 1199, 699, 400, 300 } },
             { "not placed: centred", { 0, 0, 800, 600 }, false, { 400, 224, 800, 600 } },
             { "larger both ways, not placed", { 0, 0, 3000, 3000 }, false, { 1, 50, 1597, 948 } },
         }) {
        // A placed window past the edge ends at x = 1600 - 1 - 400 = 1199 and y = 1000 - 1 - 300 =
        // 699. An unplaced 800x600 one is centred with its frame: y = 30 + (970 - 621) / 2 + 20 =
        // 224, the half pixel dropped.
        SDL_Rect got = fit_to_work_area(c.content, frame, work, c.placed);
        EXPECT_EQ((std::array { got.x, got.y, got.w, got.h }),
                  (std::array { c.fitted.x, c.fitted.y, c.fitted.w, c.fitted.h }))
            << c.name;
    }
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
    // Undoing the premultiplication gives 0x80 * 0xFF / 0x80 = 0xFF, so red is back at full
    // strength while alpha stays 0x80.
    EXPECT_EQ(first >> 16 & 0xFF, 0xFFu);
    EXPECT_EQ(first & 0xFFFF, 0u);

    EXPECT_FALSE(decode_window_icon(std::vector<uint8_t> { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0 }));
    // A side of 1100 pixels is refused, whereas the next test has 1024 accepted and scaled down.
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
    // Row 64, column 128 of the 256 pixel wide result, at four bytes a pixel. It lies well inside
    // the picture, and a uniform fill must keep its exact colour through scaling.
    std::memcpy(&middle, icon->argb.data() + (size_t(64) * 256 + 128) * 4, 4);
    EXPECT_EQ(middle, 0xFF00FF00u);

    // A side of exactly 256 is already at the limit and keeps its size.
    auto small = decode_window_icon(png_of(256, 256, 0xFF0000FF));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 256);
}

} // namespace
} // namespace ui
