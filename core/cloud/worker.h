#pragma once

// The cloud worker thread: it owns the session, the service configuration, the state of a
// browser sign-in and every request, and runs one command at a time. When no command comes
// it syncs on its own: at once after start, 15 s after a success, and after a failure
// min(2 * max(delay, 5), 300) s later. It reports only through the shared status and the
// database. Everything here runs on the worker thread.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "core/cloud/authorization.h"
#include "core/cloud/cloud.h"
#include "core/cloud/command_queue.h"
#include "core/cloud/status.h"

namespace quenza::cloud {

struct WorkerState {
    std::filesystem::path default_database;
    std::optional<Config> config;
    std::optional<Session> session;
    // The browser sign-in in progress.
    std::optional<std::pair<Attempt, Authorization>> flow;
    // A completed sign-in waiting for its hand-off; the session is not stored yet.
    std::optional<std::pair<Attempt, Session>> pending;
    // The pending session may already be in the secret store.
    bool pending_saved { false };
    // The service's answer when an earlier, failed try of giving the pending sign-in up
    // already asked it to end the session: the retry does not ask again.
    std::optional<bool> pending_revoked;
    // The last pending sign-in given up, and whether the service confirmed ending it.
    std::optional<std::pair<Attempt, bool>> abandoned;
    // Shown while signed out: the sign-out result or a sign-in failure.
    std::optional<std::string> notice;
    // The secret-store failure shown while signed out.
    std::optional<std::string> keychain_error;
    // Deleting the secret failed; it is tried again before the next command.
    bool delete_pending { false };
};

// How a command failed. `kept` means the failure came before the command was taken, so
// the worker runs it again after the back-off.
struct Failure {
    base::Error error;
    bool refresh_rejected { false };
    bool kept { false };
};

using CommandResult = std::expected<void, Failure>;

using Seconds = std::chrono::seconds;

// The wait after a failure, given the wait before it.
Seconds next_failure_delay(Seconds delay);
// "{}. Local editing remains available.", without doubling a full stop the text already has.
std::string remains_available(std::string_view message);
std::string signed_out_message(const std::optional<Config>& config);

class Worker {
public:
    Worker(std::filesystem::path default_database, std::shared_ptr<SharedStatus> status,
           std::shared_ptr<CommandQueue> commands, WorkerOptions options);

    // Start-up, then the wait loop until the channel closes.
    void run();

    void start_up();
    CommandResult run_command(const Command& command);
    // Shows a failed command in the status.
    void report(const Failure& failure);
    const WorkerState& state() const { return m_state; }

private:
    CommandResult prepare(bool signing_out);
    CommandResult sync_pass(bool refresh);
    CommandResult refresh_session();
    CommandResult sign_in_started(const command::StartSignIn&);
    CommandResult callback_received(const std::optional<Attempt>& attempt, std::string_view url);
    CommandResult sign_in_failed(const command::SignInFailed&);
    CommandResult handoff_done(const command::HandoffDone&);
    CommandResult sign_out();
    CommandResult revoke_app(const command::RevokeApp&);

    bool is_current(const Attempt& attempt);
    bool revoke_session(const Session& session);
    std::unique_lock<std::mutex> lock_status() { return std::unique_lock(m_status->mutex); }
    Status& status() { return m_status->status; }

    WorkerState m_state;
    std::shared_ptr<SharedStatus> m_status;
    std::shared_ptr<CommandQueue> m_commands;
    WorkerOptions m_options;
    Clock& m_clock;
};

} // namespace quenza::cloud
