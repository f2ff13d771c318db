// Creating tasks and changing them one field group at a time.

#include <algorithm>

#include "base/sqlite.h"
#include "core/store/numbering.h"
#include "core/store/store.h"
#include "core/sync/identity.h"

namespace quenza::store {

namespace {

// The largest completion number. Read order puts the live completed tasks right after the open
// ones, newest first, and the Trash last: one look past the open tasks and a pass over the Trash.
std::int64_t latest_completion(const TaskList& tasks) {
    // Both binary searches rely on the read order, which puts the tasks in the Trash last and,
    // before them, the open tasks ahead of the completed ones. On a list out of that order they
    // would return a wrong boundary.
    auto trash =
        std::partition_point(tasks.begin(), tasks.end(), [](const Task& task) { return !task.deleted; });
    // The search stops at the Trash because open and completed tasks start over there, so the
    // whole list isn't split by this test.
    auto done = std::partition_point(tasks.begin(), trash, [](const Task& task) { return !task.completed; });
    // Completion numbers descend among the live completed tasks, so the first one holds their
    // maximum. Without any, the count starts from 0.
    std::int64_t order = done != trash ? done->completed.value_or(0) : 0;
    // The Trash is ordered by deletion before completion, so its largest number can stand
    // anywhere. With live numbers 7 and 5 and a trashed 9 the result is 9.
    for (auto it = trash; it != tasks.end(); ++it) {
        order = std::max(order, it->completed.value_or(0));
    }
    return order;
}

} // namespace

Store::TopRanks Store::top_ranks() const {
    // The kept ranks count only at the revision they were stored for; any later touch() makes this
    // scan the list again. The scan's result isn't kept here, since insert_task is what stores it.
    if (m_top_ranks && m_top_ranks->revision == m_revision) {
        return *m_top_ranks;
    }
    TopRanks top { m_revision, 0, 0 };
    for (auto& task : m_tasks) {
        if (is_active(task)) {
            top.all_rank = std::max(top.all_rank, task.all_rank);
            top.project_rank = std::max(top.project_rank, task.project_rank);
        }
    }
    return top;
}

Result<std::int64_t> Store::create_with_notes(std::string_view title, std::string_view notes,
                                              std::optional<std::int64_t> project, ListChoice list) {
    // `fresh` may run the edit again, and its edit returns no value, so the id leaves through this
    // variable and is the one from the last run.
    std::int64_t id = 0;
    TRY(fresh([&]() -> Result<void> {
        id = TRY(insert_task(title, notes, project, list));
        return {};
    }));
    return id;
}

Result<std::int64_t> Store::insert_task(std::string_view title, std::string_view notes,
                                        std::optional<std::int64_t> project, ListChoice list) {
    auto clean = TRY(clean_title(title, "A task needs a title"));
    if (project && !is_live_project(project)) {
        return base::fail("Project no longer exists");
    }
    // A task in a project can't stay in the Inbox. The parameter itself is changed, so the columns
    // written below agree with the record.
    if (project && list == ListChoice::Inbox) {
        list = ListChoice::Now;
    }
    // The new task goes on top of every view that shows it.
    auto top = top_ranks();
    Task created;
    created.title = std::move(clean);
    created.notes = std::string(notes);
    created.project_id = project;
    created.list = list;
    created.all_rank = next_number(top.all_rank);
    created.project_rank = next_number(top.project_rank);

    // The ranks and the project check above came from the cached lists. If another connection
    // committed since, this is where it shows, and `fresh` builds the edit again.
    auto transaction = TRY(begin_write());
    // Two columns hold the list: Next sets `list`, Inbox sets `inbox`, and Now leaves both at 0.
    TRY(m_connection.run("INSERT INTO tasks (title, notes, project_id, list, inbox, all_rank, project_rank)\n"
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         created.title, created.notes, created.project_id, list == ListChoice::Next ? 1 : 0,
                         list == ListChoice::Inbox ? 1 : 0, created.all_rank, created.project_rank));
    // Read before any other insert on this connection. SQLite restores this value when a trigger
    // ends, so the rows a trigger adds don't replace it.
    created.id = m_connection.last_insert_rowid();
    // The insert trigger gave the row its sync id inside this transaction.
    created.sid = TRY(sync::identity(m_connection, "task", created.id));
    // Read inside the transaction, so a failure here returns before the commit, with the lists and
    // the undo stack still as they were.
    auto reread = TRY(this->reread(TaskIds { created.id }));
    TRY(transaction.commit());
    // A full read may bring rows another connection wrote, with ranks of their own.
    const bool only_this_row = !reread.tasks;
    adopt(std::move(reread));
    if (only_this_row) {
        // Stored after adopt(), which changes the revision; stamped with the earlier one, the
        // ranks would never match in top_ranks().
        m_top_ranks = TopRanks { m_revision, created.all_rank, created.project_rank };
    }
    auto id = created.id;
    Change change;
    // No `before` marks a creation. The record comes from the values above, not from the re-read
    // row, which is why its id and sync id had to be filled in.
    change.tasks.push_back({ std::nullopt, std::move(created) });
    record(std::move(change));
    return id;
}

// Folds what the operation records into the creation's step, so one undo takes back both. The
// creation must be the newest step when this is called. If the operation fails, the creation keeps
// its own step and the error is returned.
Result<std::int64_t> Store::follow_up(std::int64_t id, const std::function<Result<void>()>& operation) {
    auto depth = m_undo_stack.size();
    TRY(operation());
    // An operation that changed nothing records no step. Merging then would fold the creation into
    // the unrelated step below it, or end in the fatal error when it is the only one.
    if (m_undo_stack.size() > depth) {
        merge_last_changes();
    }
    return id;
}

Result<std::int64_t> Store::create_after(std::string_view title, std::string_view notes,
                                         std::optional<std::int64_t> project, ListChoice list,
                                         std::int64_t anchor, bool by_project) {
    auto id = TRY(create_with_notes(title, notes, project, list));
    // Looked up after the creation, because pointers into the lists last only until the next store
    // operation. A missing or unsuitable anchor is no error: the new task just stays on top.
    auto* found = task(anchor);
    // The anchor's list is compared with the list as asked, before Inbox turned into Now.
    if (!found || found->project_id != project || found->list != list) {
        return id;
    }
    return follow_up(id, [&] { return place_tasks_after({ id }, anchor, by_project); });
}

Result<void> Store::flag_created(std::int64_t id) {
    // This is a toggle, so it sets the flag only on a task that has none yet.
    TRY(follow_up(id, [&] { return toggle_flagged_many({ id }); }));
    return {};
}

Result<void> Store::ping_created(std::int64_t id) {
    TRY(follow_up(id, [&] { return ping_many({ id }, std::nullopt); }));
    return {};
}

Result<void> Store::start_created(std::int64_t id) {
    TRY(follow_up(id, [&] { return set_started_many({ id }, true); }));
    return {};
}

// The toggles go the way the tasks were shown; what they write is built from the tables.
Result<void> Store::toggle_many(const TaskIds& ids) {
    auto selected = TRY(selected_tasks(ids));
    // A mixed selection counts as not completed, so all of it gets completed. An empty one has
    // already failed in selected_tasks.
    bool all_completed =
        std::ranges::all_of(selected, [](const Task& task) { return task.completed.has_value(); });
    return fresh([&]() -> Result<void> {
        // Checked again on the lists as re-read: change_tasks skips missing ids silently, and a
        // part of the selection would be written.
        TRY(selected_tasks(ids));
        if (all_completed) {
            return change_tasks(ids, [](Task& task) {
                task.completed.reset();
                task.completed_at.reset();
            });
        }
        // Everything completed in one step shares one number, so it undoes and sorts together.
        auto order = next_number(latest_completion(m_tasks));
        auto time = now();
        return change_tasks(ids, [&](Task& task) {
            // Tested before `completed` is set. A task that was already done keeps its time but
            // takes the new shared number, and so moves up with the rest.
            if (!task.completed) {
                task.completed_at = time;
            }
            task.completed = order;
        });
    });
}

Result<void> Store::set_list_many(const TaskIds& ids, ListChoice list) {
    return fresh([&] { return set_list_now(ids, list); });
}

Result<void> Store::set_list_now(const TaskIds& ids, ListChoice list) {
    // Fails unless each id is in the list, which is why the result of the find below is used
    // without a check.
    TRY(selected_tasks(ids));
    auto copy = m_tasks;
    std::int64_t all_rank = 0;
    std::int64_t project_rank = 0;
    for (auto& task : copy) {
        if (!task.completed && !task.deleted) {
            all_rank = std::max(all_rank, task.all_rank);
            project_rank = std::max(project_rank, task.project_rank);
        }
    }
    // From the last id up, so the first id lands highest.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        auto task = std::ranges::find(copy, *id, &Task::id);
        // A task already in the list keeps its ranks. This also skips an id given twice, since the
        // first pass has moved it.
        if (task->list == list) {
            continue;
        }
        task->list = list;
        // Each rank given becomes the base of the next. For ids A, B, C, task C is ranked first
        // and A last, with the highest number.
        task->all_rank = all_rank = next_number(all_rank);
        task->project_rank = project_rank = next_number(project_rank);
    }
    return change_tasks_snapshot(std::move(copy));
}

