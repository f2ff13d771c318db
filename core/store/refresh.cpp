// Picking up what the sync worker wrote, and keeping purged items out of the history.

#include <algorithm>
#include <type_traits>
#include <unordered_set>

#include <fmt/format.h>

#include "base/scope_exit.h"
#include "base/sqlite.h"
#include "core/store/store.h"
#include "core/sync/reconcile_note.h"

namespace quenza::store {

Result<bool> Store::has_sync_changes() {
    auto flag = TRY(m_connection.prepare(
        "SELECT EXISTS(SELECT 1 FROM sync_meta WHERE key='needs_reconcile' AND value='1')"));
    TRY(flag.step());
    return flag.column_int64(0) != 0;
}

Result<bool> Store::refresh_from_sync() {
    if (!TRY(has_sync_changes())) {
        return false;
    }
    // What this transaction writes (the flag, the note, the copied revisions) a later refresh
    // writes again if a power cut undoes it, and with a write-ahead log any later synced
    // commit takes it along: its commit need not wait for the disk.
    std::int64_t was = 0;
    bool wal = false;
    {
        auto synchronous = TRY(m_connection.prepare("PRAGMA synchronous"));
        TRY(synchronous.step_row());
        was = synchronous.column_int64(0);
        auto mode = TRY(m_connection.prepare("PRAGMA journal_mode"));
        TRY(mode.step_row());
        wal = mode.column_text(0) == "wal";
    }
    // NORMAL (1) is safe only with the log: without it a cut could damage the file.
    const bool relaxed = was > 1 && wal;
    if (relaxed) {
        TRY(m_connection.execute("PRAGMA synchronous=NORMAL"));
    }
    base::ScopeExit restore([&] {
        if (relaxed) {
            (void)m_connection.execute(fmt::format("PRAGMA synchronous={}", was));
        }
    });
    // One transaction, so the flag is reset only together with the picture that was read.
    // Immediate: it writes too, and a deferred one would fail at once while the worker writes.
    auto transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
    // With the worker's note only the rows it wrote are read: every other row still equals
    // the cache (read whole when the store opened), and every other baseline revision was
    // copied at this store's last refresh.
    std::optional<std::string> note;
    {
        auto noted = TRY(m_connection.prepare(
            "SELECT value FROM sync_meta WHERE key=?1 AND json_valid(value) AND "
            "json_type(value,'$.tasks')='array' AND json_type(value,'$.items')='array'"));
        TRY(noted.bind_all(sync::reconcile_note_key));
        if (TRY(noted.step())) {
            note = noted.column_text(0);
        }
    }
    std::optional<Reread> reread;
    if (note) {
        auto select = TRY(
            m_connection.prepare("SELECT DISTINCT value FROM json_each(?1,'$.tasks') WHERE type='integer'"));
        TRY(select.bind_all(*note));
        auto ids =
            TRY(select.map_rows([](const base::sqlite::Statement& row) { return row.column_int64(0); }));
        reread = TRY(reread_rows(ids));
    } else {
        reread = TRY(this->reread(std::nullopt));
    }
    TaskIds purged_tasks;
    ProjectIds purged_projects;
    {
        auto tombstoned = TRY(m_connection.prepare(
            "SELECT kind,local_id FROM sync_ids WHERE sync_id IN (SELECT sync_id FROM sync_tombstones)"));
        TRY(tombstoned.for_each_row([&](const base::sqlite::Statement& row) {
            auto kind = row.column_text(0);
            if (kind == "task") {
                purged_tasks.push_back(row.column_int64(1));
            } else if (kind == "project") {
                purged_projects.push_back(row.column_int64(1));
            }
        }));
    }
    // Local edits from now on are based on the revisions the user has seen. Only the rows whose
    // revision moved are written: rewriting every unchanged row cost more than the re-read.
    if (note && m_visible_level) {
        TRY(m_connection.run(
            "INSERT INTO sync_visible SELECT b.kind,b.sync_id,b.revision FROM json_each(?1,'$.items') j "
            "JOIN sync_baseline b ON b.kind=json_extract(j.value,'$[0]') AND "
            "b.sync_id=json_extract(j.value,'$[1]') WHERE j.type='array' "
            "ON CONFLICT(kind,sync_id) DO UPDATE SET revision=excluded.revision",
            *note));
    } else {
        TRY(m_connection.execute(
            "INSERT INTO sync_visible SELECT b.kind,b.sync_id,b.revision FROM sync_baseline b "
            "LEFT JOIN sync_visible v ON v.kind=b.kind AND v.sync_id=b.sync_id WHERE v.revision IS NOT "
            "b.revision "
            "ON CONFLICT(kind,sync_id) DO UPDATE SET revision=excluded.revision"));
    }
    TRY(m_connection.run("DELETE FROM sync_meta WHERE key=?1", sync::reconcile_note_key));
    TRY(m_connection.execute("UPDATE sync_meta SET value='0' WHERE key='needs_reconcile'"));
    TRY(transaction.commit());
    m_visible_level = true;
    adopt(std::move(*reread));
    prune_history(purged_tasks, purged_projects);
    return true;
}

void Store::prune_history(const TaskIds& task_ids, const ProjectIds& project_ids) {
    if (task_ids.empty() && project_ids.empty()) {
        return;
    }
    std::unordered_set<std::int64_t> tasks(task_ids.begin(), task_ids.end());
    std::unordered_set<std::int64_t> projects(project_ids.begin(), project_ids.end());
    // The purge left no row naming a purged project (its lone trashed tasks lost their project,
    // its children became root projects); history that still named one would write that
    // dangling link back: an open task in no view, a task stuck in the Trash. So the history
    // forgets the link the same way, which keeps each step's values in line with the rows.
    auto forget = [&](std::optional<std::int64_t>& link) {
        if (link && projects.contains(*link)) {
            link.reset();
            return true;
        }
        return false;
    };
    auto forget_links = [&](auto& delta) {
        bool changed = false;
        for (auto* side : { &delta.before, &delta.after }) {
            if (!*side) {
                continue;
            }
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(**side)>, Task>) {
                changed = forget((*side)->project_id) | changed;
                changed = forget((*side)->deleted_with_project) | changed;
            } else {
                changed = forget((*side)->parent_id) | changed;
            }
        }
        return changed && delta.before && delta.after && *delta.before == *delta.after;
    };
    // Only the purged records leave a step. Dropping the whole step would also drop what it did
    // to the other records in it (a creation's renumbered neighbours, say), and every later
    // step on those would then no longer find the values it expects and undo nothing.
    auto prune = [&](Change& change) {
        std::erase_if(change.tasks,
                      [&](auto& delta) { return tasks.contains(delta.id()) || forget_links(delta); });
        std::erase_if(change.projects,
                      [&](auto& delta) { return projects.contains(delta.id()) || forget_links(delta); });
        return change.tasks.empty() && change.projects.empty();
    };
    std::erase_if(m_undo_stack, prune);
    std::erase_if(m_redo_stack, prune);
}

} // namespace quenza::store
