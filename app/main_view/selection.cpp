// The selection of task rows and of Trash rows, keyboard moves through them, and moving the
// selected tasks one slot up or down.

#include <algorithm>
#include <ctime>

#include "app/main_view/design_metrics.h"
#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// A linear search that gives the first match, or nothing when the value is absent.
template<typename T> std::optional<size_t> index_of(const std::vector<T>& list, const T& value) {
    auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? std::nullopt : std::optional(static_cast<size_t>(found - list.begin()));
}

std::vector<TaskId> ids_of(const std::vector<const Task*>& tasks) {
    std::vector<TaskId> ids;
    ids.reserve(tasks.size());
    for (const Task* task : tasks) {
        ids.push_back(task->id);
    }
    return ids;
}

// Click selection shared by task rows and Trash rows.
template<typename T>
void click_select(const std::vector<T>& visible, T clicked, ClickModifiers modifiers,
                  std::optional<T>& cursor, std::optional<T>& anchor, std::vector<T>& selected,
                  bool toggle_moves_cursor) {
    // The range runs from the anchor, or the cursor, or the clicked row itself. The anchor stays
    // put, so further shift-clicks pivot on it: with anchor B among A to E, clicking D selects B
    // to D, and then clicking A selects A and B.
    if (modifiers.shift) {
        T base = anchor ? *anchor : cursor ? *cursor : clicked;
        // A base that is no longer visible counts as the first row. A clicked row that isn't
        // visible falls back to the base, giving a range of one row.
        size_t b = index_of(visible, base).value_or(0);
        size_t c = index_of(visible, clicked).value_or(b);
        std::vector<T> range;
        if (!visible.empty()) {
            // The end is exclusive, hence the + 1: positions 3 and 1 give rows 1, 2 and 3
            // whichever was clicked first.
            range.assign(visible.begin() + static_cast<long>(std::min(b, c)),
                         visible.begin() + static_cast<long>(std::max(b, c)) + 1);
        }
        // With command held too, the range is added to what is selected, skipping ids already
        // there so that none appears twice.
        if (modifiers.command) {
            for (const T& id : range) {
                if (!index_of(selected, id)) {
                    selected.push_back(id);
                }
            }
        } else {
            selected = std::move(range);
        }
        cursor = clicked;
    } else if (!modifiers.command) {
        cursor = clicked;
        selected = { clicked };
        anchor = clicked;
        return;
    } else {
        // Command alone toggles one row. For tasks, taking the cursor's own row out moves the
        // cursor to the last row still selected, or clears it; for Trash, the cursor stays on the
        // clicked row even though it is no longer selected.
        if (auto at = index_of(selected, clicked)) {
            selected.erase(selected.begin() + static_cast<long>(*at));
            if (!toggle_moves_cursor) {
                cursor = clicked;
            } else if (cursor == clicked) {
                cursor = selected.empty() ? std::nullopt : std::optional(selected.back());
            }
        } else {
            selected.push_back(clicked);
            cursor = clicked;
        }
        anchor = clicked;
    }
    // Keeps the selection in list order, which makes `back()` the lowest selected row when a later
    // toggle needs a new cursor. Ids that aren't visible sort to the end and keep their order
    // among themselves.
    if (selected.size() > 1 && !visible.empty()) {
        std::stable_sort(selected.begin(), selected.end(), [&](const T& a, const T& b) {
            return index_of(visible, a).value_or(visible.size()) <
                   index_of(visible, b).value_or(visible.size());
        });
    }
}

} // namespace

std::optional<size_t> Quenza::visible_position(TaskId id) const {
    // A key press asks once: through the row index when it is current, not a copy of the list.
    if (const auto* index = visible_row_index()) {
        auto found = index->find(id);
        return found == index->end() ? std::nullopt : std::optional(found->second);
    }
    const std::vector<const Task*>& rows = visible_rows();
    auto found = std::ranges::find(rows, id, &Task::id);
    return found == rows.end() ? std::nullopt : std::optional(size_t(found - rows.begin()));
}

