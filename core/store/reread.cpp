// Keeping the cached lists equal to the tables after a write, at a cost in proportion to the
// write. "PRAGMA data_version" changes only when another connection (the sync worker, the
// preference store) commits; while it stays where it was at the last read, the lists still
// equal the tables apart from the rows this connection wrote since, and only those are read.

#include <algorithm>
#include <unordered_set>

#include "base/sqlite.h"
#include "core/store/rows.h"
#include "core/store/store.h"

namespace quenza::store {

namespace {

// Past this many rows one sorted merge into the list beats moving each row on its own.
constexpr std::size_t rows_moved_one_by_one = 1;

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

Result<std::int64_t> data_version(base::sqlite::Connection& connection) {
    auto statement = TRY(connection.prepare("PRAGMA data_version"));
    TRY(statement.step());
    return statement.column_int64(0);
}

} // namespace

Result<Store::Reread> Store::reread(const std::optional<TaskIds>& written) {
    Reread result;
    result.version = TRY(data_version(m_connection));
    result.projects = TRY(read_projects(m_connection));
    if (!written || !m_read_version || *m_read_version != result.version) {
        result.tasks = TRY(read_tasks(m_connection));
        return result;
    }
    auto select = TRY(m_connection.prepare(std::string(rows::task_columns) + " WHERE id = ?1"));
    std::unordered_set<std::int64_t> seen;
    for (auto id : *written) {
        if (!seen.insert(id).second) {
            continue;
        }
        select.reset();
        TRY(select.bind(1, id));
        std::optional<Task> row;
        if (TRY(select.step())) {
            row = TRY(rows::task_from_row(select));
        }
        result.written.emplace_back(id, std::move(row));
    }
    return result;
}

void Store::adopt(Reread reread) {
    touch();
    take_projects(std::move(reread.projects));
    m_read_version = reread.version;
    if (reread.tasks) {
        m_tasks = TaskList(std::move(*reread.tasks));
        return;
    }
    auto& written = reread.written;
    if (written.empty()) {
        return;
    }
    if (written.size() == rows_moved_one_by_one) {
        auto& [id, row] = written.front();
        Task* cached = m_tasks.find_indexed(id);
        if (!cached) {
            if (row) {
                m_tasks.insert(std::upper_bound(m_tasks.begin(), m_tasks.end(), *row, reads_before),
                               std::move(*row));
            }
            return;
        }
        auto found = m_tasks.position(*cached);
        if (!row) {
            m_tasks.erase(found);
            return;
        }
        *cached = std::move(*row);
        // The rest of the list is in order; the row moves to its place by one shift.
        if (found != m_tasks.begin() && reads_before(*found, *(found - 1))) {
            m_tasks.move(found, std::upper_bound(m_tasks.cbegin(), found, *found, reads_before));
        } else if (found + 1 != m_tasks.end() && reads_before(*(found + 1), *found)) {
            m_tasks.move(found, std::lower_bound(found + 1, m_tasks.cend(), *found, reads_before));
        }
        return;
    }
    std::unordered_set<std::int64_t> ids;
    std::vector<Task> rows;
    for (auto& [id, row] : written) {
        ids.insert(id);
        if (row) {
            rows.push_back(std::move(*row));
        }
    }
    m_tasks.erase_if([&](const Task& task) { return ids.contains(task.id); });
    std::ranges::sort(rows, reads_before);
    m_tasks.merge(std::move(rows), reads_before);
}

} // namespace quenza::store
