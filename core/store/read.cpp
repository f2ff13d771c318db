// Reading the two tables into records.

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "base/sqlite.h"
#include "core/store/rows.h"
#include "core/store/store.h"

namespace quenza::store {

namespace {

using base::sqlite::Statement;

// A NULL where the record has no "none" is a malformed database, not an empty value.
base::Result<void> require(const Statement& row, int index) {
    if (row.column_is_null(index)) {
        return base::fail("Invalid column type Null at index: {}, name: {}", index, row.column_name(index));
    }
    return {};
}

base::Result<std::int64_t> required_int(const Statement& row, int index) {
    TRY(require(row, index));
    return row.column_int64(index);
}

base::Result<std::string> required_text(const Statement& row, int index) {
    TRY(require(row, index));
    return row.column_text(index);
}

// Into an existing string, so a scratch record keeps its buffer from row to row.
base::Result<void> read_required_text(std::string& into, const Statement& row, int index) {
    TRY(require(row, index));
    into.assign(row.column_text_view(index));
    return {};
}

bool flag(const Statement& row, int index) {
    return row.column_int64(index) != 0;
}

template<typename Record, typename Map>
Result<std::vector<Record>> read_all(base::sqlite::Connection& connection, std::string sql, Map map) {
    auto statement = TRY(connection.prepare(sql));
    std::vector<Record> records;
    TRY(statement.for_each_row([&](const Statement& row) -> Result<void> {
        records.push_back(TRY(map(row)));
        return {};
    }));
    return records;
}

} // namespace

namespace rows {

base::Result<Task> task_from_row(const Statement& row) {
    Task task;
    TRY(read_task_into(task, row));
    return task;
}

base::Result<void> read_task_into(Task& task, const Statement& row) {
    task.id = TRY(required_int(row, 0));
    TRY(read_required_text(task.title, row, 1));
    task.completed = row.column_optional_int64(2);
    task.completed_at = row.column_optional_int64(3);
    task.project_id = row.column_optional_int64(4);
    auto list = TRY(required_int(row, 5));
    task.started = flag(row, 6);
    task.all_rank = TRY(required_int(row, 7));
    task.project_rank = TRY(required_int(row, 8));
    TRY(read_required_text(task.notes, row, 9));
    task.deleted = row.column_optional_int64(10);
    task.deleted_at = row.column_optional_int64(11);
    task.deleted_with_project = row.column_optional_int64(12);
    auto inbox = flag(row, 13);
    TRY(read_required_text(task.sid, row, 14));
    task.flagged = flag(row, 15);
    task.pinged = flag(row, 16);
    task.ping_at = row.column_optional_int64(17);
    if (inbox) {
        task.list = ListChoice::Inbox;
    } else if (list == 0) {
        task.list = ListChoice::Now;
    } else if (list == 1) {
        task.list = ListChoice::Next;
    } else {
        // The column CHECK allows only 0 and 1; another value means foreign software wrote it.
        return base::fail("Task {} has the list value {}, which is neither 0 nor 1", task.id, list);
    }
    return {};
}

base::Result<Project> project_from_row(const Statement& row) {
    Project project;
    project.id = TRY(required_int(row, 0));
    project.title = TRY(required_text(row, 1));
    project.position = TRY(required_int(row, 2));
    project.notes = TRY(required_text(row, 3));
    project.deleted = row.column_optional_int64(4);
    project.deleted_at = row.column_optional_int64(5);
    project.sid = TRY(required_text(row, 6));
    project.parent_id = row.column_optional_int64(7);
    return project;
}

// The read order of rows::task_order: Trash last (newest trashed first), then completed
// (newest first), then by all_rank and sync id, both descending. Sync ids compare as bytes,
// as SQLite's BINARY collation does.
bool reads_before(const Task& a, const Task& b) {
    auto descending = [](const std::optional<std::int64_t>& x, const std::optional<std::int64_t>& y) {
        if (x.has_value() != y.has_value()) {
            return std::optional<bool>(!x.has_value());
        }
        if (x && *x != *y) {
            return std::optional<bool>(*x > *y);
        }
        return std::optional<bool>();
    };
    if (auto order = descending(a.deleted, b.deleted)) {
        return *order;
    }
    if (auto order = descending(a.completed, b.completed)) {
        return *order;
    }
    if (a.all_rank != b.all_rank) {
        return a.all_rank > b.all_rank;
    }
    return a.sid > b.sid;
}

} // namespace rows

Result<std::vector<Task>> Store::read_tasks(base::sqlite::Connection& connection) {
    // Sorted here rather than by SQLite, whose sort of every row costs several times the read.
    auto tasks = TRY(read_all<Task>(connection, std::string(rows::all_task_columns), rows::task_from_row));
    std::ranges::sort(tasks, rows::reads_before);
    return tasks;
}

Result<std::vector<Task>> Store::read_tasks_where(base::sqlite::Connection& connection,
                                                  std::string_view clause) {
    auto tasks = TRY(read_all<Task>(connection, fmt::format("{} {}", rows::part_task_columns, clause),
                                    rows::task_from_row));
    std::ranges::sort(tasks, rows::reads_before);
    return tasks;
}

Result<std::vector<Project>> Store::read_projects(base::sqlite::Connection& connection) {
    return read_all<Project>(connection,
                             std::string(rows::project_columns) + std::string(rows::project_order),
                             rows::project_from_row);
}

} // namespace quenza::store
