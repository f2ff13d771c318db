/*
 * Passes commands between threads through a deque guarded by one mutex, with a condition variable
 * that wakes the receiver on a new command or on closing.
 */
#include "core/cloud/command_queue.h"

namespace quenza::cloud {

bool CommandQueue::send(Command command) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            return false;
        }
        m_commands.push_back(std::move(command));
    }
    m_arrived.notify_all();
    return true;
}

void CommandQueue::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_arrived.notify_all();
}

CommandQueue::Received CommandQueue::receive(std::optional<Clock::Instant> deadline) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // Queued commands come before the closed flag and the deadline, so one that is already
        // there is returned even when the deadline has passed. Early wake-ups just repeat the
        // tests.
        if (!m_commands.empty()) {
            auto command = std::move(m_commands.front());
            m_commands.pop_front();
            return command;
        }
        if (m_closed) {
            return Closed {};
        }
        if (!deadline) {
            m_arrived.wait(lock);
            continue;
        }
        if (m_clock.instant() >= *deadline) {
            return TimedOut {};
        }
        m_clock.wait_until(lock, m_arrived, *deadline);
    }
}

} // namespace quenza::cloud
