// Building undo steps from old and new copies of the cached lists, recording in-place edit
// sessions, and folding a creation's follow-up into the creation's step.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/store/store.h"

namespace quenza::store {

namespace {

template<typename Record>
void add_delta(std::vector<RecordDelta<Record>>& deltas, const Record* before, const Record* after) {
    if ((!before && !after) || (before && after && *before == *after)) {
        return;
    }
    RecordDelta<Record> delta;
    if (before) {
        delta.before = *before;
    }
    if (after) {
        delta.after = *after;
    }
    deltas.push_back(std::move(delta));
}

// The deltas between two lists, by ascending id. Records are matched by id (the first of
// an id wins); the common case of the same ids in the same order needs no lookup table.
template<typename Record>
std::vector<RecordDelta<Record>> diff(const std::vector<Record>& old_list,
                                      const std::vector<Record>& new_list) {
    std::vector<RecordDelta<Record>> deltas;
    bool aligned = old_list.size() == new_list.size();
    for (std::size_t i = 0; aligned && i < old_list.size(); ++i) {
        aligned = old_list[i].id == new_list[i].id;
    }
    if (aligned) {
        // Lists copied from the cache hold each id once, so pairing by position is exact.
        for (std::size_t i = 0; i < old_list.size(); ++i) {
            add_delta(deltas, &old_list[i], &new_list[i]);
        }
        std::ranges::stable_sort(deltas, {}, &RecordDelta<Record>::id);
        return deltas;
    }
    std::unordered_map<std::int64_t, const Record*> old_by_id;
    std::unordered_map<std::int64_t, const Record*> new_by_id;
    std::vector<std::int64_t> ids;
    for (auto& record : old_list) {
        old_by_id.emplace(record.id, &record);
        ids.push_back(record.id);
    }
    for (auto& record : new_list) {
        new_by_id.emplace(record.id, &record);
        ids.push_back(record.id);
    }
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (auto id : ids) {
        auto before = old_by_id.find(id);
        auto after = new_by_id.find(id);
        add_delta(deltas, before == old_by_id.end() ? nullptr : before->second,
                  after == new_by_id.end() ? nullptr : after->second);
    }
    return deltas;
}

template<typename Record>
void merge_deltas(std::vector<RecordDelta<Record>>& older, std::vector<RecordDelta<Record>>& newer) {
    for (auto& delta : newer) {
        auto found = std::ranges::find(older, delta.id(), &RecordDelta<Record>::id);
        if (found != older.end()) {
            found->after = std::move(delta.after);
        } else {
            older.push_back(std::move(delta));
        }
    }
}

} // namespace

void Store::record(Change change) {
    m_undo_stack.push_back(std::move(change));
    m_redo_stack.clear();
}

Result<void> Store::change_snapshots(std::vector<Task> old_tasks, std::vector<Task> new_tasks,
                                     std::vector<Project> old_projects, std::vector<Project> new_projects) {
    // A completed task carries no ping.
    for (auto& task : new_tasks) {
        if (task.completed) {
            task.pinged = false;
            task.ping_at.reset();
        }
    }
    Change change;
    change.tasks = diff(old_tasks, new_tasks);
    change.projects = diff(old_projects, new_projects);
    if (change.tasks.empty() && change.projects.empty()) {
        return {};
    }
    TRY(apply(change, false, false));
    record(std::move(change));
    return {};
}

Result<void> Store::change_tasks_snapshot(std::vector<Task> new_tasks) {
    if (new_tasks == m_tasks) {
        return {};
    }
    return change_snapshots(m_tasks, std::move(new_tasks), m_projects, m_projects);
}

Result<void> Store::change_tasks(const TaskIds& ids, const std::function<void(Task&)>& edit) {
    // The same step a snapshot of the whole list would give, built from the chosen tasks alone
    // so that an edit's cost doesn't grow with the number of tasks.
    TaskIds chosen = ids;
    std::ranges::sort(chosen);
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    Change change;
    for (auto id : chosen) {
        auto* before = task(id);
        if (!before) {
            continue;
        }
        auto after = *before;
        edit(after);
        if (after.completed) {
            after.pinged = false;
            after.ping_at.reset();
        }
        add_delta(change.tasks, before, &after);
    }
    if (change.tasks.empty()) {
        return {};
    }
    TRY(apply(change, false, false));
    record(std::move(change));
    return {};
}

void Store::record_task_session(Task snapshot) {
    auto* cached = task(snapshot.id);
    if (!cached || *cached == snapshot) {
        return;
    }
    Change change;
    change.tasks.push_back({ std::move(snapshot), *cached });
    record(std::move(change));
}

void Store::record_project_session(Project snapshot) {
    auto* cached = project(snapshot.id);
    if (!cached || *cached == snapshot) {
        return;
    }
    Change change;
    change.projects.push_back({ std::move(snapshot), *cached });
    record(std::move(change));
}

void Store::merge_last_changes() {
    if (m_undo_stack.size() < 2) {
        base::fatal("merge_last_changes needs two steps on the undo stack");
    }
    auto newer = std::move(m_undo_stack.back());
    m_undo_stack.pop_back();
    auto older = std::move(m_undo_stack.back());
    m_undo_stack.pop_back();
    // The follow-ups change tasks only, so their project deltas are dropped.
    merge_deltas(older.tasks, newer.tasks);
    m_undo_stack.push_back(std::move(older));
}

} // namespace quenza::store
