#pragma once

// The main thread's handle on the cloud worker: `send` queues a command, `snapshot` copies
// the status. Copies share one channel and one status; the worker ends when the last copy
// is dropped. A few status changes are made by `send` itself, at once, so that the settings
// window shows them before the worker gets to the command. Main thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/cloud/clock.h"
#include "core/cloud/secret_store.h"
#include "core/cloud/service.h"
#include "core/cloud/status.h"
#include "core/cloud/sync_target.h"

namespace quenza::cloud {

class CommandQueue;

// What the worker talks to. Left empty, they are the hosted service, the desktop's Secret
// Service, the system clock and the real sync engine; tests replace them.
struct WorkerOptions {
    std::string origin { service_origin };
    std::unique_ptr<SecretStore> secrets;
    Clock* clock { nullptr };
    OpenReplica open_replica;
    // Called on the worker thread after each sync commit that changed local rows; the app
    // posts it to its main loop so the window shows pulled changes at once.
    std::function<void()> on_store_changed;
};

class Cloud {
public:
    static Cloud start(const std::filesystem::path& database);
    static Cloud start(const std::filesystem::path& database, WorkerOptions options);
    // The handle at once, the worker (and the libraries it wakes: HTTP, TLS, the keyring) only
    // at `begin`, so that a start-up can show its window first. Commands sent before then wait.
    static Cloud waiting(const std::filesystem::path& database, WorkerOptions options);
    // Starts a waiting handle's worker; does nothing after the first call, for a started
    // handle, or once the handle is shut down.
    void begin() const;
    // No worker: commands only make their immediate status changes.
    static Cloud offline(const std::filesystem::path& database);

    void send(Command command) const;
    Status snapshot() const;
    // Only the status's error text: what the window reads every frame.
    std::optional<std::string> last_error() const;

    // For the tick, under one lock: the busy attempt, and the pending authorization taken out
    // of the status.
    struct SignInHandover {
        std::optional<Attempt> busy;
        std::optional<std::pair<Attempt, std::string>> authorization;
    };
    SignInHandover take_authorization() const;
    // After a hand-off succeeded: removes the pending hand-off, then names the new database.
    void handoff_adopted(const std::filesystem::path& database) const;

    // Closes the channel for every copy, cancels the worker's request in flight and joins the
    // worker, waiting at most `wait`; at once for a worker that never began. False when the worker did not end in time: it is then
    // left to end by itself. Quitting calls it before the app goes away.
    bool shutdown(std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

private:
    struct Sender;
    explicit Cloud(std::shared_ptr<Sender> sender);

    std::shared_ptr<Sender> m_sender;
};

} // namespace quenza::cloud
