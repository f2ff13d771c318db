#pragma once

// The sync service over HTTPS with a bearer token. The cloud worker makes one per sync cycle
// (so a renewed token counts from the next cycle) and uses it on its own thread only. Its
// one HTTP client serves every request of the cycle, so pull pages share one connection.

#include <chrono>
#include <string>

#include "core/http/http_client.h"
#include "core/replica/transport/transport.h"

namespace quenza::sync {

class HttpTransport final : public Transport {
public:
    // Plain HTTP is accepted only for "http://127.0.0.1:" (tests on loopback); anything else
    // must be "https://", else "Cloud requires HTTPS".
    static base::Result<HttpTransport> create(std::string base, std::string token,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(20));

    base::Result<Pull> pull(int64_t after, std::optional<int64_t> until) override;
    base::Result<PushResult> push(const Push& push) override;

    const std::string& base() const { return m_base; }

private:
    HttpTransport(std::string base, std::string token, std::chrono::milliseconds timeout)
        : m_base(std::move(base)), m_token(std::move(token)), m_timeout(timeout) {}

    std::string m_base;
    std::string m_token;
    std::chrono::milliseconds m_timeout;
    http::Client m_client;
};

} // namespace quenza::sync
