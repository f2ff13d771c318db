/*
 * Drives a Worker through sign-in, hand-off, sign-out, token renewal, app revocation and start-up
 * against the fake account service. A sign-in starts with a Sync that loads the configuration;
 * StartSignIn then publishes a URL, the callback leads to a hand-off request with the session
 * still pending, and HandoffDone stores that session and syncs. `send` updates the shared status
 * and runs the command in one go, so tests about late commands call `apply_sent` and `run_command`
 * separately to open a gap between the two. Checks look at the returned failure, the published
 * status, the worker's state, the secret store and the service's records.
 */
#include "core/cloud/tests/worker_fixture.h"

namespace quenza::cloud {
namespace {

constexpr std::string_view cancelled = "Sign-in was cancelled. Try again when ready.";

// Turns success into "ok", so a command that succeeds where a failure was expected shows up as a
// readable text mismatch instead of reading the error of a successful result.
std::string message_of(const CommandResult& result) {
    return result ? "ok" : result.error().error.message();
}

TEST_F(WorkerTest, BrowserSignInHandsOffStoresTheSessionAndSyncs) {
    // This first pass is what loads the configuration. StartSignIn fails without it, as
    // SignInWithoutConfigurationIsUnavailable shows.
    ASSERT_TRUE(send(command::Sync {}));
    EXPECT_EQ(status().message, "Not signed in. All content is saved locally.");
    EXPECT_TRUE(status().sign_in_available);

    auto attempt = Attempt::random();
    ASSERT_TRUE(send(command::StartSignIn { attempt }));
    auto published = status();
    ASSERT_TRUE(published.authorization);
    EXPECT_EQ(published.authorization->first, attempt);
    EXPECT_EQ(published.message, "Complete secure sign-in in your browser.");

    // Plays the browser's part: follows the published URL and returns the callback URL that the
    // sign-in ends on.
    auto callback = test_support::follow_authorization(published.authorization->second);
    ASSERT_TRUE(send(command::SignInCallback { attempt, callback }));
    EXPECT_EQ(status().handoff, std::pair(attempt, std::string("acct-1")));
    EXPECT_FALSE(m_secrets.data) << "nothing is stored before the hand-off";
    // The pass reports success but returns early, because `sync_pass` does nothing further while a
    // session is pending.
    ASSERT_TRUE(send(command::Sync {}));
    EXPECT_TRUE(m_replicas.cycles.empty()) << "sync passes wait for the hand-off";

    // The account database has to exist before HandoffDone is sent: the sync that follows opens
    // it, and the fixture's `open_replica` fails for a missing file.
    auto database = hand_off("acct-1");
    ASSERT_TRUE(send(command::HandoffDone { attempt, database }));
    auto done = status();
    EXPECT_EQ(done.account, "ada@example.com");
    EXPECT_EQ(done.database, database);
    EXPECT_FALSE(done.attempt);
    EXPECT_FALSE(done.handoff);
    EXPECT_FALSE(done.stale);
    EXPECT_EQ(done.message, "Cloud is up to date. Local editing is always available.");
    ASSERT_TRUE(m_secrets.data);
    auto stored = parse_session(*m_secrets.data);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->account_id, "acct-1");
    // `hand_off` wrote this marker, so its absence shows that the worker cleared it while
    // finishing the sign-in.
    EXPECT_FALSE(has_marker(database));
    // The one cycle comes from HandoffDone itself; the Sync sent during the pending hand-off added
    // none. The third tuple element is the access token, which has to match the stored session.
    ASSERT_EQ(m_replicas.cycles.size(), 1u);
    EXPECT_EQ(std::get<2>(m_replicas.cycles[0]), stored->access_token);
    // The streamed operand is evaluated only when the expectation fails, so `front()` is not
    // called on an empty list.
    EXPECT_TRUE(m_server.cloud.refusals.empty()) << m_server.cloud.refusals.front();
}

TEST_F(WorkerTest, OnlyTheLatestAttemptPublishesAUrl) {
    ASSERT_TRUE(send(command::Sync {}));
    auto first = Attempt::random();
    auto second = Attempt::random();
    {
        // Marks `first` as sent without running it, as if it were still waiting in the queue while
        // the user starts `second`.
        std::lock_guard lock(m_status->mutex);
        apply_sent(m_status->status, command::StartSignIn { first });
    }
    ASSERT_TRUE(send(command::StartSignIn { second }));
    // The outdated command succeeds rather than fails, so nothing is reported to the user, and
    // both the URL and the flow stay with `second`.
    ASSERT_TRUE(worker().run_command(command::StartSignIn { first }));
    EXPECT_EQ(status().authorization->first, second);
    EXPECT_EQ(worker().state().flow->first, second);

    // The URL belongs to the second attempt, but the command carries the first attempt's identity.
    // That mismatch alone has to be enough to drop it.
    auto stale_callback = test_support::follow_authorization(status().authorization->second);
    ASSERT_TRUE(send(command::SignInCallback { first, stale_callback }));
    EXPECT_FALSE(status().handoff) << "a callback of the old attempt is dropped";
}

TEST_F(WorkerTest, AReplacedSignInIsGivenUpAndItsLateHandoffIgnored) {
    auto first = sign_in_until_handoff();
    auto database = hand_off("acct-1");

    // The user clicks sign-in again before the tick reports the first hand-off.
    auto second = Attempt::random();
    {
        std::lock_guard lock(m_status->mutex);
        apply_sent(m_status->status, command::StartSignIn { second });
    }
    // The database, its marker and the selection are all in place here, so the newer attempt in
    // the status is the one thing that makes this hand-off stale.
    ASSERT_TRUE(send(command::HandoffDone { first, database }));
    EXPECT_FALSE(m_secrets.data) << "the stale hand-off stores nothing";
    EXPECT_FALSE(worker().state().session);
    EXPECT_FALSE(worker().state().pending) << "the clean-up gave the first sign-in up";
    EXPECT_EQ(m_server.cloud.logouts(), 1) << "and asked the service to end its session";

    // Uses `run_command` directly because the status change for `second` was already applied
    // above.
    ASSERT_TRUE(worker().run_command(command::StartSignIn { second }));
    auto now = status();
    EXPECT_EQ(now.message, "Complete secure sign-in in your browser.");
    EXPECT_EQ(now.authorization->first, second);
    EXPECT_FALSE(now.handoff);
    EXPECT_FALSE(now.account);
    EXPECT_FALSE(m_secrets.data);
}

TEST_F(WorkerTest, WrongStateFailsButTheRealCallbackStillSignsIn) {
    ASSERT_TRUE(send(command::Sync {}));
    auto attempt = Attempt::random();
    ASSERT_TRUE(send(command::StartSignIn { attempt }));
    auto callback = test_support::follow_authorization(status().authorization->second);

    // A wrong state has to leave the running flow intact; otherwise a stray callback would end a
    // sign-in that the browser can still complete.
    auto wrong = send(command::SignInCallback { attempt, "quenza://oauth/callback?code=x&state=nope" });
    EXPECT_EQ(message_of(wrong), "Sign-in state did not match. Try again.");
    // The returned failure holds the bare text. `report` passes it through `remains_available`,
    // which adds the second sentence to the status only.
    EXPECT_EQ(status().message, "Sign-in state did not match. Try again. Local editing remains available.");

    // A URL that is not the sign-in callback is an error, while a well-formed callback with no
    // sign-in running is ignored without one (see the next test).
    auto unrelated = send(command::OpenUrl { "quenza://other/thing" });
    EXPECT_EQ(message_of(unrelated), "Unexpected sign-in callback");

    // OpenUrl names no attempt, so `run_command` passes an empty one and the callback is matched
    // without it.
    ASSERT_TRUE(send(command::OpenUrl { callback }));
    EXPECT_EQ(status().handoff->second, "acct-1");
}

TEST_F(WorkerTest, OpenUrlWithoutASignInChangesNothing) {
    ASSERT_TRUE(send(command::Sync {}));
    auto before = status();
    // There is no flow to match the callback with. The command still succeeds, so `report` is not
    // called and the signed-out message stays as it was.
    ASSERT_TRUE(send(command::OpenUrl { "quenza://oauth/callback?code=x&state=y" }));
    EXPECT_EQ(status().message, before.message);
}

TEST_F(WorkerTest, CallbackAfterTenMinutesIsRefusedAndNothingIsKept) {
    ASSERT_TRUE(send(command::Sync {}));
    auto attempt = Attempt::random();
    ASSERT_TRUE(send(command::StartSignIn { attempt }));
    auto callback = test_support::follow_authorization(status().authorization->second);
    // 601 seconds is one second past the ten minutes. The callback itself is genuine, so the clock
    // alone causes the refusal.
    m_clock.advance(std::chrono::seconds(601));
    EXPECT_EQ(message_of(send(command::SignInCallback { attempt, callback })), "Sign-in expired. Try again.");
    EXPECT_EQ(status().message, "Sign-in expired. Try again. Local editing remains available.");
    EXPECT_FALSE(status().handoff);
    EXPECT_FALSE(worker().state().pending);
    EXPECT_FALSE(m_secrets.data);
}

TEST_F(WorkerTest, CancelledSignInShowsItsMessageAndKeepsNoSession) {
    ASSERT_TRUE(send(command::Sync {}));
    auto attempt = Attempt::random();
    ASSERT_TRUE(send(command::StartSignIn { attempt }));
    // The command succeeds, so its text reaches the status unchanged, without the reassurance that
    // `report` would add.
    ASSERT_TRUE(send(command::SignInFailed { attempt, std::string(cancelled) }));
    EXPECT_EQ(status().message, cancelled);
    EXPECT_FALSE(status().attempt);
    EXPECT_FALSE(worker().state().flow);
    // With no session, a sync pass writes the signed-out message again. The notice kept in the
    // worker's state takes precedence over the default text, so the cancellation stays visible.
    ASSERT_TRUE(send(command::Sync {}));
    EXPECT_EQ(status().message, cancelled) << "kept as the signed-out notice";
    EXPECT_FALSE(m_secrets.data);
}

TEST_F(WorkerTest, SignInWithoutConfigurationIsUnavailable) {
    auto attempt = Attempt::random();
    // No Sync has run, so the worker holds no configuration yet and has to refuse the attempt.
    EXPECT_EQ(message_of(send(command::StartSignIn { attempt })),
              "Google sign-in is unavailable. Cloud service credentials are not configured.");
    EXPECT_FALSE(status().attempt);
}

TEST_F(WorkerTest, WrongHandoffPathChangesNothing) {
    auto attempt = sign_in_until_handoff();
    auto before = status();
    // The path does not belong to the account that was asked for. The refusal leaves both the
    // hand-off request and the pending session in place.
    EXPECT_EQ(message_of(send(command::HandoffDone { attempt, m_dir.path() / "other.sqlite3" })),
              "Wrong account database handoff");
    EXPECT_EQ(status().handoff, before.handoff);
    EXPECT_TRUE(worker().state().pending);
    EXPECT_FALSE(m_secrets.data);
}

TEST_F(WorkerTest, FailedStoreAtHandoffGivesTheSignInUp) {
    auto attempt = sign_in_until_handoff();
    auto database = hand_off("acct-1");
    // Set after the hand-off files are ready, so that saving the session is the step that fails.
    m_secrets.fail_writes = true;
    EXPECT_FALSE(send(command::HandoffDone { attempt, database }));
    EXPECT_FALSE(status().attempt);
    m_secrets.fail_writes = false;
    // `run_command` calls `prepare` before the pass, and with the store writable again the
    // abandoned session can be cleared and revoked there.
    ASSERT_TRUE(send(command::Sync {}));
    EXPECT_FALSE(worker().state().pending);
    EXPECT_FALSE(m_secrets.data) << "the clean-up put the secret store back";
    EXPECT_EQ(m_server.cloud.logouts(), 1) << "the given-up session was revoked";
}

TEST_F(WorkerTest, SignOutRevokesDeletesTheSecretAndKeepsLocalData) {
    sign_in();
    m_server.cloud.apps = { { "6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", "Agent", std::nullopt } };
    // Fills the list first, so that the later check for an empty list shows sign-out clearing it.
    ASSERT_TRUE(send(command::Refresh {}));
    EXPECT_EQ(status().apps.size(), 1u);

    ASSERT_TRUE(send(command::SignOut {}));
    auto out = status();
    EXPECT_EQ(out.message, "Signed out. Local data is retained.");
    EXPECT_FALSE(out.account);
    EXPECT_TRUE(out.apps.empty());
    EXPECT_TRUE(out.stale);
    EXPECT_FALSE(m_secrets.data);
    EXPECT_EQ(m_server.cloud.logouts(), 1);
    // Sign-out drops the account and its apps but not the database: the status still names the
    // file of acct-1, where the local data is.
    EXPECT_EQ(out.database, account_database(default_database(), "acct-1"));
}

TEST_F(WorkerTest, SignOutWithAnUnconfirmedGivenUpSignInSaysSo) {
    sign_in();
    // The worker now holds two sessions, the signed-in one and a pending one, and sign-out has to
    // revoke both.
    auto attempt = sign_in_until_handoff();
    (void)attempt;
    // The 503 meets the first logout request, which is for the pending sign-in. The second, for
    // the signed-in session, succeeds, so one logout is counted, yet one unconfirmed revocation is
    // enough to change the message.
    m_server.cloud.fail_next["/api/v1/logout"] = 503;
    ASSERT_TRUE(send(command::SignOut {}));
    EXPECT_EQ(status().message,
              "Signed out locally. Server token revocation was not confirmed; local data is retained.");
    EXPECT_EQ(m_server.cloud.logouts(), 1) << "the signed-in session's own revocation went through";
}

TEST_F(WorkerTest, SignOutWithoutNetworkStillSignsOutLocally) {
    sign_in();
    // Revocation cannot reach the service now. The command still succeeds and the secret is
    // deleted, because signing out locally does not depend on the answer.
    m_server.server.stop();
    ASSERT_TRUE(send(command::SignOut {}));
    EXPECT_EQ(status().message,
              "Signed out locally. Server token revocation was not confirmed; local data is retained.");
    EXPECT_FALSE(m_secrets.data);
}

TEST_F(WorkerTest, SignInFailedAfterAnUnconfirmedGiveUpAddsTheRemark) {
    ASSERT_TRUE(send(command::Sync {}));
    auto attempt = sign_in_until_handoff();
    // Giving the pending sign-in up asks the service to end its session. The 500 leaves that
    // unconfirmed, and the worker adds a remark to the text that came with the command.
    m_server.cloud.fail_next["/api/v1/logout"] = 500;
    {
        std::lock_guard lock(m_status->mutex);
        apply_sent(m_status->status, command::SignInFailed { attempt, std::string(cancelled) });
    }
    ASSERT_TRUE(worker().run_command(command::SignInFailed { attempt, std::string(cancelled) }));
    EXPECT_EQ(status().message, std::string(cancelled) + " Server token revocation was not confirmed.");
}

TEST_F(WorkerTest, FailingSecretDeleteDoesNotHoldLaterCommandsBack) {
    sign_in();
    // The account disappears from the status even though the item is still stored;
    // `delete_pending` records that the delete is owed.
    m_secrets.fail_removes = true;
    EXPECT_EQ(message_of(send(command::SignOut {})), "Secret store refused the delete");
    EXPECT_TRUE(worker().state().delete_pending);
    EXPECT_FALSE(status().account);

    // The next command runs although the delete fails again, and the failure stays visible.
    ASSERT_TRUE(send(command::Refresh {}));
    EXPECT_EQ(status().message, "Secret store refused the delete. Local editing remains available.");
    EXPECT_TRUE(worker().state().delete_pending);

    // Once the store accepts deletes, the next command carries out the one still owed, and the
    // status goes from the error back to the ordinary signed-out text.
    m_secrets.fail_removes = false;
    ASSERT_TRUE(send(command::Sync {}));
    EXPECT_FALSE(worker().state().delete_pending);
    EXPECT_FALSE(m_secrets.data);
    EXPECT_EQ(status().message, "Signed out. Local data is retained.");
}

TEST_F(WorkerTest, RevokingAnAppChecksTheIdRemovesItAndReloadsTheList) {
    EXPECT_EQ(message_of(send(command::RevokeApp { "6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f" })),
              "Sign in to revoke an app");
    sign_in();
    m_server.cloud.apps = {
        { "6f1c2a4e-9b1d-4c1e-8f7a-0a1b2c3d4e5f", "Agent", std::nullopt },
        { "0a1b2c3d-0000-4000-8000-000000000001", "Other", "2024-01-01T00:00:00Z" },
    };
    ASSERT_TRUE(send(command::Refresh {}));
    // Cleared so that the check below sees just the requests caused by the malformed id: there
    // must be none, as the id is refused before the service is contacted.
    m_server.cloud.requests.clear();
    EXPECT_EQ(message_of(send(command::RevokeApp { "../../logout" })), "Invalid app identity");
    EXPECT_TRUE(m_server.cloud.requests.empty());

    // This is the first app's id in upper case and braces. It has to be brought to the form the
    // service lists, or the app would not be found.
    ASSERT_TRUE(send(command::RevokeApp { "{6F1C2A4E-9B1D-4C1E-8F7A-0A1B2C3D4E5F}" }))
        << "the canonical form goes to the service";
    auto apps = status().apps;
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].name, "Other");
    // The reloaded list is also written to the replica's cache, which `start_up` reads, so the
    // revoked app does not come back at the next start.
    EXPECT_EQ(m_replicas.apps_cache[account_database(default_database(), "acct-1")],
              R"([{"client_id":"0a1b2c3d-0000-4000-8000-000000000001","name":"Other",)"
              R"("last_authorized_at":"2024-01-01T00:00:00Z"}])");
}

