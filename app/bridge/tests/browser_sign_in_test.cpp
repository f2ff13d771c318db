/*
 * Drives BrowserSignIn with hooks that only fill queues, so a test picks the moment each request
 * runs and each browser launch reports back. A typical path is update(), which may queue a
 * request, then run(), which may reach the opening hook, then a stored launch report,
 * take_callback() or cancel(). How a session ended is read from the recorded outcomes. The
 * SignInBridge tests put an offline cloud handle on top and read its status message instead, and
 * the last test starts real processes through open_in_browser.
 */
#include "app/bridge/browser_sign_in.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/bridge/browser_launcher.h"
#include "app/bridge/sign_in_bridge.h"
#include "tests/support/temp_dir.h"

namespace quenza::bridge {
namespace {

// Equality over all members lets a test compare the whole list, so a missing, extra or reordered
// outcome fails as well as a wrong one.
struct Outcome {
    std::string attempt;
    std::optional<std::string> url;
    SignInResult result;
    bool operator==(const Outcome&) const = default;
};

// A bridge whose requests wait in a queue until the test runs them, and whose browser only
// records what it was asked to open.
struct Fixture {
    std::vector<std::function<void()>> scheduled;
    std::vector<std::string> opened;
    // Holds the report function for the URL at the same index in `opened`. Until a test calls it,
    // the launch has neither succeeded nor failed.
    std::vector<std::function<void(bool)>> launches;
    std::vector<Outcome> outcomes;
    // Declared after the vectors its hooks write to, so they exist before it and outlive it. The
    // hooks hold `this`, so a Fixture must stay where it was built.
    BrowserSignIn bridge { BrowserSignIn::Hooks {
        [this](std::function<void()> request) { scheduled.push_back(std::move(request)); },
        [this](const std::string& url, std::function<void(bool)> done) {
            opened.push_back(url);
            launches.push_back(std::move(done));
        },
    } };

