/*
 * The transport is run here against a fake sync service that records each request and can be told
 * to fail or delay. The tests cover which base addresses are accepted, the exact query, headers
 * and body sent, connection reuse, and the error a caller sees for each kind of failure. Most of
 * them take a transport from the fixture, make a call, then check either the result or what the
 * service recorded.
 */
#include "core/replica/transport/http_transport.h"

#include <gtest/gtest.h>

#include "tests/support/fake_sync_service.h"

namespace {

using namespace quenza;
using namespace std::chrono_literals;
using test_support::Endpoint;
using test_support::FakeSyncService;
namespace faults = test_support::faults;

constexpr const char* task_id = "0f8fad5b-d9cb-469f-a165-70867728950e";

class HttpTransportTest : public ::testing::Test {
protected:
    // The account and token are registered before any test body runs, so the default token of
    // transport() is accepted.
    HttpTransportTest() { service.add_account("42", "token-42"); }

    // An empty base stands for the fake service's own origin. Tests pass a base or token only when
    // that is the thing under test.
    sync::HttpTransport transport(std::string base = "", std::string token = "token-42") {
        auto made = sync::HttpTransport::create(base.empty() ? service.origin() : base, token, 2s);
        EXPECT_TRUE(made);
        return std::move(*made);
    }

    FakeSyncService service;
};

TEST(HttpTransportCreate, PlainHttpOnlyToLoopbackWithPort) {
    struct Case {
        const char* base;
        bool accepted;
    };
    // The accepted forms are matched strictly: an upper-case scheme is refused, and so is the
    // loopback address without a port.
    const Case cases[] = {
        { "https://sync.example.com", true },  { "http://127.0.0.1:8080", true },
        { "HTTPS://sync.example.com", false }, { "http://sync.example.com", false },
        { "http://127.0.0.2:80", false },      { "http://127.0.0.1", false },
        { "http://localhost:80", false },      { "ftp://127.0.0.1:1", false },
        // A text prefix would take these for the loopback address.
        { "http://127.0.0.1:@localhost:80", false }, { "http://127.0.0.1:80@sync.example.com", false },
    };
    for (const auto& c : cases) {
        auto made = sync::HttpTransport::create(c.base, "t");
        EXPECT_EQ(made.has_value(), c.accepted) << c.base;
        if (!made) {
            EXPECT_EQ(made.error().message(), "Cloud requires HTTPS");
        }
    }
    // Trailing slashes are dropped however many there are, and base() shows the trimmed form.
    auto trimmed = sync::HttpTransport::create("https://a.example///", "t");
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->base(), "https://a.example");
}

TEST_F(HttpTransportTest, PullSendsTheExactQueryAndTheBearerToken) {
    // The extra slashes must not reach the request, which is why the recorded path below starts
    // with a single one.
    auto http = transport(service.origin() + "//");
    service.create("42", "inbox", "inbox", { { "notes", "hello" } });
    // A negative cursor is sent as it is, and the transport doesn't clamp it to zero.
    auto first = http.pull(-5, std::nullopt);
    ASSERT_TRUE(first) << first.error().chain();
    ASSERT_EQ(first->changes.size(), 1u);
    EXPECT_EQ(first->changes[0].fields, R"({"notes":"hello"})");
    EXPECT_EQ(first->until, 1);
    // Passing a bound adds until as the last parameter, and the rest of the query keeps its order.
    auto second = http.pull(0, 1);
    ASSERT_TRUE(second) << second.error().chain();
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/v1/sync/pull");
    EXPECT_EQ(requests[0].query, "version=2&include_flagged=1&include_pings=1&after=-5&limit=100");
    EXPECT_EQ(requests[1].query, "version=2&include_flagged=1&include_pings=1&after=0&limit=100&until=1");
    EXPECT_EQ(requests[0].account, "42");
}

// One client per transport, so a cycle's pages don't each pay a new connection (and, over
// HTTPS, a new handshake); each transport still starts on its own connection.
TEST_F(HttpTransportTest, OneTransportsRequestsShareAConnection) {
    auto http = transport();
    // The three pulls run one after another on the same transport, so the client can keep its
    // connection open between them.
    for (int after : { 0, 1, 2 }) {
        ASSERT_TRUE(http.pull(after, std::nullopt));
    }
    auto other = transport();
    ASSERT_TRUE(other.pull(0, std::nullopt));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    // A port of 0 would mean that none was recorded, and the equal ports below would then prove
    // nothing.
    EXPECT_NE(requests[0].remote_port, 0);
    EXPECT_EQ(requests[1].remote_port, requests[0].remote_port);
    EXPECT_EQ(requests[2].remote_port, requests[0].remote_port);
    EXPECT_NE(requests[3].remote_port, requests[0].remote_port);
}

