// Reordering: placing tasks inside a group by renumbering one rank, and projects among
// their siblings by renumbering positions.

#include <algorithm>
#include <unordered_map>

#include "core/store/numbering.h"
#include "core/store/store.h"

namespace quenza::store {

namespace {

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::ranges::find(ids, id) != ids.end();
}

// Returns a reference, so the same helper reads a rank for sorting and assigns it when
// renumbering; passing `!by_project` reaches the order that is not being rearranged.
std::int64_t& rank(Task& task, bool by_project) {
    return by_project ? task.project_rank : task.all_rank;
}

} // namespace

Result<void> Store::place_tasks(const TaskIds& ids, std::optional<std::int64_t> project, ListChoice list,
                                bool by_project, std::optional<std::int64_t> target) {
    return fresh([&] { return place_tasks_now(ids, project, list, by_project, target); });
}

// Edits a copy of the tasks: the ids move to the given project and list, are spliced in before
// `target`, and the whole group is renumbered. With no target, or one that is not an open task of
// that group, they go to the bottom.
Result<void> Store::place_tasks_now(const TaskIds& ids, std::optional<std::int64_t> project, ListChoice list,
                                    bool by_project, std::optional<std::int64_t> target) {
    if (target && contains(ids, *target)) {
        return {};
    }
    if (project && !is_live_project(project)) {
        return base::fail("Project no longer exists");
    }
    TRY(selected_tasks(ids));
    auto copy = m_tasks;
    // Must be collected before the loop below overwrites project and list, since afterwards no
    // task would look as if it had changed group.
    std::vector<std::int64_t> changed_group;
    for (auto& task : copy) {
        if (contains(ids, task.id) && (task.project_id != project || task.list != list)) {
            changed_group.push_back(task.id);
        }
    }
    if (project && list == ListChoice::Inbox) {
        return base::fail("Inbox tasks have no project");
    }
    // The pointers refer to elements of `copy`, so nothing may be added to or removed from it
    // while they are in use.
    std::unordered_map<std::int64_t, Task*> by_id;
    for (auto& task : copy) {
        by_id.emplace(task.id, &task);
    }
    for (auto id : ids) {
        // Each id must name a task in `copy`: for an unknown one the lookup would insert a null
        // pointer, which the next line dereferences.
        auto* task = by_id[id];
        task->project_id = project;
        task->list = list;
        if (list == ListChoice::Inbox) {
            task->started = false;
        }
    }
    std::vector<Task*> group;
    for (auto& task : copy) {
        if (!task.completed && !task.deleted && task.project_id == project && task.list == list &&
            !contains(ids, task.id)) {
            group.push_back(&task);
        }
    }
    // Larger ranks come first; stable, so equal ranks keep their order from the task vector.
    std::ranges::stable_sort(group,
                             [&](Task* a, Task* b) { return rank(*a, by_project) > rank(*b, by_project); });
    auto at = group.size();
    if (target) {
        auto found = std::ranges::find(group, *target, &Task::id);
        if (found != group.end()) {
            at = static_cast<std::size_t>(found - group.begin());
        }
    }
    std::vector<Task*> moved;
    for (auto id : ids) {
        moved.push_back(by_id[id]);
    }
    group.insert(group.begin() + static_cast<std::ptrdiff_t>(at), moved.begin(), moved.end());
    auto n = static_cast<std::int64_t>(group.size());
    // Ranks run from n at the top down to 1. Moving X before B in A, B, C gives A 4, X 3, B 2, C
    // 1.
    for (std::int64_t k = 0; k < n; ++k) {
        rank(*group[k], by_project) = n - k;
    }
    // Tasks entering a new group also go on top of the other order.
    std::int64_t other = 0;
    // The maximum spans the open tasks of every group, not just the destination.
    for (auto& task : copy) {
        if (!task.completed && !task.deleted) {
            other = std::max(other, rank(task, !by_project));
        }
    }
    // Walked backwards so the first id draws its number last, from the highest running value.
    // Tasks that stayed in their group keep their other rank.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        if (contains(changed_group, *id)) {
            rank(*by_id[*id], !by_project) = other = next_number(other);
        }
    }
    return change_tasks_snapshot(std::move(copy));
}

