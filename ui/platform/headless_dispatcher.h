#pragma once

// The deterministic executor of the headless platform. Time is virtual: it moves only when a
// test calls advance_clock, and timers then fire at their due instants in order. Background
// work is queued like foreground work and runs on the calling thread, after the foreground
// queue is empty, so every run is the same. Posting from other threads is safe.

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "ui/platform/platform.h"

namespace ui {

class HeadlessDispatcher final : public PlatformDispatcher {
public:
    HeadlessDispatcher();

    void dispatch_on_main(Runnable runnable) override;
    void dispatch_background(Runnable runnable) override;
    void dispatch_after(Duration delay, Runnable runnable) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main_thread; }
    Instant now() const override { return m_now; }
    SystemTime wall_now() const override { return m_wall_start + (m_now - m_start); }
    bool is_deterministic() const override { return true; }

    // Runs queued work until none is left that can run without time passing; true if any ran.
    bool run_until_idle();
    // The due instant of the earliest timer, if any.
    std::optional<Instant> next_timer() const;
    // Moves the clock to `instant` and queues the timers due by then (the clock never goes back).
    void set_now(Instant instant);
    void set_wall_clock(SystemTime time) { m_wall_start = time - (m_now - m_start); }
    size_t pending_timer_count() const { return m_timers.size(); }
    bool has_pending_work();

private:
    std::thread::id m_main_thread;
    Instant m_start;
    Instant m_now;
    SystemTime m_wall_start;
    std::mutex m_mutex;
    std::deque<Runnable> m_foreground;
    std::deque<Runnable> m_background;
    std::multimap<Instant, Runnable> m_timers;
};

} // namespace ui
