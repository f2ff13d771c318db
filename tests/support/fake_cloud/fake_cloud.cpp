/*
 * Plays an account service over loopback HTTP: a login by authorization code with PKCE, then
 * account, app and logout routes behind a bearer token. /oauth/authorize stores a grant under a
 * new code, /oauth/token trades that code for tokens, and bearer_account looks the access token up
 * on later requests. Handlers run under the mutex that the route wrapper takes, so the helpers
 * they call don't lock, while the public query methods do. A request that breaks the protocol gets
 * an error status, and its reason is kept in refusals.
 */
#include "tests/support/fake_cloud/fake_cloud.h"

#include <array>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "base/hex.h"
#include "base/uuid.h"
#include "core/http/http_client.h"

namespace quenza::test_support {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns '+' into a space and %XX into one byte, so "a%20b+c" becomes "a b c". A percent sign
// without two hex digits after it stays as it is.
std::string form_unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && base::hex_value(text[i + 1]) >= 0 &&
                   base::hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(base::hex_value(text[i + 1]) * 16 + base::hex_value(text[i + 2]));
            // The loop's own increment steps over the third character of the escape.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps the order and any duplicates, which check_keys depends on. Empty text gives no pairs, a
// piece without '=' gets an empty value, and "a=1&" gives a second pair with an empty key.
Pairs parse_form(std::string_view text) {
    Pairs pairs;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        auto end = text.find('&', start);
        auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto equals = piece.find('=');
        // Splitting comes before unescaping, so an encoded '&' or '=' inside a value stays part of
        // that value. Without '=', substr(0, npos) takes the whole piece as the key.
        pairs.emplace_back(form_unescape(piece.substr(0, equals)),
                           equals == std::string_view::npos ? std::string()
                                                            : form_unescape(piece.substr(equals + 1)));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pairs;
}

// The pairs must carry exactly these keys in this order; returns the reason when not.
std::optional<std::string> check_keys(const Pairs& pairs, std::initializer_list<std::string_view> keys) {
    // Both lists are joined into strings, so a missing, extra, repeated or reordered key shows as
    // a difference and the reason can quote both sides.
    std::string seen;
    for (auto& [key, value] : pairs) {
        seen += key + ",";
    }
    std::string wanted;
    for (auto key : keys) {
        wanted += std::string(key) + ",";
    }
    if (seen != wanted) {
        return "parameters were " + seen + " expected " + wanted;
    }
    return std::nullopt;
}

// Returns the first match. An absent key looks the same as an empty value, so handlers run
// check_keys before they rely on the values; grant_type is read earlier, and when absent it ends
// up as an unsupported grant.
std::string value_of(const Pairs& pairs, std::string_view key) {
    for (auto& [name, value] : pairs) {
        if (name == key) {
            return value;
        }
    }
    return {};
}

// Computes the PKCE S256 challenge: SHA-256, then base64 with the URL alphabet and no padding. The
// 32-byte digest encodes to 44 characters, one of them '=', which leaves the 43 that
// /oauth/authorize demands.
std::string s256(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int size = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(), nullptr);
    // EVP_EncodeBlock also writes a terminating zero, so 45 of these bytes are used.
    std::array<unsigned char, 64> encoded {};
    int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(size));
    std::string text(reinterpret_cast<char*>(encoded.data()), static_cast<size_t>(length));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (auto& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

// Takes the query from the raw target, still escaped and in the order sent, because check_keys
// compares that order.
std::string query_of(const httplib::Request& request) {
    auto question = request.target.find('?');
    return question == std::string::npos ? std::string() : request.target.substr(question + 1);
}

} // namespace

FakeCloud::FakeCloud() : native_client_id(base::uuid_v4()) {}

// Records the reason and also sends it as the body, so a test can read it on either side. It
// doesn't end the handler: the caller must return afterwards, and must already hold the mutex
// because refusals is shared.
bool FakeCloud::refuse(httplib::Response& response, int status, std::string reason) {
    refusals.push_back(reason);
    response.status = status;
    response.set_content(reason, "text/plain");
    return false;
}

