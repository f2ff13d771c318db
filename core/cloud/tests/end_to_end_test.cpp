// The whole account road over real HTTP: the fake account and sync services on loopback,
// the real task store, sync engine and worker thread; the test plays the browser and the
// main thread's tick.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/cloud/account_files.h"
#include "core/cloud/cloud.h"
#include "core/cloud/handoff.h"
#include "core/cloud/tests/forwarding_secrets.h"
#include "core/cloud/tests/manual_clock.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/fake_sync_service.h"
#include "tests/support/temp_dir.h"

namespace quenza::cloud {
namespace {

using std::chrono::seconds;

// One loopback server carries both fakes, because the worker is given a single origin. The tests
// share m_clock to follow the worker, m_secrets to look at the stored session and m_store_changes
// to count its reports.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The account service issues tokens and the sync service checks them, so each new token is
        // passed on as it is issued. Otherwise the sync service would not know the signed-in
        // account.
        m_cloud.on_token_issued = [this](const std::string& token, const std::string& account) {
            m_sync.add_account(account, token);
        };
        // The account routes have to be in place before the server starts, which is why m_sync is
        // built with Start::Later.
        m_cloud.register_routes(m_sync.server());
        m_sync.start();
    }

    // Members are destroyed in reverse order, so m_store_changes goes before m_handle. Without
    // this shutdown a running worker could still call back into a counter that no longer exists.
    // The handle is empty when a test has already reset it.
    void TearDown() override {
        if (m_handle) {
            m_handle->shutdown();
        }
    }

    Cloud& start() {
        WorkerOptions options;
        options.origin = m_sync.origin();
        options.secrets = std::make_unique<ForwardingSecrets>(m_secrets);
        // Only a pointer is handed over, so the clock has to outlive the worker.
        options.clock = &m_clock;
        options.open_replica = default_replica_opener();
        // The call may come from the worker's thread while the test reads the count, hence the
        // atomic.
        options.on_store_changed = [this] { ++m_store_changes; };
        m_handle = Cloud::start(default_database(), std::move(options));
        return *m_handle;
    }

    // Signs in through the handle as the browser and the tick would; the first sync is done.
    Cloud& start_signed_in() {
        // This helper returns a reference, so it checks with EXPECT, as ASSERT works only in
        // functions returning void.
        auto& cloud = start();
        EXPECT_EQ(m_clock.next_wait(), seconds(15));
        auto attempt = Attempt::random();
        cloud.send(command::StartSignIn { attempt });
        EXPECT_EQ(m_clock.next_wait(), seconds(15));
        auto authorization = cloud.snapshot().authorization;
        EXPECT_TRUE(authorization);
        cloud.send(
            command::SignInCallback { attempt, test_support::follow_authorization(authorization->second) });
        EXPECT_EQ(m_clock.next_wait(), seconds(15));
        auto handoff_request = cloud.snapshot().handoff;
        EXPECT_TRUE(handoff_request);
        // Both stores opened here close when the helper returns, so afterwards the tests that use
        // it hold no connection of their own to either database.
        auto guest = store::Store::open(default_database());
        auto account_store = handoff(*guest, default_database(), handoff_request->second);
        EXPECT_TRUE(account_store) << account_store.error().chain();
        cloud.send(command::HandoffDone { attempt, *account_store->path() });
        EXPECT_EQ(m_clock.next_wait(), seconds(15));
        EXPECT_EQ(cloud.snapshot().account, "ada@example.com");
        return cloud;
    }

    // Puts the task on the service only, so the local database can get it in no other way than by
    // a pull. Fields without a value are sent as explicit nulls.
    void create_on_the_phone(const std::string& id, const std::string& title) {
        m_sync.create("acct-1", "task", id,
                      { { "title", title },
                        { "notes", "" },
                        { "project_id", nullptr },
                        { "list", "inbox" },
                        { "started", false },
                        { "flagged", false },
                        { "pinged", false },
                        { "ping_at", nullptr },
                        { "all_rank", 5 },
                        { "project_rank", 0 },
                        { "completed", nullptr },
                        { "completed_at", nullptr },
                        { "deleted", nullptr },
                        { "deleted_at", nullptr },
                        { "deleted_with_project", nullptr } });
    }

