// What the main window brings up to date before it builds a frame: focus and pings, stale drags,
// the card records, rows and headings that fade, the glide, the filtered views' presence, the
// remembered view and the menus. Each step asks for another frame only while something moves.

#include <algorithm>

#include "app/bindings.h"
#include "app/main_window/main_window.h"
#include "app/main_window/sidebar_rows.h"
#include "ui/elements/drag.h"
#include "ui/window.h"

namespace quenza {

namespace {

constexpr auto created_row_motion = std::chrono::milliseconds(220);
constexpr auto glide_motion = std::chrono::milliseconds(160);

void record_card_change(Quenza& view, Cx& cx) {
    if (view.editing_task == view.last_editing) {
        return;
    }
    ui::Instant now = cx.app().now();
    if (view.last_editing) {
        view.editor_closing = { *view.last_editing, now };
    }
    if (view.editing_task) {
        view.editor_opening = { *view.editing_task, now };
        ++view.editor_changes;
        *view.card_height = std::nullopt;
    } else {
        view.editor_opening.reset();
    }
    view.last_editing = view.editing_task;
}

bool markers_moving(const MarkerMap& markers) {
    return std::ranges::any_of(markers, [](const auto& entry) { return entry.second.changed.has_value(); });
}

// The headings only change when the list does; while nothing fades or glides, a frame over an
// unchanged list keeps the last snapshot.
void keep_headings(Quenza& view, ui::Window& window, Cx& cx) {
    Quenza::VisibleListKey key = view.visible_list_key();
    bool idle = view.heading_exits.empty() && !view.sync_motion;
    if (!(idle && view.heading_frame && view.heading_key == key && !view.notes_shown &&
          !cx.app().reduce_motion())) {
        view.sync_heading_exits(cx);
        view.heading_key = std::move(key);
    }
    if (!view.heading_exits.empty()) {
        window.request_animation_frame();
    }
}

void keep_glide(Quenza& view, ui::Window& window, Cx& cx) {
    if (!view.sync_motion) {
        return;
    }
    const SyncMotion& motion = *view.sync_motion;
    if (!(motion.view == view.list_kind) || motion.list != view.list || view.notes_shown ||
        cx.app().now() - motion.start >= motion.delay + glide_motion || cx.app().reduce_motion()) {
        view.sync_motion.reset();
        return;
    }
    window.request_animation_frame();
}

void keep_menus(Quenza& view, Cx& cx) {
    bool started = view.selection_started();
    if (started != view.menus_started) {
        view.menus_started = started;
        cx.app().set_menus(app::menus(started));
    }
}

} // namespace

void frame_upkeep(Quenza& view, ui::Window& window, Cx& cx) {
    view.settle_list_value();
    // A ping fired at a task is acknowledged once the cursor leaves it.
    view.sync_task_focus(window.is_window_active(), cx);
    // A drag that ended without a drop that cleared it leaves no gap or hidden rows behind.
    if (!ui::has_active_drag(cx.app()) && (!view.dragged_ids.empty() || view.dragged_project ||
                                           view.task_slot || view.project_slot || view.drag_preview)) {
        view.clear_drag();
    }
    record_card_change(view, cx);
    ui::Instant now = cx.app().now();
    std::erase_if(view.created_tasks,
                  [&](const auto& entry) { return now - entry.second.started >= created_row_motion; });
    view.sync_filter_exits(cx);
    if (!view.filter_exits.empty()) {
        window.request_animation_frame();
    }
    view.sync_started_markers(cx);
    // Settled markers have nothing fading: no pass over a marker per row.
    if (!view.settled_markers_key &&
        (markers_moving(view.started_markers) || markers_moving(view.ping_markers))) {
        window.request_animation_frame();
    }
    keep_headings(view, window, cx);
    // The filtered views' presence; a current one that emptied gives way to another view.
    keep_sidebar_views(view, window, cx.app());
    view.settle_list_value();
    keep_glide(view, window, cx);
    view.remember_view(cx);
    keep_menus(view, cx);
}

} // namespace quenza
