/*
 * Takes a sign-in from fresh random secrets to a session, and later renews that session's tokens.
 * The attempt made by `create` has to be kept until its callback arrives: `code` compares the
 * callback with the attempt's state, and `login` sends the verifier that `url` showed only as a
 * hash. The callback text goes through `parse_callback` and `form_decode`, and its checks are done
 * before the first request.
 */
#include "core/cloud/authorization.h"

#include <algorithm>
#include <array>

#include <openssl/evp.h>

#include "base/lazy_library.h"
#include "base/uuid.h"
#include "core/cloud/form.h"
#include "core/cloud/service.h"

namespace quenza::cloud {

namespace {

// libcrypto loads with the first sign-in, not with every start.
base::LazyLibrary libcrypto("libcrypto.so.3");

std::string hex_uuid() {
    auto uuid = base::uuid_v4();
    std::erase(uuid, '-');
    return uuid;
}

// Each group of 3 bytes gives 4 characters of 6 bits: the bytes 77, 97, 110 form 0x4D616E, which
// splits into 19, 22, 5, 46 and gives "TWFu". A 32-byte digest makes ten groups and leaves two
// bytes, so 43 characters.
std::string base64url(const unsigned char* data, size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t triple = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += alphabet[(triple >> shift) & 63];
        }
    }
    // Missing low bits count as zero and no "=" is written: the single byte 0xFF gives 63 and 48,
    // so "_w".
    if (size - i == 1) {
        uint32_t rest = data[i] << 16;
        out += alphabet[(rest >> 18) & 63];
        out += alphabet[(rest >> 12) & 63];
    } else if (size - i == 2) {
        uint32_t rest = (data[i] << 16) | (data[i + 1] << 8);
        out += alphabet[(rest >> 18) & 63];
        out += alphabet[(rest >> 12) & 63];
        out += alphabet[(rest >> 6) & 63];
    }
    return out;
}

// The parts of the callback URL that the check looks at.
struct CallbackUrl {
    std::string scheme;
    std::string host;
    std::string path;
    // A view into the URL given to `parse_callback`, whose text must outlive this struct; the
    // other text parts are copies.
    std::string_view query;
    bool has_fragment { false };
};

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

base::Result<CallbackUrl> parse_callback(std::string_view url) {
    auto colon = url.find(':');
    // An empty URL has no colon, so it fails before `url[0]` is read.
    if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(url[0])) ||
        !std::all_of(url.begin(), url.begin() + colon, is_scheme_char)) {
        return base::fail("Invalid sign-in callback URL: no scheme");
    }
    // The cast keeps bytes from 0x80 up out of this test; where char is signed they are negative
    // and would compare below the space.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
        return base::fail("Invalid sign-in callback URL: white space or control character");
    }
    CallbackUrl parts;
    parts.scheme = std::string(url.substr(0, colon));
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto rest = url.substr(colon + 1);
    // The fragment is cut off before the query is looked for, because a "?" after the "#" belongs
    // to the fragment.
    auto hash = rest.find('#');
    parts.has_fragment = hash != std::string_view::npos;
    rest = rest.substr(0, hash);
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        auto at = authority.rfind('@');
        if (at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        auto port = authority.rfind(':');
        // A colon with a "]" after it lies inside a bracketed IPv6 address: "[::1]" has no port,
        // "[::1]:80" has one. An empty port, as in "oauth:", passes and is dropped.
        if (port != std::string_view::npos && authority.find(']', port) == std::string_view::npos) {
            auto digits = authority.substr(port + 1);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                return base::fail("Invalid sign-in callback URL: invalid port number");
            }
            authority = authority.substr(0, port);
        }
        parts.host = std::string(authority);
    }
    parts.path = std::string(rest);
    return parts;
}