    std::filesystem::path default_database() const { return m_dir.path() / "tasks.sqlite3"; }

    size_t service_tasks() {
        size_t count = 0;
        for (auto& item : m_sync.items("acct-1")) {
            // The condition adds 1 or 0, so projects and purged tasks are left out of the count.
            count += item.kind == "task" && !item.purged;
        }
        return count;
    }

    test_support::TempDir m_dir;
    test_support::FakeSyncService m_sync { test_support::FakeSyncService::Start::Later };
    test_support::FakeCloud m_cloud;
    ManualClock m_clock;
    MemorySecretStore m_secrets;
    std::optional<Cloud> m_handle;
    std::atomic<int> m_store_changes { 0 };
};

TEST_F(EndToEnd, SignInHandOffSyncRenewRevokeAndSignOut) {
    // The guest store stays open during the whole sign-in, as it does in the running program,
    // because the hand-off later copies from it.
    auto guest = store::Store::open(default_database());
    ASSERT_TRUE(guest) << guest.error().chain();
    ASSERT_TRUE(guest->create_with_notes("Buy milk", "", std::nullopt, store::ListChoice::Inbox));
    ASSERT_TRUE(guest->create_with_notes("Write report", "", std::nullopt, store::ListChoice::Now));

    auto& cloud = start();
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(cloud.snapshot().message, "Not signed in. All content is saved locally.");

    // The settings window's button, then the browser.
    auto attempt = Attempt::random();
    cloud.send(command::StartSignIn { attempt });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto authorization = cloud.snapshot().authorization;
    ASSERT_TRUE(authorization);
    auto callback = test_support::follow_authorization(authorization->second);
    ASSERT_TRUE(callback.starts_with("quenza://oauth/callback?")) << callback;
    cloud.send(command::SignInCallback { attempt, callback });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto handoff_request = cloud.snapshot().handoff;
    ASSERT_TRUE(handoff_request) << cloud.snapshot().message;
    // The session is not stored before the hand-off has been reported; the same check turns true
    // only after HandoffDone. Quitting at this point therefore leaves no stored sign-in behind.
    EXPECT_FALSE(m_secrets.data);

    // The tick: copy the guest content into the account's database and report back.
    auto account_store = handoff(*guest, default_database(), handoff_request->second);
    ASSERT_TRUE(account_store) << account_store.error().chain();
    cloud.send(command::HandoffDone { attempt, *account_store->path() });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto synced = cloud.snapshot();
    EXPECT_EQ(synced.message, "Cloud is up to date. Local editing is always available.");
    EXPECT_EQ(synced.account, "ada@example.com");
    EXPECT_EQ(synced.database, account_database(default_database(), "acct-1"));
    EXPECT_EQ(service_tasks(), 2u);
    ASSERT_TRUE(m_secrets.data);
    // The default path now leads to the account's database, so the next start would open that one.
    EXPECT_EQ(local_database(default_database()), synced.database);
    // A step that finds no row gives false. The marker has to go once the copy is confirmed,
    // because while it stands another hand-off from the same guest database would copy over the
    // account's content again.
    EXPECT_EQ(
        account_store->connection().prepare("SELECT 1 FROM sync_meta WHERE key='handoff_source'")->step(),
        false)
        << "the worker removed the hand-off marker";

    // An edit on another device arrives with the next periodic pass after the token renewal.
    m_sync.create("acct-1", "task", "6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f",
                  { { "title", "From the phone" },
                    { "notes", "" },
                    { "project_id", nullptr },
                    { "list", "inbox" },
                    { "started", false },
                    { "flagged", false },
                    { "pinged", false },
                    { "ping_at", nullptr },
                    { "all_rank", 5 },
                    { "project_rank", 0 },
                    { "completed", nullptr },
                    { "completed_at", nullptr },
                    { "deleted", nullptr },
                    { "deleted_at", nullptr },
                    { "deleted_with_project", nullptr } });
    // Copied out before the clock moves, since the renewal overwrites the stored session.
    auto first_token = parse_session(*m_secrets.data)->access_token;
    // A single jump of 3540 seconds passes both the 15-second wait and the point of renewal, so
    // one pass has to renew the token and then sync with the new one.
    m_clock.advance(seconds(3600 - 60));
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(cloud.snapshot().message, "Cloud is up to date. Local editing is always available.");
    EXPECT_NE(parse_session(*m_secrets.data)->access_token, first_token);
    // This store is a separate connection to the file the worker wrote, so it must reload before
    // it shows the new task: two from the guest and one from the phone make 3.
    ASSERT_TRUE(account_store->refresh_from_sync());
    EXPECT_EQ(account_store->tasks().size(), 3u);

    // A failed download's own text already reassures; the status says it once.
    m_sync.inject(test_support::faults::status(500, test_support::Endpoint::Pull));
    cloud.send(command::Refresh {});
    // The length of the wait does not matter here; the call only makes sure that the failed pass
    // is over before the message is read.
    m_clock.next_wait();
    EXPECT_EQ(cloud.snapshot().message, "Sync download returned HTTP 500. Local editing remains available.");

    // Authorized apps: listed, then one revoked.
    {
        // The server answers on other threads, so the list is changed under the lock. The block
        // ends before the Refresh, so that the request for the list is not held up.
        std::lock_guard lock(m_cloud.mutex);
        m_cloud.apps = { { "0a1b2c3d-0000-4000-8000-000000000001", "Agent", "2024-05-01T10:00:00Z" } };
    }
    cloud.send(command::Refresh {});
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    ASSERT_EQ(cloud.snapshot().apps.size(), 1u);
    cloud.send(command::RevokeApp { "0a1b2c3d-0000-4000-8000-000000000001" });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_TRUE(cloud.snapshot().apps.empty());

    cloud.send(command::SignOut {});
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto out = cloud.snapshot();
    EXPECT_EQ(out.message, "Signed out. Local data is retained.");
    EXPECT_FALSE(out.account);
    EXPECT_FALSE(m_secrets.data);
    // Signing out has two halves: the service is told exactly once, and the stored session is
    // gone.
    EXPECT_EQ(m_cloud.logouts(), 1);
    std::lock_guard lock(m_cloud.mutex);
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(m_cloud.refusals.empty()) << m_cloud.refusals.front();
}