Result<void> Store::set_started_many(const TaskIds& ids, bool started) {
    return fresh([&] { return set_started_now(ids, started); });
}

Result<void> Store::set_started_now(const TaskIds& ids, bool started) {
    TRY(selected_tasks(ids));
    auto copy = m_tasks;
    for (auto id : ids) {
        auto task = std::ranges::find(copy, id, &Task::id);
        // Only a real change of state moves a task out of the Inbox, and stopping it doesn't put
        // it back.
        if (started && !task->started) {
            task->started = true;
            if (task->list == ListChoice::Inbox) {
                task->list = ListChoice::Now;
            }
        } else if (!started && task->started) {
            task->started = false;
        }
    }
    return change_tasks_snapshot(std::move(copy));
}

Result<void> Store::start_many(const TaskIds& ids) {
    return set_started_many(ids, true);
}

Result<void> Store::toggle_started(std::int64_t id) {
    auto* found = task(id);
    if (!found) {
        return base::fail("Task no longer exists");
    }
    return set_started_many({ id }, !found->started);
}

Result<void> Store::toggle_started_many(const TaskIds& ids) {
    auto selected = TRY(selected_tasks(ids));
    bool all_started = std::ranges::all_of(selected, &Task::started);
    return set_started_many(ids, !all_started);
}

