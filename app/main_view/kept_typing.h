#pragma once

// What the main view could not store before the app quit, because another process held the
// database all the while: kept in a file beside the database (`kept_typing_path`), readable by
// the user alone, and stored by the next start through the store's own edits. Entries are kept
// in the order they were typed; a later one for the same field wins.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/main_view/view_types.h"
#include "base/error.h"
#include "core/store/store.h"

namespace quenza {

struct KeptTyping {
    struct TaskTitle {
        TaskId task { 0 };
        std::string title;
    };
    struct TaskNotes {
        TaskId task { 0 };
        std::string notes;
    };
    struct ProjectNotes {
        ProjectId project { 0 };
        std::string notes;
    };
    struct InboxNotes {
        std::string notes;
    };
    struct NewTask {
        std::string title;
        std::string notes;
        std::optional<ProjectId> project;
        ListChoice list { ListChoice::Now };
    };
    struct NewProject {
        std::string name;
        std::optional<ProjectId> parent;
    };
    struct ProjectName {
        ProjectId project { 0 };
        std::string name;
    };
    using Entry =
        std::variant<TaskTitle, TaskNotes, ProjectNotes, InboxNotes, NewTask, NewProject, ProjectName>;

    std::vector<Entry> entries;

    bool empty() const { return entries.empty(); }
};

// "<database>.recovery.json".
std::filesystem::path kept_typing_path(const std::filesystem::path& database);

// Adds `typing` after what the file keeps already, replacing the file in one step (mode 0600).
// A file that cannot be read is moved aside to "<file>.unreadable" first.
base::Result<void> keep_typing(const std::filesystem::path& file, const KeptTyping& typing);
// None when there is no file.
base::Result<std::optional<KeptTyping>> read_kept_typing(const std::filesystem::path& file);

// What a start stored from the file, as the person reads it: one line an entry.
struct RestoredTyping {
    std::vector<std::string> stored;
    // Entries whose task or project is gone.
    std::vector<std::string> left_out;
};
// Stores what the file keeps, in order, and removes the file; none when there is no file. When
// a write fails, the entries not stored yet stay in the file for the next start.
base::Result<std::optional<RestoredTyping>> restore_kept_typing(store::Store& store,
                                                                const std::filesystem::path& file);

} // namespace quenza
