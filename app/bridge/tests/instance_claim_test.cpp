// One app per database: the lock beside the database, and a start that takes it or hands over
// to the app holding it, also while that app is still starting or already quitting.

#include "app/bridge/instance_claim.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/instance_lock.h"
#include "app/bridge/single_instance.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quenza::bridge {
namespace {

using namespace std::chrono_literals;
using test_support::TempDir;

// A lock taken here is released on return, so the probe leaves things as they were. An error also
// counts as not free.
bool lock_is_free(const std::filesystem::path& key) {
    auto lock = InstanceLock::try_take(key);
    return lock && lock->has_value();
}

TEST(InstanceLockTest, OneHolderPerDatabaseWhateverItsSpelling) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "data");
    std::filesystem::create_directory_symlink(dir.path() / "data", dir.path() / "link");
    auto key = instance_key(dir.path() / "data" / "tasks.sqlite3");
    // The database file is never created, so a key must be computable for a file that does not
    // exist yet.
    EXPECT_EQ(instance_key(dir.path() / "link" / ".." / "data" / "tasks.sqlite3"), key);
    EXPECT_EQ(instance_key(dir.path() / "link" / "tasks.sqlite3"), key);
    EXPECT_EQ(instance_lock_path(key), dir.path() / "data" / "tasks.sqlite3.lock");

    auto held = InstanceLock::try_take(key);
    // Two levels are checked: the outer one is empty on an error, the inner one when somebody else
    // holds the lock.
    ASSERT_TRUE(held && *held) << (held ? "held elsewhere" : held.error().chain());
    // This attempt comes from the process that already holds the lock, so the lock must exclude by
    // holder and not by process, as plain fcntl record locks would.
    EXPECT_FALSE(lock_is_free(key));
    EXPECT_FALSE(lock_is_free(instance_key(dir.path() / "link" / "tasks.sqlite3")));
    // Another database in the same folder is free.
    EXPECT_TRUE(lock_is_free(instance_key(dir.path() / "data" / "other.sqlite3")));
    held->reset();
    EXPECT_TRUE(lock_is_free(key));
}

TEST(InstanceLockTest, AProgramTheAppStartsDoesNotKeepTheLock) {
    TempDir dir;
    auto key = instance_key(dir.path() / "tasks.sqlite3");
    auto held = InstanceLock::try_take(key);
    ASSERT_TRUE(held && *held);
    // A browser the app opened outlives it.
    pid_t child = 0;
    char sleep_name[] = "sleep";
    char seconds[] = "30";
    char* argv[] = { sleep_name, seconds, nullptr };
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    // The child is still sleeping here. Had it inherited a descriptor that carries the lock, the
    // lock could outlast this reset.
    held->reset();
    EXPECT_TRUE(lock_is_free(key));
    kill(child, SIGKILL);
    // Collects the killed child, so that no zombie stays behind for the rest of the test run.
    waitpid(child, nullptr, 0);
}

TEST(InstanceLockTest, ALockFileThatCannotBeOpenedIsAnError) {
    TempDir dir;
    // The folder is never created, so the lock file cannot be opened. That must come back as an
    // error, not as the empty value that means another holder.
    auto key = instance_key(dir.path() / "missing" / "tasks.sqlite3");
    auto lock = InstanceLock::try_take(key);
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.error().message().find("tasks.sqlite3.lock"), std::string::npos) << lock.error().chain();
}

// A database folder with the running app's lock and socket.
struct ClaimTest : ::testing::Test {
    TempDir dir;
    // Built from `dir`, which therefore has to be declared before it.
    InstancePlace place { instance_key(dir.path() / "tasks.sqlite3"), dir.path() / "instance.socket" };
    // Atomic because the listener's thread counts up while a test reads. `urls` has no such guard,
    // so the tests read it only after resetting the listener.
    std::atomic<int> raised { 0 };
    std::vector<std::string> urls;

    std::unique_ptr<InstanceListener> listen() {
        auto listener = InstanceListener::listen(
            *place.socket, [this](std::string url) { urls.push_back(std::move(url)); }, [this] { ++raised; });
        // A fatal assertion cannot be used in a function that returns a value, so a failed listen
        // is recorded here and the caller gets a null pointer.
        EXPECT_TRUE(listener) << listener.error().chain();
        return listener ? std::move(*listener) : nullptr;
    }
};

