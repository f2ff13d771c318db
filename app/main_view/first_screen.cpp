#include "app/main_view/first_screen.h"

#include <algorithm>
#include <array>
#include <string>
#include <atomic>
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
    // Its place in the grouped lists; 0 for a trashed project, whose tasks are loose there.
    std::int64_t group { 0 };
    bool live { false };
    // Its place in the project view shown, if it is part of it.
    std::optional<std::int64_t> project_group;
    // Where a share of the pass counts its Now tasks, for its sidebar row.
    std::size_t slot { 0 };
};

// What places a row in the restored view, as `compute_visible_tasks` does: the view and its
// projects' facts. Read by every share of the pass at once, so never changed after it is made.
class Placing {
public:
    Placing(const Quenza::RememberedView& view, const Store& store) : m_view(view) {
        for (const Project& project : store.projects()) {
            ProjectFacts& facts = m_projects[project.id];
            facts.live = !project.deleted;
            facts.slot = m_slots.size();
            m_slots.push_back(project.id);
        }
        std::int64_t index = 0;
        for (const Project& project : store.active_projects()) {
            m_projects[project.id].group = ++index;
        }
        if (view.view.kind == ListKind::Project && view.view.project) {
            ProjectId shown = *view.view.project;
            auto [shown_facts, added] = m_projects.try_emplace(shown);
            if (added) {
                shown_facts->second.slot = m_slots.size();
                m_slots.push_back(shown);
            }
            shown_facts->second.project_group = 0;
            std::int64_t child_index = 0;
            for (const Project& child : store.children(shown)) {
                m_projects[child.id].project_group = ++child_index;
            }
        }
    }

    const ProjectFacts* project(ProjectId id) const {
        auto found = m_projects.find(id);
        return found == m_projects.end() ? nullptr : &found->second;
    }
    const std::vector<ProjectId>& slots() const { return m_slots; }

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
            // Without a project, or of one the store lacks or has trashed, a task is loose.
            std::int64_t group = project ? project->group : 0;
            if (!member) {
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

private:
    const Quenza::RememberedView& m_view;
    std::unordered_map<ProjectId, ProjectFacts> m_projects;
    std::vector<ProjectId> m_slots;
};

// One share of the pass: counts open rows as the sidebar does and keeps the rows that may be
// among the view's first. Shares add up to the whole pass.
class Tally {
public:
    explicit Tally(const Placing& placing) : m_placing(&placing), m_project_now(placing.slots().size(), 0) {}