// Gives the account the token was issued for, or nullopt when the header is absent, has another
// scheme or carries an unknown token. The caller holds the mutex.
std::optional<std::string> FakeCloud::bearer_account(const httplib::Request& request) {
    auto header = request.get_header_value("Authorization");
    if (!header.starts_with("Bearer ")) {
        return std::nullopt;
    }
    // Seven is the length of "Bearer ", checked just above.
    auto it = m_access_tokens.find(header.substr(7));
    if (it == m_access_tokens.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Creates an access and a refresh token that share one counter value, stores both and returns the
// JSON answer. The access token is tied to the account_id of this moment, so changing the field
// later doesn't move tokens already issued. The caller holds the mutex.
std::string FakeCloud::issue_tokens() {
    auto access = "access-" + std::to_string(++m_counter) + "-" + base::uuid_v4();
    auto refresh = "refresh-" + std::to_string(m_counter) + "-" + base::uuid_v4();
    m_access_tokens[access] = account_id;
    m_refresh_tokens.insert(refresh);
    // The callback runs after the token is stored and while the route's lock is still held.
    if (on_token_issued) {
        on_token_issued(access, account_id);
    }
    nlohmann::json body = {
        { "access_token", access },
        { "refresh_token", refresh },
        { "expires_in", expires_in },
        { "token_type", token_type },
    };
    return body.dump();
}

// The handlers capture this object, so it must outlive the server's use of them.
void FakeCloud::register_routes(httplib::Server& server) {
    // Every route goes through here: it records the request and applies an injected fault.
    auto route = [this](auto handler) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            // Held for the whole handler, so requests are served one at a time and a handler's
            // several changes appear together.
            std::lock_guard lock(mutex);
            // Recorded before the fault check, so count() includes requests that were made to
            // fail.
            requests.push_back(request.path);
            // A fault is keyed by path, whatever the method, and is used up by one request. The
            // handler doesn't run: a failed /oauth/token leaves its code unspent, and a retry with
            // the same code can succeed.
            if (auto fault = fail_next.find(request.path); fault != fail_next.end()) {
                response.status = fault->second;
                fail_next.erase(fault);
                return;
            }
            handler(request, response);
        };
    };

    server.Get("/api/v1/config", route([this](const httplib::Request& request, httplib::Response& response) {
                   // The config is public, and a client that sends credentials for it is refused.
                   if (request.has_header("Authorization")) {
                       refuse(response, 400, "config: sent with credentials");
                       return;
                   }
                   // A body set by the test is sent word for word, even when it isn't valid JSON.
                   if (config_body) {
                       response.set_content(*config_body, "application/json");
                       return;
                   }
                   nlohmann::json body = {
                       { "version", 1 },
                       { "google_login_available", google_login_available },
                       { "signup_available", true },
                       { "native_client_id", native_client_id },
                       { "mcp_url", "https://mcp.example.com" },
                   };
                   response.set_content(body.dump(), "application/json");
               }));

    server.Get(
        "/oauth/authorize", route([this](const httplib::Request& request, httplib::Response& response) {
            auto pairs = parse_form(query_of(request));
            // Once this passes, each key is present exactly once, so value_of below can't pick
            // between duplicates.
            if (auto wrong =
                    check_keys(pairs, { "client_id", "redirect_uri", "response_type", "scope", "prompt",
                                        "state", "code_challenge", "code_challenge_method" })) {
                refuse(response, 400, "authorize: " + *wrong);
                return;
            }
            // Values are compared after unescaping, so the scope may arrive as "sync+apps" or
            // "sync%20apps". The challenge can only be checked by length here; its content is
            // tested when the verifier arrives at /oauth/token.
            if (value_of(pairs, "client_id") != native_client_id ||
                value_of(pairs, "redirect_uri") != "quenza://oauth/callback" ||
                value_of(pairs, "response_type") != "code" || value_of(pairs, "scope") != "sync apps" ||
                value_of(pairs, "prompt") != "login" || value_of(pairs, "code_challenge_method") != "S256" ||
                value_of(pairs, "code_challenge").size() != 43 || value_of(pairs, "state").empty()) {
                refuse(response, 400, "authorize: a parameter has the wrong value");
                return;
            }
            auto code = "code-" + base::uuid_v4();
            // The challenge is kept under the code, which links the later exchange to this
            // authorization.
            m_codes[code] = Grant {
                .client_id = value_of(pairs, "client_id"),
                .challenge = value_of(pairs, "code_challenge"),
                .state = value_of(pairs, "state"),
            };
            // The answer is a redirect to the app's own scheme, with the state handed back so the
            // client can match it to its request.
            response.status = 302;
            response.set_header("Location", "quenza://oauth/callback?code=" + code +
                                                "&state=" + value_of(pairs, "state"));
        }));

    server.Post("/oauth/token", route([this](const httplib::Request& request, httplib::Response& response) {
                    // The content type must match exactly; a charset suffix would be refused too.
                    if (request.get_header_value("Content-Type") != "application/x-www-form-urlencoded" ||
                        request.has_header("Authorization")) {
                        refuse(response, 400, "token: not a form, or sent with a bearer token");
                        return;
                    }
                    auto pairs = parse_form(request.body);
                    auto grant = value_of(pairs, "grant_type");
                    if (grant == "authorization_code") {
                        if (auto wrong = check_keys(pairs, { "grant_type", "client_id", "redirect_uri",
                                                             "code", "code_verifier" })) {
                            refuse(response, 400, "token: " + *wrong);
                            return;
                        }
                        auto it = m_codes.find(value_of(pairs, "code"));
                        if (it == m_codes.end()) {
                            refuse(response, 400, "token: unknown or used code");
                            return;
                        }
                        // Copied first, because erasing invalidates the iterator. The code is
                        // erased before the remaining checks, so a wrong verifier spends it as
                        // well, and a second try gets "unknown or used code".
                        auto issued = it->second;
                        m_codes.erase(it);
                        if (issued.client_id != value_of(pairs, "client_id") ||
                            value_of(pairs, "redirect_uri") != "quenza://oauth/callback") {
                            refuse(response, 400, "token: client or redirect differs from the authorization");
                            return;
                        }
                        // Hashing the verifier must reproduce the stored challenge, which shows
                        // that the same client began the login.
                        if (s256(value_of(pairs, "code_verifier")) != issued.challenge) {
                            refuse(response, 400, "token: PKCE verifier does not match the challenge");
                            return;
                        }
                        response.set_content(issue_tokens(), "application/json");
                    } else if (grant == "refresh_token") {
                        if (auto wrong = check_keys(pairs, { "grant_type", "client_id", "refresh_token" })) {
                            refuse(response, 400, "token: " + *wrong);
                            return;
                        }
                        // The order matters: a wrong client id stops before erase and leaves the
                        // refresh token usable. Otherwise erase both tests and spends it, so each
                        // refresh token works once and the answer carries its replacement. Access
                        // tokens issued earlier stay valid.
                        if (value_of(pairs, "client_id") != native_client_id ||
                            !m_refresh_tokens.erase(value_of(pairs, "refresh_token"))) {
                            refuse(response, 400, "token: invalid_grant");
                            return;
                        }
                        response.set_content(issue_tokens(), "application/json");
                    } else {
                        refuse(response, 400, "token: unsupported grant type");
                    }
                }));

    server.Get("/api/v1/me", route([this](const httplib::Request& request, httplib::Response& response) {
                   if (!bearer_account(request)) {
                       refuse(response, 401, "me: no valid bearer token");
                       return;
                   }
                   // account_id_json is inserted as raw JSON, so a test can choose the id's JSON
                   // type; the email goes through dump() to be quoted and escaped.
                   response.set_content("{\"id\":" + account_id_json +
                                            ",\"email\":" + nlohmann::json(email).dump() + "}",
                                        "application/json");
               }));

    server.Get("/api/v1/apps", route([this](const httplib::Request& request, httplib::Response& response) {
                   if (!bearer_account(request)) {
                       refuse(response, 401, "apps: no valid bearer token");
                       return;
                   }
                   auto list = nlohmann::json::array();
                   for (auto& app : apps) {
                       nlohmann::json item = { { "client_id", app.client_id }, { "name", app.name } };
                       // An app without a date has no such key at all, rather than a null.
                       if (app.last_authorized_at) {
                           item["last_authorized_at"] = *app.last_authorized_at;
                       }
                       list.push_back(item);
                   }
                   response.set_content(nlohmann::json { { "apps", list } }.dump(), "application/json");
               }));

    server.Delete(R"(/api/v1/apps/(.*))",
                  route([this](const httplib::Request& request, httplib::Response& response) {
                      if (!bearer_account(request)) {
                          refuse(response, 401, "revoke: no valid bearer token");
                          return;
                      }
                      auto id = request.matches[1].str();
                      // Removes each entry with this id; a count of zero means that the app was
                      // unknown or already revoked.
                      auto removed = std::erase_if(apps, [&](const App& app) { return app.client_id == id; });
                      if (removed == 0) {
                          refuse(response, 404, "revoke: unknown app " + id);
                          return;
                      }
                      response.status = 204;
                  }));

    server.Post("/api/v1/logout", route([this](const httplib::Request& request, httplib::Response& response) {
                    auto header = request.get_header_value("Authorization");
                    // bearer_account also guarantees the "Bearer " prefix that the substr(7) calls
                    // below rely on.
                    if (!request.body.empty() || !bearer_account(request)) {
                        refuse(response, 401, "logout: no valid bearer token or a body");
                        return;
                    }
                    // Only the presented access token ends; refresh tokens and other access tokens
                    // remain.
                    m_access_tokens.erase(header.substr(7));
                    if (on_token_revoked) {
                        on_token_revoked(header.substr(7));
                    }
                    ++m_logouts;
                    response.status = 204;
                }));
}

