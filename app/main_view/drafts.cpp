// The new-task draft, the project-name row (new project, subproject or rename), Save and
// Escape.

#include <algorithm>

#include "app/main_view/design_metrics.h"
#include "app/main_view/quenza.h"

namespace quenza {

// Opens an empty draft, either after the task under the cursor or at the top. The anchor is worked
// out first, because the later steps change the list and clear the selection it depends on.
void Quenza::new_task(ui::Window& window, Cx& cx) {
    // Pressed again to add the next task: the typed draft is added first, as Enter adds it, so
    // the next draft opens after it. A draft that could not be stored keeps its text.
    if (new_task_open && !is_blank(field_text(new_task_title, cx.app()))) {
        finish_new_task(window, cx);
        // Still open means that the write failed. After a successful one the cursor and the
        // selection are on the task just created, so it becomes the anchor of the next draft.
        if (new_task_open) {
            return;
        }
    }
    std::optional<TaskId> draft_anchor;
    // A cursor alone is not enough: without a selection, with the notes shown, or with the task
    // hidden from the list, the draft goes to the top.
    if (cursor && !selected_tasks.empty() && !notes_shown) {
        for (const Task* task : visible_tasks()) {
            if (task->id == *cursor) {
                draft_anchor = cursor;
                break;
            }
        }
    }
    end_task_session();
    editing_task.reset();
    if (list_kind.kind == ListKind::Archive || list_kind.kind == ListKind::Trash) {
        switch_to_now();
        list = ListChoice::Now;
        // An archived or trashed row has no place in Now: a draft after it would be drawn
        // nowhere while the user types into it.
        if (draft_anchor) {
            const auto& shown = visible_rows();
            bool still_shown = std::any_of(shown.begin(), shown.end(),
                                           [&](const Task* task) { return task->id == *draft_anchor; });
            if (!still_shown) {
                draft_anchor.reset();
            }
        }
    }
    if (notes_shown) {
        end_project_session();
        notes_shown = false;
        list = ListChoice::Now;
    }
    if (new_project_open) {
        finish_new_project(window, cx);
    }
    // Each draft gets fresh measurement holders instead of cleared ones, so a copy of the old
    // pointers can no longer change the sizes of this draft. The generation number tells the
    // drafts apart.
    ++draft_generation;
    draft_title_height = std::make_shared<std::optional<float>>();
    draft_bounds = std::make_shared<std::optional<ui::Bounds<float>>>();
    draft_notes_height = std::make_shared<std::optional<float>>();
    draft_height = std::make_shared<std::optional<float>>();
    draft_progress = std::make_shared<std::optional<float>>();
    new_task_open = true;
    pending.new_task = false;
    draft_follow_frames = 2;
    draft_followed_height.reset();
    draft_after = draft_anchor;
    draft_project.reset();
    // The draft takes over the project of its anchor if that project is still live. Without an
    // anchor it belongs to the project being viewed, and in other lists to none.
    if (draft_anchor) {
        if (const Task* anchor_task = store.task(*draft_anchor)) {
            draft_project = is_live_project(anchor_task->project_id) ? anchor_task->project_id : std::nullopt;
        }
    } else if (list_kind.kind == ListKind::Project) {
        draft_project = list_kind.project;
    }
    clear_selections();
    completing.clear();
    // A draft without an anchor sits at the top, so the list scrolls there to show it.
    if (!draft_anchor) {
        list_scroll.set_offset({});
    }
    set_field(new_task_title, "", cx.app());
    focus_field(new_task_title, window, cx.app());
    set_field(new_task_notes, "", cx.app());
    cx.notify();
}

// Closes the draft: a blank title discards it, even if notes were typed, and any other title is
// written. If the write fails, the draft stays open with its text and keeps the focus.
void Quenza::finish_new_task(ui::Window& window, Cx& cx) {
    if (!new_task_open) {
        return;
    }
    if (is_blank(field_text(new_task_title, cx.app()))) {
        // The keys typed next go to the list, not to the field that is no longer drawn.
        if (window.is_focused(new_task_title.read(cx.app()).focus_handle)) {
            list_focus.focus(window);
        }
        new_task_open = false;
        pending.new_task = false;
        draft_after.reset();
        draft_project.reset();
        error.reset();
        cx.notify();
        return;
    }
    // Read before the write, because `write_new_task` empties `draft_after`.
    bool at_top = !draft_after;
    if (!write_new_task(cx)) {
        return;
    }
    list_focus.focus(window);
    if (at_top) {
        list_scroll.set_offset({});
    }
}

// Stores the draft and returns the id of the new task, or nothing on failure. The fields are
// cleared and the draft is closed only after success, so typed text survives a failed attempt.
std::optional<TaskId> Quenza::write_new_task(Cx& cx) {
    std::string title = field_text(new_task_title, cx.app());
    std::optional<TaskId> after = std::exchange(draft_after, std::nullopt);
    std::string notes = field_text(new_task_notes, cx.app());
    begin_typed_write();
    base::Result<std::int64_t> created = [&]() -> base::Result<std::int64_t> {
        if (after) {
            const Task* anchor_task = store.task(*after);
            // The new task joins the list of its anchor, which may differ from the current one;
            // `list` is used if the anchor no longer exists.
            ListChoice anchor_list = anchor_task ? anchor_task->list : list;
            return store.create_after(title, notes, draft_project, anchor_list, *after, by_project());
        }
        return store.create_with_notes(title, notes, draft_project, list);
    }();
    if (created) {
        // A task created in Pings, Flagged or Started also gets the mark of that view, as it would
        // not belong there otherwise. If this second step fails, the whole creation counts as
        // failed: `end_typed_write` receives false and no id is returned.
        base::Result<void> follow_up {};
        if (list_kind.kind == ListKind::Pings) {
            follow_up = store.ping_created(*created);
        } else if (list_kind.kind == ListKind::Flagged) {
            follow_up = store.flag_created(*created);
        } else if (list_kind.kind == ListKind::Started) {
            follow_up = store.start_created(*created);
        }
        if (!follow_up) {
            created = std::unexpected(follow_up.error());
        }
    }
    end_typed_write(created.has_value());
    std::optional<TaskId> id = report_id(created, cx);
    // Another process may hold the database: the tick tries again until the task is stored.
    pending.new_task = !id;
    if (!id) {
        return std::nullopt;
    }
    // Starts from the measured height of the draft card, or from a plain row height if the card
    // was never measured.
    float card_height = draft_bounds->has_value() ? (*draft_bounds)->size.height : task_row_height(cx.app());
    created_tasks[*id] = CreatedTask { cx.now(), card_height, *draft_notes_height, draft_generation };
    created_on_enter = enter_down;
    new_task_open = false;
    draft_project.reset();
    *scroll_request = std::nullopt;
    cursor = *id;
    anchor = *id;
    selected_tasks = { *id };
    set_field(new_task_title, "", cx.app());
    set_field(new_task_notes, "", cx.app());
    return id;
}

// Opens an empty name row for a top-level project; `draft_parent` and `renaming_project` are both
// cleared. Returns false only if a name already typed could not be stored, and then nothing else
// has changed.
bool Quenza::start_new_project(ui::Window& window, Cx& cx) {
    // A name typed into the open row is kept, as a click elsewhere keeps it; a row whose name
    // could not be stored stays as it is.
    if (new_project_open) {
        finish_new_project(window, cx);
        if (new_project_open) {
            return false;
        }
    }
    end_task_session();
    editing_task.reset();
    if (new_task_open) {
        finish_new_task(window, cx);
    }
    new_project_open = true;
    pending.project_name = false;
    name_follow_frames = 2;
    draft_parent.reset();
    renaming_project.reset();
    set_field(project_name, "", cx.app());
    focus_field(project_name, window, cx.app());
    cx.notify();
    return true;
}

// A blank name closes the row without writing, so a rename that was emptied leaves the project
// with its old title. The focus moves to the list only after a successful write.
void Quenza::finish_new_project(ui::Window& window, Cx& cx) {
    if (!new_project_open) {
        return;
    }
    if (is_blank(field_text(project_name, cx.app()))) {
        new_project_open = false;
        pending.project_name = false;
        renaming_project.reset();
        error.reset();
        cx.notify();
        return;
    }
    if (write_project_name(cx)) {
        list_focus.focus(window);
    }
}

// One row serves both renaming and creating, and `renaming_project` decides which it is. On
// failure the row stays open with its text.
std::optional<ProjectId> Quenza::write_project_name(Cx& cx) {
    std::string name = field_text(project_name, cx.app());
    flush_sessions();
    std::optional<ProjectId> id;
    // Remembered now, because `renaming_project` is cleared before this is needed.
    bool created = !renaming_project;
    begin_typed_write();
    if (renaming_project) {
        auto renamed = store.rename_project(*renaming_project, name);
        end_typed_write(renamed.has_value());
        if (report(renamed, cx)) {
            id = renaming_project;
        }
    } else {
        auto made = store.create_subproject(name, draft_parent);
        end_typed_write(made.has_value());
        id = report_id(made, cx);
    }
    // Another process may hold the database: the tick tries again until the name is stored.
    pending.project_name = !id;
    if (!id) {
        return std::nullopt;
    }
    new_project_open = false;
    draft_parent.reset();
    renaming_project.reset();
    // A new project is opened at once; a rename leaves the user in the current view.
    if (created) {
        list_kind = View { ListKind::Project, *id };
        clear_selections();
    }
    set_field(project_name, "", cx.app());
    return id;
}

// Finishes one thing per call, in this order: the task being edited, the draft, the name row.
void Quenza::save(ui::Window& window, Cx& cx) {
    if (editing_task) {
        end_task_session();
        editing_task.reset();
        list_focus.focus(window);
        cx.notify();
    } else if (new_task_open) {
        finish_new_task(window, cx);
    } else if (new_project_open) {
        finish_new_project(window, cx);
    }
}

// Undoes one layer per press: an open or pending menu first, then a drag, and only then drafts,
// edits and selections.
void Quenza::cancel(bool drag_was_active, ui::Window& window, Cx& cx) {
    if (menu_target) {
        shown_menu.reset();
        // Emptying this also stops a popup that has not opened yet, since its callback compares
        // against it.
        menu_target.reset();
        cx.notify();
        return;
    }
    if (drag_was_active) {
        clear_drag();
        cx.notify();
        return;
    }
    // The selection is cleared only if nothing was being typed, so the first Escape leaves the
    // editor and a second one drops the selection.
    if (!editing_task && !new_task_open && !new_project_open && !renaming_project) {
        clear_selections();
        trash_target.reset();
    }
    flush_sessions();
    editing_task.reset();
    new_task_open = false;
    new_project_open = false;
    // With these flags off, the tick no longer tries to store a draft or name that the user has
    // just dismissed.
    pending.new_task = false;
    pending.project_name = false;
    draft_project.reset();
    draft_after.reset();
    renaming_project.reset();
    error.reset();
    list_focus.focus(window);
    cx.notify();
}

} // namespace quenza
