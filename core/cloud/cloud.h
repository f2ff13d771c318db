#pragma once

// The main thread's handle on the cloud worker: `send` queues a command, `snapshot` copies
// the status. Copies share one channel and one status; the worker ends when the last copy
// is dropped. A few status changes are made by `send` itself, at once, so that the settings
// window shows them before the worker gets to the command. Main thread only.

#include <filesystem>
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
};

class Cloud {
public:
    static Cloud start(const std::filesystem::path& database);
    static Cloud start(const std::filesystem::path& database, WorkerOptions options);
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

    // Closes the channel for every copy and waits until the worker has finished its current
    // command; for an orderly end in tests and at exit.
    void shutdown() const;

private:
    struct Sender;
    explicit Cloud(std::shared_ptr<Sender> sender);

    std::shared_ptr<Sender> m_sender;
};

} // namespace quenza::cloud
