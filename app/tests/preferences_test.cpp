#include "app/preferences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/sqlite.h"

#include "tests/support/temp_dir.h"

namespace quenza {
namespace {

TEST(PreferencesTest, NumbersAreWrittenInTheirShortestForm) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = { { 760, "760" },      { 100.5F, "100.5" },    { -23, "-23" },
                           { 20.25F, "20.25" }, { 216, "216" },         { 233.5F, "233.5" },
                           { 0.1F, "0.1" },     { 1e9F, "1000000000" }, { -4e9F, "-4000000000" } };
    for (const Case& c : cases) {
        EXPECT_EQ(preference_number(c.value), c.text);
    }
}

// Another connection (the sync worker) holds the write lock for longer than a second; the
// preference write waits for it instead of failing.
TEST(PreferencesTest, AWriteWaitsOutAWriteLockHeldForSeconds) {
    test_support::TempDir dir;
    auto path = dir.file("tasks.sqlite3");
    auto preferences = Preferences::open(path);
    ASSERT_TRUE(preferences);
    auto worker = base::sqlite::Connection::open(path);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->execute("PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(worker->execute("BEGIN IMMEDIATE; INSERT INTO preferences VALUES ('held', '1')"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        (void)worker->execute("COMMIT");
    });
    auto written = preferences->set_value("window.main", "1,2,3,4");
    release.join();
    EXPECT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(preferences->value("window.main"), "1,2,3,4");
}

TEST(PreferencesTest, WindowBoundsAreReadBackOnlyWhileTheyMeetADisplay) {
    test_support::TempDir dir;
    auto preferences = Preferences::open(dir.file("tasks.sqlite3"));
    ASSERT_TRUE(preferences);
    std::vector<ui::Display> displays { { 1, { {}, { ui::px(1920), ui::px(1080) } }, {}, 1 } };
    preferences->save_window_bounds("main",
                                    { { ui::px(10.5F), ui::px(20.25F) }, { ui::px(760), ui::px(560) } });
    EXPECT_EQ(preferences->value("window.main"), "10.5,20.25,760,560");

    struct Case {
        const char* stored;
        bool read;
    };
    const Case cases[] = {
        { "100,50,800,600", true },
        { " 100 , 50,800 ,600", true },
        { "100,50,800,600,7", true },
        { "100,50,800", false },
        { "100,fifty,800,600", false },
        { "", false },
        // Its right edge only touches the display's left edge.
        { "-800,0,800,600", false },
        { "3000,0,800,600", false },
        // Numbers that are no window: not finite, or a size that is not positive.
        { "100,50,nan,600", false },
        { "100,50,800,inf", false },
        { "900,50,-100,600", false },
        { "100,50,800,0", false },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(preferences->set_value("window.main", c.stored));
        auto bounds = preferences->window_bounds("main", displays);
        EXPECT_EQ(bounds.has_value(), c.read) << c.stored;
    }

    // A maximised window's bounds carry a fifth piece, which readers of four numbers pass over.
    struct Mark {
        const char* stored;
        bool maximized;
    };
    const Mark marks[] = {
        { "100,50,800,600,maximized", true },
        { "100,50,800,600, maximized ", true },
        { "100,50,800,600", false },
        { "100,50,800,600,7", false },
        { "100,50,800,maximized", false },
    };
    for (const Mark& m : marks) {
        ASSERT_TRUE(preferences->set_value("window.main", m.stored));
        EXPECT_EQ(preferences->window_maximized("main"), m.maximized) << m.stored;
    }
    preferences->save_window_bounds("main", { { ui::px(1), ui::px(2) }, { ui::px(3), ui::px(4) } }, true);
    EXPECT_EQ(preferences->value("window.main"), "1,2,3,4,maximized");
    ASSERT_TRUE(preferences->set_value("window.main", "100,50,800,600"));
    auto bounds = preferences->window_bounds("main", displays);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->origin.x.value, 100);
    EXPECT_EQ(bounds->size.height.value, 600);
    EXPECT_FALSE(preferences->window_bounds("other", displays));
}

} // namespace
} // namespace quenza
