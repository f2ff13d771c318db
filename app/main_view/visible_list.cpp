// Which rows each view shows and in which order: a pure function of the store's cache and a
// few fields of the view, recomputed whenever it is needed.

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// Sync ids compare as byte strings; descending puts the larger first.
bool sid_greater(const std::string& a, const std::string& b) {
    return std::string_view(a) > std::string_view(b);
}

// The day is taken in the machine's local time zone, so an item near midnight can change groups
// when the zone changes. std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon
// 2 becomes year 2024, month 3. A missing or unconvertible time gives no date, which date_groups
// sorts last.
std::optional<Date> local_date(std::optional<std::int64_t> unix_seconds) {
    if (!unix_seconds) {
        return std::nullopt;
    }
    std::time_t time = static_cast<std::time_t>(*unix_seconds);
    std::tm local {};
    if (!localtime_r(&time, &local)) {
        return std::nullopt;
    }
    return Date { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday };
}

// Adds `item` to the group of `date`, or a new group at the end.
void push_date_group(std::vector<std::pair<std::optional<Date>, std::vector<ListItem>>>& groups,
                     std::optional<Date> date, ListItem item) {
    // Two empty optionals compare equal, so undated items share one group. Items keep the order in
    // which they are added.
    for (auto& group : groups) {
        if (group.first == date) {
            group.second.push_back(item);
            return;
        }
    }
    groups.push_back({ date, { item } });
}

} // namespace

// No id, an id the store does not know and a project in the Trash all count as not live. Grouping
// and filtering rely on this one test, so tasks of such projects are handled like tasks without a
// project.
bool Quenza::is_live_project(std::optional<ProjectId> id) const {
    if (!id) {
        return false;
    }
    const Project* project = store.project(*id);
    return project && !project->deleted;
}

std::optional<ProjectId> Quenza::group_key(const Task& task) const {
    return is_live_project(task.project_id) ? task.project_id : std::nullopt;
}

namespace {

// A std::map iterates in key order, so the same set of tasks gives the same vector. The instants
// are left out: a change of time alone does not make a list stale.
std::vector<TaskId> ids_of(const std::map<TaskId, ui::Instant>& tasks) {
    std::vector<TaskId> ids;
    ids.reserve(tasks.size());
    for (const auto& entry : tasks) {
        ids.push_back(entry.first);
    }
    return ids;
}

} // namespace

// Copies the pointers, not the tasks, so callers still read the store's own objects.
std::vector<const Task*> Quenza::visible_tasks() const {
    return visible_rows();
}

// Holds what compute_visible_tasks reads: the store's contents by revision, the view, its list and
// the two sets of tasks that linger in place. A new input to that method must be added here too,
// or the caches would go on returning rows computed from its old value.
Quenza::VisibleListKey Quenza::visible_list_key() const {
    return { store.revision(), list_kind, list, ids_of(completing), ids_of(filter_exits) };
}

// Tries the frame's own list first, without comparing keys, so that all of a frame works from the
// same rows. Outside a frame it takes the full cache if the key still matches, and otherwise a
// lighter cache that holds rows only. The reference lasts only until the list behind it is
// replaced.
const std::vector<const Task*>& Quenza::visible_rows() const {
    if (frame_visible_tasks) {
        return *frame_visible_tasks;
    }
    VisibleListKey key = visible_list_key();
    if (visible_cache && visible_cache->key == key) {
        return visible_cache->tasks;
    }
    // The key is compared before it is moved from, and compute_visible_tasks does not read it.
    if (!visible_between_frames || visible_between_frames->key != key) {
        visible_between_frames = VisibleTasksBetweenFrames { std::move(key), compute_visible_tasks() };
    }
    return visible_between_frames->tasks;
}

