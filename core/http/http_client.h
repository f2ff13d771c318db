#pragma once

// Blocking HTTP(S) requests for the cloud worker. Each call builds a fresh client: no
// connection, cookie or redirect state carries over. A transport failure (no connection,
// TLS, time-out, unusable URL) is an error; any HTTP status, 2xx or not, is a Response.
// Callable from any thread; nothing here is shared between calls.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace quenza::http {

using Header = std::pair<std::string, std::string>;

struct Request {
    std::string method { "GET" };
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    std::chrono::milliseconds timeout { std::chrono::seconds(20) };
};

struct Response {
    long status { 0 };
    std::vector<Header> headers;
    std::string body;

    // The first header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
    bool is_success() const { return status >= 200 && status <= 299; }
};

// Proxies come only from HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and NO_PROXY, read at each call.
base::Result<Response> perform(const Request& request);

// "a=1&b=x%20y": the pairs form-encoded in the order given.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string percent_encode(std::string_view text);

} // namespace quenza::http
