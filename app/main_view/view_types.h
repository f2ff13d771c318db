#pragma once

// The small value types of the main view's model: which view is shown (`ListKind` with a
// project id), the keys of list rows (`ListItem`) and Trash rows (`TrashItem`), sidebar
// entries (`Scope`), popup targets, drop slots and the glide of rows after a refresh. All are
// plain values compared field by field, so they can key maps and be kept across frames.

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/store/records.h"
#include "ui/task.h"

namespace quenza {

using store::ListChoice;
using TaskId = std::int64_t;
using ProjectId = std::int64_t;

enum class ListKind { Inbox, Now, Next, Started, Flagged, Pings, Unassigned, Project, Archive, Trash };

// A view: the list kind and, for a project view, the project shown.
struct View {
    ListKind kind { ListKind::Now };
    std::optional<ProjectId> project;

    // Project ids only matter for project views.
    bool operator==(const View& other) const {
        return kind == other.kind && (kind != ListKind::Project || project == other.project);
    }
};

// One sidebar entry.
using Scope = View;

// The open tasks each sidebar row counts, from one pass over the store.
struct SidebarCounts {
    size_t inbox { 0 };
    size_t now { 0 };
    size_t next { 0 };
    size_t started { 0 };
    size_t flagged { 0 };
    size_t pings { 0 };
    size_t unassigned { 0 };
    std::map<ProjectId, size_t> projects;

    // None for rows that show no count.
    std::optional<size_t> count(ListKind kind, std::optional<ProjectId> project) const;
};

// What the sidebar shows of a store whose tasks are not all read yet: its counts and which
// filtered views have tasks, from aggregate queries.
struct FirstScreen {
    SidebarCounts counts;
    std::map<ListKind, bool> has_tasks;
};

// A calendar date in the system time zone.
struct Date {
    int year { 0 };
    int month { 0 };
    int day { 0 };
    auto operator<=>(const Date&) const = default;
};

// The key of one row position of the task list.
struct ListItem {
    enum class Kind { Task, Heading, Date, TrashedProject };
    Kind kind { Kind::Task };
    std::int64_t id { 0 };
    // Date headings only; none is the group of rows without a date.
    std::optional<Date> date;

    static ListItem task(TaskId id) { return { Kind::Task, id, {} }; }
    static ListItem heading(ProjectId id) { return { Kind::Heading, id, {} }; }
    static ListItem date_heading(std::optional<Date> date) { return { Kind::Date, 0, date }; }
    static ListItem trashed_project(ProjectId id) { return { Kind::TrashedProject, id, {} }; }

    auto operator<=>(const ListItem&) const = default;
};

using Positions = std::map<ListItem, float>;

struct TrashItem {
    enum class Kind { Task, Project };
    Kind kind { Kind::Task };
    std::int64_t id { 0 };

    static TrashItem task(TaskId id) { return { Kind::Task, id }; }
    static TrashItem project(ProjectId id) { return { Kind::Project, id }; }
    auto operator<=>(const TrashItem&) const = default;
};

// The row a popup belongs to.
struct MenuTarget {
    enum class Kind { Project, Task, Trash };
    Kind kind { Kind::Task };
    std::int64_t id { 0 };
    // Trash targets only.
    TrashItem::Kind trash_kind { TrashItem::Kind::Task };

    static MenuTarget project(ProjectId id) { return { Kind::Project, id, {} }; }
    static MenuTarget task(TaskId id) { return { Kind::Task, id, {} }; }
    static MenuTarget trash(TrashItem item) { return { Kind::Trash, item.id, item.kind }; }
    bool operator==(const MenuTarget&) const = default;
};

// Where dropped tasks would go.
struct TaskSlot {
    enum class Kind { Before, After, End };
    Kind kind { Kind::Before };
    // Before and After: the neighbouring task.
    TaskId task { 0 };
    // End: the group.
    std::optional<ProjectId> project_id;
    ListChoice list { ListChoice::Now };

    static TaskSlot before(TaskId id) { return { Kind::Before, id, {}, ListChoice::Now }; }
    static TaskSlot after(TaskId id) { return { Kind::After, id, {}, ListChoice::Now }; }
    static TaskSlot end(std::optional<ProjectId> project, ListChoice list) {
        return { Kind::End, 0, project, list };
    }
    bool operator==(const TaskSlot& other) const {
        if (kind != other.kind) {
            return false;
        }
        return kind == Kind::End ? project_id == other.project_id && list == other.list : task == other.task;
    }
};

enum class SlotSide { Before, After };

struct ProjectSlot {
    SlotSide side { SlotSide::Before };
    ProjectId neighbour { 0 };
    // The root the dragged project would be nested under; none is the top level.
    std::optional<ProjectId> parent;
    bool operator==(const ProjectSlot&) const = default;
};

struct TaskDrag {
    std::vector<TaskId> ids;
    TaskId grabbed { 0 };
};

struct ProjectDrag {
    ProjectId id { 0 };
};

// A glide of the list's rows after a refresh or after headings left.
struct SyncMotion {
    View view;
    ListChoice list { ListChoice::Now };
    ui::Instant start;
    std::chrono::milliseconds delay { 0 };
    // Old minus new position; no value for a row new to the list.
    std::map<ListItem, std::optional<float>> offsets;

    // Ease-out quint over 160 ms after the delay.
    float progress(ui::Instant now) const;
};

// The content of a project group heading kept while it fades out.
struct ProjectHeading {
    std::string title;
    // Only in the grouped views, for a subproject.
    std::optional<std::string> parent_title;
    bool is_subproject { false };
    bool operator==(const ProjectHeading&) const = default;
};

// What is needed to draw a heading after its group has gone: a project heading or the date
// of a date group.
struct SectionHeading {
    std::variant<ProjectHeading, std::optional<Date>> content;
    bool operator==(const SectionHeading&) const = default;
};

struct HeadingFrame {
    View view;
    ListChoice list { ListChoice::Now };
    Positions positions;
    // Each heading with its live flag.
    std::map<ListItem, std::pair<SectionHeading, bool>> headings;
};

struct HeadingExit {
    SectionHeading heading;
    float position { 0 };
    ui::Instant started;
};

struct MarkerState {
    bool shown { false };
    std::optional<ui::Instant> changed;
};

// The markers of every row of the list, by task id, in one sorted array: a list of many
// thousand rows builds it with one allocation instead of a tree node per row.
class MarkerMap {
public:
    using Entry = std::pair<TaskId, MarkerState>;

    MarkerMap() = default;
    // From entries in any order with distinct ids.
    explicit MarkerMap(std::vector<Entry> entries) : m_entries(std::move(entries)) {
        std::ranges::sort(m_entries, {}, &Entry::first);
    }

    const Entry* begin() const { return m_entries.data(); }
    const Entry* end() const { return m_entries.data() + m_entries.size(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }
    // The entry of `id`, or end().
    const Entry* find(TaskId id) const {
        auto found = std::ranges::lower_bound(m_entries, id, {}, &Entry::first);
        return found != m_entries.end() && found->first == id ? &*found : end();
    }

private:
    std::vector<Entry> m_entries;
};

struct SidebarClosingGap {
    std::optional<ProjectId> anchor;
    ui::Instant started;
    float height { 0 };
};

struct CreatedTask {
    ui::Instant started;
    float card_height { 0 };
    std::optional<float> notes_height;
    std::uint64_t draft_generation { 0 };
};

// Modifiers of a row click.
struct ClickModifiers {
    bool shift { false };
    bool command { false };
};

// Ease-out quint: 1 − (1 − t)^5.
float ease_out_quint(float t);

} // namespace quenza
