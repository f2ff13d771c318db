// Projects and the Trash: creating and renaming projects, trashing, restoring and purging.

#include <algorithm>

#include "base/sqlite.h"
#include "core/store/numbering.h"
#include "core/store/store.h"

namespace quenza::store {

namespace {

// A linear scan, called inside loops over tasks and projects, so the cost grows with the length of
// the id list times the number of items.
bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::ranges::find(ids, id) != ids.end();
}

// Each purged item that has a sync id leaves a tombstone for the store's scope. Items of one
// trash operation carry the sync id of its top project as their group, so the service can
// accept or refuse the purge as a whole. ?3 is the project the item went to the Trash with
// (for a task, its project's own group when that has one), taken from the same lists that
// chose the items: every tombstone of the purge then joins its group.
constexpr std::string_view tombstone_insert =
    "INSERT OR IGNORE INTO sync_tombstones(scope,kind,sync_id,group_id)\n"
    "SELECT scope, ?1, sync_id, CASE WHEN ?1='task' THEN\n"
    "(SELECT COALESCE(t.group_id, s.sync_id) FROM sync_ids s\n"
    "LEFT JOIN sync_tombstones t ON t.kind='project' AND t.sync_id=s.sync_id\n"
    "WHERE s.kind='project' AND s.local_id=?3)\n"
    "WHEN ?1='project' THEN\n"
    "(SELECT s.sync_id FROM sync_ids s WHERE s.kind='project' AND s.local_id=?3)\n"
    "END FROM sync_control, sync_ids WHERE kind=?1 AND local_id=?2";

} // namespace

Result<std::int64_t> Store::create_subproject(std::string_view name, std::optional<std::int64_t> parent) {
    std::int64_t id = 0;
    // The operation given to fresh returns no value, so the new id leaves it through the captured
    // variable.
    TRY(fresh([&]() -> Result<void> {
        id = TRY(insert_project(name, parent));
        return {};
    }));
    return id;
}

// Name and parent are checked before the write transaction begins, so a refused call writes
// nothing. A parent must be live and at the top level, which keeps the tree two levels deep;
// trashed_with and with_trashed_children rely on that by looking only one level down.
Result<std::int64_t> Store::insert_project(std::string_view name, std::optional<std::int64_t> parent) {
    auto clean = TRY(clean_title(name, "A project needs a name"));
    if (parent) {
        auto* found = project(*parent);
        if (!found || found->deleted || found->parent_id) {
            return base::fail("Project no longer exists");
        }
    }
    auto siblings_now = siblings(parent);
    // Only the last sibling is asked, which relies on siblings being ordered by position. Without
    // siblings the project gets 0; after siblings at 0 and 1 it gets 2.
    std::int64_t position = siblings_now.empty() ? 0 : next_number(siblings_now.back().position);

    auto transaction = TRY(begin_write());
    TRY(m_connection.run("INSERT INTO projects (title, position, parent_id) VALUES (?1, ?2, ?3)", clean,
                         position, parent));
    // Has to be read before another insert on this connection replaces it.
    auto id = m_connection.last_insert_rowid();
    // The rows are read back inside the transaction but adopted only after the commit, so an error
    // on the way returns before the state in memory has changed.
    auto reread = TRY(this->reread(TaskIds {}));
    TRY(transaction.commit());
    adopt(std::move(reread));
    auto* created = project(id);
    if (!created) {
        base::fatal("created project exists");
    }
    Change change;
    // No state before and the new project after: undoing this delta removes the project.
    change.projects.push_back({ std::nullopt, *created });
    record(std::move(change));
    return id;
}

Result<void> Store::rename_project(std::int64_t id, std::string_view name) {
    auto clean = TRY(clean_title(name, "A project needs a name"));
    return fresh([&]() -> Result<void> {
        // The edit is made on a copy, because change_snapshots needs the state before and the
        // state after side by side.
        auto copy = m_projects;
        auto found = std::ranges::find(copy, id, &Project::id);
        if (found == copy.end()) {
            return base::fail("Project no longer exists");
        }
        if (found->title == clean) {
            return {};
        }
        found->title = clean;
        return change_snapshots(m_tasks, m_tasks, m_projects, std::move(copy));
    });
}

namespace {

// Trash order numbers run through tasks and projects together, and live items count as 0. With a
// task at 1 and a project at 2 the next operation gets 3. A number must not be shared by two
// operations, since equal numbers are how trashed_with and trashed_with_parent tell that two
// projects went together.
std::int64_t next_trash_order(const TaskList& tasks, const std::vector<Project>& projects) {
    std::int64_t order = 0;
    for (auto& task : tasks) {
        order = std::max(order, task.deleted.value_or(0));
    }
    for (auto& project : projects) {
        order = std::max(order, project.deleted.value_or(0));
    }
    return next_number(order);
}

} // namespace

