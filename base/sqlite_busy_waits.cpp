#include "base/sqlite_busy_waits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include <sqlite3.h>

namespace base::sqlite {

namespace {

std::atomic<std::uint64_t> waits_in_process { 0 };
thread_local std::uint64_t waits_on_this_thread = 0;

// SQLite's own busy timeout pauses between tries: short ones first, as most locks are short,
// then the last one over and over.
constexpr std::array<int, 12> pauses_ms { 1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100 };

// The busy handler: `tries` counts the earlier calls for the same lock. The timeout travels in
// the handler's argument, so a connection that moves keeps a valid one.
int wait_for_lock(void* timeout_arg, int tries) {
    const auto timeout_ms = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(timeout_arg));
    if (tries == 0) {
        ++waits_on_this_thread;
        waits_in_process.fetch_add(1, std::memory_order_relaxed);
    }
    std::int64_t slept_ms = 0;
    for (int i = 0; i < tries; ++i) {
        slept_ms += pauses_ms[std::min<std::size_t>(static_cast<std::size_t>(i), pauses_ms.size() - 1)];
    }
    std::int64_t pause_ms =
        pauses_ms[std::min<std::size_t>(static_cast<std::size_t>(tries), pauses_ms.size() - 1)];
    if (slept_ms + pause_ms > timeout_ms) {
        pause_ms = timeout_ms - slept_ms;
        if (pause_ms <= 0) {
            return 0;
        }
    }
    sqlite3_sleep(static_cast<int>(pause_ms));
    return 1;
}

} // namespace

void set_busy_wait(sqlite3* db, std::chrono::milliseconds timeout) {
    if (timeout.count() <= 0) {
        sqlite3_busy_handler(db, nullptr, nullptr);
        return;
    }
    auto timeout_arg = static_cast<std::intptr_t>(timeout.count());
    sqlite3_busy_handler(db, wait_for_lock, reinterpret_cast<void*>(timeout_arg));
}

BusyWaits::BusyWaits()
    : m_on_this_thread_before(waits_on_this_thread),
      m_in_process_before(waits_in_process.load(std::memory_order_relaxed)) {}

std::uint64_t BusyWaits::on_this_thread() const {
    return waits_on_this_thread - m_on_this_thread_before;
}

std::uint64_t BusyWaits::in_process() const {
    return waits_in_process.load(std::memory_order_relaxed) - m_in_process_before;
}

} // namespace base::sqlite
