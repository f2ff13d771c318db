/*
 * Checks what a backup leaves on disk and how it fails, against a real database file in a temp
 * folder. Each test starts from a database with the capture schema and three rows, calls backup on
 * the fixture's connection, then inspects the returned path, the folder or the copied data. The
 * failure tests first put an obstacle in the way: a plain file where the folder belongs, or a lock
 * held by a second connection.
 */
#include "core/sync/backup.h"

#include <unistd.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "core/sync/tests/sync_fixture.h"

namespace quenza::sync::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class BackupTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        create_base_tables();
        install_schema();
        // Inserted after the triggers exist, so one project and two tasks leave three journal
        // entries, the count the copy is checked for.
        exec("INSERT INTO projects(title, position) VALUES('Home', 1);"
             "INSERT INTO tasks(title, project_id) VALUES('Paint the fence', 1), ('Fix the tap', 1);");
    }

    fs::path backups() const { return fs::path(database_path()).parent_path() / "backups"; }
};

TEST_F(BackupTest, CopyOpensAndHoldsTheData) {
    auto path = backup(*db, database_path(), label_before_sync_migration);
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_EQ(fs::path(*path).parent_path(), backups());
    // The tail is a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
    // b.
    static const std::regex name(
        "tasks-before-sync-migration-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
        "[0-9a-f]{12}\\.sqlite3");
    EXPECT_TRUE(std::regex_match(fs::path(*path).filename().string(), name)) << *path;

    auto copy = base::sqlite::Connection::open(*path, base::sqlite::OpenFlags::ReadOnly).value();
    auto titles = copy.prepare("SELECT title FROM tasks ORDER BY id")
                      .value()
                      .map_rows([](const base::sqlite::Statement& row) { return row.column_text(0); });
    ASSERT_TRUE(titles);
    EXPECT_EQ(*titles, (std::vector<std::string> { "Paint the fence", "Fix the tap" }));
    auto journalled = copy.prepare("SELECT count(*) FROM sync_journal").value();
    ASSERT_TRUE(journalled.step_row());
    EXPECT_EQ(journalled.column_int64(0), 3);
}

TEST_F(BackupTest, EveryBackupGetsItsOwnFile) {
    // Same label and same database twice: the two names can differ by their random part alone.
    auto first = backup(*db, database_path(), label_before_first_account_merge);
    auto second = backup(*db, database_path(), label_before_first_account_merge);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 2);
}

TEST_F(BackupTest, PathWithoutFolderBacksUpIntoTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the first
    // assertion; a failed ASSERT returns at once and would leave later tests in a folder that
    // TearDown deletes.
    fs::current_path(fs::path(database_path()).parent_path());
    auto path = backup(*db, "tasks.sqlite3", label_before_sync_migration);
    fs::current_path(previous);
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(".") / "backups");
    EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 1);
}

TEST_F(BackupTest, StemThatIsNotUtf8IsReplaced) {
    // The byte ff can't occur in UTF-8, and e2 82 is a three-byte sequence cut short, so each
    // becomes one U+FFFD. The letter a is written as \x61 because a plain a after \x82 would be
    // read as another hex digit.
    auto path = backup(*db, (fs::path(database_path()).parent_path() / "t\xff\xe2\x82\x61sks.db").string(),
                       label_before_sync_migration);
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_TRUE(fs::path(*path).filename().string().starts_with("t\uFFFD\uFFFDasks-before-sync-migration-"))
        << *path;
}

TEST_F(BackupTest, FolderThatCannotBeMadeFailsWithTheFileSystemsError) {
    const fs::path blocker = fs::path(database_path()).parent_path() / "backups";
    { std::ofstream(blocker) << "a file where the folder should be"; }
    auto path = backup(*db, database_path(), label_before_sync_migration);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(BackupTest, GivesUpWhenTheDatabaseStaysLocked) {
    // Rollback journal mode: an exclusive lock elsewhere keeps every reader out.
    auto holder = open();
    ASSERT_TRUE(holder.execute("BEGIN EXCLUSIVE"));

    // The short limit keeps the test quick, as the lock is not released until after this call
    // returns.
    auto path = backup(*db, database_path(), label_before_sync_migration, 50ms);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(),
              "The database stayed locked by another connection for too long to back it up");

    // Once the lock is gone the next backup goes through.
    ASSERT_TRUE(holder.execute("ROLLBACK"));
    EXPECT_TRUE(backup(*db, database_path(), label_before_sync_migration, 50ms));
}

} // namespace
} // namespace quenza::sync::testing