// Maps a task id to its position in the rows. Only the full cache has this index, so callers must
// be ready for null when that cache is stale, even though visible_rows still returns a list then.
const std::unordered_map<TaskId, size_t>* Quenza::visible_row_index() const {
    if (visible_cache && (frame_visible_tasks || visible_cache->key == visible_list_key())) {
        return &visible_cache->rows;
    }
    return nullptr;
}

namespace {

// The views whose sidebar rows come and go with their tasks.
constexpr ListKind filtered_views[] = { ListKind::Now,     ListKind::Next,  ListKind::Started,
                                        ListKind::Flagged, ListKind::Pings, ListKind::Unassigned };

} // namespace

// Rebuilds the full cache when its key no longer matches: rows, row index, group keys and the
// answers for the sidebar views. The const readers above only use this cache and never refresh it.
const Quenza::VisibleListCache& Quenza::current_visible_list() {
    VisibleListKey key = visible_list_key();
    if (visible_cache && visible_cache->key == key) {
        return *visible_cache;
    }
    VisibleListCache fresh { std::move(key), compute_visible_tasks(), {}, {}, {}, {}, {} };
    fresh.group_keys.reserve(fresh.tasks.size());
    fresh.rows.reserve(fresh.tasks.size());
    for (const Task* task : fresh.tasks) {
        // The size before the push is this task's row: 0 for the first, 1 for the second. Swapping
        // these two lines would make each index one too large.
        fresh.rows.emplace(task->id, fresh.group_keys.size());
        fresh.group_keys.push_back(group_key(*task));
    }
    // These are worked out for views that are not on screen as well, so view_has_tasks can answer
    // from the cache without another pass over the tasks.
    for (ListKind kind : filtered_views) {
        fresh.has_tasks[kind] = compute_view_has_tasks(kind);
    }
    visible_cache = std::move(fresh);
    return *visible_cache;
}

