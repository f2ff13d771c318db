// Picking up what the sync worker wrote (or another account's database) without disturbing
// what the user is doing, and gliding the rows from where they were drawn.

#include <cmath>

#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// A refresh holds off until this long after the last list slide, editor close or task creation
// began, so their animations aren't cut short.
constexpr auto refresh_quiet = std::chrono::milliseconds(220);
constexpr float new_row_offset = -6.0F;
constexpr float glide_threshold = 0.01F;

// An instant later than `now` counts as zero elapsed and so as quiet. At exactly 220 ms the period
// is over, and without an instant there is none.
bool within_quiet_period(std::optional<ui::Instant> instant, ui::Instant now) {
    if (!instant) {
        return false;
    }
    auto elapsed = std::max(now - *instant, ui::Duration::zero());
    return elapsed < refresh_quiet;
}

// Compares the text of the paths, so "a/./b" equals "a/b", but links are not resolved. A store
// without a path matches nothing, which sends the refresh down the opening branch.
bool same_database(const std::optional<std::filesystem::path>& store_path,
                   const std::filesystem::path& database) {
    if (!store_path) {
        return false;
    }
    return store_path->lexically_normal() == database.lexically_normal();
}

} // namespace

// Does nothing while the user is in the middle of something, leaving the change for a later call.
// For the same database it merges changes into the open store and glides the rows; for another it
// replaces the store and drops state tied to the old one.
void Quenza::refresh_from_sync(const std::filesystem::path& database, ui::Window& window, Cx& cx) {
    // A part store has nothing to pick up: the read of the whole store takes in what the worker wrote.
    if (loading) {
        return;
    }
    const ui::Instant now = cx.now();
    bool creating = std::ranges::any_of(
        created_tasks, [&](const auto& entry) { return within_quiet_period(entry.second.started, now); });
    // Typing not yet written would be read back over with what the file still holds.
    if (editing_task || new_task_open || project_session || new_project_open || renaming_project ||
        pending.has_typing() || trash_target || menu_target ||
        within_quiet_period(slide_started[static_cast<size_t>(SlideKind::TaskList)], now) ||
        within_quiet_period(editor_closing ? editor_closing->second : std::nullopt, now) || creating ||
        (notes_shown && window.is_focused(list_notes.read(cx.app()).focus_handle)) || dragged_project ||
        !dragged_ids.empty()) {
        return;
    }

    const bool same = same_database(store.path(), database);
    // Most ticks find nothing new: answer that before measuring every row's position.
    if (same) {
        // The result has two layers: the outer one tells whether the check worked, the inner one
        // whether there is anything to read.
        auto pending = store.has_sync_changes();
        if (!pending) {
            error = fmt::format("Couldn’t refresh local content: {}", pending.error().message());
            cx.notify();
            return;
        }
        if (!*pending) {
            return;
        }
    }

    // Must be measured before the store changes, since afterwards the old layout can't be worked
    // out.
    Positions old_positions = list_positions(cx.app());
    // If an earlier glide is still running, rows are drawn away from their layout positions. A row
    // at 100 with offset 20 and progress 0.25 is drawn at 115, and the next glide has to start
    // there or the row would jump.
    if (sync_motion && sync_motion->view == list_kind && sync_motion->list == list) {
        float p = sync_motion->progress(now);
        for (auto& [item, y] : old_positions) {
            if (auto found = sync_motion->offsets.find(item); found != sync_motion->offsets.end()) {
                y += found->second.value_or(new_row_offset) * (1 - p);
            }
        }
    }

    bool reopened = false;
    if (same) {
        auto refreshed = store.refresh_from_sync();
        if (!refreshed) {
            error = fmt::format("Couldn’t refresh local content: {}", refreshed.error().message());
            cx.notify();
            return;
        }
        if (!*refreshed) {
            return;
        }
    } else {
        // Opened into a local first, so a failure leaves the current store in place.
        auto opened = Store::open(database);
        if (!opened) {
            error = fmt::format("Couldn’t refresh local content: {}", opened.error().message());
            cx.notify();
            return;
        }
        store = std::move(*opened);
        reopened = true;
    }

    *scroll_request = std::nullopt;
    // Only now, since the old motion's offsets were needed above.
    sync_motion.reset();
    if (reopened) {
        ping_markers.clear();
        filter_exits.clear();
        heading_exits.clear();
        filter_members.reset();
        heading_frame.reset();
    }
    sync_filter_exits(cx);
    if (!reopened && !notes_shown && !cx.app().reduce_motion()) {
        Positions new_positions = list_positions(cx.app());
        std::map<ListItem, std::optional<float>> offsets;
        for (const auto& [item, y] : new_positions) {
            auto old = old_positions.find(item);
            // An empty offset marks a row that wasn't there before; it starts from
            // `new_row_offset`. A row going from 80 to 100 gets -20, so it starts where it was.
            if (old == old_positions.end()) {
                offsets[item] = std::nullopt;
            } else if (std::abs(old->second - y) > glide_threshold) {
                offsets[item] = old->second - y;
            }
        }
        if (!offsets.empty()) {
            sync_motion =
                SyncMotion { list_kind, list, now, std::chrono::milliseconds(0), std::move(offsets) };
        }
    }
    if (list_kind.kind == ListKind::Project) {
        const Project* shown = list_kind.project ? store.project(*list_kind.project) : nullptr;
        if (!shown || shown->deleted) {
            // The glide was measured for the project's list, so it must not run on the list shown
            // instead.
            switch_to_now();
            sync_motion.reset();
        }
    }
    // The same store keeps its ids, so only rows that went out of view leave the selection. Ids
    // from another database can't be carried over, so everything is cleared.
    if (!reopened) {
        retain_visible_selection();
        std::vector<TrashItem> visible = visible_trash_items();
        auto is_visible = [&](const TrashItem& item) {
            return std::ranges::find(visible, item) != visible.end();
        };
        std::erase_if(selected_trash, [&](const TrashItem& item) { return !is_visible(item); });
        if (trash_cursor && !is_visible(*trash_cursor)) {
            trash_cursor.reset();
        }
        if (trash_anchor && !is_visible(*trash_anchor)) {
            trash_anchor.reset();
        }
    } else {
        clear_selections();
        completing.clear();
    }
    load_project_notes(cx);
    cx.notify();
}

} // namespace quenza
