// Lookups over the cached lists: tasks and projects by id through their indexes, the rest
// linear scans in cache order.

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/store/store.h"

namespace quenza::store {

// Answers questions about tasks and projects from lists held in memory, without querying the
// database. The constructor stores both lists, has the project index built and stamps a revision.
// Single lookups return pointers into those lists, while the filters return copies. Whether a
// project is live, meaning known and not in the trash, is decided in one place, and the tests for
// active tasks and top-level projects build on it.
Store::Store(base::sqlite::Connection connection, std::filesystem::path path, std::vector<Task> tasks,
             std::vector<Project> projects)
    : m_connection(std::move(connection)), m_path(std::move(path)), m_tasks(std::move(tasks)) {
    take_projects(std::move(projects));
    touch();
}

// The index holds positions, so it is rebuilt whenever the list is replaced.
void Store::take_projects(std::vector<Project> projects) {
    m_projects = std::move(projects);
    m_project_index.clear();
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        m_project_index.emplace(m_projects[i].id, i);
    }
}

void Store::touch() {
    // The counter is shared by all stores in the process, so two stores never carry the same
    // revision: if one took 5, the next stamp anywhere is at least 6.
    static std::atomic<std::uint64_t> last { 0 };
    m_revision = ++last;
}

std::int64_t Store::now() const {
    if (m_clock) {
        return m_clock();
    }
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // A system clock set before 1970 gives 0 instead of a negative time; a value from m_clock is
    // returned unchanged.
    return std::max<std::int64_t>(seconds, 0);
}

const Task* Store::task(std::int64_t id) const {
    return m_tasks.find(id);
}

const Project* Store::project(std::int64_t id) const {
    // Views ask for a task's project once per row.
    if (auto found = m_project_index.find(id); found != m_project_index.end() &&
                                               found->second < m_projects.size() &&
                                               m_projects[found->second].id == id) {
        return &m_projects[found->second];
    }
    // Reached when the index has no entry or its position no longer holds this id, so an outdated
    // index costs time but does not give a wrong project.
    auto it = std::ranges::find(m_projects, id, &Project::id);
    return it == m_projects.end() ? nullptr : &*it;
}

bool Store::is_live_project(std::optional<std::int64_t> id) const {
    if (!id) {
        return false;
    }
    auto* found = project(*id);
    return found && !found->deleted;
}

bool Store::is_active(const Task& task) const {
    // A task whose project is unknown or trashed is not active, even if the task itself is neither
    // completed nor deleted.
    return !task.completed && !task.deleted && (!task.project_id || is_live_project(task.project_id));
}

const Project* Store::parent(std::int64_t project_id) const {
    auto* child = project(project_id);
    if (!child || !child->parent_id) {
        return nullptr;
    }
    auto* found = project(*child->parent_id);
    if (!found || found->deleted) {
        return nullptr;
    }
    return found;
}

std::vector<Project> Store::children(std::int64_t project_id) const {
    std::vector<Project> result;
    for (auto& candidate : m_projects) {
        if (!candidate.deleted && candidate.parent_id == project_id) {
            result.push_back(candidate);
        }
    }
    return result;
}

std::vector<Project> Store::siblings(std::optional<std::int64_t> parent_id) const {
    if (parent_id) {
        return children(*parent_id);
    }
    std::vector<Project> result;
    for (auto& candidate : m_projects) {
        // Top level means having no live parent, so a project whose parent is in the trash is
        // listed here too.
        if (!candidate.deleted && !is_live_project(candidate.parent_id)) {
            result.push_back(candidate);
        }
    }
    return result;
}

std::vector<Project> Store::active_projects() const {
    std::vector<Project> result;
    for (auto& candidate : m_projects) {
        if (candidate.deleted || is_live_project(candidate.parent_id)) {
            continue;
        }
        result.push_back(candidate);
        // Children directly follow their parent, one level deep.
        for (auto& child : m_projects) {
            if (!child.deleted && child.parent_id == candidate.id) {
                result.push_back(child);
            }
        }
    }
    return result;
}

std::vector<Task> Store::active_tasks() const {
    std::vector<Task> result;
    for (auto& candidate : m_tasks) {
        if (is_active(candidate)) {
            result.push_back(candidate);
        }
    }
    return result;
}

Result<std::vector<Task>> Store::selected_tasks(const TaskIds& ids) const {
    if (ids.empty()) {
        return base::fail("Task no longer exists");
    }
    std::vector<Task> result;
    result.reserve(ids.size());
    for (auto id : ids) {
        auto* found = task(id);
        // One missing or trashed task fails the whole selection, so callers never get part of it.
        // Completed tasks are accepted, and the order of ids is kept.
        if (!found || found->deleted) {
            return base::fail("Task no longer exists");
        }
        result.push_back(*found);
    }
    return result;
}

} // namespace quenza::store