std::vector<const Task*> Quenza::compute_visible_tasks() const {
    std::vector<const Task*> rows;
    // A completed task keeps its row while it is in `completing`; once it leaves that set, the
    // next computation drops it.
    auto base = [&](const Task& task) {
        return !task.deleted && (!task.completed || completing.contains(task.id));
    };
    // Higher rank comes first, and equal ranks fall back to the larger sync id, so the order does
    // not hang on how the store iterates.
    auto order_a = [](const Task* a, const Task* b) {
        if (a->project_rank != b->project_rank) {
            return a->project_rank > b->project_rank;
        }
        return sid_greater(a->sid, b->sid);
    };
    const ListKind kind = list_kind.kind;
    switch (kind) {
    case ListKind::Inbox:
    case ListKind::Unassigned:
    case ListKind::Project: {
        for (const Task& task : store.tasks()) {
            if (!base(task) || task.list != list) {
                continue;
            }
            // Tasks of a trashed or unknown project count as unassigned and stay in this view.
            if (kind == ListKind::Unassigned && is_live_project(task.project_id)) {
                continue;
            }
            if (kind == ListKind::Project) {
                // Without both ids there is nothing to match. This also guarantees that every row
                // kept has a project id, which group_index dereferences below.
                if (!task.project_id || !list_kind.project) {
                    continue;
                }
                // A trashed subproject's live tasks belong to none of the project's groups.
                const Project* parent = store.parent(*task.project_id);
                bool child = parent && parent->id == *list_kind.project && is_live_project(task.project_id);
                if (*task.project_id != *list_kind.project && !child) {
                    continue;
                }
            }
            rows.push_back(&task);
        }
        // Rank order has to be set first: the second sort is stable and compares only the group,
        // so rows within a group keep the order made here.
        std::stable_sort(rows.begin(), rows.end(), order_a);
        if (kind == ListKind::Project && list_kind.project) {
            // The project's own tasks are group 0 and its subprojects follow in the store's order.
            // With project 5 and children 7 and 9, a task of 9 gets index 2.
            std::vector<ProjectId> groups { *list_kind.project };
            for (const Project& child : store.children(*list_kind.project)) {
                groups.push_back(child.id);
            }
            auto group_index = [&](const Task* task) -> long {
                auto found = std::find(groups.begin(), groups.end(), *task->project_id);
                return found == groups.end() ? -1 : found - groups.begin();
            };
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const Task* a, const Task* b) { return group_index(a) < group_index(b); });
        }
        return rows;
    }
    case ListKind::Now:
    case ListKind::Next:
    case ListKind::Started:
    case ListKind::Flagged:
    case ListKind::Pings: {
        // These three views draw from every list and choose by a mark on the task; Now and Next
        // choose by the list alone.
        bool filtered = kind == ListKind::Started || kind == ListKind::Flagged || kind == ListKind::Pings;
        auto matches = [&](const Task& task) { return base(task) && (filtered || task.list == list); };
        auto order_b = [&](const Task* a, const Task* b) {
            if (filtered) {
                // In the filtered views tasks of the Next list go after the others, whatever their
                // rank.
                bool a_next = a->list == ListChoice::Next;
                bool b_next = b->list == ListChoice::Next;
                if (a_next != b_next) {
                    return b_next;
                }
            }
            if (a->all_rank != b->all_rank) {
                return a->all_rank > b->all_rank;
            }
            return sid_greater(a->sid, b->sid);
        };
        std::vector<const Task*> loose;
        std::unordered_map<ProjectId, std::vector<const Task*>> by_project;
        // Tasks of a project the store no longer has, or has in the Trash, are loose; each group
        // sorts on its own.
        for (const Task& task : store.tasks()) {
            if (!matches(task)) {
                continue;
            }
            if (!is_live_project(task.project_id)) {
                loose.push_back(&task);
            } else {
                by_project[*task.project_id].push_back(&task);
            }
        }
        // Sorting happens inside a group, so Next tasks end up last within their project and not
        // at the end of the whole view.
        auto append = [&](std::vector<const Task*>& group) {
            std::stable_sort(group.begin(), group.end(), order_b);
            rows.insert(rows.end(), group.begin(), group.end());
        };
        // Loose tasks lead, then projects in the order of active_projects. The unordered map is
        // used only for lookup, so its own order never reaches the screen.
        append(loose);
        for (const Project& project : store.active_projects()) {
            if (auto found = by_project.find(project.id); found != by_project.end()) {
                append(found->second);
            }
        }
        // A task that has just lost its mark stays while it is in `filter_exits`, for example one
        // unflagged in the Flagged view. Erasing keeps the order of the remaining rows.
        if (filtered) {
            std::erase_if(rows, [&](const Task* task) {
                bool flag = kind == ListKind::Started   ? task->started
                            : kind == ListKind::Flagged ? task->flagged
                                                        : task->pinged;
                return !flag && !filter_exits.contains(task->id);
            });
        }
        return rows;
    }
    case ListKind::Archive: {
        for (const Task& task : store.tasks()) {
            if (!task.deleted && task.completed) {
                rows.push_back(&task);
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Task* a, const Task* b) {
            if (a->completed.has_value() != b->completed.has_value()) {
                return a->completed.has_value();
            }
            if (a->completed != b->completed) {
                return *a->completed > *b->completed;
            }
            return sid_greater(a->sid, b->sid);
        });
        return rows;
    }
    // The Trash mixes tasks and projects, which task pointers cannot express; its rows come from
    // visible_trash_items.
    case ListKind::Trash:
        return rows;
    }
    return rows;
}

