/*
 * Runs the cloud worker on its own thread behind a handle that can be copied. `waiting` prepares
 * the queue and the status, and `begin` starts the thread; from then on commands travel through
 * the queue, and both sides meet in the status, which is read and changed under its mutex.
 * `shutdown` waits for the thread to finish, while dropping the last copy only closes the queue
 * and lets it go.
 */
#include "core/cloud/cloud.h"

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "core/http/http_client.h"

#include "base/uuid.h"
#include "core/cloud/account_files.h"
#include "core/cloud/command_queue.h"
#include "core/cloud/worker.h"

namespace quenza::cloud {

Attempt Attempt::random() {
    return Attempt { base::uuid_v4() };
}

// Shared by every copy of one handle. Dropping the last copy closes the channel, which
// ends the worker once it has finished its current command.
struct Cloud::Sender {
    std::shared_ptr<CommandQueue> commands;
    std::shared_ptr<SharedStatus> status;
    // Set by the worker thread as its last action; lets `shutdown` wait for it.
    std::shared_ptr<std::promise<void>> finished;
    std::shared_future<void> finished_future;
    // Set by `shutdown`: the worker's HTTP requests end at once.
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
    // What the worker of a handle made by `waiting` starts with; empty once begun.
    std::filesystem::path database;
    std::optional<WorkerOptions> pending;

    void begin() {
        // `pending` is dereferenced unchecked, so the caller tests it first. Emptying it is what
        // makes a second `begin` do nothing.
        WorkerOptions options = std::move(*pending);
        pending.reset();
        if (!options.secrets) {
            options.secrets = make_system_secret_store();
        }
        if (!options.open_replica) {
            options.open_replica = default_replica_opener();
        }
        finished = std::make_shared<std::promise<void>>();
        finished_future = finished->get_future().share();
        try {
            // The thread gets its own copies and shared pointers, never the `Sender` itself, whose
            // destructor may run while the worker is still busy.
            thread = std::thread([database = database, status = status, commands = commands, finished = finished,
                                  stop = stop, options = std::move(options)]() mutable {
                {
                    http::CancelOnThisThread cancel(*stop);
                    Worker worker(database, std::move(status), std::move(commands), std::move(options));
                    worker.run();
                }
                // Comes after the inner block, so the worker and the cancel guard are already
                // destroyed when `shutdown` sees the future ready.
                finished->set_value();
            });
        } catch (const std::system_error&) {
            base::fatal("failed to spawn thread");
        }
    }

    ~Sender() {
        if (commands) {
            commands->close();
        }
        // Without a shutdown the worker ends by itself once its current command is done.
        if (thread.joinable()) {
            // Destroying a `std::thread` that is still joinable would terminate the process.
            thread.detach();
        }
    }
};

Cloud::Cloud(std::shared_ptr<Sender> sender) : m_sender(std::move(sender)) {}

Cloud Cloud::start(const std::filesystem::path& database) {
    return start(database, WorkerOptions {});
}

Cloud Cloud::start(const std::filesystem::path& database, WorkerOptions options) {
    Cloud cloud = waiting(database, std::move(options));
    cloud.begin();
    return cloud;
}

Cloud Cloud::waiting(const std::filesystem::path& database, WorkerOptions options) {
    auto sender = std::make_shared<Sender>();
    // Has to be read before `options` is moved into `pending` below.
    Clock& clock = options.clock ? *options.clock : system_clock();
    sender->commands = std::make_shared<CommandQueue>(clock);
    sender->status = std::make_shared<SharedStatus>();
    auto& status = sender->status->status;
    status.message = "Local editing is ready. Checking optional cloud availability\u2026";
    // The status names the database picked through the selector file, while the worker is later
    // given the default path, from which the account file names derive.
    status.database = local_database(database);
    sender->stop = std::make_shared<std::atomic<bool>>(false);
    sender->database = database;
    sender->pending.emplace(std::move(options));
    return Cloud(std::move(sender));
}

void Cloud::begin() const {
    if (m_sender->pending) {
        m_sender->begin();
    }
}

Cloud Cloud::offline(const std::filesystem::path& database) {
    auto sender = std::make_shared<Sender>();
    sender->commands = std::make_shared<CommandQueue>(system_clock());
    // Closed from the start, so `send` still changes the status but its command is dropped. With
    // no `pending` and no valid future, `begin` does nothing and `shutdown` returns true at once.
    sender->commands->close();
    sender->status = std::make_shared<SharedStatus>();
    auto& status = sender->status->status;
    status.message = "Cloud sync is off for this run (QUENZA_OFFLINE).";
    status.error = status.message;
    status.database = database;
    return Cloud(std::move(sender));
}

void apply_sent(Status& status, const Command& command) {
    if (auto* start = std::get_if<command::StartSignIn>(&command)) {
        status.attempt = start->attempt;
        status.authorization.reset();
        status.handoff.reset();
        status.message = "Opening secure sign-in\u2026";
    } else if (auto* failed = std::get_if<command::SignInFailed>(&command)) {
        // A late failure of an older attempt must not clear a newer one: with attempt B in the
        // status, a failure for A changes nothing.
        if (status.attempt == failed->attempt) {
            status.attempt.reset();
            status.authorization.reset();
            status.handoff.reset();
            status.message = failed->message;
        }
    } else if (std::holds_alternative<command::SignOut>(command)) {
        status.attempt.reset();
        status.authorization.reset();
        status.handoff.reset();
    }
}

void Cloud::send(Command command) const {
    {
        // The status changes before the command is queued. The other way round, the worker could
        // report progress first and have it overwritten by the opening message. The lock is
        // released before the queue takes its own.
        std::lock_guard lock(m_sender->status->mutex);
        apply_sent(m_sender->status->status, command);
    }
    m_sender->commands->send(std::move(command));
}

Cloud::SignInHandover Cloud::take_authorization() const {
    std::lock_guard lock(m_sender->status->mutex);
    Status& status = m_sender->status->status;
    // The exchange leaves the authorization empty, so it is handed out once; the attempt stays and
    // still counts as busy.
    return { status.attempt, std::exchange(status.authorization, std::nullopt) };
}

void Cloud::handoff_adopted(const std::filesystem::path& database) const {
    {
        std::lock_guard lock(m_sender->status->mutex);
        m_sender->status->status.handoff.reset();
    }
    std::lock_guard lock(m_sender->status->mutex);
    m_sender->status->status.database = database;
}

std::optional<std::string> Cloud::last_error() const {
    std::lock_guard lock(m_sender->status->mutex);
    return m_sender->status->status.error;
}

Status Cloud::snapshot() const {
    std::lock_guard lock(m_sender->status->mutex);
    return m_sender->status->status;
}

bool Cloud::shutdown(std::chrono::milliseconds wait) const {
    m_sender->commands->close();
    // A handle that never began loses its options here, so a later `begin` can't start a thread.
    m_sender->pending.reset();
    if (m_sender->stop) {
        *m_sender->stop = true;
    }
    if (!m_sender->finished_future.valid()) {
        return true;
    }
    if (m_sender->finished_future.wait_for(wait) != std::future_status::ready) {
        return false;
    }
    // A repeated call finds the future still ready but the thread already joined, so it skips the
    // join and returns true.
    if (m_sender->thread.joinable()) {
        m_sender->thread.join();
    }
    return true;
}

} // namespace quenza::cloud
