#include "core/http/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using namespace std::chrono_literals;

class LoopbackServer {
public:
    LoopbackServer() {
        server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Seen-Auth", req.get_header_value("Authorization"));
            res.set_content(req.get_param_value("q"), "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/json");
            res.status = 201;
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/echo?q=followed", 301);
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(1500ms);
            res.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~LoopbackServer() {
        server.stop();
        thread.join();
    }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
    }

    httplib::Server server;
    int port { 0 };
    std::thread thread;
};

TEST(HttpClient, GetSendsHeadersAndDecodesQuery) {
    LoopbackServer server;
    quenza::http::Request request;
    request.url = server.url("/echo?" + quenza::http::form_encode({ { "q", "a b&c=d/é" } }));
    request.headers.emplace_back("Authorization", "Bearer t0k");
    auto response = quenza::http::perform(request);
    ASSERT_TRUE(response) << response.error().chain();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "a b&c=d/é");
    EXPECT_EQ(response->header("x-seen-auth"), "Bearer t0k");
}

TEST(HttpClient, PostCarriesTheBodyAndAnyStatusIsAResponse) {
    LoopbackServer server;
    quenza::http::Request request { .method = "POST",
                                    .url = server.url("/echo"),
                                    .body = std::string("{\"a\":1}") };
    request.headers.emplace_back("Content-Type", "application/json");
    auto response = quenza::http::perform(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "{\"a\":1}");
}

TEST(HttpClient, PostWithoutBodyAnswersAtOnce) {
    LoopbackServer server;
    server.server.Post("/empty", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Length"), "text/plain");
    });
    // Without a length the server would wait for a body until the client's time-out.
    auto response = quenza::http::perform({ .method = "POST", .url = server.url("/empty"), .timeout = 3s });
    ASSERT_TRUE(response) << response.error().chain();
    EXPECT_EQ(response->body, "0");
}

TEST(HttpClient, RedirectsAreNotFollowed) {
    LoopbackServer server;
    auto response = quenza::http::perform({ .url = server.url("/moved") });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 301);
    EXPECT_FALSE(response->is_success());
}

TEST(HttpClient, TimeoutAndRefusedConnectionAreErrors) {
    LoopbackServer server;
    auto slow = quenza::http::perform({ .url = server.url("/slow"), .timeout = 200ms });
    ASSERT_FALSE(slow);
    EXPECT_NE(slow.error().message().find("failed"), std::string::npos);

    int closed_port = server.port;
    server.server.stop();
    auto refused =
        quenza::http::perform({ .url = "http://127.0.0.1:" + std::to_string(closed_port) + "/echo" });
    EXPECT_FALSE(refused);
}

TEST(HttpClient, ProxyComesOnlyFromTheUpperCaseVariables) {
    LoopbackServer server;
    // A lower-case proxy that doesn't exist must be ignored; NO_PROXY keeps loopback direct.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    auto direct = quenza::http::perform({ .url = server.url("/echo?q=direct") });
    unsetenv("http_proxy");
    ASSERT_TRUE(direct) << direct.error().chain();
    EXPECT_EQ(direct->body, "direct");

    setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    auto proxied = quenza::http::perform({ .url = server.url("/echo?q=x"), .timeout = 2s });
    setenv("NO_PROXY", "127.0.0.1", 1);
    auto bypassed = quenza::http::perform({ .url = server.url("/echo?q=bypassed") });
    unsetenv("HTTP_PROXY");
    unsetenv("NO_PROXY");
    EXPECT_FALSE(proxied);
    ASSERT_TRUE(bypassed) << bypassed.error().chain();
    EXPECT_EQ(bypassed->body, "bypassed");
}

TEST(HttpClient, LineBreaksInHeadersAreRefusedBeforeSending) {
    LoopbackServer server;
    int requests = 0;
    server.server.Get("/count", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content("seen", "text/plain");
    });
    for (auto header : { quenza::http::Header { "Authorization", "Bearer abc\r\nX-Injected: yes" },
                         quenza::http::Header { "Authorization", "Bearer abc\nX-Injected: yes" },
                         quenza::http::Header { "X-Name\r\nX-Injected", "yes" },
                         quenza::http::Header { "Authorization", std::string("Bearer a\0b", 10) } }) {
        quenza::http::Request request { .url = server.url("/count") };
        request.headers.push_back(header);
        auto response = quenza::http::perform(request);
        ASSERT_FALSE(response) << header.first;
        EXPECT_EQ(response.error().message(),
                  "HTTP request to " + server.url("/count") + " failed: a header holds a line break");
    }
    EXPECT_EQ(requests, 0);
}

