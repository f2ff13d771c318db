// Another process holds the database while the person moves through the window: no view or tab
// change, sidebar resize, window move or key into a card waits for the lock, and what it kept
// from being written reaches the file at the first tick after it.

#include <gtest/gtest.h>

#include <functional>

#include "app/cloud_state.h"
#include "app/main_window/tests/database_lock.h"
#include "app/main_window/tests/main_window_fixture.h"
#include "app/preferences.h"
#include "app/theme/window_bounds.h"
#include "app/tick.h"

namespace quenza {
namespace {

class LockedPreferencesTest : public MainWindowTest {
public:
    void start() {
        auto preferences = Preferences::open(file());
        ASSERT_TRUE(preferences);
        app.set_global(std::move(*preferences));
        app.set_global(CloudState { cloud::Cloud::offline(file()) });
        open();
        (void)window_handle.update(app, [](ui::Window& window, ui::App& app) {
            theme::remember_opened_window_bounds("main", window, app, window.bounds().size).detach();
        });
        tick.emplace(file(), window_handle, *view, sign_in);
    }
    std::filesystem::path file() { return dir.file("tasks.sqlite3"); }
    std::optional<std::string> preference(std::string_view key) {
        return stored(file(), fmt::format("SELECT value FROM preferences WHERE key = '{}'", key));
    }

    bridge::BrowserSignIn browser { bridge::BrowserSignIn::Hooks {
        [](std::function<void()>) {}, [](const std::string&, std::function<void(bool)>) {} } };
    bridge::SignInBridge sign_in { browser };
    std::optional<app::Tick> tick;
};

TEST_F(LockedPreferencesTest, NothingTheWindowDoesWaitsAndTheTickWritesTheLatestPreferences) {
    task("Water the plants");
    auto errands = project("errands");
    task("Buy seeds", errands);
    start();
    click_on("Inbox");
    ASSERT_EQ(preference("navigation.view"), "inbox,now");
    auto errands_sid = q().store.project(errands)->sid;

    DatabaseLock lock(file());
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        { "a click on a view", [&] { click_on("Now"); } },
        { "the first key into a card",
          [&] {
              click_on("Water the plants", {}, 2);
              ASSERT_TRUE(q().editing_task);
              keys("x");
              keys("escape");
          } },
        { "the next view by key",
          [&] {
              keys("cmd-shift-pagedown");
              EXPECT_EQ(q().list_kind.project, errands);
          } },
        { "the next tab by key",
          [&] {
              keys("cmd-pagedown");
              EXPECT_EQ(q().list, store::ListChoice::Next);
          } },
        { "a click on a tab", [&] { click_on("Notes"); } },
        { "a sidebar resize",
          [&] {
              float edge = q().sidebar_width_shown;
              platform.last_window()->simulate_drag({ ui::px(edge), ui::px(300) },
                                                    { ui::px(250), ui::px(300) });
              settle();
          } },
        { "a window move",
          [&] {
              platform.last_window()->simulate_move({ ui::px(40), ui::px(30) });
          } },
    };
    for (const Step& step : steps) {
        LockWaits waits;
        step.act();
        EXPECT_EQ(waits.count(), 0U) << step.name << " waited for the lock";
    }
    ASSERT_TRUE(q().notes_shown);
    EXPECT_EQ(preference("navigation.view"), "inbox,now");

    lock.release();
    tick->run_once(app);
    settle();
    EXPECT_EQ(preference("navigation.view"), "project:" + errands_sid + ",notes");
    EXPECT_EQ(preference("sidebar.width"), "250");
    EXPECT_EQ(preference("window.main"), "40,30,760,560");
    EXPECT_FALSE(app.global<Preferences>().has_unsaved());
}

// A key does not wait for a lock, not even the first to meet it. That first refusal is most often
// the sync worker's moment of writing, so the error line waits for a second refusal, of the next
// key or of the tick.
TEST_F(LockedPreferencesTest, TheFirstKeyToMeetALockIsKeptQuietlyAndTheNextOneSaysWhy) {
    auto id = task("Water the plants");
    start();
    click_on("Now");
    click_on("Water the plants", {}, 2);
    auto title = [&] { return stored(file(), fmt::format("SELECT title FROM tasks WHERE id = {}", id)); };
    DatabaseLock lock(file());
    LockWaits waits;
    keys("x");
    EXPECT_FALSE(q().error);
    EXPECT_EQ(title(), "Water the plants");
    keys("y");
    EXPECT_EQ(waits.count(), 0U) << "a key waited for the lock";
    ASSERT_TRUE(q().error);
    EXPECT_EQ(*q().error, "Couldn\u2019t save: database is locked");
    EXPECT_TRUE(labelled("Couldn\u2019t save: database is locked"));

    lock.release();
    tick->run_once(app);
    settle();
    EXPECT_EQ(title(), "Water the plantsxy");
    EXPECT_FALSE(q().error);
}

} // namespace
} // namespace quenza
