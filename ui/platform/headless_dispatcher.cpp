/*
 * Runs foreground, background and delayed work on whichever thread calls run_until_idle, against a
 * clock that moves only through set_now. Timers wait in due order until set_now reaches them, then
 * join the foreground queue, so a caller advances the clock first and drains the queues
 * afterwards. The mutex guards the two queues.
 */
#include "ui/platform/headless_dispatcher.h"

namespace ui {

namespace {
// A fixed wall-clock start keeps anything derived from the date reproducible:
// 2026-01-05 09:00:00 UTC, a Monday morning.
constexpr std::chrono::seconds headless_epoch { 1767603600 };
} // namespace

HeadlessDispatcher::HeadlessDispatcher()
    : m_main_thread(std::this_thread::get_id()), m_start(Instant {} + std::chrono::hours(1)), m_now(m_start),
      m_wall_start(SystemTime(headless_epoch)) {}

void HeadlessDispatcher::dispatch_on_main(Runnable runnable) {
    std::lock_guard lock(m_mutex);
    m_foreground.push_back(std::move(runnable));
}

void HeadlessDispatcher::dispatch_background(Runnable runnable) {
    std::lock_guard lock(m_mutex);
    m_background.push_back(std::move(runnable));
}

void HeadlessDispatcher::dispatch_after(Duration delay, Runnable runnable) {
    if (delay <= Duration::zero()) {
        dispatch_on_main(std::move(runnable));
        return;
    }
    m_timers.emplace(m_now + delay, std::move(runnable));
}

bool HeadlessDispatcher::has_pending_work() {
    std::lock_guard lock(m_mutex);
    // Waiting timers do not count as pending; next_timer reports those.
    return !m_foreground.empty() || !m_background.empty();
}

bool HeadlessDispatcher::run_until_idle() {
    bool ran = false;
    while (true) {
        Runnable next;
        {
            // The lock ends before the task runs, so a task can dispatch more work without
            // deadlocking. Foreground work is checked again after each background task.
            std::lock_guard lock(m_mutex);
            if (!m_foreground.empty()) {
                next = std::move(m_foreground.front());
                m_foreground.pop_front();
            } else if (!m_background.empty()) {
                next = std::move(m_background.front());
                m_background.pop_front();
            } else {
                return ran;
            }
        }
        next();
        ran = true;
    }
}

std::optional<Instant> HeadlessDispatcher::next_timer() const {
    if (m_timers.empty()) {
        return std::nullopt;
    }
    return m_timers.begin()->first;
}

void HeadlessDispatcher::set_now(Instant instant) {
    // An earlier instant leaves the clock where it is.
    if (instant > m_now) {
        m_now = instant;
    }
    while (!m_timers.empty() && m_timers.begin()->first <= m_now) {
        auto node = m_timers.extract(m_timers.begin());
        dispatch_on_main(std::move(node.mapped()));
    }
}

} // namespace ui
