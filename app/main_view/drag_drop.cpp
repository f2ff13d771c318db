// Drag and drop decisions: the slot under the pointer, what a drop writes to the store, and
// where the dropped rows start their glide.

#include "app/main_view/design_metrics.h"
#include "app/main_view/quenza.h"

namespace quenza {

// Carries a task or project drag from its first slot to the store write and the glide that
// follows. A begin method sets a slot where the dragged rows already are, the set methods move it
// and count each change in slot_generation, and a drop turns it into one store call. Both kinds of
// drag share that counter and drag_preview. The slot drops measure the landing offset before
// clear_drag, which forgets the preview it is measured from, and the project drop also needs
// dragged_project until its target is found.
void Quenza::clear_drag() {
    dragged_ids.clear();
    task_slot.reset();
    previous_task_slot.reset();
    dragged_project.reset();
    project_slot.reset();
    previous_project_slot.reset();
    slot_generation = 0;
    drag_preview.reset();
}

// Callers come here only after report has accepted the store's result, so a failed placement
// leaves the selection and cursor as they were. The last id becomes the cursor, and an empty list
// clears it.
void Quenza::after_task_placement(const std::vector<TaskId>& ids, ui::Window& window) {
    selected_tasks = ids;
    cursor = ids.empty() ? std::nullopt : std::optional(ids.back());
    retain_visible_selection();
    list_focus.focus(window);
}

// The first slot describes where the rows already are. In a group A, B, C, D, grabbing B gives the
// slot before C, while grabbing D finds nothing below and gives the slot after C. Rows that are
// dragged along are passed over, since they cannot anchor their own drop. A grabbed task that is
// not visible leaves the drag without a slot.
void Quenza::begin_task_drag(const TaskDrag& drag, ui::WeakEntity<DragPreview> preview, Cx& cx) {
    std::vector<const Task*> tasks = visible_tasks();
    auto grabbed = std::ranges::find_if(tasks, [&](const Task* t) { return t->id == drag.grabbed; });
    std::optional<TaskSlot> slot;
    if (grabbed != tasks.end()) {
        auto dragged = [&](const Task* t) { return std::ranges::find(drag.ids, t->id) != drag.ids.end(); };
        std::optional<ProjectId> group = group_key(**grabbed);
        for (auto it = grabbed + 1; it != tasks.end() && !slot; ++it) {
            if (!dragged(*it) && group_key(**it) == group) {
                slot = TaskSlot::before((*it)->id);
            }
        }
        for (auto it = grabbed; it != tasks.begin() && !slot;) {
            --it;
            if (!dragged(*it) && group_key(**it) == group) {
                slot = TaskSlot::after((*it)->id);
            }
        }
        // Every visible row of the group is being dragged, so no neighbour can name the place; the
        // grabbed task's project and list do instead.
        if (!slot) {
            slot = TaskSlot::end((*grabbed)->project_id, (*grabbed)->list);
        }
    }
    // The list bounds are emptied with the rest, because landing_offset would otherwise measure
    // from those of an earlier drag.
    dragged_ids = drag.ids;
    *list_bounds = std::nullopt;
    task_slot = slot;
    previous_task_slot.reset();
    slot_generation = 0;
    drag_preview = std::move(preview);
    cx.notify();
}

void Quenza::set_task_slot(std::optional<TaskSlot> slot, Cx& cx) {
    // Runs before the early return below, so the preview follows even when the slot stays the
    // same.
    set_preview_compact(!slot.has_value(), cx);
    // One gap can be named from both sides. With rows A and B of one group, after A becomes before
    // B, so crossing the gap does not count as a new slot. After survives only when no undragged
    // row of the group follows.
    if (slot && slot->kind == TaskSlot::Kind::After) {
        std::vector<const Task*> tasks = visible_tasks();
        auto at = std::ranges::find_if(tasks, [&](const Task* t) { return t->id == slot->task; });
        if (at != tasks.end()) {
            std::optional<ProjectId> group = group_key(**at);
            for (auto it = at + 1; it != tasks.end(); ++it) {
                bool dragged = std::ranges::find(dragged_ids, (*it)->id) != dragged_ids.end();
                if (!dragged && group_key(**it) == group) {
                    slot = TaskSlot::before((*it)->id);
                    break;
                }
            }
        }
    }
    if (slot == task_slot) {
        return;
    }
    // The old slot is kept beside the new one, and the generation rises only on a real change, so
    // repeated pointer moves over one slot cause no redraw.
    previous_task_slot = task_slot;
    task_slot = slot;
    ++slot_generation;
    cx.notify();
}

void Quenza::drop_tasks_at_slot(const TaskDrag& drag, TaskSlot slot, ui::Point<float> pointer,
                                ui::Window& window, Cx& cx) {
    // The slot held by the drag wins over the one passed in, which counts only when none is held.
    if (task_slot) {
        slot = *task_slot;
    }
    // Has to come before clear_drag, which resets the preview that the offset is computed from.
    std::optional<ui::Point<float>> landing = landing_offset(*list_bounds, 18, 6, pointer, cx);
    clear_drag();
    switch (slot.kind) {
    case TaskSlot::Kind::Before: {
        // The target's project and list go to the store with the ids, so dropping before a row of
        // another group moves the tasks into that group. If the target no longer exists, nothing
        // is written.
        const Task* target = store.task(slot.task);
        if (!target) {
            break;
        }
        flush_sessions();
        editing_task.reset();
        std::optional<ProjectId> project = target->project_id;
        ListChoice target_list = target->list;
        if (report(store.place_tasks(drag.ids, project, target_list, by_project(), slot.task), cx)) {
            after_task_placement(drag.ids, window);
        }
        break;
    }
    case TaskSlot::Kind::After:
        flush_sessions();
        editing_task.reset();
        if (report(store.place_tasks_after(drag.ids, slot.task, by_project()), cx)) {
            after_task_placement(drag.ids, window);
        }
        break;
    case TaskSlot::Kind::End:
        drop_tasks_at_end(drag, slot.project_id, slot.list, window, cx);
        break;
    }
    // The k-th dragged row gets k row heights less, which cancels its distance below the first.
    // With a landing y of 100 and rows 30 high, the offsets are 100, 70 and 40, so adjacent rows
    // all start from the same point. Only dragged tasks that are also selected get an offset.
    if (landing) {
        const float row = task_row_height(cx.app());
        slide_offsets.clear();
        float k = 0;
        for (TaskId id : selected_task_ids()) {
            if (std::ranges::find(drag.ids, id) != drag.ids.end()) {
                slide_offsets[id] = { landing->x, landing->y - k * row };
                ++k;
            }
        }
        group_slide_offsets.clear();
        start_slide(SlideKind::TaskList, cx);
    }
    cx.notify();
}

// Passes no task to place before. The drag state is left alone here, as drop_tasks_at_slot has
// already cleared it.
void Quenza::drop_tasks_at_end(const TaskDrag& drag, std::optional<ProjectId> project, ListChoice list_choice,
                               ui::Window& window, Cx& cx) {
    flush_sessions();
    editing_task.reset();
    if (report(store.place_tasks(drag.ids, project, list_choice, by_project(), std::nullopt), cx)) {
        after_task_placement(drag.ids, window);
    }
}

void Quenza::drop_tasks_on_list(const TaskDrag& drag, ListChoice list_choice, ui::Window& window, Cx& cx) {
    clear_drag();
    // Sessions are flushed while editing_task still names the task being edited, and before the
    // store changes its list.
    flush_sessions();
    editing_task.reset();
    if (report(store.set_list_many(drag.ids, list_choice), cx)) {
        after_task_placement(drag.ids, window);
    }
}

// Only writes and selects; drop_tasks_on_project clears the drag and flushes the sessions before
// calling it. An empty project is passed on as it is.
void Quenza::drop_tasks_in_project(const TaskDrag& drag, std::optional<ProjectId> project, ui::Window& window,
                                   Cx& cx) {
    if (report(store.move_to_project_many(drag.ids, project), cx)) {
        after_task_placement(drag.ids, window);
    }
}

void Quenza::drop_tasks_on_project(const TaskDrag& drag, ProjectId project, ui::Window& window, Cx& cx) {
    clear_drag();
    flush_sessions();
    editing_task.reset();
    drop_tasks_in_project(drag, project, window, cx);
}

std::vector<ProjectId> Quenza::project_drag_rows() const {
    std::vector<ProjectId> rows;
    for (const Project& project : store.active_projects()) {
        // The test for a parent matters when nothing is dragged: an empty parent_id equals an
        // empty dragged_project, and every top-level project would be skipped.
        if (project.id == dragged_project || (project.parent_id && project.parent_id == dragged_project)) {
            continue;
        }
        rows.push_back(project.id);
    }
    return rows;
}

void Quenza::begin_project_drag(ProjectId id, ui::WeakEntity<DragPreview> preview, Cx& cx) {
    const Project* project = store.project(id);
    // The block is the project and its undeleted subprojects, which travel together. For active
    // rows P, P1, P2, Q, dragging P gives a block of 3, and the row at 0 + 3 is Q, so the slot is
    // before Q. This relies on subprojects directly following their parent in active_projects.
    size_t block = 1;
    if (project && !project->parent_id) {
        block += static_cast<size_t>(std::ranges::count_if(
            store.projects(), [&](const Project& p) { return p.parent_id == id && !p.deleted; }));
    }
    const Project* parent = store.parent(id);
    std::optional<ProjectId> parent_id = parent ? std::optional(parent->id) : std::nullopt;
    std::vector<Project> active = store.active_projects();
    std::optional<ProjectSlot> slot;
    auto at = std::ranges::find_if(active, [&](const Project& p) { return p.id == id; });
    if (at != active.end()) {
        size_t i = static_cast<size_t>(at - active.begin());
        // With nothing below the block, the row above anchors the slot; a block that is the whole
        // list gets none. The current parent is kept, so the first slot does not change the
        // nesting.
        if (i + block < active.size()) {
            slot = ProjectSlot { SlotSide::Before, active[i + block].id, parent_id };
        } else if (i > 0) {
            slot = ProjectSlot { SlotSide::After, active[i - 1].id, parent_id };
        }
    }
    dragged_project = id;
    *sidebar_bounds = std::nullopt;
    project_slot = slot;
    previous_project_slot.reset();
    slot_generation = 0;
    drag_preview = std::move(preview);
    cx.notify();
}

void Quenza::set_project_slot(SlotSide side, ProjectId neighbour, bool nest, Cx& cx) {
    std::vector<ProjectId> rows = project_drag_rows();
    auto at = std::ranges::find(rows, neighbour);
    ProjectSlot slot { side, neighbour, std::nullopt };
    std::optional<ProjectId> above;
    // As with tasks, after a row becomes before the next one, so each gap has one name. The row
    // above the gap is remembered separately, because nesting depends on it.
    if (side == SlotSide::After) {
        if (at != rows.end() && at + 1 != rows.end()) {
            slot = { SlotSide::Before, *(at + 1), std::nullopt };
        }
        above = neighbour;
    } else if (at != rows.end() && at != rows.begin()) {
        above = *(at - 1);
    }
    // Nesting goes one level deep: if the row above is itself a subproject, its parent is used.
    // For rows Q, Q1, R, nesting between Q1 and R gives the parent Q. Above the first row there is
    // nothing to nest under.
    if (nest && above) {
        const Project* row = store.project(*above);
        slot.parent = row && row->parent_id ? *row->parent_id : *above;
    }
    if (project_slot == slot) {
        return;
    }
    previous_project_slot = project_slot;
    project_slot = slot;
    ++slot_generation;
    cx.notify();
}

void Quenza::drop_project_at_slot(const ProjectDrag& drag, ui::Point<float> pointer, Cx& cx) {
    std::optional<ui::Point<float>> landing = landing_offset(*sidebar_bounds, 6, 4, pointer, cx);
    if (!project_slot) {
        clear_drag();
        cx.notify();
        return;
    }
    ProjectSlot slot = *project_slot;
    // Read before clear_drag, while the dragged project and its subprojects are still left out;
    // otherwise the project could become its own target.
    std::vector<ProjectId> rows = project_drag_rows();
    std::optional<ProjectId> target;
    auto at = std::ranges::find(rows, slot.neighbour);
    if (at != rows.end()) {
        size_t k = static_cast<size_t>(at - rows.begin()) + (slot.side == SlotSide::After ? 1 : 0);
        // The store needs a sibling to place before, and the row at the gap may have another
        // parent. For rows Q, Q1, R, a top-level slot before Q1 skips Q1 and targets R. If no
        // sibling follows, the target stays empty.
        for (size_t i = k; i < rows.size(); ++i) {
            const Project* row = store.project(rows[i]);
            if (row && row->parent_id == slot.parent) {
                target = rows[i];
                break;
            }
        }
    }
    clear_drag();
    flush_sessions();
    report(store.place_project(drag.id, slot.parent, target), cx);
    if (landing) {
        // The dropped project's subprojects come along, each a row below it.
        const float row = sidebar_row_height(cx.app());
        project_slides.clear();
        float k = 0;
        for (const Project& moved : store.active_projects()) {
            if (moved.id == drag.id || moved.parent_id == drag.id) {
                project_slides[moved.id] = { landing->x, landing->y - k * row };
                ++k;
            }
        }
        start_slide(SlideKind::SidebarProjects, cx);
    }
    cx.notify();
}

// Does nothing once the preview is gone or when it shows no task. It notifies only on a change, so
// calling it on each pointer move is cheap.
void Quenza::set_preview_compact(bool compact, Cx& cx) {
    if (!drag_preview) {
        return;
    }
    if (auto preview = drag_preview->upgrade()) {
        preview->update(cx.app(), [&](DragPreview& state, ui::Context<DragPreview>& pcx) {
            if (state.task_preview && state.compact != compact) {
                state.compact = compact;
                pcx.notify();
            }
        });
    }
}

// Pointer minus held point is the preview's corner, taken relative to the bounds and shifted by dx
// and dy. With dx 18, pointer x 300, held x 40 and bounds x 200, the result is 78. Without a live
// preview or bounds there is no offset, and the drop starts no glide.
std::optional<ui::Point<float>> Quenza::landing_offset(const std::optional<ui::Bounds<float>>& bounds,
                                                       float dx, float dy, ui::Point<float> pointer,
                                                       Cx& cx) const {
    if (!drag_preview || !bounds) {
        return std::nullopt;
    }
    auto preview = drag_preview->upgrade();
    if (!preview) {
        return std::nullopt;
    }
    ui::Point<float> held = preview->read(cx.app()).pointer_offset;
    return ui::Point<float> { dx + pointer.x - held.x - bounds->origin.x,
                              dy + pointer.y - held.y - bounds->origin.y };
}

} // namespace quenza