// Makes one row the whole selection, cursor and anchor alike. An index past the end clears all
// three, which is how `first`, `last`, `next` and `previous` behave on an empty list: they pass 0.
void Quenza::select(size_t index, ui::Window& window, Cx& cx) {
    end_task_session();
    editing_task.reset();
    if (list_kind.kind == ListKind::Trash) {
        std::vector<TrashItem> rows = visible_trash_items();
        std::optional<TrashItem> row = index < rows.size() ? std::optional(rows[index]) : std::nullopt;
        selected_trash = row ? std::vector { *row } : std::vector<TrashItem> {};
        trash_cursor = row;
        trash_anchor = row;
        *scroll_request =
            row ? std::optional(row->kind == TrashItem::Kind::Task ? ListItem::task(row->id)
                                                                   : ListItem::trashed_project(row->id))
                : std::nullopt;
    } else {
        const std::vector<const Task*>& rows = visible_rows();
        std::optional<TaskId> row = index < rows.size() ? std::optional(rows[index]->id) : std::nullopt;
        cursor = row;
        anchor = row;
        selected_tasks = row ? std::vector { *row } : std::vector<TaskId> {};
        *scroll_request = row ? std::optional(ListItem::task(*row)) : std::nullopt;
    }
    list_focus.focus(window);
    cx.notify();
}

void Quenza::first(ui::Window& window, Cx& cx) {
    select(0, window, cx);
}

void Quenza::last(ui::Window& window, Cx& cx) {
    size_t count = list_kind.kind == ListKind::Trash ? visible_trash_items().size() : visible_tasks().size();
    // Without the check for zero, `count - 1` would wrap round to a huge index.
    select(count == 0 ? 0 : count - 1, window, cx);
}

void Quenza::next(ui::Window& window, Cx& cx) {
    std::optional<size_t> position;
    size_t count = 0;
    if (list_kind.kind == ListKind::Trash) {
        auto rows = visible_trash_items();
        count = rows.size();
        position = trash_cursor ? index_of(rows, *trash_cursor) : std::nullopt;
    } else {
        count = visible_rows().size();
        position = cursor ? visible_position(*cursor) : std::nullopt;
    }
    // Stops at the last row: position 4 of 5 gives min(5, 4) = 4. With no cursor, or one that
    // isn't visible, it starts from the first row.
    select(position && count > 0 ? std::min(*position + 1, count - 1) : 0, window, cx);
}

void Quenza::previous(ui::Window& window, Cx& cx) {
    std::optional<size_t> position;
    if (list_kind.kind == ListKind::Trash) {
        auto rows = visible_trash_items();
        position = trash_cursor ? index_of(rows, *trash_cursor) : std::nullopt;
    } else {
        position = cursor ? visible_position(*cursor) : std::nullopt;
    }
    // Stays on row 0 at the top; the test comes before the subtraction because the position is
    // unsigned.
    select(position && *position > 0 ? *position - 1 : 0, window, cx);
}

// Works as a modified click on the row `step` away from the cursor, so ranges and unions follow
// the rules of `click_select`.
void Quenza::extend_selection(int step, bool union_flag, ui::Window& window, Cx& cx) {
    end_task_session();
    editing_task.reset();
    // Signed arithmetic lets a step of -1 from row 0 reach -1 and be clamped to 0; row 3 of 4 with
    // step 1 stays at 3. The count must not be zero, since the upper bound would then lie below
    // the lower one, so both callers return early on an empty list.
    auto target_index = [&](std::optional<size_t> position, size_t count) {
        long target = static_cast<long>(position.value_or(0)) + step;
        return static_cast<size_t>(std::clamp(target, 0L, static_cast<long>(count) - 1));
    };
    if (list_kind.kind == ListKind::Trash) {
        auto rows = visible_trash_items();
        if (rows.empty()) {
            return;
        }
        TrashItem target =
            rows[target_index(trash_cursor ? index_of(rows, *trash_cursor) : std::nullopt, rows.size())];
        // Selecting clears the scroll request, so the one for the target row has to be set
        // afterwards.
        select_trash_with_modifiers(target, { true, union_flag });
        *scroll_request = target.kind == TrashItem::Kind::Task ? ListItem::task(target.id)
                                                               : ListItem::trashed_project(target.id);
    } else {
        auto rows = ids_of(visible_tasks());
        if (rows.empty()) {
            return;
        }
        TaskId target = rows[target_index(cursor ? index_of(rows, *cursor) : std::nullopt, rows.size())];
        select_task_with_modifiers(target, { true, union_flag });
        *scroll_request = ListItem::task(target);
    }
    list_focus.focus(window);
    cx.notify();
}

