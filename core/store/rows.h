#pragma once

// Private to the store: the reader statements and the mapping of one result row to a
// record, shared by the full readers and by the per-record reads of Store::apply.

#include <string_view>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/store/records.h"

namespace quenza::store::rows {

inline constexpr std::string_view task_columns =
    "SELECT id, title, completed, completed_at, project_id, list, started, all_rank, project_rank, notes, "
    "deleted, deleted_at, deleted_with_project, inbox, "
    "(SELECT sync_id FROM sync_ids WHERE kind='task' AND local_id=tasks.id) sid, flagged, pinged, ping_at "
    "FROM tasks";

// The same columns for a read of every row: a join keeps one cursor on the sync ids for the
// whole scan, where the subquery above opens one for each row.
inline constexpr std::string_view all_task_columns =
    "SELECT tasks.id, title, completed, completed_at, project_id, list, started, all_rank, project_rank, "
    "notes, deleted, deleted_at, deleted_with_project, inbox, sync_ids.sync_id sid, flagged, pinged, ping_at "
    "FROM tasks LEFT JOIN sync_ids ON sync_ids.kind = 'task' AND sync_ids.local_id = tasks.id";

// The same for a read before every row has its sync id: a row without one reads with an empty
// one.
inline constexpr std::string_view part_task_columns =
    "SELECT tasks.id, title, completed, completed_at, project_id, list, started, all_rank, project_rank, "
    "notes, deleted, deleted_at, deleted_with_project, inbox, COALESCE(sync_ids.sync_id, '') sid, flagged, "
    "pinged, ping_at FROM tasks LEFT JOIN sync_ids ON sync_ids.kind = 'task' AND sync_ids.local_id = tasks.id";

// The read order; the store sorts with `reads_before`, which must agree with it.
inline constexpr std::string_view task_order = " ORDER BY deleted IS NOT NULL, deleted DESC, completed IS "
                                               "NOT NULL, completed DESC, all_rank DESC, sid DESC";

inline constexpr std::string_view project_columns =
    "SELECT id, title, position, notes, deleted, deleted_at, "
    "(SELECT sync_id FROM sync_ids WHERE kind='project' AND local_id=projects.id) sid, parent_id "
    "FROM projects";

inline constexpr std::string_view project_order = " ORDER BY position, sid";

base::Result<Task> task_from_row(const base::sqlite::Statement& row);
// The same into an existing record, every field overwritten, so a scratch record keeps its
// string buffers from row to row.
base::Result<void> read_task_into(Task& task, const base::sqlite::Statement& row);
// Whether `a` comes before `b` in the order of task_order.
bool reads_before(const Task& a, const Task& b);
base::Result<Project> project_from_row(const base::sqlite::Statement& row);

} // namespace quenza::store::rows
