/*
 * Drives a Cloud handle from the test thread: commands go in through send and results come back
 * through snapshot. The first test uses an offline handle, the others a worker on its own thread
 * with a fake server and a manual clock. There next_wait is the meeting point: it gives the length
 * of the wait the worker has entered, so once it returns the pass is over and the snapshot can be
 * compared. A 15-second wait follows a pass that went well, while failures give longer and longer
 * waits, which is how the tests tell the two apart.
 */
#include "core/cloud/cloud.h"

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "core/cloud/tests/worker_fixture.h"

namespace quenza::cloud {
namespace {

using std::chrono::seconds;

TEST(CloudHandle, OfflineHandleOnlyMakesTheImmediateChanges) {
    auto cloud = Cloud::offline("/tmp/quenza-offline/tasks.sqlite3");
    auto start = cloud.snapshot();
    EXPECT_EQ(start.message, "Cloud sync is off for this run (QUENZA_OFFLINE).");
    EXPECT_EQ(start.error, start.message);
    EXPECT_TRUE(start.stale);
    EXPECT_EQ(start.database, "/tmp/quenza-offline/tasks.sqlite3");

    // Two attempts are needed to show that a newer sign-in replaces an unfinished one, after which
    // the first id is out of date.
    auto first = Attempt::random();
    auto second = Attempt::random();
    cloud.send(command::StartSignIn { first });
    EXPECT_EQ(cloud.snapshot().attempt, first);
    EXPECT_EQ(cloud.snapshot().message, "Opening secure sign-in\u2026");
    cloud.send(command::StartSignIn { second });
    EXPECT_EQ(cloud.snapshot().attempt, second);

    // A late failure from an abandoned browser page carries the old id. If the ids were not
    // compared, it would end the sign-in that is now running.
    cloud.send(command::SignInFailed { first, "old" });
    EXPECT_EQ(cloud.snapshot().attempt, second) << "a failure of another attempt changes nothing";
    EXPECT_EQ(cloud.snapshot().message, "Opening secure sign-in\u2026");
    // With the matching id the attempt is cleared, and the text inside the command becomes the
    // message.
    cloud.send(command::SignInFailed { second, "Sign-in was cancelled. Try again when ready." });
    EXPECT_FALSE(cloud.snapshot().attempt);
    EXPECT_EQ(cloud.snapshot().message, "Sign-in was cancelled. Try again when ready.");

    // Opens a sign-in again so that the sign-out has an attempt to clear. On an idle handle the
    // checks below would hold without proving that the copy reaches the same status.
    cloud.send(command::StartSignIn { first });
    auto copy = cloud;
    copy.send(command::SignOut {});
    EXPECT_FALSE(cloud.snapshot().attempt) << "copies share one status";
    EXPECT_FALSE(cloud.snapshot().authorization);
    EXPECT_FALSE(cloud.snapshot().handoff);
}

// The worker on its own thread, on the manual clock.
class CloudLoop : public WorkerTest {
protected:
    // Stops the worker while the fixture's clock, server and stores still exist, since it uses
    // them. The handle is empty if a test failed before starting one, and may already be shut down
    // by the test itself, so shutdown has to bear a second call.
    void TearDown() override {
        if (m_cloud) {
            m_cloud->shutdown();
        }
    }

    // The reference points into m_cloud and is good only until that optional is assigned or reset.
    // Tests that need their own secret store fill m_cloud themselves.
    Cloud& start() {
        m_cloud = Cloud::start(default_database(), options());
        return *m_cloud;
    }

    std::optional<Cloud> m_cloud;
};

// Holds the worker in its start-up until the test lets it go.
class GatedSecrets final : public SecretStore {
public:
    explicit GatedSecrets(std::shared_future<void> gate) : m_gate(std::move(gate)) {}
    base::Result<std::optional<std::string>> read() override {
        // Keeps the worker inside its read of the stored token. A promise destroyed without a
        // value also makes the future ready, and wait does not throw then, so a test that ended
        // early would not hang in TearDown.
        m_gate.wait();
        // A success holding an empty optional means that nothing is stored, which is not the same
        // as a failed read.
        return std::optional<std::string>();
    }
    base::Result<void> write(std::string_view) override { return {}; }
    base::Result<void> remove() override { return {}; }

private:
    std::shared_future<void> m_gate;
};

TEST_F(CloudLoop, StartsWithTheStartStatusAndSyncsAtOnce) {
    ASSERT_TRUE(select_account(default_database(), "acct-1"));
    // One byte is enough to make the file exist. The stream is a temporary, so the file is closed
    // again by the end of this statement, before the handle starts.
    std::ofstream(account_database(default_database(), "acct-1")).put('\0');
    std::promise<void> gate;
    auto options = this->options();
    options.secrets = std::make_unique<GatedSecrets>(gate.get_future().share());
    m_cloud = Cloud::start(default_database(), std::move(options));

    // The gate is still shut, so the first pass cannot have replaced the starting status yet.
    auto first = m_cloud->snapshot();
    EXPECT_EQ(first.message, "Local editing is ready. Checking optional cloud availability\u2026");
    EXPECT_TRUE(first.stale);
    EXPECT_FALSE(first.account);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.database, account_database(default_database(), "acct-1")) << "the selected database";

