#pragma once

// Browser sign-in with OAuth 2.0, authorization code and PKCE (S256), for a public client:
// an `Authorization` is one attempt (state, verifier, client id, start time); its URL is
// opened in the browser; the callback URL that comes back is checked and exchanged by
// `login` for a `Session`. `refresh` renews a session's tokens shortly before they expire.
// All of it runs on the cloud worker thread and never touches the shared status.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "core/cloud/clock.h"
#include "core/cloud/records.h"
#include "core/cloud/secret_store.h"

namespace quenza::cloud {

inline constexpr std::string_view redirect_uri = "quenza://oauth/callback";
// A callback older than this is refused.
inline constexpr uint64_t sign_in_lifetime_seconds = 600;
// Tokens are renewed when they expire within this margin.
inline constexpr uint64_t renewal_margin_seconds = 60;

struct Authorization {
    std::string state;
    std::string verifier;
    std::string client_id;
    uint64_t created_at { 0 };

    static Authorization create(std::string client_id, uint64_t now);
    // The authorization page with its eight query pairs.
    base::Result<std::string> url(std::string_view origin) const;
    // Checks the callback (age, shape, state) and returns its code.
    base::Result<std::string> code(std::string_view callback_url, uint64_t now) const;
};

// Base64url without padding of the verifier's SHA-256 digest.
std::string code_challenge(std::string_view verifier);

// The service refused to renew the session (HTTP 400 or 401): the user must sign in again.
struct RefreshRejected {
    uint16_t status { 0 };
    std::string message() const;
};

using RefreshError = std::variant<RefreshRejected, base::Error>;

// Checks the callback, exchanges the code for tokens and reads the account. The session is
// returned only; storing it is the caller's decision.
base::Result<Session> login(const Authorization& authorization, std::string_view callback_url,
                            std::string_view origin, Clock& clock);

// Renews the tokens when they expire within the margin, and stores the renewed session. A
// failed store keeps the new tokens in `session` and returns the error.
std::expected<void, RefreshError> refresh(Session& session, std::string_view origin, SecretStore& secrets,
                                          Clock& clock);

} // namespace quenza::cloud
