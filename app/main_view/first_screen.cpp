#include "app/main_view/first_screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quenza {

namespace {

// Where a row stands in its view, before the sync id breaks a tie; lower comes first.
using Key = std::array<std::int64_t, 3>;

// The open tasks' columns that decide counts, membership and order.
struct OpenRow {
    TaskId id { 0 };
    std::optional<ProjectId> project;
    ListChoice list { ListChoice::Now };
    bool started { false };
    bool flagged { false };
    bool pinged { false };
    // The rank the view orders by: project_rank in the Inbox, "No Project" and a project,
    // all_rank in the rest.
    std::int64_t rank { 0 };
};

// What a row's project decides.
struct ProjectFacts {
    // Its place in the grouped lists; -1 for a trashed project, whose tasks leave them.
    std::int64_t group { -1 };
    bool live { false };
    // Its place in the project view shown, if it is part of it.
    std::optional<std::int64_t> project_group;
    // Its Now tasks, for its sidebar row.
    std::size_t now { 0 };
};

// Counts open rows as the sidebar does and places them in the restored view as
// `compute_visible_tasks` does, one row at a time.
class FirstPass {
public:
    FirstPass(const Quenza::RememberedView& view, const Store& store) : m_view(view) {
        for (const Project& project : store.projects()) {
            m_projects[project.id].live = !project.deleted;
        }
        std::int64_t index = 0;
        for (const Project& project : store.active_projects()) {
            m_projects[project.id].group = ++index;
        }
        if (view.view.kind == ListKind::Project && view.view.project) {
            ProjectId shown = *view.view.project;
            for (const Project& project : store.projects()) {
                const Project* parent = store.parent(project.id);
                if (parent && parent->id == shown) {
                    // A trashed subproject still belongs, ahead of every group.
                    m_projects[project.id].project_group = -1;
                }
            }
            m_projects[shown].project_group = 0;
            std::int64_t child_index = 0;
            for (const Project& child : store.children(shown)) {
                m_projects[child.id].project_group = ++child_index;
            }
        }
    }

    void add(const OpenRow& row) {
        ProjectFacts* project = nullptr;
        if (row.project) {
            if (auto found = m_projects.find(*row.project); found != m_projects.end()) {
                project = &found->second;
            }
        }
        bool live = project && project->live;
        bool now = row.list == ListChoice::Now;
        bool next = row.list == ListChoice::Next;
        bool inbox = row.list == ListChoice::Inbox;
        if (now) {
            if (!row.project) {
                ++m_counts.unassigned;
            } else if (project) {
                ++project->now;
            } else {
                ++m_missing_project_now[*row.project];
            }
        }
        m_has_now |= now;
        m_has_next |= next;
        m_has_started |= row.started;
        m_has_flagged |= row.flagged;
        m_has_pinged |= row.pinged;
        m_has_unassigned |= !live && !inbox;
        if (!row.project || live) {
            m_counts.inbox += inbox;
            m_counts.now += now;
            m_counts.next += next;
            m_counts.started += row.started;
            m_counts.flagged += row.flagged;
            m_counts.pings += row.pinged;
        }
        if (auto key = place(row, project)) {
            m_candidates.emplace_back(*key, row.id);
        }
    }

    FirstScreen first() const {
        FirstScreen first { m_counts, {} };
        for (const auto& [id, project] : m_projects) {
            if (project.now > 0) {
                first.counts.projects[id] = project.now;
            }
        }
        for (const auto& [id, now] : m_missing_project_now) {
            first.counts.projects[id] = now;
        }
        first.has_tasks = { { ListKind::Now, m_has_now },         { ListKind::Next, m_has_next },
                            { ListKind::Started, m_has_started }, { ListKind::Flagged, m_has_flagged },
                            { ListKind::Pings, m_has_pinged },    { ListKind::Unassigned, m_has_unassigned } };
        return first;
    }

