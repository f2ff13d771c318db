/*
 * Each call builds one authorised request against the stored base address, performs it on the
 * shared client and hands the body of a 2xx answer to the record readers. Client failures go back
 * through TRY, other statuses become messages for the user, and unreadable bodies get a common
 * outer message.
 */
#include "core/replica/transport/http_transport.h"

#include "core/http/http_client.h"

namespace quenza::sync {

namespace {

// Puts one outer message on any reader error and keeps the parser's own text, with its line and
// column, as the root cause.
template<typename T> base::Result<T> decoded(base::Result<T> record) {
    if (!record) {
        return std::unexpected(std::move(record).error().context("error decoding response body"));
    }
    return record;
}

} // namespace

base::Result<HttpTransport> HttpTransport::create(std::string base, std::string token,
                                                  std::chrono::milliseconds timeout) {
    if (!http::is_allowed_origin(base)) {
        return base::fail("Cloud requires HTTPS");
    }
    while (base.ends_with('/')) {
        base.pop_back();
    }
    return HttpTransport(std::move(base), std::move(token), timeout);
}

base::Result<Pull> HttpTransport::pull(int64_t after, std::optional<int64_t> until) {
    std::vector<std::pair<std::string, std::string>> query = {
        { "version", "2" },       { "include_flagged", "1" },
        { "include_pings", "1" }, { "after", std::to_string(after) },
        { "limit", "100" },
    };
    // Without a bound the parameter is left out altogether, not sent empty.
    if (until) {
        query.emplace_back("until", std::to_string(*until));
    }
    http::Request request;
    request.url = m_base + "/api/v1/sync/pull?" + http::form_encode(query);
    request.headers.emplace_back("Authorization", "Bearer " + m_token);
    request.timeout = m_timeout;
    auto response = TRY(m_client.perform(request));
    // The status is checked before the body is read, so an error page never reaches the record
    // reader.
    if (!response.is_success()) {
        return base::fail("Sync download returned HTTP {}. Local editing remains available.",
                          response.status);
    }
    return decoded(read_pull(response.body));
}

base::Result<PushResult> HttpTransport::push(const Push& push) {
    http::Request request;
    request.method = "POST";
    request.url = m_base + "/api/v1/sync/push";
    request.headers.emplace_back("Authorization", "Bearer " + m_token);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = write_push(push);
    request.timeout = m_timeout;
    auto response = TRY(m_client.perform(request));
    if (!response.is_success()) {
        return base::fail(
            "Sync upload returned HTTP {}. Local content is safe; check sign-in and text limits.",
            response.status);
    }
    return decoded(read_push_result(response.body));
}

} // namespace quenza::sync
