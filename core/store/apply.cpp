// Writing one change in one transaction, and replaying history with it.

#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/sqlite.h"
#include "core/store/merge.h"
#include "core/store/rows.h"
#include "core/store/store.h"

namespace quenza::store {

namespace {

using base::sqlite::Connection;
using base::sqlite::Statement;

// Turns each delta of a change into a delete, an insert or a merged update, all inside one write
// transaction. A delta has a before and an after side, and the reverse flag decides which is the
// target to reach and which the source to leave. Rows are fetched before anything is written,
// because merging and the nesting check both compare with the state before the change. The result
// is then re-read, checked, committed and only at the end adopted into the in-memory lists. Undo
// and redo feed steps from their stacks through the same path with from_history set, which makes
// merging more cautious.
constexpr std::string_view task_upsert =
    "INSERT INTO tasks ( id, title, completed, completed_at, project_id, list, started, all_rank, "
    "project_rank, notes, deleted, deleted_at, deleted_with_project, inbox, flagged, pinged, ping_at ) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
    "ON CONFLICT(id) DO UPDATE SET title = excluded.title, completed = excluded.completed, "
    "completed_at = excluded.completed_at, project_id = excluded.project_id, list = excluded.list, "
    "started = excluded.started, all_rank = excluded.all_rank, project_rank = excluded.project_rank, "
    "notes = excluded.notes, deleted = excluded.deleted, deleted_at = excluded.deleted_at, "
    "deleted_with_project = excluded.deleted_with_project, inbox = excluded.inbox, "
    "flagged = excluded.flagged, pinged = excluded.pinged, ping_at = excluded.ping_at";

// On a known id the row is updated in place, so columns not named here keep their values;
// replacing the whole row would lose them.
constexpr std::string_view project_upsert =
    "INSERT INTO projects (id, title, position, notes, deleted, deleted_at, parent_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(id) DO UPDATE SET title = excluded.title, "
    "position = excluded.position, notes = excluded.notes, deleted = excluded.deleted, "
    "deleted_at = excluded.deleted_at, parent_id = excluded.parent_id";

// The argument order must match ?1 to ?17 in task_upsert. One list choice fills two columns: Next
// gives list 1 and inbox 0, Inbox gives list 0 and inbox 1, and another choice gives 0 in both.
Result<void> bind_task(Statement& statement, const Task& task) {
    return statement.bind_all(task.id, task.title, task.completed, task.completed_at, task.project_id,
                              task.list == ListChoice::Next ? 1 : 0, task.started ? 1 : 0, task.all_rank,
                              task.project_rank, task.notes, task.deleted, task.deleted_at,
                              task.deleted_with_project, task.list == ListChoice::Inbox ? 1 : 0,
                              task.flagged ? 1 : 0, task.pinged ? 1 : 0, task.ping_at);
}

Result<void> bind_project(Statement& statement, const Project& project) {
    return statement.bind_all(project.id, project.title, project.position, project.notes, project.deleted,
                              project.deleted_at, project.parent_id);
}

// Clears the trash fields together, so that no deletion time or project link outlives the deletion
// itself.
void leave_trash(Task& task) {
    task.deleted.reset();
    task.deleted_at.reset();
    task.deleted_with_project.reset();
}

void leave_trash(Project& project) {
    project.deleted.reset();
    project.deleted_at.reset();
}

// The two overloads give Table::write a single name to call for either record type.
Task merge(const Task& current, const Task& source, const Task& target, bool from_history) {
    return merge_task(current, source, target, from_history);
}

Project merge(const Project& current, const Project& source, const Project& target, bool from_history) {
    return merge_project(current, source, target, from_history);
}

// The statements one table needs while a change is written; prepared once per apply.
template<typename Record> struct Table {
    Statement select;
    Statement remove;
    Statement tombstoned;
    Statement upsert;
    Result<void> (*bind)(Statement&, const Record&);
    Result<Record> (*from_row)(const Statement&);

    // The rows as the transaction first sees them, fetched one by one: the rest of the
    // table is re-read once at the end anyway.
    Result<std::unordered_map<std::int64_t, Record>> current(const std::vector<RecordDelta<Record>>& deltas,
                                                             bool reverse) {
        std::unordered_map<std::int64_t, Record> rows;
        for (auto& delta : deltas) {
            auto& target = reverse ? delta.before : delta.after;
            auto& source = reverse ? delta.after : delta.before;
            // The 0 is a mere placeholder: a delta with neither side is skipped just below, before
            // the id reaches the query.
            auto id = target ? target->id : source ? source->id : 0;
            if ((!target && !source) || rows.contains(id)) {
                continue;
            }
            select.reset();
            TRY(select.bind(1, id));
            if (TRY(select.step())) {
                // A row that does not exist gets no entry, and write takes that absence to mean it
                // must insert the target whole.
                rows.emplace(id, TRY(from_row(select)));
            }
        }
        select.reset();
        return rows;
    }

    Result<void> write(const RecordDelta<Record>& delta, bool reverse, bool from_history,
                       const std::unordered_map<std::int64_t, Record>& rows) {
        // Undoing a creation shows the swap: before is empty, so the target is empty, the source
        // is the created record, and the row is deleted. Redoing it has a target but no source.
        auto& target = reverse ? delta.before : delta.after;
        auto& source = reverse ? delta.after : delta.before;
        if (!target) {
            if (source) {
                remove.reset();
                TRY(remove.bind(1, source->id));
                TRY(remove.run());
            }
            return {};
        }
        // Purged records never come back, whatever the history says.
        tombstoned.reset();
        // Tombstones are looked up by sid, not by the local row id.
        TRY(tombstoned.bind(1, target->sid));
        TRY(tombstoned.step());
        // SELECT EXISTS yields exactly one row holding 0 or 1. It has to be read before the reset,
        // which ends that row.
        auto is_tombstoned = tombstoned.column_int64(0) != 0;
        tombstoned.reset();
        // Counts as success, so one purged record does not stop the rest of the change from being
        // written.
        if (is_tombstoned) {
            return {};
        }
        auto found = rows.find(target->id);
        // The full target stands when the database has no such row, for instance when undoing a
        // deletion.
        Record row = *target;
        if (found != rows.end()) {
            // The step creates a record whose row is already there. History keeps the current
            // contents and only lifts the row out of the trash, while a new edit overwrites it
            // with the target.
            if (!source) {
                row = found->second;
                if (from_history) {
                    leave_trash(row);
                } else {
                    row = *target;
                }
            } else {
                row = merge(found->second, *source, *target, from_history);
            }
        }
        if constexpr (std::is_same_v<Record, Task>) {
            // Merging handles completion and ping as separate groups, so a replayed completion can
            // land on a row whose ping was changed since. Clearing both ping fields here keeps a
            // completed task from being written with a ping.
            if (row.completed) {
                row.pinged = false;
                row.ping_at.reset();
            }
        }
        upsert.reset();
        TRY(bind(upsert, row));
        return upsert.run();
    }
};

template<typename Record>
Result<Table<Record>> prepare_table(Connection& connection, std::string_view table, std::string_view kind,
                                    std::string_view columns, std::string_view upsert,
                                    Result<void> (*bind)(Statement&, const Record&),
                                    Result<Record> (*from_row)(const Statement&)) {
    // The initializers follow the member order of Table. The four statements share a type, so
    // swapping two would still compile. Table and kind are separate arguments because the table
    // name is plural and the tombstone kind singular.
    return Table<Record> {
        TRY(connection.prepare(std::string(columns) + " WHERE id = ?1")),
        TRY(connection.prepare(fmt::format("DELETE FROM {} WHERE id = ?1", table))),
        TRY(connection.prepare(fmt::format(
            "SELECT EXISTS(SELECT 1 FROM sync_tombstones WHERE kind='{}' AND sync_id=?1)", kind))),
        TRY(connection.prepare(upsert)),
        bind,
        from_row,
    };
}

// Projects nest one level. Only a nesting this change makes is refused: two devices can
// together leave one that sync writes back, and that must not block unrelated edits. A
// link is the change's when it writes the project with another parent than the row had.
Result<void> check_hierarchy(const std::vector<Project>& projects,
                             const std::unordered_map<std::int64_t, Project>& rows_before,
                             const std::vector<RecordDelta<Project>>& deltas) {
    std::unordered_map<std::int64_t, const Project*> by_id;
    for (auto& project : projects) {
        by_id.emplace(project.id, &project);
    }
    // A project without an earlier row counts as relinked, since its link is new. If sync left 7
    // under 3 under 1, renaming 7 keeps parent 3 and passes, but moving 7 there from the top level
    // is refused.
    auto relinked = [&](const Project& project) {
        bool written = std::ranges::any_of(deltas, [&](const RecordDelta<Project>& delta) {
            return (delta.before && delta.before->id == project.id) ||
                   (delta.after && delta.after->id == project.id);
        });
        auto before = rows_before.find(project.id);
        return written && (before == rows_before.end() || before->second.parent_id != project.parent_id);
    };
    for (auto& project : projects) {
        if (!project.parent_id) {
            continue;
        }
        auto parent = by_id.find(*project.parent_id);
        bool nested =
            *project.parent_id == project.id || (parent != by_id.end() && parent->second->parent_id);
        // Either link can create the nesting: 7 is moved under 3, which already has a parent, or 3
        // gains a parent while 7 sits under it. So both the project and its parent are tested.
        if (nested && (relinked(project) || (parent != by_id.end() && relinked(*parent->second)))) {
            return base::fail("Project hierarchy changed: subprojects cannot be nested");
        }
    }
    return {};
}

} // namespace

Result<void> Store::apply(const Change& change, bool reverse, bool from_history) {
    // The write lock is taken before the rows are read, so no other connection can change them
    // between the merge and the write.
    auto transaction = TRY(begin_write());
    auto projects = TRY(prepare_table<Project>(m_connection, "projects", "project", rows::project_columns,
                                               project_upsert, bind_project, rows::project_from_row));
    auto tasks = TRY(prepare_table<Task>(m_connection, "tasks", "task", rows::task_columns, task_upsert,
                                         bind_task, rows::task_from_row));
    auto current_projects = TRY(projects.current(change.projects, reverse));
    auto current_tasks = TRY(tasks.current(change.tasks, reverse));
    for (auto& delta : change.projects) {
        TRY(projects.write(delta, reverse, from_history, current_projects));
    }
    for (auto& delta : change.tasks) {
        TRY(tasks.write(delta, reverse, from_history, current_tasks));
    }
    TaskIds written;
    for (auto& delta : change.tasks) {
        written.push_back(delta.id());
    }
    // Reading inside the transaction shows the rows as really written, after merges and skipped
    // tombstones, so the nesting check judges the outcome and not the request.
    auto reread = TRY(this->reread(written));
    TRY(check_hierarchy(reread.projects, current_projects, change.projects));
    TRY(transaction.commit());
    // Adopted only after the commit succeeds; on an earlier failure the in-memory lists stay as
    // they were.
    adopt(std::move(reread));
    return {};
}

Result<void> Store::undo() {
    if (m_undo_stack.empty()) {
        return {};
    }
    auto step = m_undo_stack.back();
    // The stacks change only after apply succeeds, so a failed undo stays on top and can be tried
    // again.
    TRY(apply(step, true, true));
    m_undo_stack.pop_back();
    m_redo_stack.push_back(std::move(step));
    return {};
}

Result<void> Store::redo() {
    if (m_redo_stack.empty()) {
        return {};
    }
    auto step = m_redo_stack.back();
    // Replays forward, and like undo moves the step only once it has been written.
    TRY(apply(step, false, true));
    m_redo_stack.pop_back();
    m_undo_stack.push_back(std::move(step));
    return {};
}

} // namespace quenza::store