Result<void> Store::place_tasks_after(const TaskIds& ids, std::int64_t anchor, bool by_project) {
    return fresh([&] { return place_tasks_after_now(ids, anchor, by_project); });
}

// Turns "after the anchor" into "before the anchor's next sibling", in the anchor's own project
// and list. In A, B, C, anchor A gives target B; anchor C gives no target, which means the bottom.
Result<void> Store::place_tasks_after_now(const TaskIds& ids, std::int64_t anchor, bool by_project) {
    if (contains(ids, anchor)) {
        return {};
    }
    auto* found = task(anchor);
    if (!found) {
        return base::fail("Task no longer exists");
    }
    std::vector<const Task*> siblings;
    for (auto& task : m_tasks) {
        // Moved tasks are left out because a target among `ids` makes place_tasks_now return
        // without doing anything.
        if (!task.completed && !task.deleted && !contains(ids, task.id) &&
            task.project_id == found->project_id && task.list == found->list) {
            siblings.push_back(&task);
        }
    }
    auto key = [&](const Task* task) { return by_project ? task->project_rank : task->all_rank; };
    std::ranges::stable_sort(siblings, [&](const Task* a, const Task* b) { return key(a) > key(b); });
    std::optional<std::int64_t> target;
    auto at = std::ranges::find(siblings, anchor, &Task::id);
    if (at != siblings.end() && at + 1 != siblings.end()) {
        target = (*(at + 1))->id;
    }
    auto project = found->project_id;
    auto list = found->list;
    return place_tasks_now(ids, project, list, by_project, target);
}

Result<void> Store::place_project(std::int64_t id, std::optional<std::int64_t> parent,
                                  std::optional<std::int64_t> target) {
    return fresh([&] { return place_project_now(id, parent, target); });
}

Result<void> Store::place_project_now(std::int64_t id, std::optional<std::int64_t> parent,
                                      std::optional<std::int64_t> target) {
    if (!is_live_project(id)) {
        return base::fail("Project no longer exists");
    }
    if (parent) {
        if (*parent == id) {
            return base::fail("A project cannot be its own parent");
        }
        // Keeps nesting to one level. The test ignores `deleted`, so a trashed child counts too.
        if (std::ranges::any_of(m_projects, [&](const Project& p) { return p.parent_id == id; })) {
            return base::fail("A project with subprojects must stay top-level");
        }
        auto* destination = project(*parent);
        if (!destination || destination->deleted || destination->parent_id) {
            return base::fail("Destination must be an active root project");
        }
    }
    if (target == id) {
        return {};
    }
    std::vector<std::int64_t> order;
    for (auto& sibling : siblings(parent)) {
        if (sibling.id != id) {
            order.push_back(sibling.id);
        }
    }
    auto at = order.size();
    if (target) {
        auto found = std::ranges::find(order, *target);
        if (found != order.end()) {
            at = static_cast<std::size_t>(found - order.begin());
        }
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), id);
    auto copy = m_projects;
    // Positions count up from 0, unlike task ranks. With siblings 5, 8 and project 3 placed before
    // 8, the order 5, 3, 8 gets 0, 1, 2. The siblings left behind under a former parent are not
    // renumbered here.
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::ranges::find(copy, order[k], &Project::id)->position = static_cast<std::int64_t>(k);
    }
    std::ranges::find(copy, id, &Project::id)->parent_id = parent;
    // The same tasks are passed as before and after, as only projects change.
    return change_snapshots(m_tasks, m_tasks, m_projects, std::move(copy));
}

} // namespace quenza::store
