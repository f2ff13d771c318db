// Which tasks hold the cursor or the editor (and acknowledging a fired ping when they lose
// it), whether the selection is started, and a click beside the rows.

#include <compare>
#include <set>

#include "app/main_view/quenza.h"

namespace quenza {

// Rebuilds the set of focused tasks, compares it with the previous one and acknowledges the pings
// of tasks that dropped out. The other methods work on the same cursor, selection and scroll
// request: one asks whether the whole selection is started, one scrolls a requested row into view
// over two frames, and one ends editing and clears them all. Clearing the cursor there is what
// makes a task lose focus at the next sync.
void Quenza::sync_task_focus(bool window_active, Cx& cx) {
    std::optional<std::string> path = store_path();
    std::map<std::pair<std::optional<std::string>, std::string>, bool> fresh;
    // When tracking is off, the fresh map stays empty, so every task held until now counts as
    // having lost focus. A menu target keeps tracking on while the window is inactive.
    bool tracking = (window_active || menu_target) && !notes_shown && !new_task_open && !new_project_open &&
                    !renaming_project;
    if (tracking) {
        std::optional<TaskId> target = editing_task ? editing_task : cursor;
        std::set<TaskId> selected(selected_tasks.begin(), selected_tasks.end());
        // Runs every frame: with the list's row index only the target and the selection are
        // looked at, else one lookup per row.
        std::vector<const Task*> candidates;
        if (const auto* index = visible_row_index()) {
            std::set<TaskId> wanted = selected;
            if (target) {
                wanted.insert(*target);
            }
            for (TaskId id : wanted) {
                if (index->contains(id)) {
                    if (const Task* task = store.task(id)) {
                        candidates.push_back(task);
                    }
                }
            }
        } else {
            candidates = visible_rows();
        }
        for (const Task* task : candidates) {
            if (target != task->id && !selected.contains(task->id)) {
                continue;
            }
            // The store path is part of the key, so tasks held in a previously open store are not
            // looked up in this one.
            auto key = std::pair(path, task->sid);
            if (target == task->id) {
                auto old = focused_tasks.find(key);
                // Only the target can enter the map, starting as false. A task that is merely
                // selected stays if it was already held, so extending a selection does not focus
                // its other tasks.
                fresh[key] = old != focused_tasks.end() && old->second;
            } else {
                if (auto old = focused_tasks.find(key); old != focused_tasks.end()) {
                    fresh[key] = old->second;
                }
            }
        }
    }
    // Swapped in before the loop, which tests each old key against the new map.
    auto old = std::exchange(focused_tasks, std::move(fresh));
    for (const auto& [key, ping_kept] : old) {
        if (ping_kept || key.first != path || focused_tasks.contains(key)) {
            continue;
        }
        for (const Task& task : store.tasks()) {
            if (task.sid != key.second) {
                continue;
            }
            if (task.pinged) {
                // The id is copied before the store changes, and the loop over its tasks ends
                // right after, so the reference is not used again.
                TaskId id = task.id;
                report(store.acknowledge_ping(id), cx);
                sync_filter_exits(cx);
            }
            break;
        }
    }
}

bool Quenza::selection_started() const {
    if (notes_shown) {
        return false;
    }
    std::vector<TaskId> ids = selected_task_ids();
    // Needs its own test, as all_of is true for an empty list.
    if (ids.empty()) {
        return false;
    }
    return std::ranges::all_of(ids, [&](TaskId id) {
        const Task* task = store.task(id);
        return task && task->started;
    });
}

void Quenza::scroll_row_into_view(const ListItem& item, ui::Bounds<float> row, ui::Window& window) {
    if (*scroll_request != item) {
        return;
    }
    ui::Bounds<ui::Pixels> viewport = list_scroll.bounds();
    float top = viewport.origin.y.value;
    float bottom = top + viewport.size.height.value;
    float row_bottom = row.origin.y + row.size.height;
    float change = 0;
    // For a viewport from 100 to 500, a row at 80 gives +20 and one ending at 520 gives -20. The
    // top is tested first, so it wins for a row that sticks out at both ends. A row fully inside
    // just settles the request.
    if (std::strong_order(row.origin.y, top) < 0) {
        change = top - row.origin.y;
    } else if (std::strong_order(row_bottom, bottom) > 0) {
        change = bottom - row_bottom;
    } else {
        *scroll_request = std::nullopt;
        return;
    }
    ui::Point<ui::Pixels> target = list_scroll.offset();
    target.y = ui::Pixels(target.y.value + change);
    // The request stays set until the next frame and is checked again there, so one cleared or
    // replaced meanwhile does not scroll.
    window.on_next_frame(
        [request = scroll_request, item, scroll = list_scroll, target](ui::Window& window, ui::App&) mutable {
            if (*request != item) {
                return;
            }
            *request = std::nullopt;
            scroll.set_offset(target);
            window.refresh();
        });
}

void Quenza::clickaway(ui::Window& window, Cx& cx) {
    if (editing_task) {
        // With an error showing, the click changes nothing and the editor stays open.
        if (error) {
            return;
        }
        end_task_session();
        editing_task.reset();
        list_focus.focus(window);
        cx.notify();
    } else if (new_task_open) {
        finish_new_task(window, cx);
        // Still open after the attempt to finish, the new task keeps the click from clearing the
        // selection.
        if (new_task_open) {
            return;
        }
    }
    cursor.reset();
    anchor.reset();
    selected_tasks.clear();
    selected_trash.clear();
    trash_cursor.reset();
    trash_anchor.reset();
    trash_target.reset();
    *scroll_request = std::nullopt;
    list_focus.focus(window);
    cx.notify();
}

} // namespace quenza