bool is_bearer(std::string_view token_type) {
    constexpr std::string_view bearer = "bearer";
    // The sizes must match first, since `std::equal` reads as many characters from `bearer` as the
    // token type has.
    return token_type.size() == bearer.size() &&
           std::equal(token_type.begin(), token_type.end(), bearer.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

// State and verifier are drawn separately, so the state, which appears in the URLs, shares no part
// with the verifier. Each joins two UUIDs of 32 hex digits, and the resulting 64 characters fit
// the 43 to 128 that PKCE allows for a verifier.
Authorization Authorization::create(std::string client_id, uint64_t now) {
    Authorization authorization;
    authorization.state = hex_uuid();
    authorization.state += hex_uuid();
    authorization.verifier = hex_uuid();
    authorization.verifier += hex_uuid();
    authorization.client_id = std::move(client_id);
    authorization.created_at = now;
    return authorization;
}

std::string code_challenge(std::string_view verifier) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int size = 0;
    static const auto digest_of = libcrypto.function<decltype(::EVP_Digest)>("EVP_Digest");
    static const auto sha256 = libcrypto.function<decltype(::EVP_sha256)>("EVP_sha256");
    if (digest_of(verifier.data(), verifier.size(), digest.data(), &size, sha256(), nullptr) != 1) {
        base::fatal("SHA-256 is unavailable");
    }
    return base64url(digest.data(), size);
}

// The `redirect_uri` sent here must equal the one `login` sends with the code, so both use the
// same constant.
base::Result<std::string> Authorization::url(std::string_view origin) const {
    if (!http::is_allowed_origin(origin)) {
        return base::fail("Invalid service origin: {}", origin);
    }
    return fmt::format("{}/oauth/authorize?{}", origin,
                       form_encode({
                           { "client_id", client_id },
                           { "redirect_uri", std::string(redirect_uri) },
                           { "response_type", "code" },
                           { "scope", "sync apps" },
                           { "prompt", "login" },
                           { "state", state },
                           { "code_challenge", code_challenge(verifier) },
                           { "code_challenge_method", "S256" },
                       }));
}

// With `created_at` 1000, a callback at 1600 is still accepted and one at 1601 is not. A clock
// that now reads earlier than `created_at` also passes; without that test the unsigned subtraction
// would wrap to a huge age.
base::Result<std::string> Authorization::code(std::string_view callback_url, uint64_t now) const {
    // A clock before 1970 reads 0: the age can't be told then, so it is not checked.
    if (now > 0 && now > created_at && now - created_at > sign_in_lifetime_seconds) {
        return base::fail("Sign-in expired. Try again.");
    }
    auto callback = TRY(parse_callback(callback_url));
    if (callback.scheme != "quenza" || callback.host != "oauth" || callback.path != "/callback" ||
        callback.has_fragment) {
        return base::fail("Unexpected sign-in callback");
    }
    auto pairs = form_decode(callback.query);
    auto count = [&](std::string_view key) {
        return std::count_if(pairs.begin(), pairs.end(), [&](auto& pair) { return pair.first == key; });
    };
    // The search result is dereferenced unchecked, so `count` must have shown that the key is
    // present.
    auto value = [&](std::string_view key) {
        return std::find_if(pairs.begin(), pairs.end(), [&](auto& pair) { return pair.first == key; })
            ->second;
    };
    // A repeated state is refused as well as a missing one. With the state tested first, the error
    // about a missing code is given only for a callback that belongs to this attempt.
    if (count("state") != 1 || value("state") != state) {
        return base::fail("Sign-in state did not match. Try again.");
    }
    if (count("code") != 1) {
        return base::fail("Authorization was not completed");
    }
    return value("code");
}

std::string RefreshRejected::message() const {
    return fmt::format(
        "Cloud couldn\u2019t renew your session (HTTP {}). Sign in again to resume syncing. Your "
        "local changes are safe.",
        status);
}

// Each TRY returns its error at once, so a stale or foreign callback never reaches the token
// exchange, and no session is built before both the tokens and the account id are known.
base::Result<Session> login(const Authorization& authorization, std::string_view callback_url,
                            std::string_view origin, Clock& clock) {
    auto code = TRY(authorization.code(callback_url, clock.unix_seconds()));
    auto answer = TRY(response(post_token(origin, {
                                                      { "grant_type", "authorization_code" },
                                                      { "client_id", authorization.client_id },
                                                      { "redirect_uri", std::string(redirect_uri) },
                                                      { "code", code },
                                                      { "code_verifier", authorization.verifier },
                                                  })));
    auto tokens = TRY(parse_tokens(answer.body));
    if (!is_bearer(tokens.token_type)) {
        return base::fail("Unexpected token type");
    }
    auto me = TRY(fetch_me(origin, tokens.access_token));
    auto account_id = me.id_string ? *me.id_string : me.id_json;
    if (account_id.empty() || account_id == "null") {
        return base::fail("Missing account identity");
    }
    return Session {
        .account_id = std::move(account_id),
        .email = std::move(me.email),
        .client_id = authorization.client_id,
        .access_token = std::move(tokens.access_token),
        .refresh_token = std::move(tokens.refresh_token),
        .expires_at = saturating_add(clock.unix_seconds(), tokens.expires_in),
    };
}

std::expected<void, RefreshError> refresh(Session& session, std::string_view origin, SecretStore& secrets,
                                          Clock& clock) {
    // With `expires_at` 1000 and a margin of 60, a clock at 939 returns without a request, while
    // one at 940 renews, because 1000 is not greater than 1000.
    if (session.expires_at > saturating_add(clock.unix_seconds(), renewal_margin_seconds)) {
        return {};
    }
    auto answer = post_token(origin, {
                                         { "grant_type", "refresh_token" },
                                         { "client_id", session.client_id },
                                         { "refresh_token", session.refresh_token },
                                     });
    if (!answer) {
        return std::unexpected(std::move(answer).error());
    }
    // Tested before `response` so that these two statuses come back as `RefreshRejected`, which
    // asks for a new sign-in; the other failures come back as `base::Error`.
    if (answer->status == 400 || answer->status == 401) {
        return std::unexpected(RefreshRejected { static_cast<uint16_t>(answer->status) });
    }
    auto accepted = response(std::move(answer));
    if (!accepted) {
        return std::unexpected(std::move(accepted).error());
    }
    auto tokens = parse_tokens(accepted->body);
    if (!tokens) {
        return std::unexpected(std::move(tokens).error());
    }
    if (!is_bearer(tokens->token_type)) {
        return std::unexpected(base::Error("Unexpected token type"));
    }
    // The errors above leave the session as it was. The new tokens go into it before the save
    // because `save_session` is given this same object.
    session.access_token = std::move(tokens->access_token);
    session.refresh_token = std::move(tokens->refresh_token);
    session.expires_at = saturating_add(clock.unix_seconds(), tokens->expires_in);
    auto saved = save_session(secrets, session);
    if (!saved) {
        return std::unexpected(std::move(saved).error());
    }
    return {};
}

} // namespace quenza::cloud