Result<void> Store::delete_many(const TaskIds& ids) {
    return fresh([&]() -> Result<void> {
        // Called only for its check of the ids; the tasks it returns are not used.
        TRY(selected_tasks(ids));
        // Number and time are taken once, outside the callback, so the whole selection carries the
        // same values.
        auto order = next_trash_order(m_tasks, m_projects);
        auto time = now();
        return change_tasks(ids, [&](Task& task) {
            task.deleted = order;
            task.deleted_at = time;
            // An empty value marks a task trashed on its own, which can be restored or purged
            // without its project.
            task.deleted_with_project.reset();
        });
    });
}

Result<void> Store::delete_project(std::int64_t id) {
    return fresh([&] { return trash_project_now(id); });
}

Result<void> Store::trash_project_now(std::int64_t id) {
    auto tasks = m_tasks;
    auto projects = m_projects;
    auto found = std::ranges::find_if(projects, [&](const Project& p) { return p.id == id && !p.deleted; });
    if (found == projects.end()) {
        return base::fail("Project no longer exists");
    }
    auto order = next_trash_order(m_tasks, m_projects);
    auto time = now();
    // Collects the projects trashed by this call. The loop over subprojects must finish before the
    // loop over tasks, which looks up each task's project in this list.
    std::vector<std::int64_t> trashed { id };
    found->deleted = order;
    found->deleted_at = time;
    for (auto& child : projects) {
        // A subproject already in the Trash keeps its own number and is not added to the list, so
        // it stays a separate item.
        if (!child.deleted && child.parent_id == id) {
            child.deleted = order;
            child.deleted_at = time;
            trashed.push_back(child.id);
        }
    }
    for (auto& task : tasks) {
        if (!task.deleted && task.project_id && contains(trashed, *task.project_id)) {
            task.deleted = order;
            task.deleted_at = time;
            // Set to the task's own project, which may be the subproject, and not to the id passed
            // in. Restoring and purging match tasks by this field.
            task.deleted_with_project = task.project_id;
        }
    }
    return change_snapshots(m_tasks, std::move(tasks), m_projects, std::move(projects));
}

namespace {

// The checks restoring and purging share. A task trashed with its project, or a subproject
// trashed with its parent, goes only together with that project.
Result<void> check_trash_selection(const Store& store, const TaskIds& task_ids,
                                   const ProjectIds& project_ids) {
    if (task_ids.empty() && project_ids.empty()) {
        return base::fail("Nothing selected");
    }
    for (auto id : task_ids) {
        auto* task = store.task(id);
        if (!task || !task->deleted || task->deleted_with_project) {
            return base::fail("Trashed item no longer exists");
        }
    }
    for (auto id : project_ids) {
        auto* project = store.project(id);
        if (!project || !project->deleted) {
            return base::fail("Trashed item no longer exists");
        }
        // parent_id is set whenever trashed_with_parent returns true. For a root and child trashed
        // together, selecting the root or both passes, and selecting the child alone fails.
        if (store.trashed_with_parent(id) && !contains(project_ids, *project->parent_id)) {
            return base::fail("Trashed item no longer exists");
        }
    }
    return {};
}

} // namespace

Result<void> Store::restore_trash(const TaskIds& task_ids, const ProjectIds& project_ids) {
    return fresh([&] { return restore_now(task_ids, project_ids); });
}

// Works on copies of both lists and hands them over in one change, so a single undo reverses the
// restore. The selected tasks come first, then the projects, then the tasks those projects had
// taken along.
Result<void> Store::restore_now(const TaskIds& task_ids, const ProjectIds& project_ids) {
    TRY(check_trash_selection(*this, task_ids, project_ids));
    // The stored projects still count as trashed while the copies are edited, so the checks below
    // ask this list as well as is_live_project.
    auto restored = with_trashed_children(project_ids);
    auto tasks = m_tasks;
    auto projects = m_projects;
    for (auto& task : tasks) {
        if (!contains(task_ids, task.id)) {
            continue;
        }
        task.deleted.reset();
        task.deleted_at.reset();
        // Its project stays in the Trash, so the task comes back without one.
        if (task.project_id && !contains(restored, *task.project_id) && !is_live_project(task.project_id)) {
            task.project_id.reset();
        }
    }
    // The projects that will be live once the restore is done. It is complete before the next loop
    // clears parent links, so a child restored along with its parent keeps the link wherever the
    // two stand in the list.
    std::vector<std::int64_t> active;
    for (auto& project : projects) {
        if (!project.deleted || contains(restored, project.id)) {
            active.push_back(project.id);
        }
    }
    for (auto& project : projects) {
        if (!contains(restored, project.id)) {
            continue;
        }
        project.deleted.reset();
        project.deleted_at.reset();
        if (project.parent_id && !contains(active, *project.parent_id)) {
            project.parent_id.reset();
        }
    }
    // Matches by deleted_with_project and not by project_id, so a task trashed on its own earlier
    // stays in the Trash.
    for (auto& task : tasks) {
        if (task.deleted_with_project && contains(restored, *task.deleted_with_project)) {
            task.deleted.reset();
            task.deleted_at.reset();
            task.deleted_with_project.reset();
        }
    }
    return change_snapshots(m_tasks, std::move(tasks), m_projects, std::move(projects));
}

