/*
 * Checks how account ids map to database files beside the default one, and how the selector file
 * decides which of them is in use. Each test works in its own randomly named temporary directory.
 * select_account or a direct write sets the selector, and local_database shows how it is read
 * back.
 */
#include "core/cloud/account_files.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/uuid.h"

namespace quenza::cloud {
namespace {

class AccountFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("quenza-accounts-" + base::uuid_v4());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void write(const std::filesystem::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path m_dir;
};

TEST_F(AccountFiles, AccountDatabaseNameIsAStableVersionFiveUuid) {
    auto d = m_dir / "tasks.sqlite3";
    auto a = account_database(d, "abc");
    EXPECT_EQ(a, account_database(d, "abc"));
    EXPECT_NE(a, account_database(d, "abd"));
    EXPECT_EQ(a.parent_path(), m_dir);
    auto name = a.filename().string();
    // The name is 8 + 36 + 8 characters long. In a hyphenated UUID the version digit stands at
    // index 14, after 8 + 1 + 4 + 1 characters, hence 8 + 14 below.
    ASSERT_EQ(name.size(), std::string("account-").size() + 36 + std::string(".sqlite3").size());
    EXPECT_TRUE(name.starts_with("account-"));
    EXPECT_TRUE(name.ends_with(".sqlite3"));
    EXPECT_EQ(name[8 + 14], '5');
    EXPECT_EQ(account_selector(d), m_dir / "tasks.account");
    EXPECT_EQ(account_selector(m_dir / "tasks"), m_dir / "tasks.account");
}

TEST_F(AccountFiles, LocalDatabaseFollowsTheSelectorOnlyToAnExistingFile) {
    auto d = m_dir / "tasks.sqlite3";
    EXPECT_EQ(local_database(d), d);

    ASSERT_TRUE(select_account(d, "acct-1"));
    EXPECT_EQ(local_database(d), d) << "the account file does not exist yet";
    write(account_database(d, "acct-1"), "");
    EXPECT_EQ(local_database(d), account_database(d, "acct-1"));

    // A trailing newline is tolerated; an empty selector or bytes that are not UTF-8 fall back to
    // the default database.
    write(account_selector(d), "acct-1\n");
    EXPECT_EQ(local_database(d), account_database(d, "acct-1"));
    write(account_selector(d), "");
    EXPECT_EQ(local_database(d), d);
    write(account_selector(d), "\xff\xfe");
    EXPECT_EQ(local_database(d), d);

    // The selector is valid again, so only the missing file can cause the fallback.
    ASSERT_TRUE(select_account(d, "acct-1"));
    std::filesystem::remove(account_database(d, "acct-1"));
    EXPECT_EQ(local_database(d), d);
}

TEST_F(AccountFiles, SelectingWritesOnlyTheIdAndLeavesNoTemporaryFile) {
    auto d = m_dir / "tasks.sqlite3";
    ASSERT_TRUE(select_account(d, "first"));
    ASSERT_TRUE(select_account(d, "second"));
    std::ifstream file(account_selector(d), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(content, "second");
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(m_dir)) {
        ++files;
    }
    // One file means the selector alone: no temporary copy remained and selecting created no
    // database.
    EXPECT_EQ(files, 1);

    auto missing = m_dir / "missing" / "tasks.sqlite3";
    EXPECT_FALSE(select_account(missing, "x"));
}

} // namespace
} // namespace quenza::cloud
