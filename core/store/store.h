#pragma once

// The task store: one open task database, a full in-memory copy of its tasks and projects,
// and the undo and redo history of edits. Every edit is one transaction followed by a
// re-read, so after each operation `tasks()` and `projects()` mirror the database; lookups
// are answered from these lists, never from SQL. The re-read takes only the rows the edit
// wrote unless another connection committed meanwhile. Failed operations change nothing in
// the database or the stacks (the autosaves keep their typed text in the lists, see there).
//
// Main thread only. The sync worker writes the same file through its own connection; its
// writes reach the lists through `refresh_from_sync`, and before any edit that decides from
// the lists what to write: such an edit first re-reads them when another connection has
// committed since, so it goes by the rows as they are (even when it then fails).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"
#include "core/store/records.h"
#include "core/store/task_list.h"

namespace quenza::store {

using base::Result;
using TaskIds = std::vector<std::int64_t>;
using ProjectIds = std::vector<std::int64_t>;

class Store {
public:
    // Opens or creates the file, migrates it and installs the sync schema.
    static Result<Store> open(const std::filesystem::path& path);

    Store(Store&&) noexcept = default;
    Store& operator=(Store&&) noexcept = default;

    // Both take the connection so they can run inside an open transaction.
    static Result<std::vector<Task>> read_tasks(base::sqlite::Connection& connection);
    static Result<std::vector<Project>> read_projects(base::sqlite::Connection& connection);
    // The tasks of a query on the task columns (`clause`: its WHERE, ORDER BY and LIMIT), in
    // read order. The sync id reads as `sid`, empty for a row that has none yet (see Opening).
    static Result<std::vector<Task>> read_tasks_where(base::sqlite::Connection& connection,
                                                      std::string_view clause);

    // The cached lists, in read order (see read_tasks/read_projects).
    const TaskList& tasks() const { return m_tasks; }
    const std::vector<Project>& projects() const { return m_projects; }
    const std::vector<Change>& undo_stack() const { return m_undo_stack; }
    const std::vector<Change>& redo_stack() const { return m_redo_stack; }
    const std::optional<std::filesystem::path>& path() const { return m_path; }
    base::sqlite::Connection& connection() { return m_connection; }
    // Changes whenever the lists do; never the same for two stores, so a cache keyed by it
    // cannot take one store's lists for another's.
    std::uint64_t revision() const { return m_revision; }

    // Whether a write waits a second for another connection's lock (the default) or gives up at
    // once: typing that already met a lock goes on at full speed until a write goes through.
    void wait_for_locks(bool wait);

    // Unix seconds for completion and trash times; tests pin it.
    void set_clock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

    // Lookups. Pointers stay valid until the next store operation.
    const Task* task(std::int64_t id) const;
    const Project* project(std::int64_t id) const;
    // None when the project or its parent is missing, or the parent is in the Trash.
    const Project* parent(std::int64_t project_id) const;
    std::vector<Project> children(std::int64_t project_id) const;
    // With a parent its children; without, the root projects (no live cached parent).
    std::vector<Project> siblings(std::optional<std::int64_t> parent_id) const;
    // Sidebar order: each root project followed by its live subprojects.
    std::vector<Project> active_projects() const;
    // Open tasks without a project or in a live cached project.
    std::vector<Task> active_tasks() const;
    // Fails with "Task no longer exists" for an empty list or a missing or trashed id.
    Result<std::vector<Task>> selected_tasks(const TaskIds& ids) const;

    // Writing a change and replaying history.
    Result<void> apply(const Change& change, bool reverse, bool from_history);
    Result<void> undo();
    Result<void> redo();

    // Step builders: write the difference between old and new lists as one undo step.
    Result<void> change_snapshots(std::vector<Task> old_tasks, std::vector<Task> new_tasks,
                                  std::vector<Project> old_projects, std::vector<Project> new_projects);
    Result<void> change_tasks_snapshot(std::vector<Task> new_tasks);
    Result<void> change_tasks(const TaskIds& ids, const std::function<void(Task&)>& edit);
    // In-place edits were saved while typing; these record them as one step.
    void record_task_session(Task snapshot);
    void record_project_session(Project snapshot);
    // Folds the newest step into the one below it. Needs two steps on the stack.
    void merge_last_changes();