Result<void> Store::toggle_flagged_many(const TaskIds& ids) {
    auto selected = TRY(selected_tasks(ids));
    // The value to write, settled before `fresh`: a second run sets the same value instead of
    // turning it round. One unflagged task is enough to flag them all.
    bool flagged = !std::ranges::all_of(selected, &Task::flagged);
    return fresh([&]() -> Result<void> {
        TRY(selected_tasks(ids));
        return change_tasks(ids, [&](Task& task) { task.flagged = flagged; });
    });
}

Result<void> Store::move_to_project_many(const TaskIds& ids, std::optional<std::int64_t> project) {
    return fresh([&] { return move_to_project_now(ids, project); });
}

Result<void> Store::move_to_project_now(const TaskIds& ids, std::optional<std::int64_t> project) {
    if (project && !is_live_project(project)) {
        return base::fail("Project no longer exists");
    }
    TRY(selected_tasks(ids));
    auto copy = m_tasks;
    std::int64_t project_rank = 0;
    for (auto& task : copy) {
        // Only open tasks of the target count; without a project, those are the tasks that have
        // none.
        if (!task.completed && !task.deleted && task.project_id == project) {
            project_rank = std::max(project_rank, task.project_rank);
        }
    }
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        auto task = std::ranges::find(copy, *id, &Task::id);
        task->project_id = project;
        // Tasks already in the project are ranked anew too, so the whole selection ends on top in
        // the order of `ids`.
        task->project_rank = project_rank = next_number(project_rank);
        if (project && task->list == ListChoice::Inbox) {
            task->list = ListChoice::Now;
        }
    }
    return change_tasks_snapshot(std::move(copy));
}

Result<void> Store::autosave_task_title(std::int64_t id, std::string_view title) {
    auto clean = TRY(clean_title(title, "A task needs a title"));
    // The result is held, not passed to TRY, so that a failed write still reaches the cached title
    // below.
    auto written = m_connection.run("UPDATE tasks SET title = ?1 WHERE id = ?2", clean, id);
    // Neither title nor notes take part in the read order, so the task can be changed where it
    // stands.
    if (auto* cached = m_tasks.find(id)) {
        cached->title = std::move(clean);
        touch();
    }
    return written;
}

Result<void> Store::autosave_task_notes(std::int64_t id, std::string_view notes) {
    auto written = m_connection.run("UPDATE tasks SET notes = ?1 WHERE id = ?2", notes, id);
    if (auto* cached = m_tasks.find(id)) {
        cached->notes = std::string(notes);
        touch();
    }
    return written;
}

Result<void> Store::autosave_project_notes(std::int64_t id, std::string_view notes) {
    auto written = m_connection.run("UPDATE projects SET notes = ?1 WHERE id = ?2", notes, id);
    auto cached = std::ranges::find(m_projects, id, &Project::id);
    if (cached != m_projects.end()) {
        cached->notes = std::string(notes);
        touch();
    }
    return written;
}

Result<std::string> Store::inbox_notes() {
    auto statement = TRY(m_connection.prepare("SELECT notes FROM inbox_content WHERE id = 1"));
    if (!TRY(statement.step())) {
        return base::fail("Query returned no rows");
    }
    return statement.column_text(0);
}

Result<void> Store::save_inbox_notes(std::string_view notes) {
    // These notes are in neither cached list, so the revision stays as it is.
    return m_connection.run("UPDATE inbox_content SET notes = ?1 WHERE id = 1", notes);
}

} // namespace quenza::store
