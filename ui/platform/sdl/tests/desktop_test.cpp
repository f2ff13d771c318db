#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "ui/platform/sdl/desktop_settings.h"
#include "ui/platform/sdl/url_opener.h"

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

} // namespace
} // namespace ui
