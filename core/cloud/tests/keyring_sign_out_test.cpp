// Signing out while the keyring is locked, with the worker on the real Secret Service: the
// session must not come back when the keyring is unlocked later.

#include <gtest/gtest.h>

#include "core/cloud/tests/keyring_control.h"
#include "core/cloud/tests/worker_fixture.h"

namespace quenza::cloud {
namespace {

constexpr std::string_view keychain_unavailable =
    "Keyring unavailable. Local editing is ready; unlock your keyring to sign in.";

std::string message_of(const CommandResult& result) {
    return result ? "ok" : result.error().error.message();
}

class KeyringSignOut : public WorkerTest {
protected:
    void SetUp() override {
        if (!keyring::is_private()) {
            GTEST_FAIL() << "run through run_with_keyring.sh: this test locks and changes the keyring";
        }
        ASSERT_TRUE(make_system_secret_store()->remove());
    }

    WorkerOptions keyring_options() {
        auto options = this->options();
        options.secrets = make_system_secret_store();
        return options;
    }

    // The worker as the program runs it, on the desktop's Secret Service.
    void start_worker() {
        m_worker = std::make_unique<Worker>(default_database(), m_status, m_queue, keyring_options());
        m_worker->start_up();
    }

    // What a fresh start of the program would find.
    Status restarted() {
        auto status = std::make_shared<SharedStatus>();
        Worker worker(default_database(), status, std::make_shared<CommandQueue>(m_clock), keyring_options());
        worker.start_up();
        std::lock_guard lock(status->mutex);
        return status->status;
    }

    keyring::Matches matches() {
        auto found = keyring::matches();
        EXPECT_TRUE(found) << (found ? "" : found.error().chain());
        return found.value_or(keyring::Matches { 99, 99 });
    }
};

TEST_F(KeyringSignOut, ALockedKeyringKeepsTheDeletePendingUntilItIsUnlocked) {
    start_worker();
    sign_in();
    ASSERT_EQ(status().account, "ada@example.com");
    ASSERT_EQ(matches(), (keyring::Matches { 1, 0 }));
    ASSERT_TRUE(restarted().account) << "the session outlives the process";

    ASSERT_TRUE(keyring::lock());
    auto locked_start = restarted();
    EXPECT_EQ(locked_start.message, keychain_unavailable) << "a locked session is no signed-out start";
    EXPECT_EQ(locked_start.error, std::optional<std::string>(keychain_unavailable));
    EXPECT_FALSE(locked_start.account);

    EXPECT_EQ(message_of(send(command::SignOut {})), "The keyring is locked");
    EXPECT_FALSE(status().account) << "signed out in memory at once";
    EXPECT_EQ(status().message, "The keyring is locked. Local editing remains available.");
    EXPECT_TRUE(worker().state().delete_pending);
    EXPECT_EQ(matches(), (keyring::Matches { 0, 1 }));

    // Every later run tries the delete again first; while locked it keeps failing.
    EXPECT_TRUE(send(command::Sync {}));
    EXPECT_TRUE(worker().state().delete_pending);
    EXPECT_EQ(status().message, "The keyring is locked. Local editing remains available.");
    EXPECT_EQ(matches(), (keyring::Matches { 0, 1 }));

    ASSERT_TRUE(keyring::unlock());
    EXPECT_TRUE(send(command::Sync {}));
    EXPECT_FALSE(worker().state().delete_pending);
    EXPECT_EQ(matches(), (keyring::Matches { 0, 0 }));
    EXPECT_EQ(status().message, "Signed out. Local data is retained.");
    EXPECT_FALSE(status().error);

    auto unlocked_start = restarted();
    EXPECT_FALSE(unlocked_start.account) << "the signed-out session did not come back";
    EXPECT_FALSE(unlocked_start.error);
}

} // namespace
} // namespace quenza::cloud
