#pragma once

// A clock that moves only when the test says so. The worker's waits register here, so a
// test can ask how long the worker is about to wait and then move time past it.

#include <algorithm>
#include <vector>

#include "core/cloud/clock.h"

namespace quenza::cloud {

class ManualClock final : public Clock {
public:
    uint64_t unix_seconds() override {
        std::lock_guard lock(m_mutex);
        return m_unix;
    }

    Instant instant() override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                    Instant deadline) override {
        {
            std::lock_guard guard(m_mutex);
            m_waiters.push_back({ lock.mutex(), &condition });
            m_waits.push_back(deadline - m_now);
        }
        m_changed.notify_all();
        condition.wait(lock);
        std::lock_guard guard(m_mutex);
        auto it = std::find_if(m_waiters.begin(), m_waiters.end(),
                               [&](const Waiter& waiter) { return waiter.condition == &condition; });
        if (it != m_waiters.end()) {
            m_waiters.erase(it);
        }
    }

    void set_unix_seconds(uint64_t seconds) {
        std::lock_guard lock(m_mutex);
        m_unix = seconds;
    }

    void advance(std::chrono::seconds by) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(m_mutex);
            m_now += by;
            m_unix += static_cast<uint64_t>(by.count());
            waiters = m_waiters;
        }
        // Taking each waiter's own mutex first makes sure it is inside its wait.
        for (auto& waiter : waiters) {
            { std::lock_guard guard(*waiter.mutex); }
            waiter.condition->notify_all();
        }
    }

    // The length of the next wait the worker starts (each wait is reported once), or -1 s
    // when none starts within a few seconds of real time.
    std::chrono::seconds next_wait() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return m_reported < m_waits.size(); })) {
            return std::chrono::seconds(-1);
        }
        return std::chrono::duration_cast<std::chrono::seconds>(m_waits[m_reported++]);
    }

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* condition;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Instant m_now {};
    uint64_t m_unix { 1'700'000'000 };
    std::vector<Waiter> m_waiters;
    std::vector<Clock::Instant::duration> m_waits;
    size_t m_reported { 0 };
};

} // namespace quenza::cloud
