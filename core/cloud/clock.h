#pragma once

// Time as the cloud worker sees it: the wall clock for token expiry and sign-in age, and a
// monotonic clock for its waits. Tests give the worker a manual clock so that back-off and
// expiry run without sleeping. Implementations are called from the worker thread and, for a
// manual clock, from the test thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quenza::cloud {

class Clock {
public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // Unix time in whole seconds; 0 when the clock reads before 1970.
    virtual uint64_t unix_seconds() = 0;
    virtual Instant instant() = 0;
    // Blocks on `condition`, whose mutex `lock` holds, until it is notified or this clock
    // reaches `deadline`. It may return early; callers re-check and wait again.
    virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                            Instant deadline) = 0;
};

Clock& system_clock();

} // namespace quenza::cloud
