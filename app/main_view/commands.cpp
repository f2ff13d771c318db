// The commands on tasks, projects and Trash: each checks its view, ends the editing sessions,
// makes one store call, reports it and repairs the selection. Also the title editor, undo
// and redo, and opening links.

#include <algorithm>

#include "app/main_view/design_metrics.h"
#include "app/main_view/links.h"
#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// Archive and Trash are the two views refused here. Flagging, starting, choosing a list and
// pinging ask this first, so those commands do nothing there.
bool is_list_view(ListKind kind) {
    return kind != ListKind::Archive && kind != ListKind::Trash;
}

} // namespace

// Moves the editor to another task. The old session ends first, because begin_task_session returns
// early while one is still held and the new task would then get none.
void Quenza::begin_edit(TaskId id, ui::Window& window, Cx& cx) {
    if (editing_task == id) {
        return;
    }
    end_task_session();
    editing_task.reset();
    finish_new_task(window, cx);
    // A draft still open after finish_new_task was not put away, so the switch stops here with no
    // task in the editor and the draft stays on screen.
    if (new_task_open) {
        return;
    }
    const Task* task = store.task(id);
    if (!task) {
        return;
    }
    editing_task = id;
    *scroll_request = std::nullopt;
    cursor = id;
    anchor = id;
    selected_tasks = { id };
    set_field(task_title, task->title, cx.app());
    focus_field(task_title, window, cx.app());
    set_field(task_notes, store.task(id)->notes, cx.app());
    // Moving the editor from one task to another leaves the title field focused, so no focus
    // event would start the new task's session and its typing would leave no undo step.
    begin_task_session();
    cx.notify();
}

// Brings the view back in line with the store after undo or redo. Running row and heading
// animations are dropped because they describe a list that may have just changed, and the notes
// and editor fields are filled again from the stored values.
void Quenza::sync_after_history(Cx& cx) {
    sidebar_closing_gaps.clear();
    sync_motion.reset();
    heading_frame.reset();
    heading_exits.clear();
    if (list_kind.kind == ListKind::Project) {
        const Project* project = list_kind.project ? store.project(*list_kind.project) : nullptr;
        if (!project || project->deleted) {
            switch_to_now();
        }
    }
    if (notes_shown) {
        load_project_notes(cx);
    }
    if (editing_task) {
        if (const Task* task = store.task(*editing_task)) {
            // Both strings are copied before either field is set, so nothing is read through the
            // task pointer once set_field has run.
            std::string title = task->title;
            std::string notes = task->notes;
            set_field(task_title, std::move(title), cx.app());
            set_field(task_notes, std::move(notes), cx.app());
        } else {
            editing_task.reset();
        }
    }
    cx.notify();
}

// Flushing comes first so that typing still in a session becomes an undo step of its own. Undo
// pressed straight after editing a title then takes back that edit, not the command before it. The
// view is repaired even when the store reports an error.
void Quenza::undo(ui::Window&, Cx& cx) {
    flush_sessions();
    report(store.undo(), cx);
    completing.clear();
    sync_filter_exits(cx);
    retain_visible_selection();
    sync_after_history(cx);
}

void Quenza::redo(ui::Window&, Cx& cx) {
    flush_sessions();
    report(store.redo(), cx);
    completing.clear();
    sync_filter_exits(cx);
    retain_visible_selection();
    sync_after_history(cx);
}

void Quenza::open_task_link(std::string_view url, Cx& cx) {
    cx.open_url(url);
}

// Works on the cursor's row, and only while that row is among the visible tasks. Notes without a
// web address end the command before the ping is touched, so a pinged task stays pinged unless
// there is a link to open.
void Quenza::open_selected_link(ui::Window&, Cx& cx) {
    if (notes_shown || !cursor) {
        return;
    }
    std::vector<const Task*> tasks = visible_tasks();
    auto found = std::ranges::find_if(tasks, [&](const Task* t) { return t->id == *cursor; });
    if (found == tasks.end()) {
        return;
    }
    auto url = first_http_url((*found)->notes);
    if (!url) {
        return;
    }
    if ((*found)->pinged) {
        report(store.acknowledge_ping(*cursor), cx);
        sync_filter_exits(cx);
    }
    open_task_link(*url, cx);
}

