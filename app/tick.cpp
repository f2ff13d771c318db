/*
 * Runs the main window's periodic work as a chain of one-shot timers. One tick takes a single
 * snapshot of the cloud status and carries it through the window and view handles, where it leads
 * either to a hand-off or to a refresh followed by the ping check. The two exclude each other
 * within a tick, because a hand-off replaces the store that the other steps read. The refresh
 * after a sync takes the same path from outside the timer and stands back while a hand-off is
 * pending.
 */
#include "app/tick.h"

#include <chrono>
#include <ctime>

#include "app/cloud_state.h"
#include "app/preferences.h"
#include "core/cloud/handoff.h"

namespace quenza::app {

bool is_ping_due(const store::Store& store, const store::Task& task, std::int64_t now) {
    // The comparison is strict, so a ping at 100 is already due when `now` is 100.
    if (task.completed || task.deleted || !task.ping_at || *task.ping_at > now) {
        return false;
    }
    if (task.project_id) {
        const store::Project* project = store.project(*task.project_id);
        // A project id the store cannot resolve silences the task just as a deleted project does.
        if (!project || project->deleted) {
            return false;
        }
    }
    return true;
}

// With pings at 300, 100 and 200, where the task at 100 is completed, the result is 200: a task
// that cannot come due does not lower the minimum.
std::optional<std::int64_t> earliest_ping(const store::Store& store) {
    std::optional<std::int64_t> earliest;
    for (const store::Task& task : store.tasks()) {
        // Due at its own ping time means due at any later time.
        if (task.ping_at && (!earliest || *task.ping_at < *earliest) &&
            is_ping_due(store, task, *task.ping_at)) {
            earliest = task.ping_at;
        }
    }
    return earliest;
}

Tick::Tick(std::filesystem::path default_database, ui::WindowHandle window, ui::Entity<Quenza> view,
           bridge::SignInBridge& sign_in)
    : m_default_database(std::move(default_database)), m_window(window), m_view(std::move(view)),
      m_sign_in(&sign_in) {}

bool Tick::run_once(ui::App& app, const std::function<void(ui::App&)>& refresh_settings) {
    // A preference write that met a lock is written once the lock is gone.
    if (auto* preferences = app.try_global<Preferences>()) {
        preferences->write_unsaved();
    }
    cloud::Cloud cloud = app.global<CloudState>().cloud;
    auto [busy, authorization] = cloud.take_authorization();
    m_sign_in->update(cloud, busy, std::move(authorization));
    cloud::Status status = cloud.snapshot();
    // Compared with the previous tick's text, so a lasting error does not redraw the view every
    // second.
    bool error_changed = status.error != m_last_error;
    m_last_error = status.error;

    auto updated = m_window.update(app, [&](ui::Window& window, ui::App& app) {
        m_view.update(app, [&](Quenza& view, Cx& cx) {
            // Quitting tries its own writes, and the store stays as it is until then.
            if (view.saving) {
                return;
            }
            if (error_changed) {
                cx.notify();
            }
            // Typing that met another process's lock is written once the lock is gone.
            view.retry_pending_writes(window, cx);
            if (status.handoff) {
                hand_off(view, window, cx, cloud, *status.handoff);
                // Refresh and pings wait for a later tick, also when the hand-off gave up early.
                return;
            }
            view.refresh_from_sync(status.database, window, cx);
            // The store's revision changes with every edit, so the earliest ping is looked
            // for again only after something changed, not every second.
            if (!m_next_ping || m_next_ping->revision != view.store.revision()) {
                // An empty result is cached as well, so a store without pings is not scanned again
                // until its revision moves.
                m_next_ping = NextPing { view.store.revision(), earliest_ping(view.store) };
            }
            auto now = static_cast<std::int64_t>(std::time(nullptr));
            if (m_next_ping->at && *m_next_ping->at <= now) {
                view.report(view.store.reconcile_pings(now), cx);
            }
        });
    });
    if (refresh_settings) {
        refresh_settings(app);
    }
    // Tells whether the window was reached, not whether work was done: a tick cut short by
    // `saving` still returns true and keeps the loop going.
    return updated.has_value();
}

// Settles what the view still holds against the old store, then swaps in the adopted one. An early
// return sends no HandoffDone, so a later tick tries again while the status still carries the
// hand-off.
void Tick::hand_off(Quenza& view, ui::Window& window, Cx& cx, const cloud::Cloud& cloud,
                    const std::pair<cloud::Attempt, std::string>& handoff) {
    if (view.dragged_project || !view.dragged_ids.empty() || view.pending.has_typing()) {
        return;
    }
    if (view.editing_task) {
        view.autosave_title(cx);
        // Checked after each autosave, so the store is not swapped while an error is showing.
        if (view.error) {
            return;
        }
        view.autosave_task_notes(cx);
        if (view.error) {
            return;
        }
    }
    if (view.notes_shown) {
        view.autosave_project_notes(cx);
        if (view.error) {
            return;
        }
    }
    auto end_sessions = [&] {
        // The exchange empties the field before recording, so a repeated call records nothing
        // twice.
        if (auto session = std::exchange(view.task_session, std::nullopt)) {
            view.store.record_task_session(std::move(*session));
        }
    };
    end_sessions();
    view.editing_task.reset();
    view.finish_new_task(window, cx);
    view.finish_new_project(window, cx);
    // Catches a task session that the two finish calls may have left behind.
    end_sessions();
    if (auto session = std::exchange(view.project_session, std::nullopt)) {
        view.store.record_project_session(std::move(*session));
    }
    // An entry still open here belongs to the old store, so the swap has to wait.
    if (view.new_task_open || view.new_project_open) {
        return;
    }
    auto adopted = cloud::handoff(view.store, m_default_database, handoff.second);
    if (!adopted) {
        view.error = "Couldn\u2019t adopt local account data: " + adopted.error().message();
        cx.notify();
        return;
    }
    // Read before the move below empties `adopted`; both cloud calls need the path.
    std::filesystem::path path = *adopted->path();
    view.store = std::move(*adopted);
    // Cursors, anchors and selections point at rows of the replaced store, so the view starts over
    // in the Inbox without them.
    view.list_kind.kind = ListKind::Inbox;
    view.cursor.reset();
    view.anchor.reset();
    view.trash_cursor.reset();
    view.trash_anchor.reset();
    view.selected_tasks.clear();
    view.selected_trash.clear();
    *view.scroll_request = std::nullopt;
    view.load_project_notes(cx);
    cloud.handoff_adopted(path);
    // Sent last, when the view already works on the new store, and with the attempt it answers.
    cloud.send(cloud::command::HandoffDone { handoff.first, path });
    cx.notify();
}

void refresh_after_sync(ui::App& app, ui::WindowHandle window, const ui::WeakEntity<Quenza>& view) {
    cloud::Status status = app.global<CloudState>().cloud.snapshot();
    if (status.handoff) {
        return;
    }
    (void)window.update(app, [&](ui::Window& window, ui::App& app) {
        (void)view.update(app, [&](Quenza& quenza, Cx& cx) {
            if (!quenza.saving) {
                quenza.refresh_from_sync(status.database, window, cx);
            }
        });
    });
}

void Tick::start(ui::App& app, Tick tick, std::function<void(ui::App&)> refresh_settings) {
    // Each tick schedules the next one when it is done, so ticks are at least a second apart.
    struct Loop {
        static void schedule(ui::App& app, std::shared_ptr<Tick> tick,
                             std::shared_ptr<std::function<void(ui::App&)>> refresh) {
            // The closure shares ownership of the tick, so its last error and cached ping survive
            // from one run to the next. Once no further run is scheduled, the last closure
            // releases both objects.
            app.spawn_after(std::chrono::seconds(1),
                            [tick, refresh](ui::App& app) {
                                if (tick->run_once(app, *refresh)) {
                                    schedule(app, tick, refresh);
                                }
                            })
                .detach();
        }
    };
    Loop::schedule(app, std::make_shared<Tick>(std::move(tick)),
                   std::make_shared<std::function<void(ui::App&)>>(std::move(refresh_settings)));
}

} // namespace quenza::app
