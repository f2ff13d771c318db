// The worker's side of browser sign-in, hand-off, sign-out and app revocation, and the
// clean-up that runs before every command.

#include "core/cloud/account_files.h"
#include "core/cloud/handoff_marker.h"
#include "core/cloud/service.h"
#include "core/cloud/worker.h"

namespace quenza::cloud {

namespace {

std::unexpected<Failure> failed(base::Error error) {
    return std::unexpected(Failure { .error = std::move(error) });
}

std::unexpected<Failure> kept(base::Error error) {
    return std::unexpected(Failure { .error = std::move(error), .kept = true });
}

} // namespace

// Settles what earlier commands left undone: first a secret whose deletion failed, then a login
// whose attempt is no longer current. That login is undone by revoking its tokens, putting the
// previous secret back and reselecting the previous account. When it returns early,
// m_state.pending is still set, so the next command tries again.
CommandResult Worker::prepare(bool signing_out) {
    if (m_state.delete_pending) {
        auto removed = m_options.secrets->remove();
        if (removed) {
            m_state.delete_pending = false;
            m_state.keychain_error.reset();
        } else {
            // A delete that keeps failing must not hold every later command back: show the
            // failure while signed out, retry before the next command, and go on.
            auto text = remains_available(removed.error().message());
            m_state.keychain_error = text;
            report(Failure { .error = std::move(removed).error() });
        }
    }
    if (m_state.pending && !is_current(m_state.pending->first)) {
        auto& [attempt, pending] = *m_state.pending;
        // The answer is remembered even when it is false, so a retry after a failed restore does
        // not send the revocation again.
        if (!m_state.pending_revoked) {
            m_state.pending_revoked = revoke_session(pending);
        }
        // A sign-out deletes the secret itself and leaves the selection alone, so a failure
        // to put them back must not keep it waiting.
        if (m_state.pending_saved) {
            // handoff_done may have overwritten the item with the pending session: the signed-in
            // session is written back, or the item is removed when there is none.
            auto restored = m_state.session ? save_session(*m_options.secrets, *m_state.session)
                                            : m_options.secrets->remove();
            if (!restored && !signing_out) {
                return kept(std::move(restored).error());
            }
        }
        // The selector is moved back only while it still leads to the abandoned account's file;
        // any other selection is left alone.
        if (m_state.session && local_database(m_state.default_database) ==
                                   account_database(m_state.default_database, pending.account_id)) {
            auto selected = select_account(m_state.default_database, m_state.session->account_id);
            if (!selected && !signing_out) {
                return kept(std::move(selected).error());
            }
        }
        // Must come before the reset, as attempt refers into m_state.pending. sign_in_failed and
        // sign_out read this pair to word their messages.
        m_state.abandoned = std::pair(attempt, *m_state.pending_revoked);
        m_state.pending.reset();
        m_state.pending_saved = false;
        m_state.pending_revoked.reset();
    }
    return {};
}

CommandResult Worker::sign_in_started(const command::StartSignIn& command) {
    if (!is_current(command.attempt)) {
        return {};
    }
    if (!m_state.config || !Config::available(*m_state.config)) {
        auto lock = lock_status();
        if (status().attempt == command.attempt) {
            status().attempt.reset();
        }
        return failed(
            base::Error("Google sign-in is unavailable. Cloud service credentials are not configured."));
    }
    auto authorization = Authorization::create(*m_state.config->native_client_id, m_clock.unix_seconds());
    auto url = authorization.url(m_options.origin);
    if (!url) {
        return failed(std::move(url).error());
    }
    auto lock = lock_status();
    // Checked again under the lock, which is held until the flow is stored, so a sign-in cancelled
    // meanwhile publishes no URL and leaves a newer attempt's status alone.
    if (status().attempt != command.attempt) {
        return {};
    }
    status().authorization = std::pair(command.attempt, std::move(*url));
    status().message = "Complete secure sign-in in your browser.";
    m_state.flow = std::pair(command.attempt, std::move(authorization));
    m_state.pending.reset();
    m_state.pending_saved = false;
    m_state.abandoned.reset();
    m_state.notice.reset();
    return {};
}

// Turns the browser's callback into a session that waits in m_state.pending until handoff_done
// makes it the signed-in one. A URL that comes without an attempt is matched against the current
// flow alone.
CommandResult Worker::callback_received(const std::optional<Attempt>& attempt, std::string_view url) {
    if (attempt && !is_current(*attempt)) {
        return {};
    }
    if (!m_state.flow || !is_current(m_state.flow->first)) {
        return {};
    }
    // A callback that fails this check leaves the flow in place, so a stray URL does not use it
    // up.
    if (auto code = m_state.flow->second.code(url, m_clock.unix_seconds()); !code) {
        return failed(std::move(code).error());
    }
    // The flow is consumed before the exchange, so a second callback finds none and the code is
    // not sent twice.
    auto [flow_attempt, authorization] = std::move(*m_state.flow);
    m_state.flow.reset();
    auto session = login(authorization, url, m_options.origin, m_clock);
    if (!session) {
        return failed(std::move(session).error());
    }
    {
        auto lock = lock_status();
        if (status().attempt == flow_attempt) {
            status().handoff = std::pair(flow_attempt, session->account_id);
        }
    }
    // Stored even when the attempt was cancelled during login: prepare() then finds it no longer
    // current and revokes its tokens.
    m_state.pending = std::pair(flow_attempt, std::move(*session));
    return {};
}

// Accepts a failure only for the running flow or for the login prepare() has abandoned; reports
// about other attempts are ignored.
CommandResult Worker::sign_in_failed(const command::SignInFailed& command) {
    bool abandoned_here = m_state.abandoned && m_state.abandoned->first == command.attempt;
    if (m_state.flow && m_state.flow->first == command.attempt) {
        m_state.flow.reset();
    } else if (!abandoned_here) {
        return {};
    }
    auto text = command.message;
    if (abandoned_here && !m_state.abandoned->second) {
        text = fmt::format("{} Server token revocation was not confirmed.", command.message);
    }
    {
        auto lock = lock_status();
        // A sign-in begun since then owns the message, so this text is dropped.
        if (status().attempt) {
            return {};
        }
        status().message = text;
    }
    m_state.notice = std::move(text);
    m_state.abandoned.reset();
    return {};
}

// Completes the sign-in once the account's database is reported ready. Until the last locked block
// the session stays in m_state.pending, where prepare() can still undo it.
CommandResult Worker::handoff_done(const command::HandoffDone& command) {
    if (!is_current(command.attempt) || !m_state.pending || m_state.pending->first != command.attempt) {
        return {};
    }
    auto& pending = m_state.pending->second;
    if (command.database != account_database(m_state.default_database, pending.account_id)) {
        return failed(base::Error("Wrong account database handoff"));
    }
    // Set before the write, so that prepare() restores the earlier secret whatever the outcome of
    // the write.
    m_state.pending_saved = true;
    if (auto saved = save_session(*m_options.secrets, pending); !saved) {
        auto lock = lock_status();
        // Giving up the attempt makes the pending login no longer current, which is what lets
        // prepare() revoke and undo it.
        if (status().attempt == command.attempt) {
            status().attempt.reset();
        }
        return failed(std::move(saved).error());
    }
    // The item now holds this session: an older failed delete must not remove it later.
    m_state.delete_pending = false;
    if (auto unmarked = delete_handoff_marker(command.database); !unmarked) {
        return failed(std::move(unmarked).error());
    }
    {
        auto lock = lock_status();
        // The attempt may have been cancelled during the save. The pending session and
        // pending_saved then stay set, and prepare() rolls the login back.
        if (status().attempt != command.attempt) {
            return {};
        }
        // Moved out before the reset, because pending refers into m_state.pending; from here on
        // the email is read from m_state.session.
        m_state.session = std::move(pending);
        m_state.pending.reset();
        m_state.pending_saved = false;
        status().handoff.reset();
        status().database = command.database;
        status().attempt.reset();
        status().account = m_state.session->email;
        status().needs_sign_in = false;
        m_state.keychain_error.reset();
    }
    return sync_pass(false);
}

// Clears the local account first, then asks the service to revoke the tokens, and deletes the
// secret last, so neither a dead network nor a locked keyring keeps the account shown as signed
// in.
CommandResult Worker::sign_out() {
    auto session = std::move(m_state.session);
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
    m_state.session.reset();
    auto abandoned = m_state.abandoned;
    {
        auto lock = lock_status();
        status().account.reset();
        status().needs_sign_in = false;
        status().apps.clear();
        status().stale = true;
    }
    m_state.flow.reset();
    m_state.pending.reset();
    m_state.pending_saved = false;
    m_state.abandoned.reset();
    m_state.notice = "Signed out. Local data is retained.";
    {
        auto lock = lock_status();
        status().handoff.reset();
        status().message = *m_state.notice;
    }
    bool confirmed = session ? revoke_session(*session) : true;
    // An abandoned login whose revocation failed selects the second text even when this session's
    // own revocation was confirmed.
    std::string text =
        confirmed && (!abandoned || abandoned->second)
            ? "Signed out. Local data is retained."
            : "Signed out locally. Server token revocation was not confirmed; local data is retained.";
    {
        auto lock = lock_status();
        status().message = text;
    }
    m_state.notice = text;
    // Set before the removal is tried, so that prepare() repeats one that fails.
    m_state.delete_pending = true;
    auto removed = m_options.secrets->remove();
    if (!removed) {
        return failed(std::move(removed).error());
    }
    m_state.delete_pending = false;
    m_state.keychain_error.reset();
    auto lock = lock_status();
    status().error.reset();
    return {};
}

CommandResult Worker::revoke_app(const command::RevokeApp& command) {
    if (!m_state.session) {
        return failed(base::Error("Sign in to revoke an app"));
    }
    // Checked before any request; only the canonical form goes into the request path.
    auto client_id = parse_uuid(command.client_id);
    if (!client_id) {
        return failed(base::Error("Invalid app identity"));
    }
    // May replace the access token, so it runs before the token is read for the request.
    if (auto renewed = refresh_session(); !renewed) {
        return renewed;
    }
    {
        auto lock = lock_status();
        status().needs_sign_in = false;
    }
    if (auto deleted = delete_app(m_options.origin, m_state.session->access_token, *client_id); !deleted) {
        return failed(std::move(deleted).error());
    }
    {
        auto lock = lock_status();
        std::erase_if(status().apps,
                      [&](const AuthorizedApp& app) { return app.client_id == command.client_id; });
    }
    return sync_pass(false);
}

} // namespace quenza::cloud