    // The clock is never moved here, so the single config request shows that the first pass does
    // not wait for an interval to go by.
    gate.set_value();
    EXPECT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(m_cloud->snapshot().message, "Not signed in. All content is saved locally.");
    EXPECT_EQ(m_server.cloud.count("/api/v1/config"), 1u);
}

// Notes whether the worker has asked for the stored token yet.
class ReadCountingSecrets final : public SecretStore {
public:
    // The counter is shared because the store itself is moved into the options, and atomic because
    // the worker adds to it while the test reads it.
    explicit ReadCountingSecrets(std::shared_ptr<std::atomic<int>> reads) : m_reads(std::move(reads)) {}
    base::Result<std::optional<std::string>> read() override {
        ++*m_reads;
        return std::optional<std::string>();
    }
    base::Result<void> write(std::string_view) override { return {}; }
    base::Result<void> remove() override { return {}; }

private:
    std::shared_ptr<std::atomic<int>> m_reads;
};

TEST_F(CloudLoop, AWaitingHandleQueuesCommandsUntilItsWorkerBegins) {
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto options = this->options();
    options.secrets = std::make_unique<ReadCountingSecrets>(reads);
    m_cloud = Cloud::waiting(default_database(), std::move(options));
    m_cloud->send(command::Refresh {});
    // Nothing announces that a thread was not started, so a wrongly started worker gets 50 ms of
    // real time to betray itself by a read or a request.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reads->load(), 0) << "no worker before begin";
    EXPECT_EQ(m_server.cloud.count("/api/v1/config"), 0u);
    EXPECT_EQ(m_cloud->snapshot().message, "Local editing is ready. Checking optional cloud availability\u2026");

    m_cloud->begin();
    m_cloud->begin();
    EXPECT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(reads->load(), 1) << "one worker, however often begun";
    EXPECT_EQ(m_cloud->snapshot().message, "Not signed in. All content is saved locally.");
}

TEST_F(CloudLoop, AWaitingHandleShutDownNeverStartsItsWorker) {
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto options = this->options();
    options.secrets = std::make_unique<ReadCountingSecrets>(reads);
    m_cloud = Cloud::waiting(default_database(), std::move(options));
    // There is no running worker to wait for, so even a limit of zero is met. The shutdown must
    // also be final: the begin after it may not bring a worker up.
    EXPECT_TRUE(m_cloud->shutdown(std::chrono::milliseconds(0)));
    m_cloud->begin();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reads->load(), 0);
    EXPECT_EQ(m_server.cloud.count("/api/v1/config"), 0u);
}

TEST_F(CloudLoop, BacksOffAfterFailuresAndResetsAfterASuccess) {
    m_server.cloud.config_body = "not json";
    auto& cloud = start();
    // The clock moves only while the worker waits, and the service is mended during the last
    // wait, so no attempt can race the checks below however the threads are scheduled.
    std::vector<seconds> waits;
    // Seven waits are recorded but the clock moves only six times, which leaves the worker
    // standing in the seventh.
    for (int i = 0; i < 7; ++i) {
        waits.push_back(m_clock.next_wait());
        if (i < 6) {
            m_clock.advance(waits.back());
        }
    }
    // The wait doubles from 10 with each failure. The sixth would be 320 and is cut to 300, and
    // the seventh stays there.
    EXPECT_EQ(waits, (std::vector<seconds> { seconds(10), seconds(20), seconds(40), seconds(80), seconds(160),
                                             seconds(300), seconds(300) }));
    EXPECT_TRUE(cloud.snapshot().stale);
    EXPECT_TRUE(cloud.snapshot().message.starts_with("Could not read struct Config: malformed JSON"));

    {
        std::lock_guard lock(m_server.cloud.mutex);
        m_server.cloud.config_body.reset();
    }
    m_clock.advance(waits.back());
    // One success is enough to leave the back-off: the wait drops from 300 straight to 15.
    EXPECT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(cloud.snapshot().message, "Not signed in. All content is saved locally.");
    EXPECT_FALSE(cloud.snapshot().error);
}