std::vector<TrashItem> Quenza::visible_trash_items() const {
    // Carries the sort keys beside the item, which is all the caller receives. The sync id is a
    // pointer into the store, so no string is copied.
    struct Row {
        TrashItem item;
        std::int64_t deleted;
        const std::string* sid;
    };
    std::vector<Row> rows;
    for (const Task& task : store.tasks()) {
        // A task trashed along with its project has no row of its own; the project's row stands
        // for it. The same holds below for a subproject trashed with its parent.
        if (task.deleted && !task.deleted_with_project) {
            rows.push_back({ TrashItem::task(task.id), *task.deleted, &task.sid });
        }
    }
    for (const Project& project : store.projects()) {
        if (project.deleted && !store.trashed_with_parent(project.id)) {
            rows.push_back({ TrashItem::project(project.id), *project.deleted, &project.sid });
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.deleted != b.deleted) {
            return a.deleted > b.deleted;
        }
        return sid_greater(*a.sid, *b.sid);
    });
    std::vector<TrashItem> items;
    items.reserve(rows.size());
    for (const Row& row : rows) {
        items.push_back(row.item);
    }
    return items;
}

bool Quenza::view_has_tasks(ListKind kind) const {
    // While a frame is drawn the cache is current.
    // Between frames too, as long as nothing it was computed from changed: each key press asks.
    if (visible_cache && (frame_visible_tasks || visible_cache->key == visible_list_key())) {
        auto found = visible_cache->has_tasks.find(kind);
        return found != visible_cache->has_tasks.end() && found->second;
    }
    return compute_view_has_tasks(kind);
}

bool Quenza::compute_view_has_tasks(ListKind kind) const {
    // While `loading` is set, its stored answers replace the scan, and a view missing from them
    // counts as empty.
    if (loading) {
        auto found = loading->has_tasks.find(kind);
        return found != loading->has_tasks.end() && found->second;
    }
    for (const Task& task : store.tasks()) {
        if (task.deleted || (task.completed && !completing.contains(task.id))) {
            continue;
        }
        // Only the view on screen has rows on their way out. If the last flagged task is unflagged
        // there, Flagged still counts as having tasks until that id leaves `filter_exits`.
        bool leaving = list_kind.kind == kind && filter_exits.contains(task.id);
        switch (kind) {
        case ListKind::Now:
            if (task.list == ListChoice::Now) {
                return true;
            }
            break;
        case ListKind::Next:
            if (task.list == ListChoice::Next) {
                return true;
            }
            break;
        case ListKind::Started:
            if (task.started || leaving) {
                return true;
            }
            break;
        case ListKind::Flagged:
            if (task.flagged || leaving) {
                return true;
            }
            break;
        case ListKind::Pings:
            if (task.pinged || leaving) {
                return true;
            }
            break;
        case ListKind::Unassigned:
            // Inbox tasks without a live project do not count here; they belong to the Inbox.
            if (!is_live_project(task.project_id) && task.list != ListChoice::Inbox) {
                return true;
            }
            break;
        default:
            return false;
        }
    }
    return false;
}

// Gives day groups for the Archive and the Trash, and an empty result for other views.
std::vector<std::pair<std::optional<Date>, std::vector<ListItem>>> Quenza::date_groups() const {
    std::vector<std::pair<std::optional<Date>, std::vector<ListItem>>> groups;
    if (list_kind.kind == ListKind::Archive) {
        for (const Task* task : visible_tasks()) {
            push_date_group(groups, local_date(task->completed_at), ListItem::task(task->id));
        }
    } else if (list_kind.kind == ListKind::Trash) {
        for (const TrashItem& item : visible_trash_items()) {
            if (item.kind == TrashItem::Kind::Task) {
                const Task* task = store.task(item.id);
                push_date_group(groups, task ? local_date(task->deleted_at) : std::nullopt,
                                ListItem::task(item.id));
            } else {
                const Project* project = store.project(item.id);
                push_date_group(groups, project ? local_date(project->deleted_at) : std::nullopt,
                                ListItem::trashed_project(item.id));
            }
        }
    }
    // Groups stand in order of first appearance until now. This puts the newest day first and the
    // undated group last, and leaves the items inside each group as they were.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value()) {
            return a.first.has_value();
        }
        return a.first && *a.first > *b.first;
    });
    return groups;
}

} // namespace quenza
