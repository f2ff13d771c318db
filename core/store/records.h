#pragma once

// The records the whole application works on: one task, one project, and the undo step
// (`Change`) that holds the before and after states of every record an edit touched.
// Records are plain values; equality over every field decides whether an edit changed
// anything and so whether it leaves an undo step.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quenza::store {

// Kept in the two columns list and inbox: Now (0, 0), Next (1, 0), Inbox (0, 1).
enum class ListChoice { Now, Next, Inbox };

struct Task {
    std::int64_t id { 0 };
    std::string title;
    // Completion order number: larger means completed later; none while open.
    std::optional<std::int64_t> completed;
    std::optional<std::int64_t> completed_at;
    std::optional<std::int64_t> project_id;
    ListChoice list { ListChoice::Now };
    bool started { false };
    // Larger sorts higher.
    std::int64_t all_rank { 0 };
    std::int64_t project_rank { 0 };
    std::string notes;
    // Trash order number, one sequence shared with projects; none outside the Trash.
    std::optional<std::int64_t> deleted;
    std::optional<std::int64_t> deleted_at;
    // The project whose trashing took this task along.
    std::optional<std::int64_t> deleted_with_project;
    // Sync id; read only.
    std::string sid;
    bool flagged { false };
    bool pinged { false };
    std::optional<std::int64_t> ping_at;

    bool operator==(const Task&) const = default;
};

struct Project {
    std::int64_t id { 0 };
    std::string title;
    // 0-based order among its siblings.
    std::int64_t position { 0 };
    std::string notes;
    std::optional<std::int64_t> deleted;
    std::optional<std::int64_t> deleted_at;
    std::string sid;
    // One level only: a parent never has a parent itself.
    std::optional<std::int64_t> parent_id;

    bool operator==(const Project&) const = default;
};

// A record before and after one step: no `before` means the step created it, no `after`
// that it deleted it.
template<typename Record> struct RecordDelta {
    std::optional<Record> before;
    std::optional<Record> after;

    std::int64_t id() const { return before ? before->id : after->id; }
    bool operator==(const RecordDelta&) const = default;
};

// One undo step.
struct Change {
    std::vector<RecordDelta<Task>> tasks;
    std::vector<RecordDelta<Project>> projects;

    bool operator==(const Change&) const = default;
};

// Line breaks become spaces and surrounding white space goes; an empty result fails with
// `message` ("A task needs a title", "A project needs a name").
base::Result<std::string> clean_title(std::string_view text, std::string_view message);

} // namespace quenza::store