    void add(const OpenRow& row) {
        const ProjectFacts* project = row.project ? m_placing->project(*row.project) : nullptr;
        bool live = project && project->live;
        bool now = row.list == ListChoice::Now;
        bool next = row.list == ListChoice::Next;
        bool inbox = row.list == ListChoice::Inbox;
        if (now) {
            if (!row.project) {
                ++m_counts.unassigned;
            } else if (project) {
                ++m_project_now[project->slot];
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
        if (auto key = m_placing->place(row, project)) {
            m_candidates.emplace_back(*key, row.id);
        }
    }

    void merge(Tally&& other) {
        m_counts.inbox += other.m_counts.inbox;
        m_counts.now += other.m_counts.now;
        m_counts.next += other.m_counts.next;
        m_counts.started += other.m_counts.started;
        m_counts.flagged += other.m_counts.flagged;
        m_counts.pings += other.m_counts.pings;
        m_counts.unassigned += other.m_counts.unassigned;
        for (std::size_t slot = 0; slot < m_project_now.size(); ++slot) {
            m_project_now[slot] += other.m_project_now[slot];
        }
        for (const auto& [id, now] : other.m_missing_project_now) {
            m_missing_project_now[id] += now;
        }
        m_has_now |= other.m_has_now;
        m_has_next |= other.m_has_next;
        m_has_started |= other.m_has_started;
        m_has_flagged |= other.m_has_flagged;
        m_has_pinged |= other.m_has_pinged;
        m_has_unassigned |= other.m_has_unassigned;
        m_candidates.insert(m_candidates.end(), other.m_candidates.begin(), other.m_candidates.end());
    }

    FirstScreen first() const {
        FirstScreen first { m_counts, {} };
        for (std::size_t slot = 0; slot < m_project_now.size(); ++slot) {
            if (m_project_now[slot] > 0) {
                first.counts.projects[m_placing->slots()[slot]] = m_project_now[slot];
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

    // Keeps only the first rows, with every row that ties the last of them before the sync ids
    // decide. The first rows of the whole pass are among those its shares keep.
    void keep_first_rows() {
        if (m_candidates.size() > first_screen_rows) {
            auto last = m_candidates.begin() + static_cast<std::ptrdiff_t>(first_screen_rows - 1);
            std::ranges::nth_element(m_candidates, last, {}, &std::pair<Key, TaskId>::first);
            Key boundary = last->first;
            std::erase_if(m_candidates, [&](const auto& candidate) { return candidate.first > boundary; });
        }
    }

    std::vector<TaskId> kept_rows() const {
        std::vector<TaskId> ids;
        ids.reserve(m_candidates.size());
        for (const auto& candidate : m_candidates) {
            ids.push_back(candidate.second);
        }
        return ids;
    }

private:
    const Placing* m_placing;
    SidebarCounts m_counts;
    std::vector<std::size_t> m_project_now;
    std::unordered_map<ProjectId, std::size_t> m_missing_project_now;
    bool m_has_now { false };
    bool m_has_next { false };
    bool m_has_started { false };
    bool m_has_flagged { false };
    bool m_has_pinged { false };
    bool m_has_unassigned { false };
    std::vector<std::pair<Key, TaskId>> m_candidates;
};

// The open tasks whose ids lie in [from, to], through `connection`. Each column costs: at
// 100,000 tasks this pass is most of what a start does before its first frame.
base::Result<Tally> tally_range(const Placing& placing, base::sqlite::Connection& connection,
                                std::string_view rank, std::int64_t from, std::int64_t to) {
    Tally tally(placing);
    auto scan = TRY(connection.prepare(
        fmt::format("SELECT id, project_id, inbox, list, started, flagged, pinged, {} FROM tasks "
                    "WHERE id BETWEEN ?1 AND ?2 AND completed IS NULL AND deleted IS NULL",
                    rank)));
    TRY(scan.bind_all(from, to));
    TRY(scan.for_each_row([&](const base::sqlite::Statement& row) {
        bool inbox = row.column_int64(2) != 0;
        std::int64_t list = row.column_int64(3);
        // Another list value fails the whole read, which reports it.
        if (!inbox && list != 0 && list != 1) {
            return;
        }
        tally.add(OpenRow {
            .id = row.column_int64(0),
            .project = row.column_optional_int64(1),
            .list = inbox ? ListChoice::Inbox : list == 0 ? ListChoice::Now : ListChoice::Next,
            .started = row.column_int64(4) != 0,
            .flagged = row.column_int64(5) != 0,
            .pinged = row.column_int64(6) != 0,
            .rank = row.column_int64(7),
        });
    }));
    tally.keep_first_rows();
    return tally;
}

// The pass over every open task, its id range cut into shares. The opener's thread reads them
// one after another; a thread that waits for the part meanwhile may take some, through a reader
// of its own that reads from the same state.
base::Result<Tally> tally_open_tasks(const Placing& placing, store::Opening::PartReads& reads,
                                     std::string_view rank, const FirstPassSplit& split,
                                     const FirstPassHelp& help) {
    // Apart, each is one step down the table's b-tree; together they would read every row.
    auto bounds =
        TRY(reads.connection().prepare("SELECT (SELECT min(id) FROM tasks), (SELECT max(id) FROM tasks)"));
    TRY(bounds.step_row());
    auto low = bounds.column_optional_int64(0);
    auto high = bounds.column_optional_int64(1);
    bounds.reset();
    if (!low || !high) {
        return Tally(placing);
    }
    std::int64_t span = *high - *low + 1;
    std::int64_t shares = std::clamp<std::int64_t>((span + split.ids_per_share - 1) / split.ids_per_share, 1,
                                                   std::max<std::int64_t>(split.most_shares, 1));
    std::int64_t share_span = (span + shares - 1) / shares;
    std::vector<std::optional<base::Result<Tally>>> tallies(static_cast<std::size_t>(shares));
    std::atomic<std::int64_t> next { 0 };
    // Reads shares until none is left, through `connection`, or through a reader of its own
    // opened at the first share it takes.
    auto take_shares = [&](base::sqlite::Connection* connection) {
        std::optional<base::sqlite::Connection> reader;
        for (std::int64_t share = next++; share < shares; share = next++) {
            auto& into = tallies[static_cast<std::size_t>(share)];
            if (!connection) {
                auto opened = reads.reader();
                if (!opened) {
                    into = std::unexpected(std::move(opened).error());
                    continue;
                }
                connection = &reader.emplace(std::move(*opened));
            }
            std::int64_t from = *low + share * share_span;
            into = tally_range(placing, *connection, rank, from, std::min(*high, from + share_span - 1));
        }
    };
    if (shares > 1 && help) {
        help([&] { take_shares(nullptr); });
    }
    take_shares(&reads.connection());
    if (shares > 1 && help) {
        // Waits for the shares a helper is still reading.
        help(nullptr);
    }
    Tally tally(placing);
    for (auto& share : tallies) {
        if (!*share) {
            return std::move(*share);
        }
        tally.merge(std::move(**share));
    }
    tally.keep_first_rows();
    return tally;
}

// The whole rows of `ids`.
base::Result<std::vector<Task>> read_rows(base::sqlite::Connection& connection, const std::vector<TaskId>& ids) {
    if (ids.empty()) {
        return std::vector<Task>();
    }
    return Store::read_tasks_where(connection, fmt::format("WHERE tasks.id IN ({})", fmt::join(ids, ", ")));
}

} // namespace

base::Result<FirstRead> read_first(const Quenza::RememberedView& view, const Store& projects,
                                   store::Opening::PartReads& reads, const FirstPassSplit& split,
                                   const FirstPassHelp& help) {
    Placing placing(view, projects);
    ListKind kind = view.view.kind;
    bool by_project = kind == ListKind::Inbox || kind == ListKind::Unassigned || kind == ListKind::Project;
    Tally tally =
        TRY(tally_open_tasks(placing, reads, by_project ? "project_rank" : "all_rank", split, help));
    FirstRead read { tally.first(), {} };
    base::sqlite::Connection& connection = reads.connection();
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
        read.rows = TRY(read_rows(connection, tally.kept_rows()));
    }
    return read;
}

} // namespace quenza
