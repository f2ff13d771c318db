/*
 * Keeps the local account database in step with the cloud service. `run` takes a command from the
 * queue, or makes a Sync when none arrives in time, and passes it to `run_command`, which does the
 * outstanding clean-up in `prepare` before the command's own handler. A failure goes through
 * `report` into the shared status, and a command marked `kept` is held and tried again. `m_state`
 * is used without a lock, while the status is shared with readers and is touched under
 * `lock_status`, which is not held during network or file work.
 */
#include "core/cloud/worker.h"

#include <algorithm>

#include "core/cloud/account_files.h"
#include "core/cloud/service.h"

namespace quenza::cloud {

namespace {

constexpr Seconds success_delay { 15 };
constexpr Seconds shortest_failure_delay { 5 };
constexpr Seconds longest_delay { 300 };

constexpr std::string_view keyring_unavailable =
    "Keyring unavailable. Local editing is ready; unlock your keyring to sign in.";

// Wraps a plain error and leaves the other fields at their defaults, for failures that are not a
// refused renewal.
Failure failed(base::Error error) {
    return Failure { .error = std::move(error) };
}

} // namespace

// Doubles the wait up to the limit. The floor applies before doubling, so a failed first pass
// (delay 0) gives 10 seconds, then 20, 40, 80, 160 and 300. After a success (15) it goes 30, 60,
// 120, 240, 300.
Seconds next_failure_delay(Seconds delay) {
    return std::min(2 * std::max(delay, shortest_failure_delay), longest_delay);
}

// "Sign-in expired. Try again." gets the sentence after a space, while "unable to open database
// file" first gets a full stop. The check for an empty text protects `back()`.
std::string remains_available(std::string_view message) {
    // The service's status texts ("Cloud returned HTTP 503. Local data remains available.",
    // the sync download's) carry a reassurance already: one per message.
    if (message.ends_with(" remains available.")) {
        return std::string(message);
    }
    // Other texts may end a sentence already; the plain form would print a double full stop.
    if (!message.empty() && (message.back() == '.' || message.back() == '!' || message.back() == '?')) {
        return fmt::format("{} Local editing remains available.", message);
    }
    return fmt::format("{}. Local editing remains available.", message);
}

// A configuration that has not been loaded counts as sign-in being unavailable.
std::string signed_out_message(const std::optional<Config>& config) {
    if (config && Config::available(*config)) {
        return "Not signed in. All content is saved locally.";
    }
    return "Google sign-in is unavailable: the service has not been configured. All content is saved "
           "locally.";
}

// `m_clock` is taken from `m_options`, since the parameter has been moved from by then. Members
// are initialised in declaration order, so `m_options` has to be declared before `m_clock`.
Worker::Worker(std::filesystem::path default_database, std::shared_ptr<SharedStatus> status,
               std::shared_ptr<CommandQueue> commands, WorkerOptions options)
    : m_status(std::move(status)), m_commands(std::move(commands)), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : system_clock()) {
    m_state.default_database = std::move(default_database);
}

// Returns only when the queue is closed. While commands are held, a timeout retries them and no
// periodic Sync is made.
void Worker::run() {
    start_up();
    // Zero means that a Sync runs at once, without a look at the queue. Both outcomes then set a
    // longer delay, so this happens on the first round only.
    Seconds delay { 0 };
    // Commands whose run failed in the clean-up before they were taken, and the commands
    // that arrived while they waited; they are retried together.
    std::deque<Command> held;
    while (true) {
        if (!held.empty()) {
            // The retry waits on the channel rather than sleeping, so a new command (a
            // sign-out, say) brings the retry forward instead of waiting minutes behind it.
            auto received = m_commands->receive(m_clock.instant() + delay);
            if (std::holds_alternative<CommandQueue::Closed>(received)) {
                return;
            }
            if (auto* arrived = std::get_if<Command>(&received)) {
                // Goes to the back, so commands run in the order they arrived.
                held.push_back(std::move(*arrived));
            }
            // Every held command gets its turn: one whose clean-up still fails stays held, so a
            // sign-out, which does not need that clean-up, is never stuck behind it.
            std::deque<Command> still_held;
            bool failed = false;
            for (auto& command : held) {
                auto result = run_command(command);
                if (!result) {
                    failed = true;
                    report(result.error());
                    // A failure without `kept` has been reported and the command is dropped;
                    // running it again is left to whoever sent it.
                    if (result.error().kept) {
                        still_held.push_back(std::move(command));
                    }
                }
            }
            held = std::move(still_held);
            // One failure in the round lengthens the wait, even if the other commands succeeded.
            delay = failed ? next_failure_delay(delay) : success_delay;
            continue;
        }
        Command command;
        if (delay == Seconds(0)) {
            command = command::Sync {};
        } else {
            auto received = m_commands->receive(m_clock.instant() + delay);
            if (std::holds_alternative<CommandQueue::Closed>(received)) {
                return;
            }
            if (auto* arrived = std::get_if<Command>(&received)) {
                command = std::move(*arrived);
            } else {
                // Nothing arrived before the deadline, so this is the periodic pass.
                command = command::Sync {};
            }
        }
        auto result = run_command(command);
        if (result) {
            delay = success_delay;
            continue;
        }
        report(result.error());
        delay = next_failure_delay(delay);
        if (result.error().kept) {
            held.push_back(std::move(command));
        }
    }
}