TEST_F(WorkerTest, TokensAreRenewedBeforeExpiryAndARefusalNeedsSignIn) {
    sign_in();
    auto first = parse_session(*m_secrets.data)->access_token;
    // 3600 - 60 = 3540 seconds after sign-in the next pass already replaces the access token, and
    // the cycle in that same pass uses the new one.
    m_clock.advance(std::chrono::seconds(3600 - 60));
    ASSERT_TRUE(send(command::Sync {}));
    auto renewed = parse_session(*m_secrets.data);
    EXPECT_NE(renewed->access_token, first);
    EXPECT_EQ(std::get<2>(m_replicas.cycles.back()), renewed->access_token);

    // With the refresh tokens revoked and another hour gone, the pass needs a renewal that the
    // service refuses.
    m_server.cloud.revoke_refresh_tokens();
    m_clock.advance(std::chrono::seconds(3600));
    auto refused = send(command::Sync {});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().refresh_rejected);
    // A refused renewal is shown as it is. `report` skips `remains_available` for it, since the
    // text already says that local changes are kept.
    EXPECT_EQ(status().message, "Cloud couldn\u2019t renew your session (HTTP 400). Sign in again to resume "
                                "syncing. Your local changes "
                                "are safe.");
    EXPECT_TRUE(status().needs_sign_in);

    // Comparing counts shows that the pass returned before contacting the service, although it
    // reported success.
    auto requests = m_server.cloud.requests.size();
    ASSERT_TRUE(send(command::Sync {})) << "periodic passes pause";
    EXPECT_EQ(m_server.cloud.requests.size(), requests);
    EXPECT_FALSE(send(command::Refresh {})) << "a refresh tries the renewal again";
}

