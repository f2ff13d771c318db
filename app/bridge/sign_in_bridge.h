#pragma once

// The program's half of browser sign-in: the tick hands the cloud worker's busy attempt and its
// authorization URL to the browser bridge, and the bridge's outcome goes back to the worker as
// a sign-in command. Main thread only.

#include <optional>
#include <string>
#include <utility>

#include "app/bridge/browser_sign_in.h"
#include "core/cloud/cloud.h"

namespace quenza::bridge {

class SignInBridge {
public:
    explicit SignInBridge(BrowserSignIn& browser) : m_browser(browser) {}

    // Every tick: the attempt the status calls busy and the authorization it handed over (taken
    // out of the status by the tick).
    void update(const cloud::Cloud& cloud, const std::optional<cloud::Attempt>& busy,
                std::optional<std::pair<cloud::Attempt, std::string>> authorization);
    // The bridge's completion: sends the outcome for `attempt` to the worker.
    void completed(const std::string& attempt, const std::optional<std::string>& url, SignInResult result);

private:
    BrowserSignIn& m_browser;
    // Filled by the first update, like the handle the bridge keeps for its completions.
    std::optional<cloud::Cloud> m_cloud;
};

} // namespace quenza::bridge