    // The first rows, with every row that ties the last of them before the sync ids decide.
    std::vector<TaskId> first_rows() {
        if (m_candidates.size() > first_screen_rows) {
            auto last = m_candidates.begin() + static_cast<std::ptrdiff_t>(first_screen_rows - 1);
            std::ranges::nth_element(m_candidates, last, {}, &std::pair<Key, TaskId>::first);
            Key boundary = last->first;
            std::erase_if(m_candidates, [&](const auto& candidate) { return candidate.first > boundary; });
        }
        std::vector<TaskId> ids;
        ids.reserve(m_candidates.size());
        for (const auto& candidate : m_candidates) {
            ids.push_back(candidate.second);
        }
        return ids;
    }

private:
    // The row's place in the view, none when the view does not show it.
    std::optional<Key> place(const OpenRow& row, const ProjectFacts* project) const {
        const ListKind kind = m_view.view.kind;
        switch (kind) {
        case ListKind::Inbox:
        case ListKind::Unassigned:
            if (row.list != m_view.list || (kind == ListKind::Unassigned && project && project->live)) {
                return std::nullopt;
            }
            return Key { 0, 0, -row.rank };
        case ListKind::Project:
            if (row.list != m_view.list || !project || !project->project_group) {
                return std::nullopt;
            }
            return Key { *project->project_group, 0, -row.rank };
        case ListKind::Now:
        case ListKind::Next:
        case ListKind::Started:
        case ListKind::Flagged:
        case ListKind::Pings: {
            bool filtered = kind == ListKind::Started || kind == ListKind::Flagged || kind == ListKind::Pings;
            bool member = kind == ListKind::Started   ? row.started
                          : kind == ListKind::Flagged ? row.flagged
                          : kind == ListKind::Pings   ? row.pinged
                                                      : row.list == m_view.list;
            // Without a project, or of one the store lacks, a task is loose.
            std::int64_t group = project ? project->group : 0;
            if (!member || group < 0) {
                return std::nullopt;
            }
            return Key { group, filtered && row.list == ListChoice::Next ? 1 : 0, -row.rank };
        }
        case ListKind::Archive:
        case ListKind::Trash:
            return std::nullopt;
        }
        return std::nullopt;
    }

    const Quenza::RememberedView& m_view;
    std::unordered_map<ProjectId, ProjectFacts> m_projects;
    std::unordered_map<ProjectId, std::size_t> m_missing_project_now;
    SidebarCounts m_counts;
    bool m_has_now { false };
    bool m_has_next { false };
    bool m_has_started { false };
    bool m_has_flagged { false };
    bool m_has_pinged { false };
    bool m_has_unassigned { false };
    std::vector<std::pair<Key, TaskId>> m_candidates;
};

// The whole rows of `ids`.
base::Result<std::vector<Task>> read_rows(base::sqlite::Connection& connection, const std::vector<TaskId>& ids) {
    if (ids.empty()) {
        return std::vector<Task>();
    }
    return Store::read_tasks_where(connection, fmt::format("WHERE tasks.id IN ({})", fmt::join(ids, ", ")));
}

} // namespace

base::Result<FirstRead> read_first(const Quenza::RememberedView& view, const Store& projects,
                                   base::sqlite::Connection& connection) {
    FirstPass pass(view, projects);
    ListKind kind = view.view.kind;
    bool by_project = kind == ListKind::Inbox || kind == ListKind::Unassigned || kind == ListKind::Project;
    // Each column costs: at 100,000 tasks this pass is most of what a start does before its
    // first frame.
    auto scan = TRY(connection.prepare(
        fmt::format("SELECT id, project_id, inbox, list, started, flagged, pinged, {} FROM tasks "
                    "WHERE completed IS NULL AND deleted IS NULL",
                    by_project ? "project_rank" : "all_rank")));
    TRY(scan.for_each_row([&](const base::sqlite::Statement& row) -> base::Result<void> {
        bool inbox = row.column_int64(2) != 0;
        std::int64_t list = row.column_int64(3);
        // Another list value fails the whole read, which reports it.
        if (!inbox && list != 0 && list != 1) {
            return {};
        }
        pass.add(OpenRow {
            .id = row.column_int64(0),
            .project = row.column_optional_int64(1),
            .list = inbox ? ListChoice::Inbox : list == 0 ? ListChoice::Now : ListChoice::Next,
            .started = row.column_int64(4) != 0,
            .flagged = row.column_int64(5) != 0,
            .pinged = row.column_int64(6) != 0,
            .rank = row.column_int64(7),
        });
        return {};
    }));
    FirstRead read { pass.first(), {} };
    if (view.notes_shown) {
        return read;
    }
    if (view.view.kind == ListKind::Archive) {
        read.rows = TRY(Store::read_tasks_where(
            connection, fmt::format("WHERE deleted IS NULL AND completed IS NOT NULL "
                                    "ORDER BY completed DESC, sid DESC LIMIT {}",
                                    first_screen_rows)));
    } else if (view.view.kind == ListKind::Trash) {
        read.rows = TRY(Store::read_tasks_where(connection, "WHERE deleted IS NOT NULL"));
    } else {
        read.rows = TRY(read_rows(connection, pass.first_rows()));
    }
    return read;
}

} // namespace quenza