void Quenza::start_task_and_open_link(TaskId id, std::string_view url, ui::Window&, Cx& cx) {
    // A string_view owns no text, so the address is copied before store calls that could change
    // the notes it may point into.
    std::string link(url);
    if (const Task* task = store.task(id); task && task->pinged) {
        report(store.acknowledge_ping(id), cx);
        sync_filter_exits(cx);
    }
    const Task* task = store.task(id);
    // A completed task is not started again, but its link still opens. For any other task a
    // refused start also stops the link.
    if (!task || !task->completed) {
        flush_sessions();
        if (!report(store.start_many({ id }), cx)) {
            return;
        }
    }
    open_task_link(link, cx);
}

// The editor closes before the targets are gathered, so it closes even when nothing is selected.
// If the store refuses, selection and focus stay as they were.
void Quenza::toggle_flagged(ui::Window& window, Cx& cx) {
    if (!is_list_view(list_kind.kind) || notes_shown) {
        return;
    }
    flush_sessions();
    editing_task.reset();
    std::vector<TaskId> targets = selected_task_ids();
    if (targets.empty()) {
        return;
    }
    if (report(store.toggle_flagged_many(targets), cx)) {
        sync_filter_exits(cx);
        retain_visible_selection();
        list_focus.focus(window);
    }
}

void Quenza::toggle_started(ui::Window& window, Cx& cx) {
    if (!is_list_view(list_kind.kind) || notes_shown) {
        return;
    }
    flush_sessions();
    editing_task.reset();
    std::vector<TaskId> targets = selected_task_ids();
    if (targets.empty()) {
        return;
    }
    if (report(store.toggle_started_many(targets), cx)) {
        sync_filter_exits(cx);
        retain_visible_selection();
        completing.clear();
        list_focus.focus(window);
    }
}

// Acts on the given row and not on the selection, so it leaves an open editor and the keyboard
// focus alone. Completed tasks are ignored.
void Quenza::toggle_started_task(TaskId id, ui::Window&, Cx& cx) {
    const Task* task = store.task(id);
    if (!task || task->completed) {
        return;
    }
    flush_sessions();
    if (report(store.toggle_started(id), cx)) {
        sync_filter_exits(cx);
        retain_visible_selection();
    }
}

void Quenza::set_task_list(ListChoice choice, ui::Window& window, Cx& cx) {
    std::optional<TaskId> key = selected_tasks.empty() ? cursor : std::optional(selected_tasks.front());
    if (!is_list_view(list_kind.kind) || notes_shown || !key) {
        return;
    }
    flush_sessions();
    editing_task.reset();
    // With tasks 4 and 7 selected, the key is one of them and selected_task_ids supplies the ids.
    // With nothing selected and the cursor on 9, the key is not in the selection and 9 alone is
    // changed.
    bool key_selected = std::ranges::find(selected_tasks, *key) != selected_tasks.end();
    std::vector<TaskId> ids = key_selected ? selected_task_ids() : std::vector<TaskId> { *key };
    if (report(store.set_list_many(ids, choice), cx)) {
        retain_visible_selection();
        completing.clear();
        list_focus.focus(window);
    }
}

void Quenza::ping_now(ui::Window& window, Cx& cx) {
    std::vector<TaskId> targets = selected_task_ids();
    if (!is_list_view(list_kind.kind) || notes_shown || targets.empty()) {
        return;
    }
    flush_sessions();
    editing_task.reset();
    // The guard above ensures there is a first target to fall back on. With targets 4 and 7, a
    // cursor on 7 gives 7, while a cursor on 9 gives 4.
    TaskId clicked =
        cursor && std::ranges::find(targets, *cursor) != targets.end() ? *cursor : targets.front();
    task_menu_action(TaskMenuAction { { TaskMenuCommand::Kind::PingNow, {} }, targets, clicked }, window, cx);
}

void Quenza::complete(ui::Window& window, Cx& cx) {
    std::optional<TaskId> key = selected_tasks.empty() ? cursor : std::optional(selected_tasks.front());
    if (key) {
        toggle(*key, window, cx);
    }
}