void Quenza::select_task_with_modifiers(TaskId id, ClickModifiers modifiers) {
    *scroll_request = std::nullopt;
    click_select(ids_of(visible_tasks()), id, modifiers, cursor, anchor, selected_tasks, true);
}

void Quenza::select_trash_with_modifiers(TrashItem item, ClickModifiers modifiers) {
    *scroll_request = std::nullopt;
    click_select(visible_trash_items(), item, modifiers, trash_cursor, trash_anchor, selected_trash, false);
}

// Leaves out selected ids that aren't visible and gives each remaining id once, from the top of
// the list down. `move_selection` relies on this order when it takes the front and back as the
// ends of the selection.
std::vector<TaskId> Quenza::selected_task_ids() const {
    std::vector<TaskId> ids;
    if (selected_tasks.empty()) {
        return ids;
    }
    // In list order: through the row index when it is current, so a few selected rows cost no
    // pass over a long list.
    if (const auto* index = visible_row_index()) {
        std::vector<std::pair<size_t, TaskId>> placed;
        for (TaskId id : selected_tasks) {
            if (auto found = index->find(id); found != index->end()) {
                placed.emplace_back(found->second, id);
            }
        }
        // Sorting by row position puts duplicates side by side for `unique`, which doesn't shrink
        // the vector, so the loop ends at `last`. Ids at rows 2, 0 and 2 come out as row 0, then
        // row 2.
        std::ranges::sort(placed);
        auto last = std::unique(placed.begin(), placed.end());
        for (auto it = placed.begin(); it != last; ++it) {
            ids.push_back(it->second);
        }
        return ids;
    }
    // The set makes each lookup cheap; the order of the result comes from the rows.
    std::set<TaskId> selected(selected_tasks.begin(), selected_tasks.end());
    for (const Task* task : visible_rows()) {
        if (selected.contains(task->id)) {
            ids.push_back(task->id);
        }
    }
    return ids;
}

// Drops ids that are no longer visible. The cursor falls back to the last id still selected, while
// a lost anchor is simply cleared.
void Quenza::retain_visible_selection() {
    // Which of the few selected, cursor and anchor ids are visible, in one pass over the rows.
    std::set<TaskId> wanted(selected_tasks.begin(), selected_tasks.end());
    if (cursor) {
        wanted.insert(*cursor);
    }
    if (anchor) {
        wanted.insert(*anchor);
    }
    std::set<TaskId> shown;
    if (!wanted.empty()) {
        auto scan = [&](const std::vector<const Task*>& rows) {
            // Long lists are scanned each frame: stop once every wanted id was seen.
            for (const Task* task : rows) {
                if (wanted.contains(task->id)) {
                    shown.insert(task->id);
                    if (shown.size() == wanted.size()) {
                        return;
                    }
                }
            }
        };
        scan(visible_rows());
    }
    // The selection is pruned before the cursor is looked at, because the cursor's fallback takes
    // `back()` and must land on a visible row.
    std::erase_if(selected_tasks, [&](TaskId id) { return !shown.contains(id); });
    if (cursor && !shown.contains(*cursor)) {
        cursor = selected_tasks.empty() ? std::nullopt : std::optional(selected_tasks.back());
    }
    if (anchor && !shown.contains(*anchor)) {
        anchor.reset();
    }
}

