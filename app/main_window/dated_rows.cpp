// Archive rows, Trash rows and the day headings above them.

#include "app/main_window/dated_rows.h"

#include <algorithm>
#include <ctime>
#include <set>

#include <fmt/format.h>

#include "app/main_view/links.h"
#include "app/main_window/row_markers.h"
#include "app/main_window/task_card.h"
#include "ui/elements/animation.h"
#include "ui/elements/canvas.h"
#include "ui/elements/element_context.h"
#include "ui/elements/svg_element.h"

namespace quenza {

namespace {

// How long after a card closes its row still shows the accessories' closing animation.
constexpr std::chrono::milliseconds card_motion { 220 };

// Only shift and the platform key affect selection; other modifiers are dropped here.
ClickModifiers click_modifiers(const ui::ClickEvent& event) {
    ui::Modifiers m = event.modifiers();
    return ClickModifiers { .shift = m.shift, .command = m.platform };
}

// The selection shows while the list has the focus, or a popup for its rows holds it.
bool list_marked(const Quenza& view, const ui::Window& window) {
    return window.is_focused(view.list_focus) || view.menu_target.has_value();
}

bool is_menu_target(const Quenza& view, MenuTarget target) {
    return view.menu_target && view.menu_target->first == target;
}

// "09:05" for an item trashed today, "3 Mar" for an earlier day; none without a usable time.
std::optional<std::string> trash_time(std::optional<std::int64_t> deleted_at) {
    if (!deleted_at) {
        return std::nullopt;
    }
    std::time_t when = static_cast<std::time_t>(*deleted_at);
    std::time_t now = std::time(nullptr);
    std::tm local {};
    std::tm today {};
    if (!localtime_r(&when, &local) || !localtime_r(&now, &today)) {
        return std::nullopt;
    }
    // All three fields are compared, since the same day number also occurs in other months and
    // years.
    bool is_today =
        local.tm_year == today.tm_year && local.tm_mon == today.tm_mon && local.tm_mday == today.tm_mday;
    char text[32];
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so no time is shown.
    if (std::strftime(text, sizeof(text), is_today ? "%H:%M" : "%-d %b", &local) == 0) {
        return std::nullopt;
    }
    return std::string(text);
}

// What a Trash row tells about its item, taken from the store.
struct TrashTexts {
    std::string title;
    std::optional<std::string> subtitle;
    std::string details;
    std::optional<std::int64_t> deleted_at;
    std::optional<ProjectId> project;
    bool flagged { false };
};

// A task supplies its own title and notes. A project also gathers the tasks that went to the Trash
// with it, so its single row can tell what it contains. The item must exist in the store; a
// missing one is fatal, as the code after each check dereferences the pointer.
TrashTexts trash_texts(const Quenza& view, const ListItem& item) {
    TrashTexts texts;
    if (item.kind != ListItem::Kind::TrashedProject) {
        const Task* task = view.store.task(item.id);
        if (!task) {
            base::fatal("trash task exists");
        }
        texts.title = task->title;
        texts.details = task->notes;
        texts.deleted_at = task->deleted_at;
        texts.project = task->project_id;
        texts.flagged = task->flagged;
        return texts;
    }
    const Project* project = view.store.project(item.id);
    if (!project) {
        base::fatal("trash project exists");
    }
    texts.title = project->title;
    texts.deleted_at = project->deleted_at;
    texts.details = project->notes;
    // Tasks may name the project itself or a subproject trashed with it. If 7 went with 5, tasks
    // marked 5 and tasks marked 7 are all gathered under 5.
    std::set<std::int64_t> went_with { project->id };
    for (std::int64_t id : view.store.trashed_with(project->id)) {
        went_with.insert(id);
    }
    size_t count = 0;
    for (const Task& task : view.store.tasks()) {
        if (!task.deleted_with_project || !went_with.contains(*task.deleted_with_project)) {
            continue;
        }
        ++count;
        // Entries are separated by a blank line, but nothing precedes the first one. Notes "A" and
        // a task "B" with notes "C" give "A", a blank line, "B", then "C" on the next line.
        if (!texts.details.empty()) {
            texts.details += "\n\n";
        }
        texts.details += task.title;
        if (!task.notes.empty()) {
            texts.details += "\n" + task.notes;
        }
    }
    // Asks the project's own notes, because `details` holds the tasks' texts as well by now. One
    // task without project notes reads "Project · 1 task"; three with notes read "Project · 3
    // tasks · notes".
    bool has_notes = !is_blank(project->notes);
    texts.subtitle =
        fmt::format("Project · {} task{}{}", count, count == 1 ? "" : "s", has_notes ? " · notes" : "");
    return texts;
}

// Rounds a dated row's corners where no selected neighbour joins it.
ui::Div joined_corners(ui::Div row, bool joined_above, bool joined_below) {
    // A joined edge gets radius 0 and a free one 6, so a run of selected rows looks like one
    // block, rounded only at its top and bottom.
    auto corner = [](bool joined) { return ui::px(joined ? 0 : 6); };
    return std::move(row)
        .rounded_tl(corner(joined_above))
        .rounded_tr(corner(joined_above))
        .rounded_bl(corner(joined_below))
        .rounded_br(corner(joined_below));
}

// A click on a dated row selects it with the click's modifiers and gives the list the focus
// (`open`, when given, takes a double click instead); a right press shows its popup there.
template<typename Select, typename Open, typename ShowMenu>
ui::Div dated_row_handlers(ui::Div row, const ui::WeakEntity<Quenza>& weak, Select select, Open open,
                           ShowMenu show_menu) {
    return std::move(row)
        .on_click([weak, select, open](const ui::ClickEvent& event, ui::Window& window, ui::App& app) {
            // Keeps the click from also reaching handlers of the elements around the row. It
            // stands outside the update, so it happens even when the view is gone.
            app.stop_propagation();
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                // Keyboard activation never opens, however often it repeats. If `open` returns
                // false, the double click goes on and selects like a single one.
                if (!event.is_keyboard() && event.click_count() >= 2 && open(view, window, cx)) {
                    return;
                }
                select(view, click_modifiers(event));
                window.focus(view.list_focus);
                cx.notify();
            });
        })
        .on_mouse_down(ui::MouseButton::Right, [weak, show_menu](const ui::MouseDownEvent& event,
                                                                 ui::Window& window, ui::App& app) {
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                show_menu(view, ui::Point<float> { event.position.x.value, event.position.y.value }, window,
                          cx);
            });
        });
}

