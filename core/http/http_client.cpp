#include "core/http/http_client.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <boost/url/parse.hpp>
#include <curl/curl.h>

#include "base/lazy_library.h"

namespace quenza::http {

namespace {

// libcurl, and TLS and the rest under it, load with the first request: a start-up that
// makes none has nothing of them to load.
struct Curl {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

const Curl& curl() {
    static base::LazyLibrary library("libcurl.so.4");
    static const Curl api {
        library.function<decltype(::curl_global_init)>("curl_global_init"),
        library.function<decltype(::curl_easy_init)>("curl_easy_init"),
        library.function<decltype(::curl_easy_cleanup)>("curl_easy_cleanup"),
        library.function<decltype(::curl_easy_reset)>("curl_easy_reset"),
        library.function<decltype(::curl_easy_setopt)>("curl_easy_setopt"),
        library.function<decltype(::curl_easy_perform)>("curl_easy_perform"),
        library.function<decltype(::curl_easy_getinfo)>("curl_easy_getinfo"),
        library.function<decltype(::curl_easy_strerror)>("curl_easy_strerror"),
        library.function<decltype(::curl_slist_append)>("curl_slist_append"),
        library.function<decltype(::curl_slist_free_all)>("curl_slist_free_all"),
    };
    return api;
}

thread_local const std::atomic<bool>* t_stop = nullptr;

int check_stop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl().global_init(CURL_GLOBAL_DEFAULT); });
}

// One request's options point into its own stack frame (error buffer, body, headers): they
// are cleared as it ends, while the handle keeps its connections, TLS session and DNS cache.
struct RequestScope {
    CURL* handle;
    curl_slist* headers { nullptr };
    ~RequestScope() {
        curl().easy_reset(handle);
        curl().slist_free_all(headers);
    }
};

struct Body {
    std::string text;
    std::size_t limit { 0 };
    bool too_long { false };
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    if (size * count > body->limit - body->text.size()) {
        // Anything but the full count makes libcurl end the transfer.
        body->too_long = true;
        return 0;
    }
    body->text.append(data, size * count);
    return size * count;
}

// libcurl sends a request again, on a new connection, when a kept connection closes before
// any answer. The first send may have reached the service, so a second one could replay an
// upload: the request is given up instead, and the caller decides whether to try again.
struct Sends {
    int count { 0 };
    bool refused { false };
};

int before_send(void* user, char*, char*, int, int) {
    auto* sends = static_cast<Sends*>(user);
    if (++sends->count > 1) {
        sends->refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

size_t write_header(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<std::vector<Header>*>(user);
    std::string_view line(data, size * count);
    // A new status line (after a 100 Continue) starts a fresh header block.
    if (line.starts_with("HTTP/")) {
        headers->clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        auto value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
            value.remove_suffix(1);
        }
        headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return size * count;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// libcurl would also read lower-case variables on its own; the proxy is chosen here from the
// four upper-case ones only and always set explicitly, so the environment can't surprise us.
void configure_proxy(CURL* handle, std::string_view url) {
    std::string proxy;
    if (url.starts_with("https://")) {
        proxy = env("HTTPS_PROXY");
    } else if (url.starts_with("http://")) {
        proxy = env("HTTP_PROXY");
    }
    if (proxy.empty()) {
        proxy = env("ALL_PROXY");
    }
    curl().easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    std::string no_proxy = env("NO_PROXY");
    curl().easy_setopt(handle, CURLOPT_NOPROXY, no_proxy.empty() ? nullptr : no_proxy.c_str());
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (iequals(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

CancelOnThisThread::CancelOnThisThread(const std::atomic<bool>& stop) : m_previous(t_stop) {
    t_stop = &stop;
}

CancelOnThisThread::~CancelOnThisThread() {
    t_stop = m_previous;
}

Client::Client() {
    ensure_curl_initialised();
    m_handle = curl().easy_init();
}

Client::~Client() {
    if (m_handle) {
        curl().easy_cleanup(m_handle);
    }
}

Client::Client(Client&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

Client& Client::operator=(Client&& other) noexcept {
    if (this != &other) {
        if (m_handle) {
            curl().easy_cleanup(m_handle);
        }
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

base::Result<Response> perform(const Request& request) {
    return Client().perform(request);
}

base::Result<Response> Client::perform(const Request& request) {
    for (const auto& [name, value] : request.headers) {
        if (has_line_break(name) || has_line_break(value)) {
            return base::fail("HTTP request to {} failed: a header holds a line break", request.url);
        }
    }
    if (!m_handle) {
        return base::fail("Could not create an HTTP client.");
    }
    const std::atomic<bool>* stop = t_stop;
    if (stop && stop->load()) {
        return base::fail("HTTP request to {} failed: cancelled", request.url);
    }
    CURL* handle = m_handle;
    RequestScope easy { handle };
    char error_buffer[CURL_ERROR_SIZE] = {};
    Response response;
    Body body { .limit = request.max_body_bytes };

    curl().easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_body);
    curl().easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl().easy_setopt(handle, CURLOPT_HEADERFUNCTION, write_header);
    curl().easy_setopt(handle, CURLOPT_HEADERDATA, &response.headers);
    Sends sends;
    curl().easy_setopt(handle, CURLOPT_PREREQFUNCTION, before_send);
    curl().easy_setopt(handle, CURLOPT_PREREQDATA, &sends);
    if (stop) {
        curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_stop);
        curl().easy_setopt(handle, CURLOPT_XFERINFODATA, stop);
    }
    configure_proxy(handle, request.url);

    if (request.method == "GET") {
        curl().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        curl().easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // A POST without a body still says "Content-Length: 0"; otherwise a server waits for one.
    static const char empty_body[] = "";
    bool sends_body =
        request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (sends_body) {
        curl().easy_setopt(handle, CURLOPT_POSTFIELDS, request.body ? request.body->data() : empty_body);
        curl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body ? request.body->size() : 0));
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    easy.headers = curl().slist_append(easy.headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        easy.headers = curl().slist_append(easy.headers, line.c_str());
    }
    curl().easy_setopt(handle, CURLOPT_HTTPHEADER, easy.headers);

    CURLcode code = curl().easy_perform(handle);
    if (body.too_long) {
        return base::fail("HTTP request to {} failed: the answer is longer than {} bytes", request.url,
                          request.max_body_bytes);
    }
    if (stop && stop->load() && code == CURLE_ABORTED_BY_CALLBACK) {
        return base::fail("HTTP request to {} failed: cancelled", request.url);
    }
    if (sends.refused) {
        return base::fail("HTTP request to {} failed: the connection closed before an answer", request.url);
    }
    if (code != CURLE_OK) {
        std::string detail = error_buffer[0] ? error_buffer : curl().easy_strerror(code);
        return base::fail("HTTP request to {} failed: {}", request.url, detail);
    }
    curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(body.text);
    return response;
}

bool is_allowed_origin(std::string_view url) {
    // The scheme is compared as written: "HTTPS://" is refused like any other origin.
    bool secure = url.starts_with("https://");
    if (!secure && !url.starts_with("http://")) {
        return false;
    }
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority()) {
        return false;
    }
    if (secure) {
        return !parsed->encoded_host().empty();
    }
    return !parsed->has_userinfo() && parsed->host_type() == boost::urls::host_type::ipv4 &&
           parsed->encoded_host() == "127.0.0.1" && parsed->has_port() && !parsed->port().empty();
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) {
            out += '&';
        }
        out += percent_encode(name);
        out += '=';
        out += percent_encode(value);
    }
    return out;
}

} // namespace quenza::http
