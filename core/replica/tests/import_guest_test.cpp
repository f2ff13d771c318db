/*
 * Checks what happens when a guest database is taken over by an account. The tests run under a
 * guest scope, fill the tables through the fixture's connection, call import_guest on the database
 * path and then read the scope, the journal and the backup folder to see what changed. Between
 * them they cover a first import, a repeat for the same account, a refusal for another one, the
 * push that follows an import, and an import that fails halfway.
 */
#include <filesystem>

#include "core/replica/tests/replica_fixture.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;

class ImportGuestTest : public ReplicaTest {
protected:
    void SetUp() override {
        ReplicaTest::SetUp();
        exec("UPDATE sync_control SET scope='guest:0f8fad5b-d9cb-469f-a165-70867728950e'");
    }

    // A missing folder counts as zero backups, and the check is needed because directory_iterator
    // throws on a path that does not exist.
    size_t backups() {
        auto folder = dir.path() / "backups";
        if (!std::filesystem::exists(folder)) {
            return 0;
        }
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

TEST_F(ImportGuestTest, JournalsEverythingAnewAsCreations) {
    // Ids are inserted out of order on purpose: 5 before 2, child 3 under parent 5, and task 10
    // before 4. The journal order therefore cannot pass by merely following insertion.
    exec("INSERT INTO projects(id,title,position) VALUES(5,'five',0),(2,'two',1)");
    exec("INSERT INTO projects(id,title,position,parent_id) VALUES(3,'three',0,5)");
    exec("INSERT INTO tasks(id,title,deleted) VALUES(10,'ten',4)");
    exec("INSERT INTO tasks(id,title) VALUES(4,'four')");
    auto imported = replica::Replica::import_guest(path(), "42");
    ASSERT_TRUE(imported) << imported.error().chain();
    EXPECT_EQ(value("SELECT scope, capture FROM sync_control"), "account:42|1");
    std::vector<std::string> expected;
    // Top-level projects come first by id, 2 then 5. Project 3 follows its parent 5 despite its
    // lower id, then come the tasks by id, and the inbox last.
    for (auto [kind, id] : std::vector<std::pair<std::string, int>> { { "project", 2 },
                                                                      { "project", 5 },
                                                                      { "project", 3 },
                                                                      { "task", 4 },
                                                                      { "task", 10 },
                                                                      { "inbox", 1 } }) {
        expected.push_back(kind + "|" + sync_id(kind, id) + "|NULL|0|0");
    }
    EXPECT_EQ(rows("SELECT kind, sync_id, before_json, base_revision, cascade_subprojects FROM sync_journal "
                   "ORDER BY sequence"),
              expected);
    EXPECT_EQ(value("SELECT after_json FROM sync_journal WHERE kind='project' LIMIT 1"),
              R"({"title":"two","notes":"","position":1,"parent_id":null,"deleted":null,"deleted_at":null})");
    EXPECT_EQ(backups(), 1u);

    ASSERT_TRUE(replica::Replica::import_guest(path(), "42"));
    EXPECT_EQ(backups(), 1u) << "a second import for the same account does nothing";
    EXPECT_EQ(count("sync_journal"), 6);

    auto other = replica::Replica::import_guest(path(), "43");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message(),
              "This database belongs to another account. Open that account's separate local database.");
    // The refusal comes without another backup being taken.
    EXPECT_EQ(backups(), 1u);
}

TEST_F(ImportGuestTest, ImportedContentGoesOutAsCreations) {
    add_project("p");
    add_task("t");
    ASSERT_TRUE(replica::Replica::import_guest(path(), "42"));
    auto push = replica().prepare();
    ASSERT_TRUE(push) << push.error().chain();
    std::vector<std::string> actions;
    for (const auto& operation : push->operations) {
        actions.push_back(operation.entity_type + ":" + operation.action);
    }
    // The inbox is journalled without a before image like the rest, yet goes out under its own
    // action instead of create.
    EXPECT_EQ(actions, (std::vector<std::string> { "project:create", "task:create", "inbox:import_inbox" }));
}

} // namespace

namespace {

TEST_F(ImportGuestTest, FailureWhileJournallingLeavesTheGuestDatabaseAsItWas) {
    add_task("t");
    auto journal_before = rows("SELECT sequence FROM sync_journal");
    // The abort strikes while the import writes the task's journal row, and its text comes back as
    // the error message. The backup counted below outlives the failure.
    exec("CREATE TRIGGER refuse_tasks BEFORE INSERT ON sync_journal WHEN NEW.kind='task' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto imported = replica::Replica::import_guest(path(), "42");
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message(), "refused");
    EXPECT_TRUE(value("SELECT scope FROM sync_control").starts_with("guest:"));
    EXPECT_EQ(rows("SELECT sequence FROM sync_journal"), journal_before);
    EXPECT_EQ(backups(), 1u);
}

} // namespace
