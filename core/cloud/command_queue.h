#pragma once

// The unbounded first-in-first-out channel from the handle copies to the worker. Senders
// never block; the worker waits for the next command with or without a deadline, on the
// worker's clock. Closing (the last handle dropped) ends the worker's wait. Thread-safe.

#include <deque>
#include <optional>
#include <variant>

#include "core/cloud/clock.h"
#include "core/cloud/status.h"

namespace quenza::cloud {

class CommandQueue {
public:
    struct TimedOut {};
    struct Closed {};
    using Received = std::variant<Command, TimedOut, Closed>;

    explicit CommandQueue(Clock& clock) : m_clock(clock) {}

    // False when the queue is closed: the command is dropped.
    bool send(Command command);
    void close();

    // Waits until a command arrives, the deadline passes (none: no deadline) or the queue
    // closes. Commands already queued are still handed out after closing.
    Received receive(std::optional<Clock::Instant> deadline);

private:
    Clock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Command> m_commands;
    bool m_closed { false };
};

} // namespace quenza::cloud
