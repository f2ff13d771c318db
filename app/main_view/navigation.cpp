// Row positions of the current view, the sidebar order, and switching views and tabs.

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "app/main_view/design_metrics.h"
#include "app/main_view/quenza.h"

namespace quenza {

namespace {

// Heights and spacings here are vertical distances in the same unit as the row height; the drawing
// of the list has to agree with them for slides to start from the right place.
constexpr float heading_height = 20;
constexpr float group_spacing = 8;

// Rows arrive in list order; sorted first, each goes in at the map's end without a search.
// A row listed twice keeps its last place.
Positions sorted_positions(std::vector<std::pair<ListItem, float>> rows) {
    // Stable, so that equal items keep their list order and the last one listed is the one whose
    // place remains.
    std::ranges::stable_sort(rows, std::ranges::less {}, &std::pair<ListItem, float>::first);
    Positions positions;
    for (auto& [item, y] : rows) {
        // Sorting has put equal items side by side, so comparing with the last entry of the map is
        // enough to find a repeat.
        if (!positions.empty() && std::prev(positions.end())->first == item) {
            std::prev(positions.end())->second = y;
            continue;
        }
        positions.emplace_hint(positions.end(), item, y);
    }
    return positions;
}

} // namespace

// Gives the y of each row and heading, from the top of the list, without regard to scrolling.
// There are three layouts: date groups for Archive and Trash, plain rows, and rows under project
// headings. slide_from subtracts two such results to find how far things moved.
Positions Quenza::list_positions(ui::App& app) const {
    Positions positions;
    const float row = task_row_height(app);
    const float gap = task_group_gap(app);
    // Half a row less 9, but not below 0: a row height of 30 gives 6, and one of 16 would give -1
    // and is held at 0.
    const float first_heading = std::max(0.5F * row - 9, 0.0F);
    const ListKind kind = list_kind.kind;

    if (kind == ListKind::Archive || kind == ListKind::Trash) {
        float y = 0;
        size_t k = 0;
        for (const auto& [date, items] : date_groups()) {
            // The first heading stands 4 from the top, later ones 16 below the last row. With rows
            // of 30 and two items in the first group: heading at 4, rows at 24 and 54, next
            // heading at 84 + 16 = 100.
            float heading = y + (k == 0 ? 4 : 16);
            positions[ListItem::date_heading(date)] = heading;
            y = heading + heading_height;
            for (const ListItem& item : items) {
                positions[item] = y;
                y += row;
            }
            ++k;
        }
        return positions;
    }

    const std::vector<const Task*>& tasks = visible_rows();
    std::vector<std::pair<ListItem, float>> rows;
    rows.reserve(tasks.size());
    bool has_subprojects =
        kind == ListKind::Project && list_kind.project && !store.children(*list_kind.project).empty();
    // No headings in these views, so row i is simply at i times the row height. A project with
    // subprojects falls through to the grouped layout.
    if (kind == ListKind::Inbox || kind == ListKind::Unassigned ||
        (kind == ListKind::Project && !has_subprojects)) {
        for (size_t i = 0; i < tasks.size(); ++i) {
            rows.emplace_back(ListItem::task(tasks[i]->id), static_cast<float>(i) * row);
        }
        return sorted_positions(std::move(rows));
    }

    float y = 0;
    float heading_space = first_heading;
    size_t i = 0;
    // The project's own tasks come first and have no heading. This relies on visible_rows listing
    // them before the subprojects' tasks, since the loop stops at the first task of another
    // project.
    if (kind == ListKind::Project) {
        bool any = false;
        while (i < tasks.size() && tasks[i]->project_id == list_kind.project) {
            rows.emplace_back(ListItem::task(tasks[i]->id), y);
            y += row;
            ++i;
            any = true;
        }
        // Added even when the project has no tasks of its own: with rows of 30 the first heading
        // then stands at 8 + 6 = 14.
        y += group_spacing;
        heading_space = any ? gap : first_heading;
    }
    // Rows of one project stand together: the project is looked up once per run of rows.
    bool looked_up = false;
    std::optional<ProjectId> looked_up_for;
    std::optional<ProjectId> looked_up_key;
    auto key_of = [&](const Task& task) {
        // The separate flag is needed because an empty project is a real value: without it, a
        // first task with no project would match the initial `looked_up_for` and group_key would
        // not be asked.
        if (!looked_up || task.project_id != looked_up_for) {
            looked_up = true;
            looked_up_for = task.project_id;
            looked_up_key = group_key(task);
        }
        return looked_up_key;
    };
    while (i < tasks.size()) {
        std::optional<ProjectId> group = key_of(*tasks[i]);
        // Rows whose group key is empty get no heading and start directly at y.
        if (group) {
            float heading = y + heading_space;
            rows.emplace_back(ListItem::heading(*group), heading);
            y = heading + heading_height;
        }
        // The first pass always matches, as `group` was taken from this same row, so the outer
        // loop moves on by at least one row each time.
        while (i < tasks.size() && key_of(*tasks[i]) == group) {
            rows.emplace_back(ListItem::task(tasks[i]->id), y);
            y += row;
            ++i;
        }
        // Spacing goes only between groups; nothing is added after the last one.
        if (i < tasks.size()) {
            y += group_spacing;
            heading_space = gap;
        }
    }
    return sorted_positions(std::move(rows));
}

// The order that step_scope walks. Inbox, Archive and Trash are always present; the other fixed
// views appear only while they have tasks, and active projects appear even when empty.
std::vector<Scope> Quenza::sidebar_scopes() const {
    std::vector<Scope> scopes { { ListKind::Inbox, {} } };
    for (ListKind kind :
         { ListKind::Pings, ListKind::Flagged, ListKind::Started, ListKind::Now, ListKind::Next }) {
        if (view_has_tasks(kind)) {
            scopes.push_back({ kind, {} });
        }
    }
    for (const Project& project : store.active_projects()) {
        scopes.push_back({ ListKind::Project, project.id });
    }
    if (view_has_tasks(ListKind::Unassigned)) {
        scopes.push_back({ ListKind::Unassigned, {} });
    }
    scopes.push_back({ ListKind::Archive, {} });
    scopes.push_back({ ListKind::Trash, {} });
    return scopes;
}

void Quenza::step_scope(bool forward, ui::Window& window, Cx& cx) {
    std::vector<Scope> scopes = sidebar_scopes();
    // If the current view is not in the list, say Flagged after its last task went, the position
    // stays 0: stepping forward goes to the entry after Inbox, stepping back does nothing. There
    // is no wrapping at either end.
    size_t position = 0;
    for (size_t i = 0; i < scopes.size(); ++i) {
        if (scopes[i] == list_kind) {
            position = i;
            break;
        }
    }
    if (forward && position + 1 < scopes.size()) {
        select_scope(scopes[position + 1], window, cx);
    } else if (!forward && position >= 1) {
        select_scope(scopes[position - 1], window, cx);
    }
}

void Quenza::step_tab(bool forward, ui::Window& window, Cx& cx) {
    enum class Tab { Now, Next, Tasks, Notes };
    std::vector<Tab> tabs;
    switch (list_kind.kind) {
    case ListKind::Inbox:
        tabs = { Tab::Tasks, Tab::Notes };
        break;
    case ListKind::Project:
        tabs = { Tab::Now, Tab::Next, Tab::Notes };
        break;
    case ListKind::Unassigned:
        tabs = { Tab::Now, Tab::Next };
        break;
    default:
        return;
    }
    Tab current = tabs.front();
    // Notes wins over `list`, which keeps its value while the notes are shown. Next counts only
    // where the view has such a tab; otherwise the first tab is the current one.
    if (notes_shown) {
        current = Tab::Notes;
    } else if (list == ListChoice::Next && std::ranges::find(tabs, Tab::Next) != tabs.end()) {
        current = Tab::Next;
    }
    auto at = std::ranges::find(tabs, current) - tabs.begin();
    // Signed, so that stepping back from the first tab gives -1 and is caught below instead of
    // wrapping to a huge index.
    long target = forward ? at + 1 : at - 1;
    if (target < 0 || target >= static_cast<long>(tabs.size())) {
        return;
    }
    switch (tabs[static_cast<size_t>(target)]) {
    case Tab::Now:
        select_list(ListChoice::Now, window, cx);
        break;
    case Tab::Next:
        select_list(ListChoice::Next, window, cx);
        break;
    case Tab::Tasks:
        select_list(ListChoice::Inbox, window, cx);
        break;
    case Tab::Notes:
        select_notes(window, cx);
        break;
    }
}

void Quenza::select_list(ListChoice choice, ui::Window& window, Cx& cx) {
    // `list` alone is not enough: coming back from Notes to the list chosen before leaves it
    // equal, and the switch must still happen.
    if (list == choice && !notes_shown) {
        return;
    }
    // Sessions and drafts are finished before `list` changes, so whatever they read of the view is
    // still the one they were begun in.
    end_task_session();
    editing_task.reset();
    end_project_session();
    if (new_task_open) {
        finish_new_task(window, cx);
    }
    if (new_project_open) {
        finish_new_project(window, cx);
    }
    list = choice;
    notes_shown = false;
    clear_selections();
    // Linger timers still running do no harm: finish_lingering finds no entry with its instant and
    // returns.
    completing.clear();
    list_scroll.set_offset({});
    list_focus.focus(window);
    cx.notify();
}

void Quenza::select_scope(View view, ui::Window& window, Cx& cx) {
    end_task_session();
    editing_task.reset();
    end_project_session();
    if (new_task_open) {
        finish_new_task(window, cx);
    }
    if (new_project_open) {
        finish_new_project(window, cx);
    }
    list_kind = view;
    filter_exits.clear();
    filter_members.reset();
    // Only the Inbox and projects have notes. Moving from notes to another view falls back to the
    // Now list; if tasks were shown, `list` is left as it was.
    if (view.kind != ListKind::Inbox && view.kind != ListKind::Project) {
        if (notes_shown) {
            list = ListChoice::Now;
        }
        notes_shown = false;
    } else if (notes_shown) {
        // Must follow the change of `list_kind`, since the notes to load are those of the new
        // view.
        load_project_notes(cx);
    }
    clear_selections();
    completing.clear();
    list_scroll.set_offset({});
    list_focus.focus(window);
    cx.notify();
}

// Ignored in views without notes. `list` is not touched here, which is why select_list has to look
// at `notes_shown` as well.
void Quenza::select_notes(ui::Window& window, Cx& cx) {
    if (list_kind.kind != ListKind::Inbox && list_kind.kind != ListKind::Project) {
        return;
    }
    end_task_session();
    editing_task.reset();
    if (new_task_open) {
        finish_new_task(window, cx);
    }
    notes_shown = true;
    clear_selections();
    load_project_notes(cx);
    cx.notify();
}

} // namespace quenza
