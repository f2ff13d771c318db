/*
 * Translates between the cloud worker's attempts and the browser bridge's plain strings: `update`
 * turns the busy attempt into its uuid and passes it on with a completion, and `completed` turns
 * the ending into one command sent through the stored cloud handle.
 */
#include "app/bridge/sign_in_bridge.h"

#include "base/utf8.h"
#include "base/uuid.h"

namespace quenza::bridge {

void SignInBridge::update(const cloud::Cloud& cloud, const std::optional<cloud::Attempt>& busy,
                          std::optional<std::pair<cloud::Attempt, std::string>> authorization) {
    if (!m_cloud) {
        m_cloud = cloud;
    }
    std::optional<std::string> desired;
    if (busy) {
        desired = busy->uuid;
    }
    auto complete = [this](const std::string& attempt, const std::optional<std::string>& url,
                           SignInResult result) { completed(attempt, url, result); };
    // An authorization for an attempt other than the busy one is dropped, and the call goes on
    // without a URL.
    if (authorization && busy && authorization->first == *busy) {
        // A C string argument ends at its first NUL, so a program started with this URL would get
        // it shortened.
        if (authorization->second.find('\0') != std::string::npos) {
            cloud.send(cloud::command::SignInFailed { authorization->first,
                                                      "Could not open secure sign-in. Try again." });
            return;
        }
        m_browser.update(desired, std::move(authorization->second), complete);
        return;
    }
    m_browser.update(desired, std::nullopt, complete);
}

void SignInBridge::completed(const std::string& attempt, const std::optional<std::string>& url,
                             SignInResult result) {
    // Text that is not a uuid names no attempt to report on, so nothing is sent.
    std::optional<std::string> uuid = base::canonical_uuid(base::utf8::make_valid(attempt));
    if (!uuid || !m_cloud) {
        return;
    }
    cloud::Attempt parsed { *uuid };
    if (result == SignInResult::Callback && url) {
        m_cloud->send(cloud::command::SignInCallback { parsed, base::utf8::make_valid(*url) });
    } else if (result == SignInResult::Cancelled) {
        m_cloud->send(
            cloud::command::SignInFailed { parsed, "Sign-in was cancelled. Try again when ready." });
    } else {
        // A Callback result without a URL ends here too.
        m_cloud->send(cloud::command::SignInFailed {
            parsed, "Could not start or complete secure sign-in. Try again." });
    }
}

} // namespace quenza::bridge
