// Remembered window bounds: the observer writes every reported change except in full screen,
// and the store keeps them, and ignores unusable rows, across a restart.

#include <gtest/gtest.h>

#include "app/preferences.h"
#include "app/theme/window_bounds.h"
#include "base/sqlite.h"
#include "tests/support/temp_dir.h"
#include "ui/elements/div.h"
#include "ui/platform/headless_platform.h"

namespace quenza {
namespace {

struct Empty {
    ui::Subscription bounds;
    ui::AnyElement render(ui::Window&, ui::Context<Empty>&) { return ui::into_any_element(ui::div()); }
};

// A window at 10,20 sized 760×560 whose bounds are remembered as "main".
class RememberedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto preferences = Preferences::open(dir.file("tasks.sqlite3"));
        ASSERT_TRUE(preferences);
        app.set_global(std::move(*preferences));
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { { ui::px(10), ui::px(20) }, { ui::px(760), ui::px(560) } };
        auto handle = app.open_window(options, [&](ui::Window& window, ui::App& app) {
            view = app.new_entity_in<Empty>(window, [](ui::Window& window, ui::Context<Empty>& cx) {
                return Empty { theme::remember_window_bounds("main", window, cx) };
            });
            window.set_root_view(*view);
        });
        ASSERT_TRUE(handle);
        window = platform.last_window();
    }

    Preferences& stored() { return app.global<Preferences>(); }

    test_support::TempDir dir;
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    std::optional<ui::Entity<Empty>> view;
    ui::HeadlessWindow* window = nullptr;
};

TEST_F(RememberedWindowTest, EveryReportedChangeIsWrittenExceptInFullScreen) {
    auto& stored = this->stored();
    EXPECT_FALSE(stored.value("window.main"));

    window->simulate_move({ ui::px(10.5F), ui::px(20.25F) });
    EXPECT_EQ(stored.value("window.main"), "10.5,20.25,760,560");
    window->simulate_resize({ ui::px(800), ui::px(600) });
    EXPECT_EQ(stored.value("window.main"), "10.5,20.25,800,600");

    // Full screen leaves the last windowed bounds.
    window->simulate_fullscreen(true);
    window->simulate_resize({ ui::px(1920), ui::px(1080) });
    window->simulate_move({ ui::px(0), ui::px(0) });
    EXPECT_EQ(stored.value("window.main"), "10.5,20.25,800,600");
    window->simulate_fullscreen(false);
    window->simulate_move({ ui::px(30), ui::px(40) });
    EXPECT_EQ(stored.value("window.main"), "30,40,1920,1080");
}

// Maximised, the window covers the screen; what it is restored to stays, marked maximised, and
// the next start reads both.
TEST_F(RememberedWindowTest, AMaximisedWindowKeepsTheBoundsItIsRestoredTo) {
    auto& stored = this->stored();
    window->simulate_move({ ui::px(30), ui::px(40) });
    EXPECT_EQ(stored.value("window.main"), "30,40,760,560");

    // The title bar's double click asks, and the window manager covers the screen.
    window->toggle_maximized();
    window->simulate_move({ ui::px(0), ui::px(0) });
    window->simulate_resize({ ui::px(1920), ui::px(1080) });
    EXPECT_EQ(stored.value("window.main"), "30,40,760,560,maximized");
    EXPECT_TRUE(stored.window_maximized("main"));
    std::vector<ui::Display> displays { { 1, { {}, { ui::px(1920), ui::px(1080) } }, {}, 1 } };
    auto bounds = stored.window_bounds("main", displays);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->origin.x.value, 30);
    EXPECT_EQ(bounds->size.width.value, 760);

    // Restored, it is back where it was, and no longer marked.
    window->toggle_maximized();
    window->simulate_resize({ ui::px(760), ui::px(560) });
    window->simulate_move({ ui::px(30), ui::px(40) });
    EXPECT_EQ(stored.value("window.main"), "30,40,760,560");
    EXPECT_FALSE(stored.window_maximized("main"));
}