    // Task edits.
    Result<std::int64_t> create_with_notes(std::string_view title, std::string_view notes,
                                           std::optional<std::int64_t> project, ListChoice list);
    Result<std::int64_t> create_after(std::string_view title, std::string_view notes,
                                      std::optional<std::int64_t> project, ListChoice list,
                                      std::int64_t anchor, bool by_project);
    Result<void> flag_created(std::int64_t id);
    Result<void> ping_created(std::int64_t id);
    Result<void> start_created(std::int64_t id);
    Result<void> toggle_many(const TaskIds& ids);
    Result<void> set_list_many(const TaskIds& ids, ListChoice list);
    Result<void> set_started_many(const TaskIds& ids, bool started);
    Result<void> start_many(const TaskIds& ids);
    Result<void> toggle_started(std::int64_t id);
    Result<void> toggle_started_many(const TaskIds& ids);
    Result<void> toggle_flagged_many(const TaskIds& ids);
    Result<void> move_to_project_many(const TaskIds& ids, std::optional<std::int64_t> project);
    // Saves while typing: no transaction, no undo step. The lists take the text even when the
    // write fails (another process holds the database): the caller keeps it and writes it
    // again, and the row shows what was typed meanwhile.
    Result<void> autosave_task_title(std::int64_t id, std::string_view title);
    Result<void> autosave_task_notes(std::int64_t id, std::string_view notes);
    Result<void> autosave_project_notes(std::int64_t id, std::string_view notes);
    Result<std::string> inbox_notes();
    Result<void> save_inbox_notes(std::string_view notes);

    // Ranks and placement. `by_project` renumbers project_rank, otherwise all_rank.
    Result<void> place_tasks(const TaskIds& ids, std::optional<std::int64_t> project, ListChoice list,
                             bool by_project, std::optional<std::int64_t> target);
    Result<void> place_tasks_after(const TaskIds& ids, std::int64_t anchor, bool by_project);
    Result<void> place_project(std::int64_t id, std::optional<std::int64_t> parent,
                               std::optional<std::int64_t> target);

    // Projects and Trash.
    Result<std::int64_t> create_subproject(std::string_view name, std::optional<std::int64_t> parent);
    Result<void> rename_project(std::int64_t id, std::string_view name);
    Result<void> delete_many(const TaskIds& ids);
    Result<void> delete_project(std::int64_t id);
    Result<void> restore_trash(const TaskIds& task_ids, const ProjectIds& project_ids);
    // Deletes for good, leaves tombstones for sync and drops the items from history.
    Result<void> purge_trash(const TaskIds& task_ids, const ProjectIds& project_ids);
    ProjectIds with_trashed_children(const ProjectIds& ids) const;
    ProjectIds trashed_with(std::int64_t project_id) const;
    bool trashed_with_parent(std::int64_t project_id) const;

    // Pings. A time makes the ping wait for it; none makes it due now.
    Result<void> ping_many(const TaskIds& ids, std::optional<std::int64_t> at);
    Result<void> clear_pings_many(const TaskIds& ids);
    Result<void> acknowledge_ping(std::int64_t id);
    Result<void> reconcile_pings(std::int64_t now);

    // Whether the sync worker flagged content for `refresh_from_sync` to pick up; one indexed read.
    Result<bool> has_sync_changes();
    // Picks up what the sync worker wrote; false when there was nothing to pick up.
    Result<bool> refresh_from_sync();
    // Drops every step that mentions one of these records from both stacks.
    void prune_history(const TaskIds& task_ids, const ProjectIds& project_ids);

private:
    friend class Opening;
    Store(base::sqlite::Connection connection, std::filesystem::path path, std::vector<Task> tasks,
          std::vector<Project> projects);

    // What a write reads back inside its transaction: the projects, and either the whole
    // tasks table or only the rows it wrote (none for a deleted row).
    struct Reread {
        std::vector<Project> projects;
        std::optional<std::vector<TaskList::ReadRow>> tasks;
        std::vector<std::pair<std::int64_t, std::optional<Task>>> written;
        std::int64_t version { 0 };
    };
    // `written` none reads every task; so does a commit by another connection since the last read.
    Result<Reread> reread(const std::optional<TaskIds>& written);
    // The projects and only the rows of `ids`, whoever wrote since the last read: the caller
    // knows that no other row changed.
    Result<Reread> reread_rows(const TaskIds& ids);
    Result<std::vector<TaskList::ReadRow>> read_all_tasks();
    // After the commit: the lists take what was read.
    void adopt(Reread reread);