TEST_F(HttpTransportTest, PushCarriesTheRecordAndReadsReceipts) {
    auto http = transport();
    sync::Push push { .device_id = "d" };
    push.operations.push_back({ .op_id = "1b4e28ba-2fa1-41d2-a83e-4e3bdb4c6e5a",
                                .entity_type = "inbox",
                                .id = "inbox",
                                .action = "import_inbox",
                                .fields = R"({"notes":"n"})" });
    auto result = http.push(push);
    ASSERT_TRUE(result) << result.error().chain();
    ASSERT_EQ(result->results.size(), 1u);
    EXPECT_EQ(result->results[0].status, "applied");
    EXPECT_EQ(result->cursor, 1);
    // The body must equal the output of write_push byte for byte, so the transport adds nothing of
    // its own to the record.
    EXPECT_EQ(service.requests().back().body, sync::write_push(push));
}

TEST_F(HttpTransportTest, FailuresCarryTheirMessages) {
    auto http = transport();
    sync::Push push { .device_id = "d" };

    service.inject(faults::status(500, Endpoint::Push));
    auto upload = http.push(push);
    ASSERT_FALSE(upload);
    EXPECT_EQ(upload.error().message(),
              "Sync upload returned HTTP 500. Local content is safe; check sign-in and text limits.");

    // A redirect is not followed: 301 is outside the 2xx range and is reported like any other
    // refusal.
    service.inject(faults::status(301, Endpoint::Pull));
    auto moved = http.pull(0, std::nullopt);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(), "Sync download returned HTTP 301. Local editing remains available.");

    service.inject({ .endpoint = Endpoint::Pull, .status = 204, .body = std::string() });
    auto empty = http.pull(0, std::nullopt);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "error decoding response body");
    EXPECT_EQ(empty.error().root_cause(), "EOF while parsing a value at line 1 column 0");

    // The service answers an unknown token with 401, which arrives as an ordinary status message
    // with no special case for sign-in.
    auto stranger = transport("", "wrong-token");
    auto refused = stranger.pull(0, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Sync download returned HTTP 401. Local editing remains available.");
}

TEST_F(HttpTransportTest, TimeOutIsTheClientsError) {
    auto quick = sync::HttpTransport::create(service.origin(), "token-42", 100ms);
    ASSERT_TRUE(quick);
    // The answer is held for 400 ms against a limit of 100 ms, so the client gives up first. That
    // error leaves pull() before any status is looked at, so it can't carry the "Sync download"
    // wording.
    service.inject(faults::delay(400ms, Endpoint::Pull));
    auto late = quick->pull(0, std::nullopt);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message().find("Sync download"), std::string::npos);
}

TEST_F(HttpTransportTest, ServiceRefusesAMalformedPullQuery) {
    auto http = transport();
    // The task is given its full set of fields because the pulled change must also pass
    // validate_snapshot below.
    service.create("42", "task", task_id,
                   { { "title", "t" },
                     { "notes", "" },
                     { "project_id", nullptr },
                     { "list", "now" },
                     { "started", false },
                     { "flagged", false },
                     { "pinged", false },
                     { "ping_at", nullptr },
                     { "all_rank", 0 },
                     { "project_rank", 0 },
                     { "completed", nullptr },
                     { "completed_at", nullptr },
                     { "deleted", nullptr },
                     { "deleted_at", nullptr },
                     { "deleted_with_project", nullptr } });
    auto pulled = http.pull(0, std::nullopt);
    ASSERT_TRUE(pulled) << pulled.error().chain();
    EXPECT_TRUE(quenza::replica::validate_snapshot(pulled->changes.at(0)));
    // The bound lies before the cursor. The transport sends both unchecked, and it is the service
    // that answers 400.
    auto backwards = http.pull(5, 2);
    ASSERT_FALSE(backwards);
    EXPECT_EQ(backwards.error().message(),
              "Sync download returned HTTP 400. Local editing remains available.");
}

} // namespace
