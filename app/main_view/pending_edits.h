#pragma once

// What the user typed that the store could not write yet, because another process held the
// database: titles and notes as typed, and the editing sessions that ended before their typing
// was written (their undo steps are recorded once it is). The main view writes it again on the
// next keystroke, at the end of the session, on every tick and when the app quits; the rows
// show it as typed meanwhile.

#include <map>
#include <optional>
#include <string>

#include "app/main_view/view_types.h"
#include "core/store/records.h"

namespace quenza {

struct PendingEdits {
    struct TaskEdit {
        std::optional<std::string> title;
        std::optional<std::string> notes;
        std::optional<store::Task> session;
    };
    struct ProjectEdit {
        std::optional<std::string> notes;
        std::optional<store::Project> session;
    };
    std::map<TaskId, TaskEdit> tasks;
    std::map<ProjectId, ProjectEdit> projects;
    std::optional<std::string> inbox_notes;
    // A draft's or a project name's Enter failed: the tick finishes it again.
    bool new_task { false };
    bool project_name { false };
    // A write of typing gave up on a lock: the next ones try once without waiting, so that
    // every key does not stall for the lock's timeout, until one goes through.
    bool lock_met { false };

    bool has_typing() const { return !tasks.empty() || !projects.empty() || inbox_notes; }
};

} // namespace quenza