// The fill of a dated row (the selection while it shows, else the popup's target) and the
// anchor that scrolls it into view.
ui::Div marked_row(FrameContext& f, ui::Div row, bool active, MenuTarget target, const ListItem& item) {
    // The selection takes precedence over the popup's target, so a row that is both is filled as
    // selected.
    if (active) {
        row = std::move(row).bg(f.palette.selected);
    } else if (is_menu_target(f.view, target)) {
        row = std::move(row).bg(f.palette.control);
    }
    // The anchor is positioned absolutely and fills its parent, so the row passed in has to be
    // relatively positioned, as task_row_box and trash_row make it.
    if (auto anchor = scroll_anchor(f, item)) {
        row = std::move(row).child(std::move(*anchor));
    }
    return row;
}

} // namespace

std::optional<ui::AnyElement> scroll_anchor(FrameContext& f, const ListItem& item) {
    if (*f.view.scroll_request != item) {
        return std::nullopt;
    }
    auto weak = f.cx.weak_entity();
    // The canvas draws nothing. It is there because a row's bounds are unknown while the row is
    // being built: the first callback receives them after layout and passes them to the view,
    // which then scrolls. Filling the row makes the canvas's bounds those of the row itself.
    return ui::into_any_element(
        ui::canvas(
            [weak, item](ui::Bounds<ui::Pixels> b, ui::ElementContext& ecx) {
                ui::Bounds<float> bounds { { b.origin.x.value, b.origin.y.value },
                                           { b.size.width.value, b.size.height.value } };
                ui::Window& window = ecx.window();
                (void)weak.update(
                    ecx.app(), [&](Quenza& view, Cx&) { view.scroll_row_into_view(item, bounds, window); });
            },
            [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
            .absolute()
            .inset_0());
}

// No badge appears without an id, for a project the store does not have, or for one in the Trash.
// A subproject is shown with its parent in front, as in "Home · Kitchen".
std::optional<ui::AnyElement> project_badge(const FrameContext& f, std::optional<ProjectId> id,
                                            float font_size) {
    const Project* project = id ? f.view.store.project(*id) : nullptr;
    if (!project || project->deleted) {
        return std::nullopt;
    }
    std::string label = project->title;
    if (const Project* parent = f.view.store.parent(project->id)) {
        label = fmt::format("{} · {}", parent->title, project->title);
    }
    return ui::into_any_element(ui::div()
                                    .id("project-badge")
                                    .h(ui::px(18))
                                    .p_x(ui::px(6))
                                    .flex_shrink_0()
                                    .flex()
                                    .flex_row()
                                    .items_center()
                                    .rounded(ui::px(5))
                                    .bg(f.palette.badge)
                                    .text_color(f.palette.secondary)
                                    .text_size(ui::px(font_size - 1))
                                    .font_weight(500)
                                    .whitespace_nowrap()
                                    .child(std::move(label)));
}

// The plain frame of a task row, without content or handlers. Its height is fixed by the metrics,
// and its relative position lets absolute children such as the scroll anchor cover it.
ui::Div task_row_box(const FrameContext& f, const Task& task, bool joined_above, bool joined_below) {
    const Metrics& m = f.metrics;
    return joined_corners(ui::div()
                              .id(ui::ElementId("task", task.id))
                              .role(ui::Role::ListItem)
                              .aria_label(task.title)
                              .flex()
                              .flex_row()
                              .items_center()
                              .relative()
                              .flex_shrink_0()
                              .h(ui::px(m.task_row_height()))
                              .p_x(ui::px(m.task_padding_x))
                              .gap(ui::px(m.checkbox_gap)),
                          joined_above, joined_below);
}

// Builds one Archive row from its neighbours in `visible`, where `index` is the task's own
// position. The neighbours matter only for the corners; label, accessories, badge and flag come
// from the task.
ui::AnyElement archive_row(FrameContext& f, const Task& task, const std::vector<const Task*>& visible,
                           size_t index) {
    Quenza& view = f.view;
    // A task being edited is drawn as its open card, which replaces the row together with its
    // click handlers.
    if (view.editing_task == task.id) {
        return expanded_task(f, task);
    }
    const Metrics& m = f.metrics;
    auto weak = f.cx.weak_entity();
    TaskId id = task.id;
    auto is_selected = [&](const Task& t) {
        return std::ranges::find(view.selected_tasks, t.id) != view.selected_tasks.end();
    };
    // The selection itself is kept while the list lacks focus; only its display is switched off,
    // and joined corners go with it.
    bool active = list_marked(view, f.window) && is_selected(task);
    // Archived rows join whatever their projects.
    bool joined_above = active && index > 0 && index <= visible.size() && is_selected(*visible[index - 1]);
    // Comparing index + 1 with the size avoids size - 1, which would wrap around for an empty
    // list. In a list of three, index 2 has no row below.
    bool joined_below = active && index + 1 < visible.size() && is_selected(*visible[index + 1]);

    // A flex item does not normally shrink below its content. The zero minimum width allows it
    // here, so a long title is cut off instead of pushing the badge and flag out of the row.
    ui::Div content = ui::div().flex_1().min_w(ui::px(0)).flex().flex_row().items_center().child(
        ui::div()
            .id(ui::ElementId("task-label", id))
            .min_w(ui::px(0))
            .whitespace_nowrap()
            .truncate()
            .text_color(f.palette.secondary)
            .child(task.title));
    if (auto accessories = task_accessories(f, task, true)) {
        // True only for the card that was closed last, once its closing time is set and for less
        // than 220 ms after it. At 100 ms the accessories still animate; from 220 ms on they are
        // drawn at rest.
        bool card_closed = view.editor_closing && view.editor_closing->first == id &&
                           view.editor_closing->second &&
                           f.cx.app().now() - *view.editor_closing->second < card_motion;
        content = std::move(content).child(card_closed ? animate_accessories(view.editor_changes,
                                                                             std::move(*accessories), false,
                                                                             accessory_gap(f, task))
                                                       : ui::into_any_element(std::move(*accessories)));
    }
    if (auto badge = project_badge(f, task.project_id, m.secondary_font_size)) {
        content = std::move(content).child(ui::div().flex_shrink_0().ml(ui::px(9)).child(std::move(*badge)));
    }

    ui::Div row = marked_row(f, task_row_box(f, task, joined_above, joined_below).aria_selected(active),
                             active, MenuTarget::task(id), ListItem::task(id));
    row =
        dated_row_handlers(
            std::move(row), weak,
            [id](Quenza& view, ClickModifiers modifiers) { view.select_task_with_modifiers(id, modifiers); },
            [id](Quenza& view, ui::Window& window, Cx& cx) {
                // Returning true tells the shared handler that the double click is used up, so it
                // does not select the row or move the focus to the list.
                view.begin_edit(id, window, cx);
                return true;
            },
            [id](Quenza& view, ui::Point<float> at, ui::Window& window, Cx& cx) {
                view.show_archive_menu(id, at, window, cx);
            })
            .child(ui::div()
                       .id(ui::ElementId("check", id))
                       .role(ui::Role::CheckBox)
                       .aria_label(fmt::format("Uncomplete {}", task.title))
                       .aria_checked(true)
                       .flex_shrink_0()
                       .on_click([weak, id](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                           // The checkbox lies inside the row, so without this the click would
                           // also select the task it is about to uncomplete.
                           app.stop_propagation();
                           (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.toggle(id, window, cx); });
                       })
                       .child(checkbox(f, true)))
            .child(std::move(content));
    if (auto flag = task_flag(f, id, task.flagged)) {
        row = std::move(row).child(std::move(*flag));
    }
    return ui::into_any_element(std::move(row));
}

// Builds a Trash row for a task or a project: a header line and, when the row is the current
// target, the full text below it with its first link. Selection and target are separate states:
// several rows can be selected, but only one is expanded.
ui::AnyElement trash_row(FrameContext& f, const ListItem& item) {
    Quenza& view = f.view;
    const Metrics& m = f.metrics;
    bool project = item.kind == ListItem::Kind::TrashedProject;
    TrashItem trash = project ? TrashItem::project(item.id) : TrashItem::task(item.id);
    TrashTexts texts = trash_texts(view, item);
    // For a project the text includes the tasks trashed with it, so the link may come from one of
    // their titles or notes.
    std::optional<std::string> link = first_http_url(texts.details);

    auto in_selection = [&](const TrashItem& other) {
        return std::ranges::find(view.selected_trash, other) != view.selected_trash.end();
    };
    bool active = in_selection(trash) && list_marked(view, f.window);
    bool expanded = view.trash_target == trash;
    // The caller passes no position, so the row finds itself in the full list to learn its
    // neighbours. If it is not there, it joins nothing.
    std::vector<TrashItem> items = view.visible_trash_items();
    auto at = std::ranges::find(items, trash);
    // An expanded row stands apart, with a margin below it. Neither it nor the rows next to it are
    // squared off towards each other.
    auto joins = [&](auto neighbour) {
        return active && !expanded && in_selection(*neighbour) && view.trash_target != *neighbour;
    };
    // The bounds are tested before `at - 1` and `at + 1` are formed, so the first and last rows
    // never reach past the list.
    bool joined_above = at != items.end() && at != items.begin() && joins(at - 1);
    bool joined_below = at != items.end() && at + 1 != items.end() && joins(at + 1);

    auto weak = f.cx.weak_entity();
    ui::Div row = ui::div()
                      .id(ui::ElementId(project ? "trash-project" : "trash-task", item.id))
                      .role(ui::Role::ListItem)
                      .aria_label(texts.title)
                      .aria_selected(active)
                      .relative()
                      .flex()
                      .flex_col()
                      .flex_shrink_0()
                      .p_x(ui::px(m.task_padding_x))
                      .pb(ui::px(expanded ? 8 : 0))
                      .mb(ui::px(expanded ? 8 : 0));
    row = marked_row(f, joined_corners(std::move(row), joined_above, joined_below), active,
                     MenuTarget::trash(trash),
                     project ? ListItem::trashed_project(item.id) : ListItem::task(item.id));

    ui::Div header =
        ui::div().h(ui::px(m.task_row_height())).flex().flex_row().items_center().gap(ui::px(m.checkbox_gap));
    if (project) {
        header = std::move(header).child(ui::svg()
                                             .path("icons/sidebar-project.svg")
                                             .size(ui::px(14))
                                             .flex_shrink_0()
                                             .text_color(f.palette.icon_secondary));
    } else {
        // This checkbox is only a faded picture: it has no click handler, so a click on it counts
        // as a click on the row.
        header = std::move(header).child(ui::div().flex_shrink_0().opacity(0.55F).child(checkbox(f, false)));
    }
    ui::Div content = ui::div().flex_1().min_w(ui::px(0)).flex().flex_row().items_center().gap(ui::px(9));
    ui::Div title = ui::div().min_w(ui::px(0)).whitespace_nowrap().truncate().child(texts.title);
    if (project) {
        title = std::move(title).font_weight(600);
    }
    content = std::move(content).child(std::move(title));
    // A project has a subtitle and a task has none, so the badge is only ever considered for
    // tasks.
    if (texts.subtitle) {
        content = std::move(content).child(
            ui::div().flex_shrink_0().whitespace_nowrap().text_color(f.palette.muted).child(*texts.subtitle));
    } else if (auto badge = project_badge(f, texts.project, m.secondary_font_size)) {
        content = std::move(content).child(std::move(*badge));
    }
    header = std::move(header).child(std::move(content));
    if (auto time = trash_time(texts.deleted_at)) {
        header = std::move(header).child(ui::div()
                                             .flex_shrink_0()
                                             .pl(ui::px(12))
                                             .text_size(ui::px(m.secondary_font_size - 0.5F))
                                             .text_color(f.palette.muted)
                                             .child(std::move(*time)));
    }
    if (!project) {
        if (auto flag = task_flag(f, item.id, texts.flagged)) {
            header = std::move(header).child(std::move(*flag));
        }
    }
    row = std::move(row).child(std::move(header));
    if (expanded) {
        // Moves the text in by the gap plus 14, the width of the project icon, so it starts below
        // the title. A gap of 10 gives 24.
        float indent = m.checkbox_gap + 14;
        row =
            std::move(row).child(ui::div()
                                     .ml(ui::px(indent))
                                     .text_size(ui::px(14))
                                     .line_height(ui::px(21))
                                     .text_color(f.palette.secondary)
                                     .whitespace_normal()
                                     .child(texts.details.empty() ? std::string("No notes") : texts.details));
        // The address is copied into the handler, because the click comes long after this
        // function's local values are gone.
        if (link) {
            row = std::move(row).child(
                ui::div()
                    .id(ui::ElementId("trash-link", item.id))
                    .role(ui::Role::Link)
                    .aria_label("Open first link ↗")
                    .ml(ui::px(indent))
                    .pt(ui::px(4))
                    .text_color(f.palette.muted)
                    .cursor(ui::CursorStyle::PointingHand)
                    .on_click([weak, url = *link](const ui::ClickEvent&, ui::Window&, ui::App& app) {
                        (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.open_task_link(url, cx); });
                    })
                    .child("Open first link ↗"));
        }
    }
    // Expansion follows the press, while selection waits for the click that completes it. A plain
    // press moves the target to this row.
    row = std::move(row).on_mouse_down(
        ui::MouseButton::Left, [weak, trash](const ui::MouseDownEvent& event, ui::Window&, ui::App& app) {
            // With a modifier the user is changing the selection, so the row that is expanded
            // stays as it is.
            if (event.modifiers.platform || event.modifiers.shift) {
                return;
            }
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                view.trash_target = trash;
                cx.notify();
            });
        });
    // A trashed item cannot be opened for editing here, so `open` always returns false and a
    // double click selects again.
    return ui::into_any_element(dated_row_handlers(
        std::move(row), weak,
        [trash](Quenza& view, ClickModifiers modifiers) {
            view.select_trash_with_modifiers(trash, modifiers);
        },
        [](Quenza&, ui::Window&, Cx&) { return false; },
        [trash](Quenza& view, ui::Point<float> at, ui::Window& window, Cx& cx) {
            view.show_trash_menu(trash, at, window, cx);
        }));
}

