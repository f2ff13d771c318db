#pragma once

// The dispatcher of a desktop main loop on the real clocks: a queue of main-thread work that any
// thread may post to (waking the loop through `wake`), timers on the monotonic clock, and a
// thread pool for background work. The platform's loop calls run_ready() whenever it wakes and
// sleeps at most until the returned deadline.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "ui/platform/platform.h"
#include "ui/thread_pool.h"

namespace ui {

class LoopDispatcher final : public PlatformDispatcher {
public:
    // `wake` may be called from any thread; it must make the loop call run_ready() soon.
    explicit LoopDispatcher(std::function<void()> wake,
                            size_t background_threads = default_background_threads());

    void dispatch_on_main(Runnable runnable) override;
    void dispatch_background(Runnable runnable) override;
    void dispatch_after(Duration delay, Runnable runnable) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }
    Instant now() const override { return std::chrono::steady_clock::now(); }
    SystemTime wall_now() const override { return std::chrono::system_clock::now(); }

    // Main thread: runs the due timers and the queued work (including work queued meanwhile),
    // then returns when the next timer is due, if any.
    std::optional<Instant> run_ready();

    static size_t default_background_threads();

private:
    std::function<void()> m_wake;
    std::thread::id m_main_thread;
    std::mutex m_mutex;
    std::deque<Runnable> m_queue;
    std::multimap<Instant, Runnable> m_timers;
    // Last, so that its workers stop before the queue they post to goes away.
    ThreadPool m_pool;
};

} // namespace ui
