// Start-up: the database path with its folder migration, the folder, the store, and the
// failure line.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

#include "app/startup.h"

namespace quenza::app {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed with everything in it when the instance goes out of scope.
// The process id keeps test programs running side by side apart, and the counter keeps instances
// within one program apart.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter { 0 };
        m_path = fs::temp_directory_path() /
                 ("quenza-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a folder left by a run that ended without its destructor
        // could bear this name; its files must not leak into the test.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(DatabasePath, QuenzaDatabaseWinsAndNothingIsMoved) {
    TempDir dir;
    // The old folder without the new one is the state in which a move does happen, so its survival
    // below shows that an explicit path skips the migration.
    fs::create_directories(dir.path() / "share" / "Mornet");
    Environment environment { .quenza_database = (dir.path() / "custom" / "my.db").string(),
                              .xdg_data_home = (dir.path() / "share").string() };
    auto path = database_path(environment);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir.path() / "custom" / "my.db");
    EXPECT_TRUE(fs::exists(dir.path() / "share" / "Mornet"));
    // HOME is not needed.
    auto store = open_task_store(environment);
    ASSERT_TRUE(store) << store.error().chain();
    // Nothing above created "custom", so opening the store has to make the folder as well as the
    // file.
    EXPECT_TRUE(fs::exists(dir.path() / "custom" / "my.db"));
}

TEST(DatabasePath, DataFolderComesFromXdgDataHomeElseHome) {
    EXPECT_EQ(data_home({ .xdg_data_home = "/x/data", .home = "/home/u" }).value(), fs::path("/x/data"));
    // A relative value is passed over as if it were unset, so the result does not depend on the
    // current directory.
    EXPECT_EQ(data_home({ .xdg_data_home = "relative", .home = "/home/u" }).value(),
              fs::path("/home/u/.local/share"));
    EXPECT_EQ(data_home({ .xdg_data_home = "", .home = "/home/u" }).value(),
              fs::path("/home/u/.local/share"));
    EXPECT_EQ(database_path({ .xdg_data_home = "/x/data" }).value(),
              fs::path("/x/data/The Quenza/tasks.sqlite3"));
    auto missing = database_path({});
    ASSERT_FALSE(missing);
    EXPECT_EQ(failure_line(missing.error()), "Could not open The Quenza: HOME is not set\n");
}

TEST(CacheFolder, ComesFromXdgCacheHomeElseHome) {
    EXPECT_EQ(cache_folder({ .home = "/home/u", .xdg_cache_home = "/x/cache" }).value(),
              fs::path("/x/cache/The Quenza"));
    EXPECT_EQ(cache_folder({ .home = "/home/u", .xdg_cache_home = "relative" }).value(),
              fs::path("/home/u/.cache/The Quenza"));
    EXPECT_EQ(cache_folder({ .home = "/home/u" }).value(), fs::path("/home/u/.cache/The Quenza"));
    EXPECT_FALSE(cache_folder({}));
}

TEST(DatabasePath, OldFolderMovesOnlyWhenTheNewOneIsMissing) {
    // A move needs the old folder present and the new one absent, so of the four combinations only
    // { false, true } sets `moved`.
    struct Case {
        bool has_new;
        bool has_old;
        bool moved;
    };
    for (auto& test : std::vector<Case> { { false, false, false },
                                          { false, true, true },
                                          { true, true, false },
                                          { true, false, false } }) {
        TempDir dir;
        auto share = dir.path() / ".local" / "share";
        fs::create_directories(share);
        if (test.has_new) {
            fs::create_directories(share / "The Quenza");
        }
        if (test.has_old) {
            fs::create_directories(share / "Mornet");
            // Opening the store leaves a new folder in every case. The marker tells a folder that
            // was moved from one that was newly created.
            std::ofstream(share / "Mornet" / "marker") << "old";
        }
        Environment environment { .home = dir.path().string() };
        auto store = open_task_store(environment);
        ASSERT_TRUE(store) << store.error().chain();
        EXPECT_EQ(fs::exists(share / "The Quenza" / "marker"), test.moved);
        EXPECT_EQ(fs::exists(share / "Mornet"), test.has_old && !test.moved);
        EXPECT_TRUE(fs::exists(share / "The Quenza" / "tasks.sqlite3"));
    }
}

TEST(DatabasePath, AFailedMoveNamesBothFolders) {
    TempDir dir;
    auto share = dir.path() / "share";
    fs::create_directories(share / "Mornet");
    // A dangling link counts as a missing folder, and a folder cannot be renamed onto it.
    fs::create_symlink(dir.path() / "nowhere", share / "The Quenza");
    // Only the path is asked for and no store is opened: the move is part of working out the path,
    // and its failure is returned from there.
    auto path = database_path({ .xdg_data_home = share.string() });
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().chain(),
              fmt::format("moving {} to {}: Not a directory", (share / "Mornet").string(),
                          (share / "The Quenza").string()));
}

TEST(Startup, AFileThatIsNotADatabaseFailsWithTheOpeningContext) {
    TempDir dir;
    auto file = dir.path() / "tasks.sqlite3";
    // The text must not be empty, because SQLite takes a zero-length file for a new database.
    // These bytes lack its header, so it refuses them.
    std::ofstream(file) << std::string(2048, 'z');
    auto result = run({ .quenza_database = file.string() });
    ASSERT_FALSE(result);
    EXPECT_EQ(failure_line(result.error()),
              fmt::format("Could not open The Quenza: opening {}: file is not a database\n", file.string()));
}

// Each of these would make SQLite keep the work in memory or read the name as a URI.
TEST(Startup, QuenzaDatabaseThatNamesNoFileIsRefused) {
    for (std::string name : { "", ":memory:", "file:tasks.sqlite3?mode=memory", "file::memory:" }) {
        auto result = run({ .quenza_database = name });
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(failure_line(result.error()),
                  fmt::format("Could not open The Quenza: QUENZA_DATABASE must name a database file, not "
                              "\"{}\"\n",
                              name));
    }
}

TEST(Startup, BareFileNameNeedsNoFolder) {
    TempDir dir;
    auto old = fs::current_path();
    // The current directory belongs to the whole process. It is put back before the assertion,
    // which returns early on failure, and before the folder is removed.
    fs::current_path(dir.path());
    auto result = run({ .quenza_database = "bare.sqlite3" });
    fs::current_path(old);
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_TRUE(fs::exists(dir.path() / "bare.sqlite3"));
}

} // namespace
} // namespace quenza::app