TEST_F(WorkerTest, UnsupportedVersionAndBadConfigurationAreReported) {
    // The body is otherwise readable, so the version check is what rejects it and not the parser.
    m_server.cloud.config_body = R"({"version":2,"google_login_available":true,"signup_available":true,)"
                                 R"("native_client_id":null,"mcp_url":"x"})";
    EXPECT_FALSE(send(command::Sync {}));
    EXPECT_EQ(status().message, "Unsupported cloud service version. Local editing remains available.");
    EXPECT_EQ(status().error, status().message);
    EXPECT_TRUE(status().stale);
    // A rejected configuration is not kept, so the next pass fetches it again; the two cases below
    // rely on that.
    EXPECT_FALSE(worker().state().config);

    m_server.cloud.config_body = R"({"version":1,"google_login_available":true,"signup_available":true,)"
                                 R"("mcp_url":"x","beta":true})";
    EXPECT_FALSE(send(command::Sync {}));
    EXPECT_EQ(status().message,
              "Could not read struct Config: unknown field `beta`. Local editing remains available.");

    m_server.cloud.fail_next["/api/v1/config"] = 503;
    EXPECT_FALSE(send(command::Sync {}));
    EXPECT_EQ(status().message, "Cloud returned HTTP 503. Local data remains available.")
        << "one reassurance per message";
}

