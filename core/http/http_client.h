#pragma once

// Blocking HTTP(S) requests for the cloud worker. `perform` builds a fresh client for each
// call; a `Client` keeps one across calls, so later requests reuse its connection and TLS
// session (no cookie or redirect state carries over either way). A transport failure (no
// connection, TLS, time-out, unusable URL) is an error; any HTTP status, 2xx or not, is a
// Response. A `Client` is used by one thread at a time; nothing else is shared.

#include <atomic>
#include <chrono>
#include <cstddef>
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
    // A longer answer is cut off and reported as a failed request. The largest legitimate one,
    // a page of 100 synced items at their text limits, stays far below the default.
    std::size_t max_body_bytes { 64 * 1024 * 1024 };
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
// A header name or value holding a line break (or NUL) is refused before anything is sent: it
// would smuggle in headers of its own.
base::Result<Response> perform(const Request& request);

// While one lives, every request the creating thread makes ends early, as a failed request,
// once `stop` is set: the cloud worker installs its stop flag so that quitting does not wait
// out a slow answer. The flag is looked at about once a second and before each request.
class CancelOnThisThread {
public:
    explicit CancelOnThisThread(const std::atomic<bool>& stop);
    ~CancelOnThisThread();
    CancelOnThisThread(const CancelOnThisThread&) = delete;
    CancelOnThisThread& operator=(const CancelOnThisThread&) = delete;

private:
    const std::atomic<bool>* m_previous { nullptr };
};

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

// Whether requests may go to this origin (or base URL): "https://" anywhere; plain "http://"
// only to the host 127.0.0.1 with an explicit port and no user info, where local services
// run in tests. The URL is parsed, so "http://127.0.0.1:@elsewhere" is another host.
bool is_allowed_origin(std::string_view url);

// "a=1&b=x%20y": the pairs form-encoded in the order given.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string percent_encode(std::string_view text);

} // namespace quenza::http
