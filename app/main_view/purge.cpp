// Deleting Trash items for good: one confirmation alert describing what goes, and only its
// confirm button purges.

#include <set>

#include <fmt/ranges.h>

#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// Only a count of 1 drops the s: "1 task", but "0 tasks" and "3 tasks".
std::string count_phrase(size_t count, std::string_view word) {
    return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

bool has_text(std::string_view text) {
    return !is_blank(text);
}

} // namespace

// Deletes nothing itself: it counts what the selection covers, words the alert and opens it. The
// store is changed only in `on_confirm`.
void Quenza::purge_trash(ui::Window& window, Cx& cx) {
    if (selected_trash.empty()) {
        return;
    }
    // A copy, which the confirm button also uses, so what is purged is what the alert described
    // even if the selection changes while it is open.
    std::vector<TrashItem> items = selected_trash;
    size_t task_items = 0;
    std::vector<std::string> task_titles;
    struct ProjectInfo {
        std::string title;
        bool has_notes;
    };
    std::vector<ProjectInfo> projects;
    size_t trashed_tasks = 0;
    for (const TrashItem& item : items) {
        if (item.kind == TrashItem::Kind::Task) {
            // Counted even if the store no longer finds the task; only found tasks give a title,
            // and the wordings that quote a name depend on the titles.
            ++task_items;
            if (const Task* task = store.task(item.id)) {
                task_titles.push_back(task->title);
            }
            continue;
        }
        if (const Project* project = store.project(item.id)) {
            projects.push_back({ project->title, has_text(project->notes) });
        }
        std::vector<ProjectId> with = store.trashed_with(item.id);
        // The selected project is added because its own tasks count too. The set makes the lookup
        // below cheap, as it runs for the store's tasks once per selected project.
        std::set<ProjectId> group(with.begin(), with.end());
        group.insert(item.id);
        for (const Task& task : store.tasks()) {
            // Tasks with an empty `deleted_with_project` are left out; selected on their own, they
            // are counted as `task_items`.
            if (task.deleted_with_project && group.contains(*task.deleted_with_project)) {
                ++trashed_tasks;
            }
        }
    }

    PurgeAlert alert;
    if (task_titles.size() == 1 && projects.empty()) {
        alert.title = fmt::format("Delete “{}” permanently?", task_titles.front());
        alert.detail = "This task will be removed from Trash. This can’t be undone.";
        alert.confirm_label = "Delete Task";
    } else if (task_titles.empty() && projects.size() == 1) {
        const ProjectInfo& project = projects.front();
        std::string sentence;
        // Three tasks and some notes give "Its 3 tasks and its notes will be deleted too."; no
        // tasks and no notes give only "It will be removed from Trash."
        if (trashed_tasks == 0) {
            sentence =
                project.has_notes ? "Its notes will be deleted too." : "It will be removed from Trash.";
        } else {
            std::string subject =
                trashed_tasks == 1 ? "Its task" : fmt::format("Its {} tasks", trashed_tasks);
            sentence = project.has_notes ? fmt::format("{} and its notes will be deleted too.", subject)
                                         : fmt::format("{} will be deleted too.", subject);
        }
        alert.title = fmt::format("Delete project “{}” permanently?", project.title);
        alert.detail = fmt::format("{} This can’t be undone.", sentence);
        alert.confirm_label = trashed_tasks == 0 ? "Delete Project" : "Delete Project and Tasks";
    } else {
        // Two projects holding 5 tasks, plus one single task, read "2 projects with 5 tasks and
        // their notes and 1 task will be removed from Trash."
        std::vector<std::string> parts;
        if (!projects.empty()) {
            parts.push_back(fmt::format("{} with {} and their notes",
                                        count_phrase(projects.size(), "project"),
                                        count_phrase(trashed_tasks, "task")));
        }
        if (task_items != 0) {
            parts.push_back(count_phrase(task_items, "task"));
        }
        // Counts the selected items, not the tasks inside projects: 3 in the example above.
        alert.title = fmt::format("Delete {} permanently?", count_phrase(items.size(), "item"));
        alert.detail =
            fmt::format("{} will be removed from Trash. This can’t be undone.", fmt::join(parts, " and "));
        alert.confirm_label = "Delete Permanently";
    }

    // Weak: the alert is kept by the dialog itself.
    std::weak_ptr<PurgeDialog> dialog = purge_dialog;
    // The view is held weakly as well: if it is gone, nothing is purged, yet the alert still
    // closes.
    alert.on_confirm = [weak = cx.weak_entity(), items, dialog](ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](Quenza& self, Cx& cx) {
            std::vector<TaskId> task_ids;
            std::vector<ProjectId> project_ids;
            for (const TrashItem& item : items) {
                (item.kind == TrashItem::Kind::Task ? task_ids : project_ids).push_back(item.id);
            }
            // A failure ends up in the view's error text; the selection is cleared and the alert
            // closes in either case.
            self.report(self.store.purge_trash(task_ids, project_ids), cx);
            self.clear_selections();
            self.trash_target.reset();
            self.list_focus.focus(window);
        });
        // Closing comes last, since it can destroy the alert that owns this callback, as
        // RecordingPurgeDialog does. Nothing after it may use the captures.
        if (auto open = dialog.lock()) {
            open->close(window);
        }
    };
    // Leaves the store and the selection as they are.
    alert.on_cancel = [dialog](ui::Window& window, ui::App&) {
        if (auto open = dialog.lock()) {
            open->close(window);
        }
    };
    purge_dialog->open(window, std::move(alert));
}

} // namespace quenza