    // The lists lag the tables while a refresh after sync waits, and an edit built from them
    // could write a row that mixes the two. `fresh` runs an edit that reads the lists on lists
    // re-read first when another connection committed since, and builds it again when one
    // commits before its write begins; `begin_write` is where each such write finds that out.
    // Nested calls run inside the outer one.
    Result<void> fresh(const std::function<Result<void>()>& edit);
    Result<base::sqlite::Transaction> begin_write();
    Result<void> catch_up();
    // The edits `fresh` runs; they build from the lists as they are.
    Result<std::int64_t> insert_task(std::string_view title, std::string_view notes,
                                     std::optional<std::int64_t> project, ListChoice list);
    Result<void> set_list_now(const TaskIds& ids, ListChoice list);
    Result<void> set_started_now(const TaskIds& ids, bool started);
    Result<void> move_to_project_now(const TaskIds& ids, std::optional<std::int64_t> project);
    Result<void> place_tasks_now(const TaskIds& ids, std::optional<std::int64_t> project, ListChoice list,
                                 bool by_project, std::optional<std::int64_t> target);
    Result<void> place_tasks_after_now(const TaskIds& ids, std::int64_t anchor, bool by_project);
    Result<void> place_project_now(std::int64_t id, std::optional<std::int64_t> parent,
                                   std::optional<std::int64_t> target);
    Result<std::int64_t> insert_project(std::string_view name, std::optional<std::int64_t> parent);
    Result<void> trash_project_now(std::int64_t id);
    Result<void> restore_now(const TaskIds& task_ids, const ProjectIds& project_ids);
    Result<void> purge_now(const TaskIds& task_ids, const ProjectIds& project_ids);
    // "PRAGMA data_version": moves when another connection commits.
    Result<std::int64_t> data_version();

    std::int64_t now() const;
    bool is_live_project(std::optional<std::int64_t> id) const;
    bool is_active(const Task& task) const;
    void record(Change change);
    // A fresh revision after the lists changed.
    void touch();
    // Takes a new project list and indexes it by id.
    void take_projects(std::vector<Project> projects);
    Result<std::int64_t> follow_up(std::int64_t id, const std::function<Result<void>()>& operation);

    base::sqlite::Connection m_connection;
    std::optional<std::filesystem::path> m_path;
    TaskList m_tasks;
    std::vector<Project> m_projects;
    // Where each project stands in m_projects.
    std::unordered_map<std::int64_t, std::size_t> m_project_index;
    std::vector<Change> m_undo_stack;
    std::vector<Change> m_redo_stack;
    std::function<std::int64_t()> m_clock;
    // "PRAGMA data_version" when the lists last equalled the tables; none until the first read.
    std::optional<std::int64_t> m_read_version;
    // This store has brought sync_visible level with the baseline once; from then on the
    // worker's note names every revision that moved. Until then a note may be one an older
    // program left behind while its worker wrote on.
    bool m_visible_level { false };
    // Inside `fresh`, and whether its write found the lists stale.
    bool m_building { false };
    bool m_built_stale { false };
    std::uint64_t m_revision { 0 };
    // The largest ranks among the active tasks, as they stood at `revision`. A creation puts
    // its task on top, so the next one starts from here instead of scanning every task.
    struct TopRanks {
        std::uint64_t revision { 0 };
        std::int64_t all_rank { 0 };
        std::int64_t project_rank { 0 };
    };
    std::optional<TopRanks> m_top_ranks;
    TopRanks top_ranks() const;
};

// The next local midnight ("Tomorrow"), or the next Monday's ("Next week"), in the system
// time zone; the first existing minute after it when midnight falls in a gap, the earlier
// moment when it repeats. None when the date is out of range.
std::optional<std::int64_t> next_ping_boundary(std::int64_t now, bool next_week);

} // namespace quenza::store