void Quenza::edit_task(ui::Window& window, Cx& cx) {
    if (cursor) {
        begin_edit(*cursor, window, cx);
    }
}

void Quenza::delete_tasks(ui::Window& window, Cx& cx) {
    std::vector<TaskId> targets = selected_task_ids();
    if (targets.empty()) {
        return;
    }
    flush_sessions();
    editing_task.reset();
    // Row positions and the next selection are both worked out while the doomed rows are still
    // listed. After the delete there would be no old place to slide from and no neighbour to find.
    Positions positions = list_positions(cx.app());
    std::optional<TaskId> successor = selection_after_removal(targets);
    if (!report(store.delete_many(targets), cx)) {
        return;
    }
    editing_task.reset();
    completing.clear();
    clear_selections();
    cursor = successor;
    anchor = successor;
    if (successor) {
        selected_tasks = { *successor };
    }
    slide_from(positions, cx);
    list_focus.focus(window);
}

// Moves the selection if the cursor is in it, otherwise the cursor's task alone: with 4 and 7
// selected and the cursor on 9, only 9 moves and becomes the selection. An empty project takes the
// tasks out of their project.
void Quenza::move_project_action(std::optional<ProjectId> project, ui::Window& window, Cx& cx) {
    if (!cursor) {
        return;
    }
    flush_sessions();
    bool editor_on_cursor = editing_task == cursor;
    bool cursor_selected = std::ranges::find(selected_tasks, *cursor) != selected_tasks.end();
    std::vector<TaskId> ids = cursor_selected ? selected_task_ids() : std::vector<TaskId> { *cursor };
    if (!report(store.move_to_project_many(ids, project), cx)) {
        return;
    }
    selected_tasks = ids;
    // Tells whether the moved tasks still belong in the current view. A project view also counts
    // its direct subprojects, so moving a task from a shown project into its child keeps it. The
    // editor survives only if it was on the cursor's task and that task stays.
    bool stays = false;
    switch (list_kind.kind) {
    case ListKind::Inbox:
    case ListKind::Unassigned:
        stays = !project;
        break;
    case ListKind::Project: {
        const Project* parent = project ? store.parent(*project) : nullptr;
        stays = project && (*project == list_kind.project || (parent && parent->id == list_kind.project));
        break;
    }
    case ListKind::Trash:
        stays = false;
        break;
    default:
        stays = true;
    }
    if (!(editor_on_cursor && stays)) {
        editing_task.reset();
        list_focus.focus(window);
    }
}

void Quenza::add_subproject_action(ProjectId project, ui::Window& window, Cx& cx) {
    const Project* found = store.project(project);
    // Only a live top-level project can take a subproject, which keeps the tree two levels deep.
    if (!found || found->deleted || found->parent_id) {
        return;
    }
    if (start_new_project(window, cx)) {
        draft_parent = project;
    }
}

void Quenza::rename_project_action(ProjectId project, ui::Window& window, Cx& cx) {
    if (!store.project(project)) {
        return;
    }
    flush_sessions();
    start_project_rename(project, window, cx);
}

// The project must exist, as the caller checks, because its title is read without a test. Renaming
// shares the name field with creating a project, and renaming_project is what tells the two apart
// when the name is stored.
void Quenza::start_project_rename(ProjectId project, ui::Window& window, Cx& cx) {
    new_project_open = true;
    // Cancels a retry left from an earlier name, which the tick would otherwise finish using this
    // field's new text.
    pending.project_name = false;
    name_follow_frames = 2;
    draft_parent.reset();
    renaming_project = project;
    set_field(project_name, store.project(project)->title, cx.app());
    focus_field(project_name, window, cx.app());
    // The whole name selected, and the first keystroke starts a fresh undo step.
    project_name.update(cx.app(), [](TextField& field, ui::Context<TextField>& fcx) {
        field.history.break_transaction_coalescing();
        field.set_selected_range(0, field.text().len(), fcx);
    });
    cx.notify();
}