    SignInCompletion completion() {
        return
            [this](const std::string& attempt, const std::optional<std::string>& url, SignInResult result) {
                outcomes.push_back({ attempt, url, result });
            };
    }
    // Leaving out `url` stands for an attempt that is busy but brings no address to open.
    void update(std::optional<std::string> attempt, std::optional<std::string> url = std::nullopt) {
        bridge.update(std::move(attempt), std::move(url), completion());
    }
    void run() {
        // The queue is moved out first, so a request that schedules another adds to `scheduled`
        // and not to the vector being walked; the new one waits for the next run(). The clear() is
        // needed because a moved-from vector has no guaranteed content.
        auto requests = std::move(scheduled);
        scheduled.clear();
        for (auto& request : requests) {
            request();
        }
    }
};

const std::string a = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string b = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

TEST(BrowserSignInTest, OpensTheUrlOnceAndLeavesTheSessionAloneWhileItsAttemptIsBusy) {
    Fixture f;
    f.update(a, "https://service.example/authorize?x=1");
    EXPECT_TRUE(f.opened.empty()) << "requests run later, outside the caller";
    f.run();
    EXPECT_EQ(f.opened, std::vector<std::string> { "https://service.example/authorize?x=1" });
    EXPECT_TRUE(f.bridge.is_running());
    // Repeated updates for the running attempt come without a URL; they must neither queue a
    // request nor end the session.
    f.update(a);
    f.update(a);
    EXPECT_TRUE(f.scheduled.empty());
    EXPECT_TRUE(f.outcomes.empty());
}

TEST(BrowserSignInTest, ANewAttemptCancelsTheOldSessionAndOpensItsOwn) {
    Fixture f;
    f.update(a, "https://service.example/a");
    f.run();
    f.update(b, "https://service.example/b");
    f.run();
    // Only the old attempt has an outcome: the new session is still open, so it has nothing to
    // report yet.
    EXPECT_EQ(f.outcomes, (std::vector<Outcome> { { a, std::nullopt, SignInResult::Cancelled } }));
    EXPECT_EQ(f.opened.back(), "https://service.example/b");
    EXPECT_TRUE(f.bridge.is_running());
}

TEST(BrowserSignInTest, TheSessionEndsWhenNoAttemptIsBusyAnyMore) {
    Fixture f;
    f.update(a, "https://service.example/a");
    f.run();
    f.update(std::nullopt);
    f.run();
    EXPECT_EQ(f.outcomes, (std::vector<Outcome> { { a, std::nullopt, SignInResult::Cancelled } }));
    EXPECT_FALSE(f.bridge.is_running());
}

TEST(BrowserSignInTest, UnusableUrlsAndBrowsersThatDoNotStartFail) {
    Fixture f;
    // The scheme is refused before the opening hook is reached, so the failure arrives although no
    // launch ever reported.
    f.update(a, "ftp://service.example/a");
    f.run();
    EXPECT_TRUE(f.opened.empty());
    EXPECT_EQ(f.outcomes, (std::vector<Outcome> { { a, std::nullopt, SignInResult::Failed } }));

    f.outcomes.clear();
    f.update(b, "https://service.example/b");
    f.run();
    // Index 0 belongs to the second attempt, since the refused URL never got as far as a launch.
    // The assertion stops the test before an empty vector is indexed.
    ASSERT_EQ(f.launches.size(), 1u);
    f.launches[0](false);
    EXPECT_EQ(f.outcomes, (std::vector<Outcome> { { b, std::nullopt, SignInResult::Failed } }));
    EXPECT_FALSE(f.bridge.is_running());
}

TEST(BrowserSignInTest, AStaleRequestIsDropped) {
    Fixture f;
    f.update(a, "https://service.example/a");
    // The second attempt becomes the wanted one before the first one's request has run. That
    // request then finds itself outdated and does nothing; no session had begun, so there is no
    // cancellation to report either.
    f.update(b);
    f.run();
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.outcomes.empty());
}

TEST(BrowserSignInTest, TheCallbackEndsTheSessionOnceAndCancelAfterItDoesNothing) {
    Fixture f;
    EXPECT_FALSE(f.bridge.take_callback("quenza://oauth/callback?code=1"));
    f.update(a, "https://service.example/a");
    f.run();
    EXPECT_TRUE(f.bridge.take_callback("quenza://oauth/callback?code=1"));
    // The first callback closed the session. A second callback, a cancel and a late launch failure
    // all come after it, and none may add an outcome.
    EXPECT_FALSE(f.bridge.take_callback("quenza://oauth/callback?code=2"));
    f.bridge.cancel();
    f.launches[0](false);
    EXPECT_EQ(f.outcomes,
              (std::vector<Outcome> { { a, "quenza://oauth/callback?code=1", SignInResult::Callback } }));
}

TEST(BrowserSignInTest, CancelWithoutASessionOnlyForgetsTheAttempt) {
    Fixture f;
    // Without a URL the attempt is remembered but no session starts, so cancel() has only the
    // attempt to clear.
    f.update(a);
    f.bridge.cancel();
    EXPECT_FALSE(f.bridge.desired_attempt());
    EXPECT_TRUE(f.outcomes.empty());
}

// The program's half, against an offline cloud handle: what it sends changes the shared status
// at once, so the status shows which command went out.
TEST(SignInBridgeTest, OutcomesReachTheWorkerAsSignInCommands) {
    struct Case {
        std::optional<std::string> url;
        SignInResult result;
        const char* message;
    };
    // The third case claims a callback but carries no URL; it must end like a failure, with the
    // same message.
    const Case cases[] = {
        { std::nullopt, SignInResult::Cancelled, "Sign-in was cancelled. Try again when ready." },
        { std::nullopt, SignInResult::Failed, "Could not start or complete secure sign-in. Try again." },
        { std::nullopt, SignInResult::Callback, "Could not start or complete secure sign-in. Try again." },
    };
    for (const Case& c : cases) {
        auto cloud = cloud::Cloud::offline("/tmp/unused.sqlite3");
        Fixture f;
        SignInBridge bridge(f.bridge);
        cloud::Attempt attempt { a };
        // Sent first so that the status has a busy attempt; the check that it is gone after
        // completed() would otherwise prove nothing.
        cloud.send(cloud::command::StartSignIn { attempt });
        bridge.update(cloud, attempt, std::pair { attempt, std::string("https://service.example/a") });
        f.run();
        ASSERT_EQ(f.opened.size(), 1u);
        bridge.completed(a, c.url, c.result);
        auto status = cloud.snapshot();
        EXPECT_FALSE(status.attempt);
        EXPECT_EQ(status.message, c.message);
    }
}

TEST(SignInBridgeTest, AUrlWithANulByteIsNotOpened) {
    auto cloud = cloud::Cloud::offline("/tmp/unused.sqlite3");
    Fixture f;
    SignInBridge bridge(f.bridge);
    cloud::Attempt attempt { a };
    cloud.send(cloud::command::StartSignIn { attempt });
    bridge.update(cloud, attempt, std::pair { attempt, std::string("https://x/\0y", 11) });
    f.run();
    EXPECT_TRUE(f.opened.empty());
    EXPECT_EQ(cloud.snapshot().message, "Could not open secure sign-in. Try again.");
}

TEST(SignInBridgeTest, OutcomesForTextThatIsNoAttemptAreDropped) {
    auto cloud = cloud::Cloud::offline("/tmp/unused.sqlite3");
    Fixture f;
    SignInBridge bridge(f.bridge);
    cloud::Attempt attempt { a };
    cloud.send(cloud::command::StartSignIn { attempt });
    bridge.update(cloud, attempt, std::nullopt);
    bridge.completed("not-a-uuid", std::nullopt, SignInResult::Cancelled);
    EXPECT_TRUE(cloud.snapshot().attempt);
}

// The real launcher against stand-in openers put first on PATH.
TEST(BrowserLauncherTest, ReportsWhetherTheOpenerSucceeded) {
    test_support::TempDir dir;
    const char* old_path = std::getenv("PATH");
    // Copied before the first setenv(), which may invalidate the pointer getenv() returned.
    std::string saved = old_path ? old_path : "";
    struct Case {
        const char* script;
        bool launched;
    };
    // The first script writes its argument to a file beside itself and succeeds, the second exits
    // with 3, and the null entry means no opener exists at all.
    const Case cases[] = {
        { "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\nexit 0\n", true },
        { "#!/bin/sh\nexit 3\n", false },
        { nullptr, false },
    };
    // Text a shell would run: the URL must reach the opener as one argument, untouched.
    const std::string url = "https://service.example/authorize?a=1&b=$(touch " + dir.file("x") + ")";
    for (const Case& c : cases) {
        auto opener = dir.path() / "xdg-open";
        std::filesystem::remove(opener);
        if (c.script) {
            std::FILE* file = std::fopen(opener.c_str(), "w");
            std::fputs(c.script, file);
            std::fclose(file);
            std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        }
        // A script needs the old PATH behind the folder to find `dirname`. Without a script the
        // folder stands alone, so an xdg-open installed on the machine cannot be found.
        setenv("PATH", c.script ? (dir.path().string() + ":" + saved).c_str() : dir.path().c_str(), 1);
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<bool> result;
        open_in_browser(
            url, [](std::function<void()> call) { call(); },
            [&](bool launched) {
                // The report may come on another thread. Notifying under the lock keeps the
                // waiting thread from leaving the loop body and destroying `finished` during the
                // call.
                std::lock_guard lock(mutex);
                result = launched;
                finished.notify_all();
            });
        std::unique_lock lock(mutex);
        // The predicate also covers a report that came before the wait began; the time limit turns
        // a missing one into a failed assertion instead of a hang.
        finished.wait_for(lock, std::chrono::seconds(30), [&] { return result.has_value(); });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.launched);
    }
    setenv("PATH", saved.c_str(), 1);
    std::ifstream opened(dir.path() / "opened");
    std::string received((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
    EXPECT_EQ(received, url);
    // This file would exist had a shell expanded the `touch` inside the URL.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

} // namespace
} // namespace quenza::bridge