// The platform fits a window to a screen too small for the size asked for (a remembered size at
// a larger scale). That fit is the app's, not the person's: the remembered size stays through
// the window system's confirmations and the person's moves, until the person resizes it.
TEST(OpenedWindowBoundsTest, OnlySizesThePersonChoseAreRemembered) {
    test_support::TempDir dir;
    ui::HeadlessPlatform platform;
    ui::App app { platform };
    auto preferences = Preferences::open(dir.file("tasks.sqlite3"));
    ASSERT_TRUE(preferences);
    app.set_global(std::move(*preferences));
    auto& stored = app.global<Preferences>();
    const ui::Size<ui::Pixels> remembered { ui::px(1040), ui::px(800) };
    stored.save_window_bounds("main", { { ui::px(100), ui::px(50) }, remembered });

    struct Case {
        const char* name;
        ui::Size<ui::Pixels> opened;
        const char* after_open;
    };
    const Case cases[] = {
        { "fitted", { ui::px(800), ui::px(500) }, "100,50,1040,800" },
        { "as asked", remembered, "0,0,1040,800" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stored.save_window_bounds("main", { { ui::px(100), ui::px(50) }, remembered });
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { {}, c.opened };
        auto handle = app.open_window(options, [&](ui::Window& opened, ui::App& app) {
            opened.set_root_view(
                app.new_entity_in<Empty>(opened, [](ui::Window&, ui::Context<Empty>&) { return Empty {}; }));
            theme::remember_opened_window_bounds("main", opened, app, remembered).detach();
        });
        ASSERT_TRUE(handle);
        ui::HeadlessWindow* window = platform.last_window();
        EXPECT_EQ(stored.value("window.main"), c.after_open);
        // The window manager maps it where it was put.
        window->simulate_move({});
        window->simulate_resize(c.opened);
        EXPECT_EQ(stored.value("window.main"), c.after_open);
    }
    ui::HeadlessWindow* fitted = platform.windows().front();
    fitted->simulate_move({ ui::px(30), ui::px(40) });
    EXPECT_EQ(stored.value("window.main"), "30,40,1040,800");
    fitted->simulate_move({});
    EXPECT_EQ(stored.value("window.main"), "0,0,1040,800");

    fitted->toggle_maximized();
    fitted->simulate_resize({ ui::px(1600), ui::px(1000) });
    EXPECT_EQ(stored.value("window.main"), "0,0,1040,800,maximized");
    fitted->toggle_maximized();
    fitted->simulate_resize({ ui::px(800), ui::px(500) });
    EXPECT_EQ(stored.value("window.main"), "0,0,1040,800");

    // A size the person gives it is theirs.
    fitted->simulate_resize({ ui::px(700), ui::px(450) });
    EXPECT_EQ(stored.value("window.main"), "0,0,700,450");
    fitted->simulate_move({ ui::px(5), ui::px(5) });
    EXPECT_EQ(stored.value("window.main"), "5,5,700,450");
}

TEST(WindowBoundsTest, PreferencesSurviveARestartAndUnusableRowsReadAsAbsent) {
    test_support::TempDir dir;
    std::string database = dir.file("tasks.sqlite3");
    {
        auto preferences = Preferences::open(database);
        ASSERT_TRUE(preferences);
        ASSERT_TRUE(preferences->set_value("sidebar.width", "200"));
        ASSERT_TRUE(preferences->set_value("sidebar.width", "233.5"));
        preferences->save_window_bounds("main",
                                        { { ui::px(100), ui::px(50) }, { ui::px(800), ui::px(600) } });
    }
    {
        // Rows put there by other means: a blob where text belongs, and a number.
        auto connection = base::sqlite::Connection::open(database);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(connection->execute("INSERT INTO preferences VALUES ('navigation.view', X'00FF');"
                                        "INSERT INTO preferences VALUES ('design', x'6d');"));
        auto count = connection->prepare("SELECT count(*) FROM preferences WHERE key = 'sidebar.width'");
        ASSERT_TRUE(count && *count->step());
        EXPECT_EQ(count->column_int64(0), 1);
    }
    auto reopened = Preferences::open(database);
    ASSERT_TRUE(reopened) << reopened.error().chain();
    EXPECT_EQ(reopened->value("sidebar.width"), "233.5");
    EXPECT_FALSE(reopened->value("navigation.view"));
    EXPECT_FALSE(reopened->value("design"));
    std::vector<ui::Display> displays { { 1, { {}, { ui::px(1920), ui::px(1080) } }, {}, 1 } };
    auto bounds = reopened->window_bounds("main", displays);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->origin.x.value, 100);
    EXPECT_EQ(bounds->size.width.value, 800);
    // The same bounds after the displays moved away from them.
    std::vector<ui::Display> elsewhere {
        { 2, { { ui::px(2000), ui::px(0) }, { ui::px(1280), ui::px(1024) } }, {}, 1 }
    };
    EXPECT_FALSE(reopened->window_bounds("main", elsewhere));
}

} // namespace
} // namespace quenza
