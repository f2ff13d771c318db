/*
 * Backs the `Clock` interface with `now()` for Unix time and the standard steady clock for waits,
 * through one stateless instance that is created on first use.
 */
#include "core/cloud/clock.h"

#include "core/cloud/service.h"

namespace quenza::cloud {

namespace {

class SystemClock final : public Clock {
public:
    uint64_t unix_seconds() override { return now(); }
    Instant instant() override { return std::chrono::steady_clock::now(); }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                    Instant deadline) override {
        condition.wait_until(lock, deadline);
    }
};

} // namespace

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

} // namespace quenza::cloud
