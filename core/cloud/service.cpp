/*
 * Builds requests for the account service and sends them through one gate that checks the origin
 * before any network use. The fetch functions and delete_app chain request, add_bearer where a
 * token is needed, send and response, then parse the body or drop it. revoke_session and
 * post_token stop after send: the first reduces the outcome to a bool, the second hands back the
 * answer whatever its status. Nothing here keeps state between calls.
 */
#include "core/cloud/service.h"

#include <chrono>
#include <limits>

namespace quenza::cloud {

namespace {

http::Request request(std::string_view method, std::string_view origin, std::string_view path) {
    http::Request request;
    request.method = std::string(method);
    request.url = fmt::format("{}{}", origin, path);
    return request;
}

// Every request checks its origin: tokens and codes never travel over plain HTTP to a host
// that only looks like the loopback address.
base::Result<http::Response> send(const http::Request& request, std::string_view origin) {
    if (!http::is_allowed_origin(origin)) {
        return base::fail("Cloud requires HTTPS");
    }
    return http::perform(request);
}

void add_bearer(http::Request& request, std::string_view access_token) {
    request.headers.emplace_back("Authorization", fmt::format("Bearer {}", access_token));
}

} // namespace

// An error from send passes through unchanged, so a refused origin or a failed connection keeps
// its own message; only an answer with a status outside 2xx is replaced.
base::Result<http::Response> response(base::Result<http::Response> answer) {
    if (!answer) {
        return answer;
    }
    if (!answer->is_success()) {
        return base::fail("Cloud returned HTTP {}. Local data remains available.", answer->status);
    }
    return answer;
}

uint64_t now() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A negative count cast to uint64_t would wrap to a time far in the future.
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
    // Compares b with the room left, because a + b itself could wrap. With a at max - 2 and b = 5
    // the room is 2, so the result is max; b = 2 still adds up to exactly max.
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

base::Result<Config> fetch_config(std::string_view origin) {
    auto answer = TRY(response(send(request("GET", origin, "/api/v1/config"), origin)));
    return parse_config(answer.body);
}

base::Result<Me> fetch_me(std::string_view origin, std::string_view access_token) {
    auto get = request("GET", origin, "/api/v1/me");
    add_bearer(get, access_token);
    auto answer = TRY(response(send(get, origin)));
    return parse_me(answer.body);
}

base::Result<std::vector<AuthorizedApp>> fetch_apps(std::string_view origin, std::string_view access_token) {
    auto get = request("GET", origin, "/api/v1/apps");
    add_bearer(get, access_token);
    auto answer = TRY(response(send(get, origin)));
    return parse_apps(answer.body);
}

base::Result<void> delete_app(std::string_view origin, std::string_view access_token,
                              std::string_view client_id) {
    // The id enters the path unescaped; revoke_app therefore passes parse_uuid's canonical text.
    auto remove = request("DELETE", origin, fmt::format("/api/v1/apps/{}", client_id));
    add_bearer(remove, access_token);
    TRY(response(send(remove, origin)));
    return {};
}

bool revoke_session(std::string_view origin, const Session& session) {
    auto post = request("POST", origin, "/api/v1/logout");
    add_bearer(post, session.access_token);
    // An empty body still carries "Content-Length: 0"; without it a server may wait for one.
    post.body = std::string();
    auto answer = send(post, origin);
    return answer && answer->is_success();
}

base::Result<http::Response> post_token(std::string_view origin,
                                        const std::vector<std::pair<std::string, std::string>>& form) {
    auto post = request("POST", origin, "/oauth/token");
    post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    post.body = http::form_encode(form);
    return send(post, origin);
}

} // namespace quenza::cloud
