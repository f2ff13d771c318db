// The settings window's actions and life: ctrl-, opens it or brings it back, escape and ctrl-w
// close it, a new window starts on Cloud, and the pane shows what an offline cloud says.

#include <gtest/gtest.h>

#include "app/settings/actions.h"
#include "app/settings/tests/settings_fixture.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/temp_dir.h"
#include "ui/elements/div.h"

namespace quenza::settings {
namespace {

// A root view with nothing in it. The tests need a main window to send keys and actions from, not
// any content inside it.
struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) {
        return ui::into_any_element(ui::div().size_full());
    }
};

// The fixture base and `dir` are built before the constructor body runs, so the app and a folder
// for the database file both exist when `start_app` is called.
class SettingsWindowTest : public test::SettingsFixture, public testing::Test {
public:
    SettingsWindowTest() {
        start_app(cloud::Cloud::offline(dir.file("tasks.sqlite3")));
        ui::WindowOptions options;
        // Must differ from "Settings", since both `settings_windows` and the fixture's
        // `settings_platform_window` recognise the settings window by its title alone.
        options.title = "The Quenza";
        main = *kit::open_window<Blank>(app, options, [](ui::Window&, ui::App& app) {
            return app.new_entity<Blank>([] { return Blank {}; });
        });
        // Taken straight after the main window opens, while that is still the newest one; once a
        // test opens the settings window, `last_window` can no longer be relied on for this.
        main_window = platform.last_window();
        settle();
    }

    // Counts on the platform's side instead of asking the `SettingsWindow` global, which holds one
    // handle at most and so could not reveal a duplicate.
    size_t settings_windows() {
        size_t count = 0;
        for (ui::HeadlessWindow* window : platform.windows()) {
            count += window->title() == "Settings";
        }
        return count;
    }

    test_support::TempDir dir;
    ui::WindowHandle main;
    ui::HeadlessWindow* main_window { nullptr };
};

TEST_F(SettingsWindowTest, CtrlCommaOpensOneWindowAndBringsItBack) {
    // With no settings window open, a refresh must neither fail nor create one.
    refresh(app);
    EXPECT_FALSE(settings_window());

    main_window->simulate_keystrokes("cmd-,");
    settle();
    ASSERT_TRUE(settings_window());
    EXPECT_EQ(settings_windows(), 1u);
    // The pointer is kept for the rest of the test, so the later checks on it show that the same
    // window came back, not a replacement.
    auto* window = settings_platform_window();
    EXPECT_EQ(window->bounds().size, (ui::Size<ui::Pixels> { ui::px(780), ui::px(620) }));
    EXPECT_TRUE(window->is_active());

    // From the main window and from the settings window alike, never a second window.
    main_window->simulate_activation(true);
    // The main window was activated just before, so the settings window can only be active again
    // if the shortcut raised it.
    main_window->simulate_keystrokes("cmd-,");
    settle();
    EXPECT_EQ(settings_windows(), 1u);
    EXPECT_TRUE(window->is_active());
    window->simulate_keystrokes("cmd-,");
    settle();
    EXPECT_EQ(settings_windows(), 1u);
    refresh(app);
}

TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseItAndANewOneStartsOnCloud) {
    ASSERT_TRUE(open(app));
    settle();
    // Leaves the starting tab first; otherwise the second window showing Cloud would not prove
    // that the selection is reset.
    ASSERT_TRUE(click("MCP"));
    EXPECT_TRUE(shows("Hosted MCP"));

    settings_platform_window()->simulate_keystrokes("escape");
    settle();
    EXPECT_FALSE(settings_window());
    EXPECT_EQ(settings_windows(), 0u);
    refresh(app);

    ASSERT_TRUE(open(app));
    settle();
    EXPECT_TRUE(shows("Local first. Cloud optional."));
    EXPECT_FALSE(shows("Hosted MCP"));
    settings_platform_window()->simulate_keystrokes("cmd-w");
    settle();
    EXPECT_FALSE(settings_window());
    // Closing the settings window must leave the main one open.
    EXPECT_TRUE(app.window(main));
}

