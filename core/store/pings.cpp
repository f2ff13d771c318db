// Ping operations: set, clear, acknowledge, and let waiting pings fall due.

#include <algorithm>

#include "core/store/store.h"

namespace quenza::store {

Result<void> Store::ping_many(const TaskIds& ids, std::optional<std::int64_t> at) {
    return fresh([&]() -> Result<void> {
        TRY(selected_tasks(ids));
        if (at && *at < 0) {
            return base::fail("Invalid ping timestamp");
        }
        return change_tasks(ids, [&](Task& task) {
            if (task.completed) {
                return;
            }
            task.pinged = !at;
            task.ping_at = at;
        });
    });
}

Result<void> Store::clear_pings_many(const TaskIds& ids) {
    return fresh([&]() -> Result<void> {
        TRY(selected_tasks(ids));
        return change_tasks(ids, [](Task& task) {
            task.pinged = false;
            task.ping_at.reset();
        });
    });
}

Result<void> Store::acknowledge_ping(std::int64_t id) {
    // Only a ping the user was shown is acknowledged; one that fell due elsewhere since stays.
    auto* found = task(id);
    if (!found || !found->pinged) {
        return {};
    }
    // The time stays, so the task remembers when it was due.
    return fresh([&] { return change_tasks({ id }, [](Task& task) { task.pinged = false; }); });
}

Result<void> Store::reconcile_pings(std::int64_t now) {
    return fresh([&]() -> Result<void> {
        TaskIds due;
        for (auto& task : m_tasks) {
            if (is_active(task) && task.ping_at && *task.ping_at <= now) {
                due.push_back(task.id);
            }
        }
        if (due.empty()) {
            return {};
        }
        return ping_many(due, std::nullopt);
    });
}

} // namespace quenza::store