TEST_F(ClaimTest, AURLGoesToTheListenerEvenWhenNobodyHoldsTheLock) {
    auto listener = listen();
    auto with_url = claim_instance(place, "quenza://oauth/callback?code=2", 1s);
    ASSERT_TRUE(with_url) << with_url.error().chain();
    // Success with an empty value means the request was handed over and this start should exit.
    // The URL reaches the listener although the lock was there to take.
    EXPECT_FALSE(*with_url);
    listener.reset();
    EXPECT_EQ(urls, std::vector<std::string> { "quenza://oauth/callback?code=2" });
    EXPECT_TRUE(lock_is_free(place.key));
}

TEST_F(ClaimTest, TheFirstStartTakesTheLockAndASecondHandsOver) {
    auto first = claim_instance(place, std::nullopt, 1s);
    ASSERT_TRUE(first && *first) << (first ? "handed over" : first.error().chain());
    auto listener = listen();

    auto second = claim_instance(place, std::nullopt, 1s);
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_FALSE(*second);
    // Read without waiting, so this relies on the listener running its handler before it answers.
    EXPECT_EQ(raised.load(), 1);

    auto with_url = claim_instance(place, "quenza://oauth/callback?code=1", 1s);
    ASSERT_TRUE(with_url) << with_url.error().chain();
    EXPECT_FALSE(*with_url);
    auto refused = claim_instance(place, "https://example.com/", 1s);
    // A refused URL is an error, distinct from the empty value of a successful handover.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "The running app did not take https://example.com/");
    listener.reset();
    EXPECT_EQ(urls, std::vector<std::string> { "quenza://oauth/callback?code=1" });
}

// A start that gets past the socket (another runtime folder, the socket file removed) finds
// the lock and refuses, without taking it.
TEST_F(ClaimTest, AStartThatFindsNoSocketRefusesWhileTheLockIsHeld) {
    auto first = claim_instance(place, std::nullopt, 1s);
    ASSERT_TRUE(first && *first);
    // The first socket path has nobody listening on it, the second place has no socket at all;
    // both must end in the same message, with 300ms limiting the wait for a holder that never
    // answers.
    for (const std::optional<std::filesystem::path>& socket :
         { std::optional<std::filesystem::path>(dir.path() / "elsewhere.socket"),
           std::optional<std::filesystem::path>() }) {
        auto second = claim_instance({ place.key, socket }, std::nullopt, 300ms);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().message(),
                  "The Quenza is already running with " + place.key.string() + " and does not answer.");
    }
    // The failed starts must leave the lock with its first holder.
    EXPECT_FALSE(lock_is_free(place.key));
}

// Two starts at the same moment: the loser waits for the winner to listen, and a start while
// the holder quits gets the lock once it is gone.
TEST_F(ClaimTest, AStartWaitsForTheHolderToListenOrToEnd) {
    auto first = claim_instance(place, std::nullopt, 1s);
    ASSERT_TRUE(first && *first);
    std::unique_ptr<InstanceListener> listener;
    std::thread starting([&] {
        std::this_thread::sleep_for(300ms);
        listener = listen();
    });
    auto second = claim_instance(place, std::nullopt, 5s);
    // The thread assigns `listener`, so it has to be joined before the variable is used again. The
    // 5s limit leaves ample room for its 300ms delay.
    starting.join();
    ASSERT_TRUE(second) << second.error().chain();
    EXPECT_FALSE(*second);
    EXPECT_EQ(raised.load(), 1);

    // From here nobody listens but the lock is still held, as in an app that is quitting. The
    // third start has to keep trying until the reset 300ms later, and then gets the lock itself.
    listener.reset();
    std::thread quitting([&] {
        std::this_thread::sleep_for(300ms);
        first->reset();
    });
    auto third = claim_instance(place, std::nullopt, 5s);
    quitting.join();
    ASSERT_TRUE(third) << third.error().chain();
    EXPECT_TRUE(*third);
}

} // namespace
} // namespace quenza::bridge