// Restores the signed-in state from the secret store without contacting the service. It has to run
// before the first command, which would otherwise find no session.
void Worker::start_up() {
    auto stored = m_options.secrets->read();
    std::optional<Session> session;
    if (stored && *stored) {
        auto parsed = parse_session(**stored);
        if (parsed) {
            session = std::move(*parsed);
        }
    }
    // An empty store is the ordinary signed-out case. A failed read, or an item that does not
    // parse, is shown as an error instead.
    if (!stored || (*stored && !session)) {
        auto lock = lock_status();
        status().message = keyring_unavailable;
        status().error = std::string(keyring_unavailable);
        // Kept in the state as well, because each later pass without a session writes the status
        // message again.
        m_state.keychain_error = std::string(keyring_unavailable);
        return;
    }
    if (!session) {
        return;
    }
    auto database = account_database(m_state.default_database, session->account_id);
    // The keychain may still name an account whose database is not the selected one (the
    // selector was removed, say): start signed out and leave the item alone.
    if (database != local_database(m_state.default_database)) {
        return;
    }
    std::vector<AuthorizedApp> apps;
    // The cached list is optional: if the replica does not open or the cache cannot be read or
    // parsed, the session is restored with an empty list.
    if (auto replica = m_options.open_replica(database, session->account_id)) {
        auto cached = (*replica)->read_apps_cache();
        if (cached && *cached) {
            apps = parse_app_list(**cached).value_or(std::vector<AuthorizedApp>());
        }
    }
    // `session` is moved from here, so the lines below read the e-mail from `m_state`.
    m_state.session = std::move(session);
    auto lock = lock_status();
    status().account = m_state.session->email;
    status().database = database;
    status().apps = std::move(apps);
}

// The text of a refused renewal is shown unchanged and sets `needs_sign_in`, which pauses periodic
// passes. `error` gets the finished message, so the two fields agree. `stale` stays set until a
// pass completes.
void Worker::report(const Failure& failure) {
    auto lock = lock_status();
    if (failure.refresh_rejected) {
        status().needs_sign_in = true;
        status().message = failure.error.message();
    } else {
        status().message = remains_available(failure.error.message());
    }
    status().error = status().message;
    status().stale = true;
}

// False as well when no attempt is under way. The lock is released on return, so the answer can be
// out of date by the time the caller acts on it.
bool Worker::is_current(const Attempt& attempt) {
    auto lock = lock_status();
    return status().attempt == attempt;
}

// The `cloud::` prefix selects the free function; without it the name would find this member.
bool Worker::revoke_session(const Session& session) {
    return cloud::revoke_session(m_options.origin, session);
}

// If `prepare` fails, its failure is returned and the handler does not run. It is told about a
// sign-out because that command does not have to wait for the clean-up.
CommandResult Worker::run_command(const Command& command) {
    if (auto prepared = prepare(std::holds_alternative<command::SignOut>(command)); !prepared) {
        return prepared;
    }
    return std::visit(
        [&](const auto& taken) -> CommandResult {
            using T = std::decay_t<decltype(taken)>;
            if constexpr (std::is_same_v<T, command::Refresh>) {
                return sync_pass(true);
            } else if constexpr (std::is_same_v<T, command::Sync>) {
                return sync_pass(false);
            } else if constexpr (std::is_same_v<T, command::StartSignIn>) {
                return sign_in_started(taken);
            } else if constexpr (std::is_same_v<T, command::OpenUrl>) {
                return callback_received(std::nullopt, taken.url);
            } else if constexpr (std::is_same_v<T, command::SignInCallback>) {
                return callback_received(taken.attempt, taken.url);
            } else if constexpr (std::is_same_v<T, command::SignInFailed>) {
                return sign_in_failed(taken);
            } else if constexpr (std::is_same_v<T, command::HandoffDone>) {
                return handoff_done(taken);
            } else if constexpr (std::is_same_v<T, command::SignOut>) {
                return sign_out();
            } else {
                // Takes whatever the branches above leave over, which is RevokeApp; a new kind of
                // command needs a branch of its own before this one.
                return revoke_app(taken);
            }
        },
        command);
}