TEST_F(CloudLoop, ACommandDuringALongWaitRunsAtOnce) {
    m_server.cloud.config_body = "not json";
    auto& cloud = start();
    // Five failed passes climb the back-off, so that the sixth leaves the worker in the longest
    // wait there is.
    for (auto wait : { 10, 20, 40, 80, 160 }) {
        ASSERT_EQ(m_clock.next_wait(), seconds(wait));
        m_clock.advance(seconds(wait));
    }
    ASSERT_EQ(m_clock.next_wait(), seconds(300));
    {
        std::lock_guard lock(m_server.cloud.mutex);
        m_server.cloud.config_body.reset();
    }
    cloud.send(command::Refresh {});
    EXPECT_EQ(m_clock.next_wait(), seconds(15)) << "ran without the clock moving";
    EXPECT_EQ(cloud.snapshot().message, "Not signed in. All content is saved locally.");

    cloud.send(command::SignOut {});
    EXPECT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(cloud.snapshot().message, "Signed out. Local data is retained.");
}

TEST_F(CloudLoop, WholeSignInThroughTheHandle) {
    auto& cloud = start();
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto attempt = Attempt::random();
    cloud.send(command::StartSignIn { attempt });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto authorization = cloud.snapshot().authorization;
    ASSERT_TRUE(authorization);
    cloud.send(
        command::SignInCallback { attempt, test_support::follow_authorization(authorization->second) });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto handoff = cloud.snapshot().handoff;
    ASSERT_TRUE(handoff);
    cloud.send(command::HandoffDone { attempt, hand_off(handoff->second) });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    auto done = cloud.snapshot();
    EXPECT_EQ(done.account, "ada@example.com");
    EXPECT_EQ(done.message, "Cloud is up to date. Local editing is always available.");

    m_clock.advance(seconds(15));
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    // The first cycle came with the sign-in and the second with the 15 seconds just passed. The
    // lock is needed because the worker records cycles on its own thread.
    std::lock_guard lock(m_replicas.mutex);
    EXPECT_EQ(m_replicas.cycles.size(), 2u) << "the periodic pass synced again";
}

TEST_F(CloudLoop, SignOutIsNotHeldBackByAFailingCleanUp) {
    auto& cloud = start();
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a lambda that
    // returns one.
    auto sign_in_until_handoff = [&] {
        auto attempt = Attempt::random();
        cloud.send(command::StartSignIn { attempt });
        EXPECT_EQ(m_clock.next_wait(), seconds(15));
        cloud.send(command::SignInCallback {
            attempt, test_support::follow_authorization(cloud.snapshot().authorization.value().second) });
        EXPECT_EQ(m_clock.next_wait(), seconds(15));
        return attempt;
    };
    auto first = sign_in_until_handoff();
    cloud.send(command::HandoffDone { first, hand_off("acct-1") });
    ASSERT_EQ(m_clock.next_wait(), seconds(15));
    ASSERT_TRUE(cloud.snapshot().account);

    // A second sign-in whose session cannot be stored: giving it up must put the secret store
    // back, and while that fails the next pass is held and retried after the back-off.
    auto second = sign_in_until_handoff();
    m_secrets.fail_writes = true;
    cloud.send(command::HandoffDone { second, account_database(default_database(), "acct-1") });
    // A failing clean-up waits 30 seconds, then 60, then 120, doubling with each failed try.
    ASSERT_EQ(m_clock.next_wait(), seconds(30));
    m_clock.advance(seconds(30));
    ASSERT_EQ(m_clock.next_wait(), seconds(60));
    ASSERT_TRUE(cloud.snapshot().account) << "still signed in: the held pass did not get past the clean-up";

    // Now the delete fails as well, so the sign-out meets a store that refuses both kinds of
    // change. The account must still leave the status.
    m_secrets.fail_removes = true;
    cloud.send(command::SignOut {});
    ASSERT_EQ(m_clock.next_wait(), seconds(120)) << "the held pass failed again, the sign-out ran";
    EXPECT_FALSE(cloud.snapshot().account);
    EXPECT_EQ(cloud.snapshot().message, "Secret store refused the delete. Local editing remains available.");

    m_secrets.fail_writes = false;
    m_secrets.fail_removes = false;
    cloud.send(command::Refresh {});
    EXPECT_EQ(m_clock.next_wait(), seconds(15));
    EXPECT_EQ(cloud.snapshot().message, "Signed out. Local data is retained.")
        << "the given-up session's revocation was confirmed on the first try";
    EXPECT_FALSE(m_secrets.data);
}

} // namespace
} // namespace quenza::cloud