TEST_F(WorkerTest, AFailedAuthorizedAppsRequestCarriesOneReassurance) {
    sign_in();
    // The cycle before it succeeds; the pass fails afterwards, when it fetches the app list, and
    // so does not reach the up-to-date status.
    m_server.cloud.fail_next["/api/v1/apps"] = 500;
    EXPECT_FALSE(send(command::Refresh {}));
    EXPECT_EQ(status().message, "Cloud returned HTTP 500. Local data remains available.");
}

TEST_F(WorkerTest, StartUpReadsTheStoredSessionOnlyForTheSelectedDatabase) {
    Session session { "acct-1", "ada@example.com", "c", "a", "r", UINT64_MAX };
    ASSERT_TRUE(save_session(m_secrets, session));
    // The first call builds the worker and runs `start_up`, so the session has to be in the store
    // before it.
    worker();
    EXPECT_FALSE(worker().state().session) << "the selector names no account";
    EXPECT_TRUE(m_secrets.data) << "the item is kept";

    auto database = account_database(default_database(), "acct-1");
    // One byte is enough: the fixture's `open_replica` checks that the file exists, and the stub
    // replica does not read it.
    std::ofstream(database).put('\0');
    ASSERT_TRUE(select_account(default_database(), "acct-1"));
    m_replicas.apps_cache[database] = R"([{"client_id":"x","name":"Cached","last_authorized_at":null}])";
    // Dropping the worker makes the next `worker()` call run `start_up` again, this time with
    // acct-1 selected and the same secret store.
    m_worker.reset();
    worker();
    ASSERT_TRUE(worker().state().session);
    EXPECT_EQ(status().account, "ada@example.com");
    EXPECT_EQ(status().database, database);
    ASSERT_EQ(status().apps.size(), 1u);
    EXPECT_EQ(status().apps[0].name, "Cached");
}

TEST_F(WorkerTest, UnreadableSecretStoreIsShownWhileSignedOut) {
    struct Case {
        bool fail_reads;
        std::optional<std::string> data;
    };
    // A store that cannot be read and an item that does not parse as a session lead to the same
    // message.
    for (auto& c : { Case { true, std::nullopt }, Case { false, std::string("{\"account_id\":1}") } }) {
        m_secrets.fail_reads = c.fail_reads;
        m_secrets.data = c.data;
        m_worker.reset();
        worker();
        constexpr std::string_view text =
            "Keyring unavailable. Local editing is ready; unlock your keyring to sign in.";
        EXPECT_EQ(status().message, text);
        // The error is kept in the worker's state, so a successful pass repeats it instead of
        // replacing it with the signed-out text.
        ASSERT_TRUE(send(command::Sync {}));
        EXPECT_EQ(status().message, text);
        EXPECT_EQ(status().error, std::string(text));
    }
}

} // namespace
} // namespace quenza::cloud