void Quenza::delete_project_action(ProjectId project, ui::Window& window, Cx& cx) {
    flush_sessions();
    View before_view = list_kind;
    Positions positions = list_positions(cx.app());
    // Ids and top-level flags are noted before the delete, since afterwards the store can no
    // longer say which rows stood in the sidebar or in what order.
    std::vector<std::pair<ProjectId, bool>> before;
    for (const Project& row : store.active_projects()) {
        before.push_back({ row.id, store.parent(row.id) == nullptr });
    }
    if (!report(store.delete_project(project), cx)) {
        return;
    }
    if (!cx.app().reduce_motion()) {
        auto removed = [&](ProjectId id) {
            const Project* now = store.project(id);
            return !now || now->deleted;
        };
        std::vector<ProjectId> gone;
        for (const auto& [id, root] : before) {
            if (removed(id)) {
                gone.push_back(id);
            }
        }
        if (!gone.empty()) {
            // The closing gap sits above the first surviving row after the first removed one. For
            // rows A, B, B1, C, deleting B with its child B1 anchors the gap to C. With no
            // survivor below, the anchor stays empty.
            std::optional<ProjectId> gap_anchor;
            bool after_first = false;
            for (const auto& [id, root] : before) {
                if (id == gone.front()) {
                    after_first = true;
                } else if (after_first && !removed(id)) {
                    gap_anchor = id;
                    break;
                }
            }
            // Separators stand between top-level projects, so three roots have two. Deleting one
            // root with one child closes one separator and two rows. Deleting the only root closes
            // none, as both counts are held at zero.
            long roots_before = std::ranges::count_if(before, [](const auto& row) { return row.second; });
            long roots_left = std::ranges::count_if(
                before, [&](const auto& row) { return row.second && !removed(row.first); });
            long separators = std::max(roots_before - 1, 0L) - std::max(roots_left - 1, 0L);
            float height = sidebar_project_spacing(cx.app()) * static_cast<float>(separators) +
                           sidebar_row_height(cx.app()) * static_cast<float>(gone.size());
            // A gap still closing from an earlier delete may hang on a row that has just gone, so
            // it moves to the new anchor.
            for (SidebarClosingGap& gap : sidebar_closing_gaps) {
                if (gap.anchor && std::ranges::find(gone, *gap.anchor) != gone.end()) {
                    gap.anchor = gap_anchor;
                }
            }
            sidebar_closing_gaps.push_back({ gap_anchor, cx.now(), height });
        }
    }
    if (list_kind.kind == ListKind::Project) {
        const Project* shown = list_kind.project ? store.project(*list_kind.project) : nullptr;
        if (!shown || shown->deleted) {
            switch_to_now();
        }
    }
    if (editing_task) {
        const Task* task = store.task(*editing_task);
        if (!task || task->deleted) {
            editing_task.reset();
        }
    }
    // The old positions mean something only in the same list, so nothing slides if the delete
    // forced a switch of view.
    if (list_kind == before_view) {
        slide_from(positions, cx);
    }
    clear_selections();
    list_focus.focus(window);
}

void Quenza::move_subproject_action(ProjectId project, std::optional<ProjectId> root, Cx& cx) {
    const Project* found = store.project(project);
    if (!found) {
        return;
    }
    // An empty root means top level. For a child of 3, root 3 changes nothing, while 5 or empty
    // does. For a top-level project, only a given root is a change. Returning early avoids a store
    // call that would move nothing.
    bool changes = found->parent_id ? root != found->parent_id : root.has_value();
    if (!changes) {
        return;
    }
    flush_sessions();
    report(store.place_project(project, root, std::nullopt), cx);
}

void Quenza::restore_trash(ui::Window& window, Cx& cx) {
    // Tasks and projects are sorted into two lists but restored by one store call. If it fails,
    // the Trash selection is kept so the command can be repeated.
    std::vector<TaskId> task_ids;
    std::vector<ProjectId> project_ids;
    for (const TrashItem& item : selected_trash) {
        (item.kind == TrashItem::Kind::Task ? task_ids : project_ids).push_back(item.id);
    }
    if (!report(store.restore_trash(task_ids, project_ids), cx)) {
        return;
    }
    clear_selections();
    trash_target.reset();
    list_focus.focus(window);
}

} // namespace quenza
