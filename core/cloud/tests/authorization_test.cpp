/*
 * Covers browser sign-in from the authorization request to renewing and revoking the tokens. The
 * first tests need no server: they compare generated texts, callback checks and refused origins
 * with fixed results. The fixture tests send real HTTP requests to a fake service that the test
 * can steer: the authorization page is followed to its callback URL, login turns that into a
 * Session, and refresh renews it. Their time comes from a manual clock, so expiry can be compared
 * exactly.
 */
#include "core/cloud/authorization.h"

#include <gtest/gtest.h>

#include "core/cloud/form.h"
#include "core/cloud/service.h"
#include "core/cloud/tests/manual_clock.h"
#include "tests/support/fake_cloud/fake_cloud.h"

namespace quenza::cloud {
namespace {

constexpr uint64_t start_time = 1'700'000'000;

TEST(Authorization, StateAndVerifierAreTwoRandomHexUuids) {
    auto a = Authorization::create("client", start_time);
    auto b = Authorization::create("client", start_time);
    EXPECT_NE(a.state, b.state);
    EXPECT_NE(a.verifier, b.verifier);
    for (auto& text : { a.state, a.verifier, b.state, b.verifier }) {
        // Two UUIDs of 32 hex digits each. Without hyphens the version digit is at index 12, so a
        // random UUID shows '4' there and the second one shows it at 32 + 12 = 44.
        ASSERT_EQ(text.size(), 64u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
        EXPECT_EQ(text[12], '4');
        EXPECT_EQ(text[44], '4');
    }
}

TEST(Authorization, ChallengeIsUnpaddedBase64UrlOfSha256) {
    // Expected value computed independently (Python's hashlib and base64).
    EXPECT_EQ(code_challenge("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
              "qK5ubukpq-o6_PxSWMjM1vhSc-DUYm0mxyefMlD3fI4");
    auto challenge = code_challenge(Authorization::create("c", start_time).verifier);
    // SHA-256 gives 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters, and the
    // padding '=' is left off.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

TEST(Authorization, UrlCarriesTheEightPairsInOrder) {
    auto authorization = Authorization::create("client id", start_time);
    auto url = authorization.url("https://cloud.example");
    ASSERT_TRUE(url);
    // One comparison of the whole text pins both order and escaping: the space in the client id
    // becomes '+', and the "://" of the callback address becomes %3A%2F%2F.
    EXPECT_EQ(*url, "https://cloud.example/oauth/"
                    "authorize?client_id=client+id&redirect_uri=quenza%3A%2F%2Foauth%2Fcallback"
                    "&response_type=code&scope=sync+apps&prompt=login&state=" +
                        authorization.state + "&code_challenge=" + code_challenge(authorization.verifier) +
                        "&code_challenge_method=S256");
}

// Sign-in codes, tokens and the account travel over plain HTTP only to the loopback address
// itself; a URL that merely starts like it names another host.
TEST(Authorization, EndpointsRefuseOriginsOtherThanHttpsOrTheLoopbackAddress) {
    auto authorization = Authorization::create("c", start_time);
    // In the first two the text before '@' is user information, so the real hosts are localhost
    // and example.com. The third uses the name localhost, which is refused although the numeric
    // address with a port is accepted below.
    for (std::string origin : { "http://127.0.0.1:@localhost:1", "http://127.0.0.1:1@example.com",
                                "http://localhost:1", "http://example.com" }) {
        EXPECT_EQ(authorization.url(origin).error().message(), "Invalid service origin: " + origin);
        EXPECT_EQ(fetch_config(origin).error().message(), "Cloud requires HTTPS") << origin;
        EXPECT_EQ(fetch_me(origin, "token").error().message(), "Cloud requires HTTPS") << origin;
        EXPECT_EQ(fetch_apps(origin, "token").error().message(), "Cloud requires HTTPS") << origin;
        EXPECT_EQ(delete_app(origin, "token", "id").error().message(), "Cloud requires HTTPS") << origin;
        EXPECT_EQ(post_token(origin, {}).error().message(), "Cloud requires HTTPS") << origin;
        EXPECT_FALSE(revoke_session(origin, Session { .access_token = "token" })) << origin;
    }
    EXPECT_TRUE(authorization.url("http://127.0.0.1:8080"));
}

TEST(Authorization, CallbackChecksAgeShapeStateAndCode) {
    auto authorization = Authorization::create("c", start_time);
    auto state = authorization.state;
    auto ok = "quenza://oauth/callback?code=abc%20d&state=" + state;
    struct Case {
        std::string url;
        uint64_t now;
        std::string result;
    };
    // A result starting with '=' is the decoded code; the others are error messages. An age of 600
    // seconds passes and 601 fails. A clock reading 0, before the start, does not count as
    // expired, where a plain unsigned subtraction would wrap to a huge age. Upper case in the
    // scheme, a user, a port and extra parameters are accepted, while a trailing slash, an empty
    // fragment, another scheme or another host is refused. A repeated state or code fails like a
    // wrong or missing one.
    std::vector<Case> cases = {
        { ok, start_time + 600, "=abc d" },
        { ok, start_time + 601, "Sign-in expired. Try again." },
        { ok, 0, "=abc d" },
        { "QUENZA://oauth/callback?state=" + state + "&code=x&other=1", start_time, "=x" },
        { "quenza://user@oauth:99/callback?state=" + state + "&code=x", start_time, "=x" },
        { "quenza://oauth/callback/?state=" + state + "&code=x", start_time, "Unexpected sign-in callback" },
        { ok + "#", start_time, "Unexpected sign-in callback" },
        { "https://oauth/callback?state=" + state + "&code=x", start_time, "Unexpected sign-in callback" },
        { "quenza://other/callback?state=" + state + "&code=x", start_time, "Unexpected sign-in callback" },
        { "quenza://oauth/callback?state=" + state + "&state=" + state + "&code=x", start_time,
          "Sign-in state did not match. Try again." },
        { "quenza://oauth/callback?state=wrong&code=x", start_time,
          "Sign-in state did not match. Try again." },
        { "quenza://oauth/callback?code=x", start_time, "Sign-in state did not match. Try again." },
        { "quenza://oauth/callback?state=" + state + "&error=access_denied", start_time,
          "Authorization was not completed" },
        { "quenza://oauth/callback?state=" + state + "&code=a&code=b", start_time,
          "Authorization was not completed" },
    };
    for (auto& c : cases) {
        auto code = authorization.code(c.url, c.now);
        EXPECT_EQ(code ? "=" + *code : code.error().message(), c.result) << c.url;
    }
    EXPECT_FALSE(authorization.code("no scheme here", start_time));
}

TEST(Form, EncodesLikeABrowserAndDecodesBack) {
    EXPECT_EQ(form_encode({ { "a b", "x*y-z._~/&=" } }), "a+b=x*y-z._%7E%2F%26%3D");
    // The empty piece between the two '&' is skipped, %41 becomes A, the invalid %zz is kept as
    // text, and a name without '=' gets an empty value.
    auto pairs = form_decode("a=1&&b=%41+%zz&c");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1].second, "A %zz");
    EXPECT_EQ(pairs[2].first, "c");
    EXPECT_EQ(pairs[2].second, "");
}

class SignInOverHttp : public ::testing::Test {
protected:
    test_support::FakeCloudServer m_server;
    ManualClock m_clock;
    MemorySecretStore m_secrets;

    // Plays the browser: the URL is followed to its callback, which login exchanges. A failed
    // login is recorded and yields an empty Session, so the calling test goes on. A successful one
    // accounts for one /oauth/token request in the counts below.
    Session sign_in() {
        auto authorization = Authorization::create(m_server.cloud.native_client_id, m_clock.unix_seconds());
        auto callback = test_support::follow_authorization(*authorization.url(m_server.origin()));
        auto session = login(authorization, callback, m_server.origin(), m_clock);
        EXPECT_TRUE(session) << session.error().message();
        return session.value_or(Session {});
    }
};

TEST_F(SignInOverHttp, LoginExchangesTheCodeWithThePkceVerifier) {
    auto session = sign_in();
    EXPECT_EQ(session.account_id, "acct-1");
    EXPECT_EQ(session.email, "ada@example.com");
    EXPECT_EQ(session.client_id, m_server.cloud.native_client_id);
    EXPECT_EQ(session.expires_at, m_clock.unix_seconds() + 3600);
    EXPECT_TRUE(m_server.cloud.is_access_token_valid(session.access_token));
    EXPECT_TRUE(m_server.cloud.refusals.empty());
    EXPECT_FALSE(m_secrets.data) << "login does not store the session";
}

TEST_F(SignInOverHttp, LoginRefusesBadTokenTypesAndAccountIds) {
    struct Case {
        std::string token_type;
        std::string id_json;
        std::string result;
    };
    // The token type is compared without regard to case but otherwise exactly, so a trailing space
    // fails. A number or boolean as id becomes its JSON text, 7 or true; null, an empty string and
    // the string "null" count as no identity.
    std::vector<Case> cases = {
        { "BeArEr", "7", "=7" },
        { "mac", "7", "Unexpected token type" },
        { "bearer ", "7", "Unexpected token type" },
        { "bearer", "null", "Missing account identity" },
        { "bearer", "\"\"", "Missing account identity" },
        { "bearer", "\"null\"", "Missing account identity" },
        { "bearer", "true", "=true" },
    };
    for (auto& c : cases) {
        m_server.cloud.token_type = c.token_type;
        m_server.cloud.account_id_json = c.id_json;
        auto authorization = Authorization::create(m_server.cloud.native_client_id, m_clock.unix_seconds());
        auto callback = test_support::follow_authorization(*authorization.url(m_server.origin()));
        auto session = login(authorization, callback, m_server.origin(), m_clock);
        EXPECT_EQ(session ? "=" + session->account_id : session.error().message(), c.result) << c.id_json;
    }
    m_server.cloud.token_type = "mac";
    // Earlier cases did reach /api/v1/me, so the log is emptied first. A count of 0 then shows
    // that the token type is checked before the token is used.
    m_server.cloud.requests.clear();
    auto authorization = Authorization::create(m_server.cloud.native_client_id, m_clock.unix_seconds());
    login(authorization, test_support::follow_authorization(*authorization.url(m_server.origin())),
          m_server.origin(), m_clock);
    EXPECT_EQ(m_server.cloud.count("/api/v1/me"), 0u);
}

TEST_F(SignInOverHttp, LoginWithAWrongVerifierIsRefusedByTheService) {
    auto authorization = Authorization::create(m_server.cloud.native_client_id, m_clock.unix_seconds());
    auto callback = test_support::follow_authorization(*authorization.url(m_server.origin()));
    // The challenge in the URL was made from the old verifier; replacing it now makes the two
    // disagree at the exchange.
    authorization.verifier = Authorization::create("x", 0).verifier;
    auto session = login(authorization, callback, m_server.origin(), m_clock);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message(), "Cloud returned HTTP 400. Local data remains available.");
}

TEST_F(SignInOverHttp, RefreshRenewsOnlyWithinTheMarginAndStoresTheSession) {
    auto session = sign_in();
    auto old_access = session.access_token;

    // With 61 seconds left nothing is sent: the one token request is the login's own and the store
    // stays empty. At 60 seconds the session is renewed and saved.
    session.expires_at = m_clock.unix_seconds() + 61;
    ASSERT_TRUE(refresh(session, m_server.origin(), m_secrets, m_clock));
    EXPECT_EQ(m_server.cloud.count("/oauth/token"), 1u);
    EXPECT_FALSE(m_secrets.data);

    session.expires_at = m_clock.unix_seconds() + 60;
    ASSERT_TRUE(refresh(session, m_server.origin(), m_secrets, m_clock));
    EXPECT_NE(session.access_token, old_access);
    EXPECT_EQ(session.expires_at, m_clock.unix_seconds() + 3600);
    EXPECT_EQ(m_secrets.data, write_session(session));
}

TEST_F(SignInOverHttp, RefreshNearTheIntegerLimitSaturates) {
    auto session = sign_in();
    session.expires_at = 0;
    // Added to the clock, this lifetime would wrap past zero, so expires_at is held at the
    // maximum. The second refresh must not wrap either when it applies its margin; two token
    // requests, the login and one renewal, show that it sent nothing.
    m_server.cloud.expires_in = UINT64_MAX - 5;
    ASSERT_TRUE(refresh(session, m_server.origin(), m_secrets, m_clock));
    EXPECT_EQ(session.expires_at, UINT64_MAX);
    ASSERT_TRUE(refresh(session, m_server.origin(), m_secrets, m_clock)) << "no renewal needed, no overflow";
    EXPECT_EQ(m_server.cloud.count("/oauth/token"), 2u);
}

// Statuses 400 and 401 give RefreshRejected, which asks for a new sign-in, while 403 stays an
// ordinary error. The comparisons with before show that a failed renewal leaves the session as it
// was.
TEST_F(SignInOverHttp, RefusedRenewalIsRefreshRejectedOtherStatusesAreOrdinary) {
    auto session = sign_in();
    session.expires_at = 0;
    auto before = session;

    m_server.cloud.fail_next["/oauth/token"] = 401;
    auto rejected = refresh(session, m_server.origin(), m_secrets, m_clock);
    ASSERT_FALSE(rejected);
    ASSERT_TRUE(std::holds_alternative<RefreshRejected>(rejected.error()));
    EXPECT_EQ(std::get<RefreshRejected>(rejected.error()).message(),
              "Cloud couldn\u2019t renew your session (HTTP 401). Sign in again to resume syncing. Your "
              "local changes "
              "are safe.");

    m_server.cloud.fail_next["/oauth/token"] = 403;
    auto forbidden = refresh(session, m_server.origin(), m_secrets, m_clock);
    ASSERT_FALSE(forbidden);
    EXPECT_EQ(std::get<base::Error>(forbidden.error()).message(),
              "Cloud returned HTTP 403. Local data remains available.");
    EXPECT_EQ(session, before);

    m_server.cloud.revoke_refresh_tokens();
    auto revoked = refresh(session, m_server.origin(), m_secrets, m_clock);
    ASSERT_FALSE(revoked);
    EXPECT_EQ(std::get<RefreshRejected>(revoked.error()).status, 400);
    EXPECT_EQ(session, before);
}

TEST_F(SignInOverHttp, FailedStoreKeepsTheRenewedTokensInMemory) {
    auto session = sign_in();
    session.expires_at = 0;
    m_secrets.fail_writes = true;
    auto old_refresh = session.refresh_token;
    auto result = refresh(session, m_server.origin(), m_secrets, m_clock);
    ASSERT_FALSE(result);
    // The session holds the renewed tokens although the store refused them, and the caller still
    // gets the error.
    EXPECT_NE(session.refresh_token, old_refresh);
}

TEST_F(SignInOverHttp, RevocationConfirmsOnlyA2xxAnswer) {
    auto session = sign_in();
    EXPECT_TRUE(revoke_session(m_server.origin(), session));
    EXPECT_FALSE(revoke_session(m_server.origin(), session)) << "the token is no longer valid: 401";
    // Nothing is expected to listen on this port, so the request fails without any answer.
    EXPECT_FALSE(revoke_session("http://127.0.0.1:1", session));
}

TEST(Service, RedirectsAreNotFollowed) {
    httplib::Server server;
    server.Get("/api/v1/apps", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/api/v1/other");
    });
    // The target answers with a valid empty list, so following the redirect would make fetch_apps
    // succeed and the test fail.
    server.Get("/api/v1/other", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"apps":[]})", "application/json");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // The request and stop() must not run before the other thread has begun to listen.
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    auto apps = fetch_apps("http://127.0.0.1:" + std::to_string(port), "token");
    server.stop();
    // Joined before the assertions, because a failed ASSERT returns at once and destroying a
    // thread that is still joinable ends the program.
    thread.join();
    ASSERT_FALSE(apps);
    EXPECT_EQ(apps.error().message(), "Cloud returned HTTP 302. Local data remains available.");
}

} // namespace
} // namespace quenza::cloud
