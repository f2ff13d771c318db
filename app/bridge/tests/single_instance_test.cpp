/*
 * Tests both ends of the socket in one process: a listener with its own thread, and the calls a
 * second start makes to hand over a URL or ask for the window. Each call returns the listener's
 * answer, and the handlers record what was passed on, so a test can compare the two. State filled
 * by the handlers belongs to the listener's thread while it runs, so it is read through a lock, an
 * atomic or after the listener is gone, except where held requests are delivered by installing the
 * handlers. The remaining tests cover socket names, folders, leftover files and connections from
 * another user.
 */
#include "app/bridge/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quenza::bridge {
namespace {

using test_support::TempDir;

// Collects what the listener's thread hands over.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> urls;

    // The returned function refers to this object, which must be alive whenever it is called.
    InstanceListener::UrlHandler handler() {
        return [this](std::string url) {
            std::lock_guard lock(mutex);
            urls.push_back(std::move(url));
            changed.notify_all();
        };
    }
    // Returns a copy made under the lock once `count` URLs are there or 30 seconds have passed. A
    // shortfall therefore shows up in the caller's comparison instead of hanging the test.
    std::vector<std::string> wait_for(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return urls.size() >= count; });
        return urls;
    }
};

TEST(SingleInstanceTest, RecognisesOnlySignInCallbacks) {
    struct Case {
        const char* url;
        bool callback;
    };
    // The prefix alone is not enough: after "callback" the text must end or go on with ? or #,
    // which rules out "callbackx". The prefix must also stand at the very start, and control
    // characters such as a newline or 0x7f spoil an otherwise good URL.
    const Case cases[] = {
        { "quenza://oauth/callback?code=abc&state=xyz", true },
        { "quenza://oauth/callback", true },
        { "quenza://oauth/callback#fragment", true },
        { "quenza://oauth/callbackx?code=1", false },
        { "quenza://oauth/other?code=1", false },
        { "https://example.com/?quenza://oauth/callback", false },
        { "quenza://oauth/callback?code=a\nb", false },
        { "quenza://oauth/callback?code=a\x7f", false },
        { "", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_sign_in_callback(c.url), c.callback) << c.url;
    }
    // The prefix with its question mark has 24 characters, so this URL is 9024 long and is refused
    // for its length alone.
    EXPECT_FALSE(is_sign_in_callback("quenza://oauth/callback?" + std::string(9000, 'a')));
}

TEST(SingleInstanceTest, HandsCallbackUrlsToTheRunningInstanceAndRefusesTheRest) {
    TempDir dir;
    auto path = dir.path() / "instance.socket";
    // Nothing exists at the path yet; a missing socket file means no instance, not a refusal.
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=1"), Handover::NoInstance);

    Received received;
    auto listener = InstanceListener::listen(path, received.handler());
    ASSERT_TRUE(listener) << listener.error().chain();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits. What remains must let the owner alone read and write,
    // since connecting to a socket file needs write permission on Linux.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=1&state=2"), Handover::Accepted);
    EXPECT_EQ(hand_over_url(path, "https://example.com/"), Handover::Refused);
    EXPECT_EQ(hand_over_url(path, "quenza://settings"), Handover::Refused);
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=3"), Handover::Accepted);
    // Comparing the whole list shows that the two refused URLs between the accepted ones never
    // reached the handler, and that order is kept.
    EXPECT_EQ(received.wait_for(2), (std::vector<std::string> { "quenza://oauth/callback?code=1&state=2",
                                                                "quenza://oauth/callback?code=3" }));

    // A path that answers must not be taken over, unlike a leftover socket file.
    auto second = InstanceListener::listen(path, received.handler());
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "The Quenza is already running.");

    // Destroying the listener removes its socket file, so a later start sees no instance at once.
    listener->reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=4"), Handover::NoInstance);
}

// A second start asks the running app to come to the front; the request is one fixed word, and
// nothing else a start sends makes the app do anything.
TEST(SingleInstanceTest, ASecondStartAsksTheRunningInstanceToComeForward) {
    TempDir dir;
    auto path = dir.path() / "instance.socket";
    EXPECT_EQ(ask_to_come_forward(path), Handover::NoInstance);
    Received received;
    std::atomic<int> raised { 0 };
    auto listener = InstanceListener::listen(path, received.handler(), [&] { ++raised; });
    ASSERT_TRUE(listener) << listener.error().chain();

    EXPECT_EQ(ask_to_come_forward(path), Handover::Accepted);
    // Checked right after the answer with no wait, so the handler has to run before the answer is
    // sent.
    EXPECT_EQ(raised.load(), 1);
    // Near misses of the fixed word: more text, a leading space, a query and other letter case.
    // The comparison has to be exact, with no trimming.
    for (const char* request : { "raise now", " raise", "raise?code=1", "RAISE" }) {
        EXPECT_EQ(hand_over_url(path, request), Handover::Refused) << request;
    }
    // A start given the word as its argument does not pass it on as a request.
    EXPECT_EQ(hand_over_url(path, "raise"), Handover::Refused);
    EXPECT_EQ(raised.load(), 1);
    // With the listener gone, `urls` can be read without its mutex.
    listener->reset();
    EXPECT_TRUE(received.urls.empty());
}