// Picks the task to select once `removed` is gone. It has to be called while those tasks are still
// in the visible list, since the search starts from the place of one of them; if that one isn't
// visible, the answer is empty. The search goes down the reference's group, then up it, then
// through later groups from the top, and last through earlier groups from the bottom.
std::optional<TaskId> Quenza::selection_after_removal(const std::vector<TaskId>& removed) const {
    if (removed.empty()) {
        return std::nullopt;
    }
    // The cursor's row is the starting point if it is being removed, otherwise the first id given.
    TaskId reference = cursor && index_of(removed, *cursor) ? *cursor : removed.front();
    std::vector<const Task*> tasks = visible_tasks();
    std::vector<std::vector<const Task*>> groups;
    const ListKind kind = list_kind.kind;
    if (kind == ListKind::Archive) {
        // The Archive is grouped by the local day of completion. Tasks without a completion time,
        // or whose time can't be converted, share one undated group.
        std::vector<std::pair<std::optional<Date>, std::vector<const Task*>>> dated;
        for (const Task* task : tasks) {
            std::optional<Date> date;
            if (task->completed_at) {
                std::time_t time = static_cast<std::time_t>(*task->completed_at);
                std::tm local {};
                if (localtime_r(&time, &local)) {
                    // `tm_year` counts from 1900 and `tm_mon` from 0, so 125 and 0 become January
                    // 2025.
                    date = Date { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday };
                }
            }
            auto found = std::ranges::find_if(dated, [&](const auto& group) { return group.first == date; });
            if (found == dated.end()) {
                dated.push_back({ date, { task } });
            } else {
                found->second.push_back(task);
            }
        }
        // Newest day first and the undated group last. Two undated entries compare as equal, as a
        // strict ordering requires.
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
            if (a.first.has_value() != b.first.has_value()) {
                return a.first.has_value();
            }
            return a.first && *a.first > *b.first;
        });
        for (auto& group : dated) {
            groups.push_back(std::move(group.second));
        }
    } else if (kind == ListKind::Inbox || kind == ListKind::Unassigned || kind == ListKind::Trash) {
        groups.push_back(tasks);
    } else {
        for (const Task* task : tasks) {
            // A new group starts wherever the key differs from that of the row before, so a key
            // that returns further down opens another group. `back().back()` is valid because each
            // group receives a task as soon as it is made.
            if (groups.empty() || group_key(*groups.back().back()) != group_key(*task)) {
                groups.emplace_back();
            }
            groups.back().push_back(task);
        }
    }
    // Completed tasks are passed over except in the Archive.
    auto candidate = [&](const Task* task) {
        return !index_of(removed, task->id) && (kind == ListKind::Archive || !task->completed);
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        auto at = std::ranges::find_if(group, [&](const Task* task) { return task->id == reference; });
        if (at == group.end()) {
            continue;
        }
        // In a group A, B, C, D with B removed, C is chosen. If C and D are completed or removed
        // as well, the upward loop gives A.
        size_t r = static_cast<size_t>(at - group.begin());
        for (size_t i = r + 1; i < group.size(); ++i) {
            if (candidate(group[i])) {
                return group[i]->id;
            }
        }
        // The index is tested and then lowered, so this visits r - 1 down to 0 without an unsigned
        // wrap, and does nothing when r is 0.
        for (size_t i = r; i-- > 0;) {
            if (candidate(group[i])) {
                return group[i]->id;
            }
        }
        for (size_t h = g + 1; h < groups.size(); ++h) {
            for (const Task* task : groups[h]) {
                if (candidate(task)) {
                    return task->id;
                }
            }
        }
        for (size_t h = g; h-- > 0;) {
            for (size_t i = groups[h].size(); i-- > 0;) {
                if (candidate(groups[h][i])) {
                    return groups[h][i]->id;
                }
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void Quenza::select_all_dispatch(ui::Window& window, Cx& cx) {
    // Acts only while the list has the focus, so the command doesn't change the row selection from
    // elsewhere in the window.
    if (!window.is_focused(list_focus)) {
        return;
    }
    if (list_kind.kind == ListKind::Trash) {
        selected_trash = visible_trash_items();
        // The cursor goes to the last row and the anchor to the first, as if the range had been
        // extended from top to bottom; a later shift-click therefore pivots on the first row.
        trash_cursor = selected_trash.empty() ? std::nullopt : std::optional(selected_trash.back());
        trash_anchor = selected_trash.empty() ? std::nullopt : std::optional(selected_trash.front());
    } else {
        selected_tasks = ids_of(visible_tasks());
        cursor = selected_tasks.empty() ? std::nullopt : std::optional(selected_tasks.back());
        anchor = selected_tasks.empty() ? std::nullopt : std::optional(selected_tasks.front());
    }
    list_focus.focus(window);
    cx.notify();
}

// Moves the selected tasks past the nearest unselected neighbour and slides the rows to their new
// slots. It beeps and changes nothing when the view can't be reordered, the selection spans more
// than one group or list, or there is no neighbour on that side.
void Quenza::move_selection(bool up, ui::Window& window, Cx& cx) {
    std::vector<TaskId> moved = selected_task_ids();
    if (moved.empty() || notes_shown || list_kind.kind == ListKind::Archive ||
        list_kind.kind == ListKind::Trash) {
        cx.app().beep();
        return;
    }
    std::vector<const Task*> tasks = visible_tasks();
    // The result of the search is dereferenced unchecked, which relies on `selected_task_ids`
    // returning only ids of visible tasks.
    const Task* first_moved =
        *std::ranges::find_if(tasks, [&](const Task* t) { return t->id == moved.front(); });
    std::optional<ProjectId> key = group_key(*first_moved);
    ListChoice peer_list = first_moved->list;
    // Peers are the tasks with the same group key and the same list as the first moved one. A move
    // stays among them, so one selected task outside refuses the whole move.
    std::vector<TaskId> peers;
    for (const Task* task : tasks) {
        if (group_key(*task) == key && task->list == peer_list) {
            peers.push_back(task->id);
        }
    }
    for (TaskId id : moved) {
        if (!index_of(peers, id)) {
            cx.app().beep();
            return;
        }
    }
    size_t first = *index_of(peers, moved.front());
    size_t last = *index_of(peers, moved.back());
    // With B and D selected among the peers A to E, moving up targets A and moving down targets E.
    std::optional<TaskId> target;
    if (up) {
        for (size_t i = first; i-- > 0;) {
            if (!index_of(moved, peers[i])) {
                target = peers[i];
                break;
            }
        }
    } else {
        for (size_t i = last + 1; i < peers.size(); ++i) {
            if (!index_of(moved, peers[i])) {
                target = peers[i];
                break;
            }
        }
    }
    if (!target) {
        cx.app().beep();
        return;
    }
    // The order before the move, kept to work out how far each row has to slide.
    std::vector<TaskId> remembered = peers;
    // Open edits are written before the store reorders anything; the target task is looked up
    // after that, so its pointer comes from the store's present state.
    flush_sessions();
    bool placed = false;
    if (up) {
        const Task* target_task = store.task(*target);
        placed = report(
            store.place_tasks(moved, target_task->project_id, target_task->list, by_project(), *target), cx);
    } else {
        placed = report(store.place_tasks_after(moved, *target, by_project()), cx);
    }
    if (!placed) {
        return;
    }
    const float row = task_row_height(cx.app());
    std::vector<TaskId> order;
    for (const Task* task : visible_tasks()) {
        if (group_key(*task) == key) {
            order.push_back(task->id);
        }
    }
    slide_offsets.clear();
    // Each row starts at its old slot and slides to its new one. With a row height of 30, going
    // from slot 2 to slot 1 gives (2 - 1) * 30 = 30, one row lower. The casts come before the
    // subtraction because the indices are unsigned; rows that kept their slot get no entry.
    for (size_t i = 0; i < order.size(); ++i) {
        if (auto old_index = index_of(remembered, order[i]); old_index && *old_index != i) {
            slide_offsets[order[i]] = { 0, (static_cast<float>(*old_index) - static_cast<float>(i)) * row };
        }
    }
    // Offsets left from an earlier slide of groups must not play along with this one.
    group_slide_offsets.clear();
    start_slide(SlideKind::TaskList, cx);
    list_focus.focus(window);
    cx.notify();
}

} // namespace quenza