TEST_F(EndToEnd, TheMainLoopHearsOfEveryCommitThatChangedLocalRows) {
    auto& cloud = start_signed_in();
    // Signing in may already have reported changes, so the test compares with this starting count
    // and not with zero.
    int before = m_store_changes;

    create_on_the_phone("6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", "From the phone");
    cloud.send(command::Sync {});
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(m_store_changes, before + 1) << "a pulled task reaches the store";

    cloud.send(command::Sync {});
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(m_store_changes, before + 1) << "a cycle that changed no row stays quiet";
}

// Quitting while a pull waits for a slow service: the request is cancelled and the worker is
// joined, so nothing of it runs while the program ends (ASan watches the rest).
TEST_F(EndToEnd, QuittingDuringASlowPullCancelsItAndJoinsTheWorker) {
    auto& cloud = start_signed_in();
    create_on_the_phone("6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", "From the phone");
    // Counts GET requests whatever their path, so only a rise over the earlier count says that a
    // new pull has arrived.
    auto pulls = [this] {
        size_t count = 0;
        for (const auto& request : m_sync.requests()) {
            count += request.method == "GET";
        }
        return count;
    };
    size_t pulls_before = pulls();
    // The delay of 8 seconds is longer than the 4 seconds shutdown is given below, so a worker
    // that waited for the answer could not end in time.
    m_sync.inject(test_support::faults::delay(std::chrono::seconds(8), test_support::Endpoint::Pull));
    cloud.send(command::Sync {});
    // The manual clock is no help here, because the worker is inside a request and not in a wait.
    // The test polls in real time instead and gives up after 30 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pulls() == pulls_before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Without this check a shutdown that came before the request would pass and prove nothing
    // about cancelling.
    ASSERT_GT(pulls(), pulls_before) << "the pull is under way";

    EXPECT_TRUE(cloud.shutdown(seconds(4))) << "the worker ended without waiting out the answer";
    EXPECT_EQ(cloud.snapshot().message.find("cancelled") != std::string::npos, true)
        << cloud.snapshot().message;
    // Destroys the handle inside the test, with the services still up. The cloud reference is dead
    // from here on, and TearDown finds nothing left to stop.
    m_handle.reset();
}

} // namespace
} // namespace quenza::cloud