// Names the day relative to the current local date, so the same date reads "Today", then
// "Yesterday", then its weekday and day as time passes. Undated items are headed "Earlier", which
// fits their place after the dated groups.
std::string date_heading(const std::optional<Date>& date) {
    if (!date) {
        return "Earlier";
    }
    std::tm tm {};
    tm.tm_year = date->year - 1900;
    tm.tm_mon = date->month - 1;
    tm.tm_mday = date->day;
    // Noon leaves room on both sides: an hour's shift for daylight saving cannot move the time
    // into another day.
    tm.tm_hour = 12;
    // Called for its side effect: it fills in the weekday, which the %A below prints.
    std::mktime(&tm);
    std::time_t now = std::time(nullptr);
    std::tm today {};
    localtime_r(&now, &today);
    // Compares with the date as it was passed in, undoing the offsets of std::tm: years from 1900
    // and months from 0.
    auto is = [&](const std::tm& day) {
        return day.tm_year + 1900 == date->year && day.tm_mon + 1 == date->month && day.tm_mday == date->day;
    };
    if (is(today)) {
        return "Today";
    }
    std::tm yesterday = today;
    // On the first of a month this gives day 0, which mktime turns into the last day of the month
    // before: 1 May becomes 30 April. The fields must not be compared before that call.
    yesterday.tm_mday -= 1;
    // `yesterday` inherits today's daylight saving flag, which may be wrong for the day before. At
    // noon the resulting one-hour correction stays within the same day.
    yesterday.tm_hour = 12;
    std::mktime(&yesterday);
    if (is(yesterday)) {
        return "Yesterday";
    }
    char text[64];
    std::strftime(text, sizeof(text), "%A, %-d %B", &tm);
    return text;
}

ui::AnyElement date_group_heading(FrameContext& f, const std::optional<Date>& date, bool first) {
    // The text serves twice, in the element's id and as the visible heading, so it is moved only
    // in the last call of the chain. The first heading gets 4 pixels above it and later ones 16,
    // which sets the groups apart.
    std::string text = date_heading(date);
    return ui::into_any_element(ui::div()
                                    .id("date-group-" + text)
                                    .flex_shrink_0()
                                    .p_x(ui::px(f.metrics.task_padding_x))
                                    .pt(ui::px(first ? 4 : 16))
                                    .pb(ui::px(2))
                                    .text_size(ui::px(f.metrics.secondary_font_size - 1))
                                    .font_weight(700)
                                    .text_color(f.palette.muted)
                                    .child(std::move(text)));
}

} // namespace quenza