Result<void> Store::purge_trash(const TaskIds& task_ids, const ProjectIds& project_ids) {
    return fresh([&] { return purge_now(task_ids, project_ids); });
}

// Writes the tombstones and deletes the rows in one transaction, then drops the purged items from
// the history. No change is recorded, so a purge can't be undone.
Result<void> Store::purge_now(const TaskIds& task_ids, const ProjectIds& project_ids) {
    TRY(check_trash_selection(*this, task_ids, project_ids));
    auto purged_projects = with_trashed_children(project_ids);
    std::vector<std::int64_t> taken_along;
    for (auto& task : m_tasks) {
        if (task.deleted_with_project && contains(purged_projects, *task.deleted_with_project)) {
            taken_along.push_back(task.id);
        }
    }

    auto transaction = TRY(begin_write());
    auto tombstone = TRY(m_connection.prepare(tombstone_insert));
    auto add_tombstone = [&](std::string_view kind, std::int64_t id,
                             std::optional<std::int64_t> with) -> Result<void> {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        tombstone.reset();
        TRY(tombstone.bind_all(kind, id, with));
        return tombstone.run();
    };
    // Projects first, so the tasks taken along find their project's group.
    for (auto id : purged_projects) {
        std::optional<std::int64_t> parent;
        // Only a project that went to the Trash with its parent joins the parent's group. With
        // root and child both at number 2, the root gets no group and the child gets the root's
        // sync id; a child trashed at another time gets none.
        if (trashed_with_parent(id)) {
            parent = project(id)->parent_id;
        }
        TRY(add_tombstone("project", id, parent));
    }
    for (auto id : taken_along) {
        TRY(add_tombstone("task", id, task(id)->deleted_with_project));
    }
    for (auto id : task_ids) {
        // The tombstone comes before the delete and has no group, since a task selected by itself
        // was not taken along by a project.
        TRY(add_tombstone("task", id, std::nullopt));
        TRY(m_connection.run("DELETE FROM tasks WHERE id = ?1", id));
    }
    for (auto id : purged_projects) {
        // Tasks trashed on their own before stay in the Trash, without project.
        TRY(m_connection.run("UPDATE tasks SET project_id = NULL\n"
                             "WHERE project_id = ?1 AND deleted IS NOT NULL AND deleted_with_project IS NULL",
                             id));
        TRY(m_connection.run("DELETE FROM tasks WHERE deleted_with_project = ?1", id));
        TRY(m_connection.run("DELETE FROM projects WHERE id = ?1", id));
        // Subprojects that went to the Trash separately are not purged here; they stay there as
        // top-level projects.
        TRY(m_connection.run("UPDATE projects SET parent_id = NULL WHERE parent_id = ?1", id));
    }
    // Read while the transaction is still open, so a failure here returns before the commit and
    // before memory is replaced.
    auto reread = TRY(this->reread(std::nullopt));
    TRY(transaction.commit());
    adopt(std::move(reread));

    // The history must lose the tasks taken along as well as the selected ones, or an undo step
    // could still refer to a deleted row.
    auto purged_tasks = task_ids;
    purged_tasks.insert(purged_tasks.end(), taken_along.begin(), taken_along.end());
    prune_history(purged_tasks, purged_projects);
    return {};
}

// Adds the subprojects trashed together with each given project, without duplicates: root alone
// becomes root and child, and root with child stays as it is. The loop runs over the argument
// because appending to the result could invalidate its iterators.
ProjectIds Store::with_trashed_children(const ProjectIds& ids) const {
    ProjectIds result = ids;
    for (auto id : ids) {
        auto* found = project(id);
        if (!found || !found->deleted) {
            continue;
        }
        for (auto child : trashed_with(id)) {
            if (!contains(result, child)) {
                result.push_back(child);
            }
        }
    }
    return result;
}

// Equal order numbers mean one trash operation. If the child was trashed at 2 and the root at 3,
// the child is not included. A live or missing project gives an empty list.
ProjectIds Store::trashed_with(std::int64_t project_id) const {
    ProjectIds result;
    auto* found = project(project_id);
    if (!found || !found->deleted) {
        return result;
    }
    for (auto& child : m_projects) {
        if (child.parent_id == project_id && child.deleted && child.deleted == found->deleted) {
            result.push_back(child.id);
        }
    }
    return result;
}

// The same comparison as trashed_with, seen from the subproject. A parent that is live, missing or
// trashed under another number gives false.
bool Store::trashed_with_parent(std::int64_t project_id) const {
    auto* found = project(project_id);
    if (!found || !found->deleted || !found->parent_id) {
        return false;
    }
    auto* parent_project = project(*found->parent_id);
    return parent_project && parent_project->deleted && parent_project->deleted == found->deleted;
}

} // namespace quenza::store
