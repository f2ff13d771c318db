#pragma once

// The JSON records spoken with the hosted account service, and the two texts kept on this
// machine: the signed-in Session (secret store) and the authorized-apps cache (database).
// Readers are strict: a missing or repeated field, a wrong type or an out-of-range number
// fails the whole record with a message naming it; `Config` also refuses unknown keys. Texts
// nested deeper than 128 levels are refused unread, and access tokens must consist of RFC 6750
// token characters, since they are sent in a header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quenza::cloud {

struct Config {
    uint32_t version { 0 };
    bool google_login_available { false };
    bool signup_available { false };
    std::optional<std::string> native_client_id;
    std::string mcp_url;

    // Whether browser sign-in can be offered with this configuration.
    static bool available(const Config& config);
    bool operator==(const Config&) const = default;
};

struct Tokens {
    std::string access_token;
    std::string refresh_token;
    uint64_t expires_in { 0 };
    std::string token_type;
};

struct Me {
    // The account id as compact JSON text of whatever value the service sent ("42", "\"abc\"").
    std::string id_json;
    // The same when the value is a JSON string: its content.
    std::optional<std::string> id_string;
    std::string email;
};

struct AuthorizedApp {
    std::string client_id;
    std::string name;
    std::optional<std::string> last_authorized_at;
    bool operator==(const AuthorizedApp&) const = default;
};

struct Session {
    std::string account_id;
    std::string email;
    std::string client_id;
    std::string access_token;
    std::string refresh_token;
    uint64_t expires_at { 0 };
    bool operator==(const Session&) const = default;
};

// The canonical lower-case hyphenated form of a UUID given in any of its usual forms:
// hyphenated, 32 hex digits, in braces, or as a "urn:uuid:" URN.
std::optional<std::string> parse_uuid(std::string_view text);

base::Result<Config> parse_config(std::string_view json);
base::Result<Tokens> parse_tokens(std::string_view json);
base::Result<Me> parse_me(std::string_view json);
// The answer of the apps endpoint: {"apps":[...]}.
base::Result<std::vector<AuthorizedApp>> parse_apps(std::string_view json);
// The cache form: a bare array of apps.
base::Result<std::vector<AuthorizedApp>> parse_app_list(std::string_view json);
base::Result<Session> parse_session(std::string_view json);

// Compact JSON, fields in their fixed order.
std::string write_session(const Session& session);
std::string write_app_list(const std::vector<AuthorizedApp>& apps);

} // namespace quenza::cloud
