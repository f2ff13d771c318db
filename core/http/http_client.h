#pragma once

// Blocking HTTP(S) requests for the cloud worker. `perform` builds a fresh client for each
// call; a `Client` keeps one across calls, so later requests reuse its connection and TLS
// session (no cookie or redirect state carries over either way). A transport failure (no
// connection, TLS, time-out, unusable URL) is an error; any HTTP status, 2xx or not, is a
// Response. A `Client` is used by one thread at a time; nothing else is shared.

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

class Client {
public:
    Client();
    ~Client();
    Client(Client&& other) noexcept;
    Client& operator=(Client&& other) noexcept;

    // As the free `perform`, on this client's handle.
    base::Result<Response> perform(const Request& request);

private:
    // The libcurl easy handle, kept opaque so curl's header stays out of here.
    void* m_handle { nullptr };
};

// "a=1&b=x%20y": the pairs form-encoded in the order given.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string percent_encode(std::string_view text);

} // namespace quenza::http
