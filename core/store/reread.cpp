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

} // namespace

Result<Store::Reread> Store::reread(const std::optional<TaskIds>& written) {
    if (written && m_read_version && *m_read_version == TRY(data_version())) {
        return reread_rows(*written);
    }
    Reread result;
    result.version = TRY(data_version());
    result.projects = TRY(read_projects(m_connection));
    result.tasks = TRY(read_all_tasks());
    return result;
}

Result<Store::Reread> Store::reread_rows(const TaskIds& ids) {
    Reread result;
    result.version = TRY(data_version());
    result.projects = TRY(read_projects(m_connection));
    auto select = TRY(m_connection.prepare(std::string(rows::task_columns) + " WHERE id = ?1"));
    std::unordered_set<std::int64_t> seen;
    for (auto id : ids) {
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

// Every row, unordered (sorted here: SQLite's sort of the whole table cost more than the read),
// compared with the cached task of its id through one scratch record: most rows of a
// large store read back unchanged after a sync, and those keep their cached task instead of a
// new copy each.
Result<std::vector<TaskList::ReadRow>> Store::read_all_tasks() {
    auto statement = TRY(m_connection.prepare(rows::all_task_columns));
    std::vector<TaskList::ReadRow> read;
    read.reserve(m_tasks.size());
    Task scratch;
    TRY(statement.for_each_row([&](const base::sqlite::Statement& row) -> Result<void> {
        TRY(rows::read_task_into(scratch, row));
        const Task* cached = m_tasks.find_indexed(scratch.id);
        if (cached && *cached == scratch) {
            read.push_back({ cached, nullptr });
        } else if (!cached) {
            // Nothing to compare the next row with: its buffers can go with it.
            read.push_back({ nullptr, std::make_unique<Task>(std::move(scratch)) });
        } else {
            read.push_back({ nullptr, std::make_unique<Task>(scratch) });
        }
        return {};
    }));
    auto task_of = [](const TaskList::ReadRow& row) -> const Task& {
        return row.fresh ? *row.fresh : *row.kept;
    };
    // Sorted on the numbers of the read order copied side by side, so that the comparisons of a
    // large store don't fetch every task from the heap again; only equal numbers go on to the sync ids.
    struct SortKey {
        std::int64_t deleted;
        std::int64_t completed;
        std::int64_t all_rank;
        std::uint32_t row;
        bool trashed;
        bool done;
    };
    std::vector<SortKey> keys;
    keys.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        const Task& task = task_of(read[i]);
        keys.push_back({ task.deleted.value_or(0), task.completed.value_or(0), task.all_rank,
                         static_cast<std::uint32_t>(i), task.deleted.has_value(),
                         task.completed.has_value() });
    }
    std::ranges::sort(keys, [&](const SortKey& a, const SortKey& b) {
        if (a.trashed != b.trashed) {
            return !a.trashed;
        }
        if (a.deleted != b.deleted) {
            return a.deleted > b.deleted;
        }
        if (a.done != b.done) {
            return !a.done;
        }
        if (a.completed != b.completed) {
            return a.completed > b.completed;
        }
        if (a.all_rank != b.all_rank) {
            return a.all_rank > b.all_rank;
        }
        return rows::reads_before(task_of(read[a.row]), task_of(read[b.row]));
    });
    std::vector<TaskList::ReadRow> sorted;
    sorted.reserve(read.size());
    for (const SortKey& key : keys) {
        sorted.push_back(std::move(read[key.row]));
    }
    return sorted;
}

void Store::adopt(Reread reread) {
    touch();
    take_projects(std::move(reread.projects));
    m_read_version = reread.version;
    if (reread.tasks) {
        m_tasks.assign_rows(std::move(*reread.tasks));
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
                // Found before the row is moved into the call: an argument may be built first.
                auto at = std::upper_bound(m_tasks.begin(), m_tasks.end(), *row, rows::reads_before);
                m_tasks.insert(at, std::move(*row));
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
        if (found != m_tasks.begin() && rows::reads_before(*found, *(found - 1))) {
            m_tasks.move(found, std::upper_bound(m_tasks.cbegin(), found, *found, rows::reads_before));
        } else if (found + 1 != m_tasks.end() && rows::reads_before(*(found + 1), *found)) {
            m_tasks.move(found, std::lower_bound(found + 1, m_tasks.cend(), *found, rows::reads_before));
        }
        return;
    }
    std::unordered_set<std::int64_t> ids;
    std::vector<Task> fresh;
    for (auto& [id, row] : written) {
        ids.insert(id);
        if (row) {
            fresh.push_back(std::move(*row));
        }
    }
    m_tasks.erase_if([&](const Task& task) { return ids.contains(task.id); });
    std::ranges::sort(fresh, rows::reads_before);
    m_tasks.merge(std::move(fresh), rows::reads_before);
}

} // namespace quenza::store