TEST_F(SettingsWindowTest, AnOfflineCloudShowsItsStatusAndOnlyRetry) {
    ASSERT_TRUE(open(app));
    settle();
    auto shown = labels();
    EXPECT_TRUE(shows("Cloud"));
    // The expected text comes from the cloud's own snapshot, so rewording the message does not
    // break the test.
    EXPECT_TRUE(shows(app.global<CloudState>().cloud.snapshot().message));
    EXPECT_TRUE(shows("Retry / Refresh"));
    EXPECT_FALSE(shows("Sign in with Google"));
    EXPECT_FALSE(shows("Sign Out"));
    // Writes pictures only when QUENZA_SCREENSHOT_DIR is set; otherwise it returns before touching
    // the window.
    shot("settings-offline");

    ASSERT_TRUE(click("MCP"));
    EXPECT_TRUE(
        shows("Sign in to Cloud to view and revoke authorized apps. No live authorization list has been "
              "fetched."));
    // Clicking the selected tab keeps it.
    ASSERT_TRUE(click("MCP"));
    EXPECT_TRUE(shows("Hosted MCP"));
}

// A screen reader's walk: each control once, with its role and its name, on both panes.
TEST_F(SettingsWindowTest, EveryControlIsAnnouncedOnceWithItsRoleAndName) {
    ASSERT_TRUE(open(app));
    settle();
    // Looks the window up and reads its tree afresh on each call, so it describes the pane now
    // shown. The checks inside are non-fatal, so one run reports every missing or doubled control.
    auto walk = [&](std::initializer_list<std::pair<ui::Role, std::string_view>> expected) {
        (void)settings_window()->update(app, [&](ui::Window& window, ui::App&) {
            const ui::AccessibilityTree& tree = ui::element_window(window).accessibility();
            auto controls = test_support::announced_controls(tree);
            for (const auto& [role, label] : expected) {
                // Exactly one: 0 means the control is not announced under that role and name, 2
                // means it is read out twice.
                EXPECT_EQ(test_support::count_announced(controls, role, label), 1u)
                    << static_cast<int>(role) << " \"" << label << "\"";
            }
            for (const std::string& fault : test_support::announcement_faults(tree)) {
                ADD_FAILURE() << fault;
            }
        });
    };
    walk({ { ui::Role::Tab, "Cloud" }, { ui::Role::Tab, "MCP" }, { ui::Role::Button, "Retry / Refresh" } });
    ASSERT_TRUE(click("MCP"));
    walk({ { ui::Role::Tab, "Cloud" }, { ui::Role::Tab, "MCP" } });
}

TEST_F(SettingsWindowTest, AboutAndUpdatesGoToTheirBridges) {
    (void)main.update(app, [](ui::Window& window, ui::App&) {
        // Sent from the main window while no settings window is open. One About against two update
        // checks gives the counters different totals, 1 and 2, so swapped bridges would be
        // noticed.
        window.dispatch_action(AboutTheQuenza {});
        window.dispatch_action(CheckForUpdates {});
        window.dispatch_action(CheckForUpdates {});
    });
    settle();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(update_alerts, 2);
}

TEST_F(SettingsWindowTest, OpeningItAppliesThePaletteToTheKitOnce) {
    // Starts from dark so that the light result below must come from opening the window, not from
    // the kit's initial state.
    kit::Theme::change(kit::ThemeMode::Dark, app);
    ASSERT_TRUE(open(app));
    settle();
    EXPECT_FALSE(kit::Theme::global(app).is_dark());
    EXPECT_EQ(kit::Theme::global(app).radius, 8);
    // The desktop turning dark is answered by the light palette again.
    settings_platform_window()->simulate_appearance(ui::WindowAppearance::Dark);
    settle();
    EXPECT_FALSE(kit::Theme::global(app).is_dark());
}

} // namespace
} // namespace quenza::settings
