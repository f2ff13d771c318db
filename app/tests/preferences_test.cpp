#include "app/preferences.h"

#include <gtest/gtest.h>

#include "base/sqlite.h"
#include "base/sqlite_busy_waits.h"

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

// Preferences in a database that a second connection, as another process would, shares in WAL
// mode.
class SharedPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("tasks.sqlite3");
        auto opened = Preferences::open(path);
        ASSERT_TRUE(opened);
        preferences.emplace(std::move(*opened));
        auto connection = base::sqlite::Connection::open(path);
        ASSERT_TRUE(connection);
        other.emplace(std::move(*connection));
        ASSERT_TRUE(other->execute("PRAGMA journal_mode = WAL"));
    }

    test_support::TempDir dir;
    std::string path;
    std::optional<Preferences> preferences;
    std::optional<base::sqlite::Connection> other;

    std::optional<std::string> stored(std::string_view key) {
        auto statement = other->prepare("SELECT value FROM preferences WHERE key = ?1");
        if (!statement || !statement->bind_all(key) || !*statement->step()) {
            return std::nullopt;
        }
        return statement->column_text(0);
    }
};

// Another process holds the write lock: the window's writes give up at once instead of stalling
// it, read back as written (the latest per key), and reach the file with the first write after
// the lock is gone. A retry while the lock lasts does not wait either.
TEST_F(SharedPreferencesTest, WritesThatMeetALockAreKeptWithoutWaitingAndWrittenLater) {
    ASSERT_TRUE(other->execute("BEGIN EXCLUSIVE"));
    base::sqlite::BusyWaits waits;
    EXPECT_FALSE(preferences->set_value("navigation.view", "inbox,now").has_value());
    EXPECT_FALSE(preferences->set_value("sidebar.width", "240").has_value());
    EXPECT_FALSE(preferences->set_value("navigation.view", "now,next").has_value());
    preferences->write_unsaved();
    EXPECT_EQ(waits.on_this_thread(), 0U) << "waited for the lock";
    EXPECT_TRUE(preferences->has_unsaved());
    EXPECT_EQ(preferences->value("navigation.view"), "now,next");
    ASSERT_TRUE(other->execute("ROLLBACK"));
    EXPECT_EQ(stored("navigation.view"), std::nullopt);

    EXPECT_TRUE(preferences->set_value("window.main", "1,2,3,4").has_value());
    EXPECT_FALSE(preferences->has_unsaved());
    EXPECT_EQ(stored("navigation.view"), "now,next");
    EXPECT_EQ(stored("sidebar.width"), "240");
    EXPECT_EQ(stored("window.main"), "1,2,3,4");
}

// Nothing writes them after the app quits: its last call writes what a lock kept, and so does
// dropping the store.
TEST_F(SharedPreferencesTest, QuittingWritesWhatALockKept) {
    for (bool dropped : { false, true }) {
        SCOPED_TRACE(dropped ? "dropped" : "written before quitting");
        std::string width = dropped ? "300" : "240";
        ASSERT_TRUE(other->execute("BEGIN EXCLUSIVE"));
        EXPECT_FALSE(preferences->set_value("sidebar.width", width).has_value());
        ASSERT_TRUE(other->execute("ROLLBACK"));
        if (dropped) {
            preferences.reset();
        } else {
            preferences->write_before_quit();
            EXPECT_FALSE(preferences->has_unsaved());
        }
        EXPECT_EQ(stored("sidebar.width"), width);
    }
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
