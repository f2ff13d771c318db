/*
 * Checks how a guest's tasks are moved into an account's own database, using real store files in a
 * temporary directory. Two stored values decide the outcome: the scope in sync_control tells whose
 * database a file is, and the handoff_source row marks a copy that has not been confirmed. The
 * tests call handoff, then read titles, scope and marker back, and check which file the default
 * path now selects. No worker runs here, so nothing confirms a copy and a marker once written
 * stays.
 */
#include "core/cloud/handoff.h"

#include <gtest/gtest.h>

#include "core/cloud/account_files.h"
#include "tests/support/temp_dir.h"

namespace quenza::cloud {
namespace {

using store::ListChoice;
using store::Store;

class Handoff : public ::testing::Test {
protected:
    std::filesystem::path default_database() const { return m_dir.path() / "tasks.sqlite3"; }

    Store open(const std::filesystem::path& path) {
        auto opened = Store::open(path);
        EXPECT_TRUE(opened) << opened.error().chain();
        return std::move(*opened);
    }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void add_task(Store& store, std::string_view title) {
        ASSERT_TRUE(store.create_with_notes(title, "", std::nullopt, ListChoice::Inbox));
    }

    static std::vector<std::string> titles(const Store& store) {
        std::vector<std::string> out;
        for (auto& task : store.tasks()) {
            out.push_back(task.title);
        }
        // Sorted so that the comparisons depend on which tasks are present and not on the order in
        // which the store lists them.
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::optional<std::string> text(Store& store, std::string_view sql) {
        auto statement = store.connection().prepare(sql);
        // A failed prepare, a failed step, a missing row and a NULL column all come out as
        // nullopt, so an empty answer alone does not say which of them it was.
        if (!statement || !statement->step().value_or(false)) {
            return std::nullopt;
        }
        return statement->column_optional_text(0);
    }

    test_support::TempDir m_dir;
};

TEST_F(Handoff, GuestContentMovesIntoANewAccountDatabase) {
    auto guest = open(default_database());
    add_task(guest, "Buy milk");
    // Taken before the hand-off, because it is compared twice: with the marker in the new database
    // and with the guest's own scope afterwards.
    auto guest_scope = text(guest, "SELECT scope FROM sync_control");
    ASSERT_TRUE(guest_scope && guest_scope->starts_with("guest:"));

    auto moved = handoff(guest, default_database(), "acct-1");
    ASSERT_TRUE(moved) << moved.error().chain();
    EXPECT_EQ(moved->path(), account_database(default_database(), "acct-1"));
    EXPECT_EQ(titles(*moved), std::vector<std::string> { "Buy milk" });
    EXPECT_EQ(text(*moved, "SELECT scope FROM sync_control"), "account:acct-1");
    EXPECT_EQ(text(*moved, "SELECT value FROM sync_meta WHERE key='handoff_source'"), guest_scope);
    EXPECT_EQ(local_database(default_database()), account_database(default_database(), "acct-1"));
    EXPECT_EQ(text(guest, "SELECT scope FROM sync_control"), guest_scope)
        << "the guest database is untouched";
}

TEST_F(Handoff, AnUnmarkedAccountDatabaseKeepsItsOwnContent) {
    {
        auto account = open(account_database(default_database(), "acct-1"));
        add_task(account, "Account task");
        // Source and target are the same file here, which makes it the account's database without
        // leaving a marker. The block then closes it before the guest's hand-off opens it again.
        ASSERT_TRUE(handoff(account, default_database(), "acct-1"));
    }
    auto guest = open(default_database());
    add_task(guest, "Guest task");
    auto moved = handoff(guest, default_database(), "acct-1");
    ASSERT_TRUE(moved) << moved.error().chain();
    // Without a marker the content counts as the account's own, so the guest task is not copied
    // over it.
    EXPECT_EQ(titles(*moved), std::vector<std::string> { "Account task" });
}

TEST_F(Handoff, AnInterruptedCopyIsRedoneFromScratch) {
    auto guest = open(default_database());
    add_task(guest, "First");
    ASSERT_TRUE(handoff(guest, default_database(), "acct-1"));
    // The worker never confirmed: the marker stays, so the same guest database copies again.
    add_task(guest, "Second");
    auto moved = handoff(guest, default_database(), "acct-1");
    ASSERT_TRUE(moved) << moved.error().chain();
    // A second copy added on top of the first would list "First" twice; each title appearing once
    // shows that the copy began anew.
    EXPECT_EQ(titles(*moved), (std::vector<std::string> { "First", "Second" }));
}

TEST_F(Handoff, FromAnAccountDatabaseANewAccountStartsEmpty) {
    auto guest = open(default_database());
    add_task(guest, "Guest task");
    auto first = handoff(guest, default_database(), "acct-1");
    ASSERT_TRUE(first) << first.error().chain();
    // The source now has the scope account:acct-1, so its tasks belong to that account and are not
    // carried into acct-2. As nothing was copied, no marker is written either.
    auto second = handoff(*first, default_database(), "acct-2");
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_TRUE(second->tasks().empty());
    EXPECT_EQ(text(*second, "SELECT scope FROM sync_control"), "account:acct-2");
    EXPECT_FALSE(text(*second, "SELECT value FROM sync_meta WHERE key='handoff_source'"));
    EXPECT_EQ(local_database(default_database()), account_database(default_database(), "acct-2"));
}

TEST_F(Handoff, AccountDatabaseOfAnotherAccountIsRefused) {
    auto guest = open(default_database());
    ASSERT_TRUE(handoff(guest, default_database(), "acct-1"));
    auto first = open(account_database(default_database(), "acct-1"));
    // Pretend acct-2's file is a copy of acct-1's.
    std::filesystem::copy_file(account_database(default_database(), "acct-1"),
                               account_database(default_database(), "acct-2"));
    // The file lies at acct-2's path but its scope still says account:acct-1, and it is the scope
    // that counts.
    auto refused = handoff(first, default_database(), "acct-2");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "This database belongs to another account. Open that account's separate local database.");
    // A refused hand-off must not switch the selection, or the next start would open the wrong
    // database.
    EXPECT_EQ(local_database(default_database()), account_database(default_database(), "acct-1"));
}

} // namespace
} // namespace quenza::cloud