// Runs configuration, renewal, cycle and app list in that order and stops at the first failure.
// The status says "up to date" only after the last step. `refresh` fetches the configuration again
// and also tries a renewal that was refused before.
CommandResult Worker::sync_pass(bool refresh) {
    if (refresh) {
        m_state.config.reset();
    }
    // The signed-in account is about to change, so no cycle runs until the hand-off is finished or
    // given up.
    if (m_state.pending) {
        return {};
    }
    if (!m_state.config) {
        auto config = fetch_config(m_options.origin);
        if (!config) {
            return std::unexpected(failed(std::move(config).error()));
        }
        // Checked before anything is published or stored, so an unsupported service is asked again
        // on the next pass.
        if (config->version != 1) {
            return std::unexpected(failed(base::Error("Unsupported cloud service version")));
        }
        {
            auto lock = lock_status();
            status().sign_in_available = Config::available(*config);
            status().signup_available = config->signup_available;
        }
        m_state.config = std::move(*config);
    }
    if (!m_state.session) {
        auto lock = lock_status();
        status().error = m_state.keychain_error;
        // While a sign-in is under way the message belongs to it, for example "Complete secure
        // sign-in in your browser.", and must not be overwritten.
        if (!status().attempt) {
            status().message = m_state.keychain_error ? *m_state.keychain_error
                               : m_state.notice       ? *m_state.notice
                                                      : signed_out_message(m_state.config);
        }
        return {};
    }
    {
        auto lock = lock_status();
        if (status().needs_sign_in && !refresh) {
            return {};
        }
    }
    // A reference, not a copy: the renewal below changes the session in place, and the cycle has
    // to use the new access token.
    auto& session = *m_state.session;
    if (auto renewed = refresh_session(); !renewed) {
        return renewed;
    }
    {
        auto lock = lock_status();
        status().needs_sign_in = false;
    }
    auto database = account_database(m_state.default_database, session.account_id);
    auto replica = m_options.open_replica(database, session.account_id);
    if (!replica) {
        return std::unexpected(failed(std::move(replica).error()));
    }
    auto cycled = (*replica)->cycle(m_options.origin, session.access_token);
    // Comes before the check of `cycled`, so rows written by a cycle that failed later on are
    // still announced.
    if ((*replica)->wrote_rows() && m_options.on_store_changed) {
        m_options.on_store_changed();
    }
    if (!cycled) {
        return std::unexpected(failed(std::move(cycled).error()));
    }
    auto apps = fetch_apps(m_options.origin, session.access_token);
    if (!apps) {
        return std::unexpected(failed(std::move(apps).error()));
    }
    if (auto cached = (*replica)->write_apps_cache(write_app_list(*apps)); !cached) {
        return std::unexpected(failed(std::move(cached).error()));
    }
    // Taken after the last request and write, so readers see the new list, account and message
    // appear together.
    auto lock = lock_status();
    status().database = database;
    status().account = session.email;
    status().apps = std::move(*apps);
    status().stale = false;
    status().message = "Cloud is up to date. Local editing is always available.";
    status().error.reset();
    return {};
}

// Keeps two kinds of failure apart. A refusal by the service sets `refresh_rejected`, so the user
// is asked to sign in again; other errors are reported like those of any step and the next pass
// tries again.
CommandResult Worker::refresh_session() {
    auto renewed = refresh(*m_state.session, m_options.origin, *m_options.secrets, m_clock);
    if (renewed) {
        return {};
    }
    if (auto* rejected = std::get_if<RefreshRejected>(&renewed.error())) {
        return std::unexpected(
            Failure { .error = base::Error(rejected->message()), .refresh_rejected = true });
    }
    return std::unexpected(failed(std::get<base::Error>(std::move(renewed).error())));
}

} // namespace quenza::cloud
