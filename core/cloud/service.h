#pragma once

// Requests to the hosted account service. Every call builds its own HTTP client (20-second
// timeout, redirects not followed, see core/http) and treats any status outside 200..299 as
// "Cloud returned HTTP {}. Local data remains available.". The origin is passed in so that
// tests can point the worker at a local service; one that is neither HTTPS nor the loopback
// address with a port (see http::is_allowed_origin) fails with "Cloud requires HTTPS".
// Called on the cloud worker thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/cloud/records.h"
#include "core/http/http_client.h"

namespace quenza::cloud {

// The hosted service; HTTPS, no trailing slash.
inline constexpr std::string_view service_origin = "https://cloud.thequenza.app";

// Passes a 2xx answer through; anything else becomes the status error.
base::Result<http::Response> response(base::Result<http::Response> answer);

// Unix time in whole seconds; 0 when the system clock reads before 1970.
uint64_t now();

// a + b, held at the largest value instead of wrapping.
uint64_t saturating_add(uint64_t a, uint64_t b);

// GET /api/v1/config. The version is not checked here: the worker does that.
base::Result<Config> fetch_config(std::string_view origin);
// GET /api/v1/me with the bearer token.
base::Result<Me> fetch_me(std::string_view origin, std::string_view access_token);
// GET /api/v1/apps with the bearer token.
base::Result<std::vector<AuthorizedApp>> fetch_apps(std::string_view origin, std::string_view access_token);
// DELETE /api/v1/apps/{id}: the id must already be a canonical UUID.
base::Result<void> delete_app(std::string_view origin, std::string_view access_token,
                              std::string_view client_id);

// POST /api/v1/logout with the bearer token: true only when the service confirms with a
// 2xx answer. Every failure is a false result; nothing is reported.
bool revoke_session(std::string_view origin, const Session& session);

// POST /oauth/token with the pairs as a form; the raw answer, for callers that separate
// statuses before the 2xx test.
base::Result<http::Response> post_token(std::string_view origin,
                                        const std::vector<std::pair<std::string, std::string>>& form);

} // namespace quenza::cloud