// The app listens before its window exists: what comes meanwhile waits for the handlers.
TEST(SingleInstanceTest, RequestsBeforeTheHandlersWaitForThem) {
    TempDir dir;
    auto path = dir.path() / "instance.socket";
    auto listener = InstanceListener::listen(path);
    ASSERT_TRUE(listener) << listener.error().chain();
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=1"), Handover::Accepted);
    EXPECT_EQ(ask_to_come_forward(path), Handover::Accepted);
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=2"), Handover::Accepted);
    // Holding applies to acceptable requests only; a bad URL is turned away at once, handlers or
    // not.
    EXPECT_EQ(hand_over_url(path, "https://example.com/"), Handover::Refused);

    Received received;
    std::atomic<int> raised { 0 };
    (*listener)->set_handlers(received.handler(), [&] { ++raised; });
    // The held requests are delivered inside set_handlers(), so the results can be read without
    // waiting. The URLs keep their order, while a held raise is a single flag, so several would be
    // passed on as one.
    EXPECT_EQ(received.urls, (std::vector<std::string> { "quenza://oauth/callback?code=1",
                                                         "quenza://oauth/callback?code=2" }));
    EXPECT_EQ(raised.load(), 1);
    EXPECT_EQ(ask_to_come_forward(path), Handover::Accepted);
    EXPECT_EQ(raised.load(), 2);
}

// The default database keeps the socket name the desktop's callbacks find; others get one of
// their own, the same at every start.
TEST(SingleInstanceTest, EachDatabaseHasASocketOfItsOwn) {
    // These keys are only text for the name; nothing has to exist at the paths.
    std::filesystem::path default_key = "/home/ada/.local/share/The Quenza/tasks.sqlite3";
    EXPECT_EQ(instance_socket_name(default_key, default_key), "com.ostrel.thequenza.socket");
    std::string other = instance_socket_name("/home/ada/work/tasks.sqlite3", default_key);
    EXPECT_NE(other, "com.ostrel.thequenza.socket");
    // A hyphen follows the common part where the default name has a dot, so a name made from a key
    // cannot collide with the default one.
    EXPECT_TRUE(other.starts_with("com.ostrel.thequenza-") && other.ends_with(".socket")) << other;
    // Each start works out the name by itself, so the same key must give the same name or a second
    // start would miss the running app.
    EXPECT_EQ(instance_socket_name("/home/ada/work/tasks.sqlite3", default_key), other);
    EXPECT_NE(instance_socket_name("/home/ada/work/tasks2.sqlite3", default_key), other);

    TempDir dir;
    auto runtime = dir.path() / "runtime";
    std::filesystem::create_directory(runtime);
    // The mode of a new folder depends on the umask, so it is set explicitly; a folder open to
    // others would send the path to the fallback.
    chmod(runtime.c_str(), 0700);
    auto path = instance_socket_path(runtime.string(), other);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, runtime / other);
}

TEST(SingleInstanceTest, ReplacesASocketFileLeftByACrash) {
    TempDir dir;
    auto path = dir.path() / "instance.socket";
    {
        // A listener that died without cleaning up leaves its socket file behind.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        // Binding creates the socket file, and closing the descriptor does not remove it. What
        // stays is a file on which every connection is refused.
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file is there but nobody answers, which must count as no instance.
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=1"), Handover::NoInstance);

    Received received;
    auto listener = InstanceListener::listen(path, received.handler());
    ASSERT_TRUE(listener) << listener.error().chain();
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=1"), Handover::Accepted);
}

TEST(SingleInstanceTest, LeavesAForeignFileInPlace) {
    TempDir dir;
    auto path = dir.path() / "instance.socket";
    // A directory stands in for something that is not a leftover socket. Listening has to fail
    // here without removing it.
    std::filesystem::create_directory(path);
    Received received;
    auto listener = InstanceListener::listen(path, received.handler());
    EXPECT_FALSE(listener);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(SingleInstanceTest, IgnoresConnectionsFromAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    TempDir dir;
    // The other user must be able to pass through the folder; otherwise the connection would fail
    // there and the listener's check would go untested.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    auto path = dir.path() / "instance.socket";
    Received received;
    auto listener = InstanceListener::listen(path, received.handler());
    ASSERT_TRUE(listener) << listener.error().chain();
    // Open the socket to everyone, so that only the listener's own check stands in the way.
    chmod(path.c_str(), 0666);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after giving up root's user id the process may no
        // longer change it. Exit code 3 marks a failed switch, so it cannot pass for a refused
        // connection.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        // Ends the child without running destructors or test framework cleanup, which would touch
        // the folder and socket the parent still uses. Code 1 means the URL was accepted.
        _exit(hand_over_url(path, "quenza://oauth/callback?code=stolen") == Handover::Accepted ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The listener must go on serving its own user after the rejected connection, and the list
    // below must hold this URL alone.
    EXPECT_EQ(hand_over_url(path, "quenza://oauth/callback?code=mine"), Handover::Accepted);
    EXPECT_EQ(received.wait_for(1), (std::vector<std::string> { "quenza://oauth/callback?code=mine" }));
}

TEST(SingleInstanceTest, SocketLivesInAPrivateFolder) {
    TempDir dir;
    auto runtime = dir.path() / "runtime";
    std::filesystem::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    auto path = instance_socket_path(runtime.string());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->parent_path(), runtime);

    // A runtime folder others can write to, or none, falls back to the user's own folder in /tmp.
    chmod(runtime.c_str(), 0777);
    // Three unusable values: a folder with mode 0777, no value, and a path that is not absolute.
    // Each must lead to the same folder, named after the effective user id.
    for (const std::optional<std::string>& candidate :
         { std::optional<std::string>(runtime.string()), std::optional<std::string>(),
           std::optional<std::string>("relative") }) {
        auto fallback = instance_socket_path(candidate);
        ASSERT_TRUE(fallback) << fallback.error().chain();
        EXPECT_EQ(fallback->parent_path(), std::filesystem::path("/tmp/quenza-" + std::to_string(geteuid())));
        struct stat info {};
        // lstat() does not follow links, so a symbolic link in place of the folder would show its
        // own mode and fail the check.
        ASSERT_EQ(lstat(fallback->parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

} // namespace
} // namespace quenza::bridge
