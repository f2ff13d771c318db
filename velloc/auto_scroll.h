#pragma once

// Edge auto-scroll during a drag: a pointer in the 16 px zone at the top or bottom edge of a
// scrollable area (or beyond it) scrolls the content every 16 ms, faster the further out it is,
// until the owner stops it. An owner embeds one `AutoScroll`, feeds it the per-tick amount on
// every pointer move with `set` and gives it the callback that says what one tick does for that
// owner. Main thread only: the amount is a single-thread cell shared with the tick task.

#include <chrono>
#include <memory>
#include <optional>

#include "ui/context.h"
#include "ui/geometry/geometry.h"
#include "ui/task.h"

namespace velloc {

class AutoScroll {
public:
    static constexpr auto tick_interval = std::chrono::milliseconds(16);

    // The speed in pixels per tick for a pointer at `y`: positive near the bottom edge (towards
    // the end of the content), negative near the top; none away from both edges.
    static std::optional<float> compute_delta(ui::Bounds<ui::Pixels> bounds, float y);

    // Stores the amount; none also cancels the task. An amount with no running task starts the
    // tick task, which calls `tick(T&, float amount, ui::Context<T>&) -> bool` (false ends it)
    // every 16 ms while the owner lives; a running task reads the new amount at its next tick.
    template<typename T, typename Tick> void set(std::optional<float> amount, ui::Context<T>& cx, Tick tick);
    // Stores none, cancels the task and forgets the last position.
    void stop();
    std::optional<float> delta() const { return *m_shared; }
    bool is_running() const { return m_task && m_task->is_pending(); }

    // The last pointer position of the drag, for ticks when the pointer stands still.
    std::optional<ui::Point<ui::Pixels>> last_position;

private:
    using Cell = std::optional<float>;

    template<typename T, typename Tick>
    static ui::Task<void> task_loop(std::shared_ptr<Cell> shared, ui::WeakEntity<T> owner, Tick tick,
                                    ui::App& app);

    std::optional<ui::Task<void>> m_task;
    std::shared_ptr<Cell> m_shared { std::make_shared<Cell>() };
};

template<typename T, typename Tick>
void AutoScroll::set(std::optional<float> amount, ui::Context<T>& cx, Tick tick) {
    *m_shared = amount;
    if (!amount) {
        m_task.reset();
        return;
    }
    if (is_running()) {
        return;
    }
    m_task.emplace(
        cx.app().spawn_async([shared = m_shared, owner = cx.weak_entity(), tick = std::move(tick)](
                                 ui::App& app) mutable { return task_loop(shared, owner, tick, app); }));
}

template<typename T, typename Tick>
ui::Task<void> AutoScroll::task_loop(std::shared_ptr<Cell> shared, ui::WeakEntity<T> owner, Tick tick,
                                     ui::App& app) {
    while (true) {
        co_await app.timer(tick_interval);
        std::optional<float> amount = *shared;
        if (!amount) {
            co_return;
        }
        auto kept =
            owner.update(app, [&](T& state, ui::Context<T>& cx) { return bool(tick(state, *amount, cx)); });
        if (!kept || !*kept) {
            co_return;
        }
    }
}

} // namespace velloc
