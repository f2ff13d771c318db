/*
 * Gathers main-thread work from any thread and from due timers into one mutex-guarded queue, which
 * run_ready() drains in order. Background work bypasses that queue and goes straight to the pool.
 * The timers have no lock, so dispatch_after() with a positive delay belongs on the main thread.
 */
#include "ui/platform/loop_dispatcher.h"

#include <algorithm>

namespace ui {

// Leaves one core to the main loop but keeps at least two workers: 8 cores give 7; 2, 1 or an
// unknown count (0) give 2.
size_t LoopDispatcher::default_background_threads() {
    return std::max<size_t>(
        2, std::thread::hardware_concurrency() > 1 ? std::thread::hardware_concurrency() - 1 : 1);
}

LoopDispatcher::LoopDispatcher(std::function<void()> wake, size_t background_threads)
    : m_wake(std::move(wake)), m_main_thread(std::this_thread::get_id()), m_pool(background_threads) {}

void LoopDispatcher::dispatch_on_main(Runnable runnable) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(runnable));
    }
    if (m_wake) {
        m_wake();
    }
}

void LoopDispatcher::dispatch_background(Runnable runnable) {
    // The pool takes copyable jobs; the runnable itself may own move-only state.
    auto shared = std::make_shared<Runnable>(std::move(runnable));
    m_pool.submit([shared] { (*shared)(); });
}

void LoopDispatcher::dispatch_after(Duration delay, Runnable runnable) {
    if (delay <= Duration::zero()) {
        dispatch_on_main(std::move(runnable));
        return;
    }
    m_timers.emplace(now() + delay, std::move(runnable));
}

std::optional<Instant> LoopDispatcher::run_ready() {
    Instant current = now();
    while (!m_timers.empty() && m_timers.begin()->first <= current) {
        auto node = m_timers.extract(m_timers.begin());
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(node.mapped()));
    }
    while (true) {
        Runnable next;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) {
                break;
            }
            next = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs unlocked, so that the work can itself dispatch without deadlocking.
        next();
    }
    if (m_timers.empty()) {
        return std::nullopt;
    }
    return m_timers.begin()->first;
}

} // namespace ui
