#pragma once

// The account side of the fake hosted service for tests: configuration, the OAuth
// authorization page, the token endpoint (code and refresh grants, PKCE checked), the
// account, authorized apps with revocation, and sign-out. It is strict: a request with a
// missing, extra, reordered or wrong parameter is answered 400 with the reason, and every
// refusal is recorded so a test can assert on it. Routes are registered onto an
// httplib::Server, either the sync service's or the small server below.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace quenza::test_support {

class FakeCloud {
public:
    struct App {
        std::string client_id;
        std::string name;
        std::optional<std::string> last_authorized_at;
    };

    FakeCloud();

    void register_routes(httplib::Server& server);

    // Called for every access token issued, so a sync service can map it to the account.
    std::function<void(const std::string& access_token, const std::string& account_id)> on_token_issued;
    std::function<void(const std::string& access_token)> on_token_revoked;

    // Everything below is guarded by `mutex`; tests lock it (or use the helpers) while the
    // server runs.
    mutable std::recursive_mutex mutex;
    // The configuration answer; `config_body` replaces it verbatim when set.
    std::string native_client_id;
    bool google_login_available { true };
    std::optional<std::string> config_body;
    // The account that signs in at the authorization page.
    std::string account_id_json { "\"acct-1\"" };
    std::string account_id { "acct-1" };
    std::string email { "ada@example.com" };
    uint64_t expires_in { 3600 };
    std::string token_type { "Bearer" };
    std::vector<App> apps;
    // Answer the next request to this path with this status (and no body).
    std::map<std::string, int> fail_next;
    // Reasons of every refused request, in order.
    std::vector<std::string> refusals;
    // Paths of every request, in order.
    std::vector<std::string> requests;

    // Revokes every refresh token: the next renewal is answered 400.
    void revoke_refresh_tokens();
    bool is_access_token_valid(const std::string& token) const;
    int logouts() const;
    size_t count(const std::string& path) const;

private:
    struct Grant {
        std::string client_id;
        std::string challenge;
        std::string state;
    };

    std::string issue_tokens();
    bool refuse(httplib::Response& response, int status, std::string reason);
    std::optional<std::string> bearer_account(const httplib::Request& request);

    std::map<std::string, Grant> m_codes;
    std::map<std::string, std::string> m_access_tokens;
    std::set<std::string> m_refresh_tokens;
    int m_logouts { 0 };
    int m_counter { 0 };
};

// A loopback server carrying only the fake cloud's routes, until a test needs the sync
// service too.
class FakeCloudServer {
public:
    FakeCloudServer();
    ~FakeCloudServer();

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    FakeCloud cloud;
    httplib::Server server;

private:
    int m_port { 0 };
    std::thread m_thread;
};

// Plays the browser: opens the authorization URL and returns the callback URL the service
// redirects to, or the page's refusal.
std::string follow_authorization(const std::string& authorization_url);

} // namespace quenza::test_support