TEST(HttpClient, AnAnswerPastTheLimitIsAFailedRequest) {
    LoopbackServer server;
    server.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'x'), "text/plain");
    });
    auto fits = quenza::http::perform({ .url = server.url("/big"), .max_body_bytes = 100000 });
    ASSERT_TRUE(fits) << fits.error().chain();
    EXPECT_EQ(fits->body.size(), 100000u);
    auto cut = quenza::http::perform({ .url = server.url("/big"), .max_body_bytes = 99999 });
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message(),
              "HTTP request to " + server.url("/big") + " failed: the answer is longer than 99999 bytes");
    // The default is generous but finite.
    EXPECT_GE(quenza::http::Request {}.max_body_bytes, 16u * 1024 * 1024);
}

TEST(HttpClient, PlainHttpOnlyToTheLoopbackAddressWithAPort) {
    struct Case {
        std::string_view url;
        bool allowed;
    };
    for (auto c : std::initializer_list<Case> {
             { "https://cloud.thequenza.app", true },
             { "https://cloud.thequenza.app/", true },
             { "https://example.com:8443/base", true },
             { "http://127.0.0.1:8080", true },
             { "http://127.0.0.1:8080/", true },
             { "http://127.0.0.1:@localhost:8080", false },
             { "http://127.0.0.1:8080@evil.example", false },
             { "http://user@127.0.0.1:8080", false },
             { "http://127.0.0.1", false },
             { "http://127.0.0.1:", false },
             { "http://127.0.0.1.evil.example:80", false },
             { "http://127.0.0.2:80", false },
             { "http://localhost:8080", false },
             { "http://[::1]:8080", false },
             { "http://example.com", false },
             { "HTTPS://cloud.thequenza.app", false },
             { "HTTP://127.0.0.1:8080", false },
             { "ftp://127.0.0.1:21", false },
             { "https://", false },
             { "", false },
         }) {
        EXPECT_EQ(quenza::http::is_allowed_origin(c.url), c.allowed) << c.url;
    }
}

TEST(HttpClient, FormEncodingKeepsOrderAndEscapesReservedBytes) {
    EXPECT_EQ(quenza::http::form_encode({ { "version", "2" }, { "after", "-5" }, { "x y", "a+b=c" } }),
              "version=2&after=-5&x%20y=a%2Bb%3Dc");
}

TEST(HttpClient, ARequestInFlightEndsWhenItsThreadIsStopped) {
    LoopbackServer server;
    std::atomic<bool> stop { false };
    quenza::http::CancelOnThisThread cancel(stop);
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    auto slow = quenza::http::perform({ .url = server.url("/slow") });
    stopper.join();
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().message(), "HTTP request to " + server.url("/slow") + " failed: cancelled");

    auto next = quenza::http::perform({ .url = server.url("/echo?q=x") });
    ASSERT_FALSE(next) << "nothing more is sent once stopped";
    EXPECT_EQ(next.error().message(), "HTTP request to " + server.url("/echo?q=x") + " failed: cancelled");
}

// Answers the first request of each connection with keep-alive and closes the connection on
// its second request without an answer, as a server does that drops idle connections just as
// the client reuses one.
class OneAnswerPerConnection {
public:
    OneAnswerPerConnection() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneAnswerPerConnection() {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/sync"; }

    int port { 0 };
    std::atomic<int> requests { 0 };

private:
    // Reads one request (head and Content-Length body); false when the peer closed.
    static bool read_request(int connection) {
        std::string data;
        char buffer[4096];
        size_t head_end = std::string::npos;
        size_t body_length = 0;
        while (head_end == std::string::npos || data.size() < head_end + 4 + body_length) {
            auto got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return false;
            }
            data.append(buffer, static_cast<size_t>(got));
            if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                auto length = data.find("Content-Length: ");
                if (length != std::string::npos && length < head_end) {
                    body_length = std::stoul(data.substr(length + 16));
                }
            }
        }
        return true;
    }

    void serve() {
        for (;;) {
            int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            if (read_request(connection)) {
                ++requests;
                std::string_view answer =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
                (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
                if (read_request(connection)) {
                    ++requests;
                }
            }
            ::close(connection);
        }
    }

    int m_listener { -1 };
    std::thread m_thread;
};

TEST(HttpClient, ARequestWhoseKeptConnectionClosesUnansweredFailsAndIsNotSentAgain) {
    for (const char* method : { "POST", "GET" }) {
        OneAnswerPerConnection server;
        quenza::http::Client client;
        quenza::http::Request request { .method = method, .url = server.url() };
        if (std::string_view(method) == "POST") {
            request.body = R"({"version":2})";
        }
        auto first = client.perform(request);
        ASSERT_TRUE(first) << first.error().chain();
        EXPECT_EQ(first->body, "ok");

        auto second = client.perform(request);
        ASSERT_FALSE(second) << method << " was sent again on a new connection";
        EXPECT_EQ(second.error().message(),
                  "HTTP request to " + server.url() + " failed: the connection closed before an answer");
        EXPECT_EQ(server.requests, 2) << method;

        auto third = client.perform(request);
        ASSERT_TRUE(third) << "the next request opens a new connection: " << third.error().chain();
        EXPECT_EQ(server.requests, 3) << method;
    }
}

} // namespace
