/*
 * Checks how the fake sync service answers creates, patches and purges, refuses malformed
 * operations, cascades the Trash and handles stale or replayed operations. The tests call the
 * service in process and read the stored items back, except that one also pushes over HTTP and one
 * applies raw operations to the service's state. They all use account "42", but the fixture owns
 * the service, so each test starts with fresh items and a fresh sequence.
 */
#include "tests/support/fake_sync_service.h"
#include "tests/support/service_rules.h"

#include <gtest/gtest.h>

namespace {

using quenza::test_support::FakeSyncService;
using quenza::test_support::Json;

constexpr const char* project_id = "10000000-0000-4000-a000-000000000001";
constexpr const char* sub_id = "20000000-0000-4000-a000-000000000002";
constexpr const char* task_id = "30000000-0000-4000-a000-000000000003";
constexpr const char* other_task_id = "40000000-0000-4000-a000-000000000004";

// Without a parent the key is still present with a null value, since `Json()` is JSON null and not
// a missing field. The first test shows why the helpers spell out whole items: a create that
// carries just a title is rejected.
Json project(const char* parent = nullptr) {
    return Json { { "title", "p" },       { "notes", "" },
                  { "position", 0 },      { "parent_id", parent ? Json(parent) : Json() },
                  { "deleted", nullptr }, { "deleted_at", nullptr } };
}

Json task(const char* project) {
    return Json {
        { "title", "t" },       { "notes", "" },           { "project_id", project ? Json(project) : Json() },
        { "list", "now" },      { "started", false },      { "flagged", false },
        { "pinged", false },    { "ping_at", nullptr },    { "all_rank", 0 },
        { "project_rank", 0 },  { "completed", nullptr },  { "completed_at", nullptr },
        { "deleted", nullptr }, { "deleted_at", nullptr }, { "deleted_with_project", nullptr }
    };
}

class FakeSyncServiceTest : public ::testing::Test {
protected:
    // Start::Later leaves starting to the test, and only the one that sends HTTP calls start().
    FakeSyncServiceTest() : service(FakeSyncService::Start::Later) {}
    FakeSyncService service;
};

TEST_F(FakeSyncServiceTest, StatusesOfKnownAndUnknownItems) {
    EXPECT_EQ(service.patch("42", "task", task_id, { { "title", "x" } })["status"], "missing");
    EXPECT_EQ(service.create("42", "project", project_id, project())["status"], "applied");
    EXPECT_EQ(service.create("42", "project", project_id, project())["status"], "exists");
    EXPECT_EQ(service.purge("42", "project", project_id)["status"], "applied");
    // A purged id is remembered: patching it answers "purged", not the "missing" given for an id
    // that was never created.
    EXPECT_EQ(service.patch("42", "project", project_id, { { "title", "x" } })["status"], "purged");
    EXPECT_THROW(service.create("42", "task", task_id, { { "title", "only" } }), std::invalid_argument);
}

TEST_F(FakeSyncServiceTest, APushWithAFiredAndAWaitingPingAtOnceIsRefusedWhole) {
    service.start();
    service.add_account("42", "t42");
    // A fired ping has `pinged` true and a null `ping_at`; setting both is the contradiction under
    // test.
    Json fired = task(nullptr);
    fired["pinged"] = true;
    fired["ping_at"] = 1'700'000'000;
    // The outer braces of the "operations" value hold one object and no key-value pair, so
    // nlohmann makes them an array with a single operation.
    Json push { { "version", 2 },
                { "device_id", "d" },
                { "operations",
                  { { { "op_id", "50000000-0000-4000-a000-000000000005" },
                      { "entity_type", "task" },
                      { "id", task_id },
                      { "action", "create" },
                      { "base_revision", 0 },
                      { "fields", fired } } } } };
    httplib::Client client(service.origin());
    client.set_bearer_token_auth("t42");
    auto answer = client.Post("/api/v1/sync/push", push.dump(), "application/json");
    // Stops the test when no response arrived, because the next lines dereference `answer`.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(Json::parse(answer->body)["error"], "incoherent ping state");
    EXPECT_FALSE(service.item("42", "task", task_id));
    // Clearing `ping_at` alone makes the same fields acceptable, which shows that the combination
    // caused the refusal.
    fired["ping_at"] = nullptr;
    EXPECT_EQ(service.create("42", "task", task_id, fired)["status"], "applied");
    EXPECT_THROW(service.patch("42", "task", task_id, { { "pinged", true }, { "ping_at", 5 } }),
                 std::invalid_argument);
}

TEST_F(FakeSyncServiceTest, TrashCascadesWithOneSharedOrderAndRevisionsFollowTheFeed) {
    service.create("42", "project", project_id, project());
    service.create("42", "project", sub_id, project(project_id));
    service.create("42", "task", task_id, task(project_id));
    service.create("42", "task", other_task_id, task(sub_id));
    service.trash("42", "project", project_id, true);
    auto parent = *service.item("42", "project", project_id);
    auto sub = *service.item("42", "project", sub_id);
    auto inner = *service.item("42", "task", other_task_id);
    // The whole cascade shares one "deleted" value. "deleted_with_project" instead names the
    // project that directly holds the task, so the inner task points at the subproject and not at
    // the project that was trashed.
    EXPECT_EQ(sub.fields["deleted"], parent.fields["deleted"]);
    EXPECT_EQ(inner.fields["deleted"], parent.fields["deleted"]);
    EXPECT_EQ(inner.fields["deleted_with_project"], sub_id);
    EXPECT_EQ(service.item("42", "task", task_id)->fields["deleted_with_project"], project_id);
    // The four creates take positions 1 to 4, and the cascade over four items takes 5 to 8.
    EXPECT_EQ(service.sequence("42"), 8);
    EXPECT_LT(parent.revision, inner.revision) << "each changed item gets its own feed position";

    service.restore("42", "project", project_id, true);
    EXPECT_TRUE(service.item("42", "task", other_task_id)->fields["deleted"].is_null());
    // The restore brought everything back, so the tree is trashed again before the cascading
    // purge.
    service.trash("42", "project", project_id, true);
    service.purge("42", "project", project_id, true);
    for (const auto& item : service.items("42")) {
        EXPECT_TRUE(item.purged) << item.id;
    }
}

TEST_F(FakeSyncServiceTest, StaleFieldsConflictReplaysApplyNothingAndInboxNotesAppend) {
    service.create("42", "task", task_id, task(nullptr));
    service.patch("42", "task", task_id, { { "title", "newer" } });
    // The create takes revision 1 and the title patch revision 2, so an operation based on 1 is
    // stale for the title but not for the notes, which have not changed since.
    Json stale { { "op_id", "50000000-0000-4000-a000-000000000005" },
                 { "entity_type", "task" },
                 { "id", task_id },
                 { "action", "patch" },
                 { "base_revision", 1 },
                 { "fields", { { "title", "stale" }, { "notes", "fine" } } } };
    Json guest { { "op_id", "60000000-0000-4000-a000-000000000006" },
                 { "entity_type", "inbox" },
                 { "id", "inbox" },
                 { "action", "import_inbox" },
                 { "base_revision", 0 },
                 { "fields", { { "notes", "guest" } } } };
    // The inbox already has text when the guest import is applied, so the result shows appending,
    // with a blank line between, and no overwrite or conflict despite the base revision of 0.
    service.create("42", "inbox", "inbox", { { "notes", "account" } });
    service.with_state([&](quenza::test_support::ServiceState& state) {
        auto& account = state.accounts["42"];
        // `apply` expects a well-formed operation; an empty result here means there is no
        // complaint.
        EXPECT_FALSE(quenza::test_support::rules::check_operation(stale));
        auto receipt = quenza::test_support::rules::apply(account, stale, 0);
        // One stale field makes the receipt a conflict, yet the other field is still applied, as
        // the checks on the item show.
        EXPECT_EQ(receipt["status"], "conflict");
        EXPECT_EQ(receipt["conflicts"], Json::array({ "title" }));
        int64_t sequence = account.sequence;
        EXPECT_EQ(quenza::test_support::rules::apply(account, stale, 0), receipt);
        EXPECT_EQ(account.sequence, sequence) << "a replayed op id applies nothing";
        quenza::test_support::rules::apply(account, guest, 0);
    });
    auto item = *service.item("42", "task", task_id);
    EXPECT_EQ(item.fields["title"], "newer");
    EXPECT_EQ(item.fields["notes"], "fine");
    EXPECT_EQ(service.item("42", "inbox", "inbox")->fields["notes"], "account\n\nguest");
    // Two `apply` calls carried this op id, but only the first one counts.
    EXPECT_EQ(service.applications("42", "50000000-0000-4000-a000-000000000005"), 1);
}

} // namespace