// Access tokens keep working after this, but a refresh with an old token now gets invalid_grant,
// which forces a new login.
void FakeCloud::revoke_refresh_tokens() {
    std::lock_guard lock(mutex);
    m_refresh_tokens.clear();
}

// Tests call this from their own thread while handlers change the map on the server's, hence the
// lock.
bool FakeCloud::is_access_token_valid(const std::string& token) const {
    std::lock_guard lock(mutex);
    return m_access_tokens.contains(token);
}

int FakeCloud::logouts() const {
    std::lock_guard lock(mutex);
    return m_logouts;
}

// The path must match exactly and carries no query: an authorization counts under
// "/oauth/authorize".
size_t FakeCloud::count(const std::string& path) const {
    std::lock_guard lock(mutex);
    return static_cast<size_t>(std::count(requests.begin(), requests.end(), path));
}

// Routes are registered before listening starts, and the port is bound before the thread begins,
// so m_port is set when the constructor returns.
FakeCloudServer::FakeCloudServer() {
    cloud.register_routes(server);
    m_port = server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { server.listen_after_bind(); });
    // Waits for the listen loop, so that requests and the destructor's stop() meet a running
    // server.
    while (!server.is_running()) {
        std::this_thread::yield();
    }
}

// stop() makes listen_after_bind return, which lets the join finish. The join must come before the
// members are destroyed, since the thread still uses the server and its handlers.
FakeCloudServer::~FakeCloudServer() {
    server.stop();
    m_thread.join();
}

// Stands in for the browser: requests the authorization URL and returns the redirect's target, the
// callback URL with code and state. It needs http::perform to hand back the 302 instead of
// following it. Failures come back as text beginning "error: " or "refused: ", and a redirect
// without a Location gives an empty string.
std::string follow_authorization(const std::string& authorization_url) {
    auto answer = http::perform(http::Request { .url = authorization_url });
    if (!answer) {
        return "error: " + answer.error().message();
    }
    if (answer->status != 302) {
        return "refused: " + std::to_string(answer->status) + " " + answer->body;
    }
    return std::string(answer->header("Location").value_or(""));
}

} // namespace quenza::test_support
