#pragma once

// Browser sign-in: carries the cloud worker's authorization URL to the user's browser and the
// outcome back. At most one session runs at a time, and it always belongs to the attempt the
// latest `update` asked for. A session ends with the callback URL (handed over by the
// single-instance socket, see `take_callback`), when the browser could not be started, or when
// it is cancelled; its completion runs at most once. Requests run later through `schedule`,
// outside the caller's update, and a request made stale by a later `update` is dropped.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenza::bridge {

enum class SignInResult : int32_t {
    Callback = 0,
    Cancelled = 1,
    Failed = 2,
};

using SignInCompletion = std::function<void(const std::string& attempt, const std::optional<std::string>& url,
                                            SignInResult result)>;

class BrowserSignIn {
public:
    struct Hooks {
        // Runs a request later on the main thread.
        std::function<void(std::function<void()>)> schedule;
        // Opens the URL in the browser; `done(false)` (on the main thread) when it could not.
        std::function<void(const std::string& url, std::function<void(bool launched)> done)> launch;
    };

    explicit BrowserSignIn(Hooks hooks);
    ~BrowserSignIn();
    BrowserSignIn(const BrowserSignIn&) = delete;
    BrowserSignIn& operator=(const BrowserSignIn&) = delete;

    // Records the attempt a session may run for now and, with a URL, opens it.
    void update(std::optional<std::string> attempt, std::optional<std::string> url,
                SignInCompletion completion);
    // Forgets the desired attempt and cancels the running session.
    void cancel();
    // A callback URL arrived: ends the running session with it and returns true, or returns
    // false when no session runs (the caller passes the URL on by itself).
    bool take_callback(const std::string& url);

    bool is_running() const;
    const std::optional<std::string>& desired_attempt() const { return m_desired; }

private:
    struct Session;
    void run_request(std::optional<std::string> attempt, std::optional<std::string> url,
                     SignInCompletion completion);
    void finish(std::shared_ptr<Session> session, std::optional<std::string> url, SignInResult result);

    Hooks m_hooks;
    std::optional<std::string> m_desired;
    std::shared_ptr<Session> m_active;
    // Requests scheduled but not run yet hold this; they do nothing once the bridge is gone.
    std::shared_ptr<BrowserSignIn*> m_self;
};

} // namespace quenza::bridge
