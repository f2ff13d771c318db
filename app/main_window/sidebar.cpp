// The sidebar column: the strip level with the header, the Inbox, the filtered views, the
// projects with their subprojects, "No Project", Archive and Trash, and the add button.

#include <algorithm>

#include "app/cloud_state.h"
#include "app/main_window/app_menu.h"
#include "app/main_window/main_window.h"
#include "kit/title_bar.h"
#include "kit/tooltip.h"
#include "ui/elements/svg_element.h"

namespace quenza {

namespace {

bool counts_against(const Quenza& view, const Task& task) {
    if (task.completed || task.deleted) {
        return false;
    }
    if (task.project_id) {
        const Project* project = view.store.project(*task.project_id);
        return project && !project->deleted;
    }
    return true;
}

ui::AnyElement icon(const std::string& path, float size, ui::Hsla colour) {
    return ui::into_any_element(ui::svg().path(path).size(ui::px(size)).flex_shrink_0().text_color(colour));
}

// Inbox, Now, Next, No Project and project rows take dropped tasks and light up under them.
ui::Div task_drop_target(FrameContext& f, ui::Div row, ListKind kind, std::optional<ProjectId> project) {
    auto weak = f.cx.weak_entity();
    auto drop = [&](auto command) -> ui::Div {
        ui::Div lit = std::move(row).drag_over<TaskDrag>(
            [&](ui::StyleRefinement s) { return std::move(s).shadow(drop_highlight(f.palette)); });
        return std::move(lit).on_drop<TaskDrag>(
            [weak, command](const TaskDrag& drag, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](Quenza& view, Cx& cx) { command(view, drag, window, cx); });
            });
    };
    switch (kind) {
    case ListKind::Inbox:
        return drop([](Quenza& view, const TaskDrag& drag, ui::Window& window, Cx& cx) {
            view.drop_tasks_at_end(drag, std::nullopt, ListChoice::Inbox, window, cx);
        });
    case ListKind::Now:
        return drop([](Quenza& view, const TaskDrag& drag, ui::Window& window, Cx& cx) {
            view.drop_tasks_on_list(drag, ListChoice::Now, window, cx);
        });
    case ListKind::Next:
        return drop([](Quenza& view, const TaskDrag& drag, ui::Window& window, Cx& cx) {
            view.drop_tasks_on_list(drag, ListChoice::Next, window, cx);
        });
    case ListKind::Unassigned:
        return drop([](Quenza& view, const TaskDrag& drag, ui::Window& window, Cx& cx) {
            view.drop_tasks_in_project(drag, std::nullopt, window, cx);
        });
    case ListKind::Project:
        if (project) {
            ProjectId id = *project;
            return drop([id](Quenza& view, const TaskDrag& drag, ui::Window& window, Cx& cx) {
                view.drop_tasks_on_project(drag, id, window, cx);
            });
        }
        return row;
    default:
        return row;
    }
}

// Where a project dragged over the project row `target` would land (see the sidebar's slot rules):
// nested under the target's root right of 40 % of the row, else before a root or after its group.
void track_project_slot(Quenza& view, ProjectId target, bool after, bool nest_zone, Cx& cx) {
    const store::Store& store = view.store;
    if (nest_zone && view.dragged_project) {
        bool has_children = std::ranges::any_of(
            store.projects(), [&](const Project& p) { return p.parent_id == view.dragged_project; });
        if (!has_children) {
            view.set_project_slot(after ? SlotSide::After : SlotSide::Before, target, true, cx);
            return;
        }
    }
    const Project* parent = store.parent(target);
    ProjectId root = parent ? parent->id : target;
    if (!parent && !after) {
        view.set_project_slot(SlotSide::Before, target, false, cx);
        return;
    }
    ProjectId last = root;
    for (const Project& p : store.projects()) {
        if (!p.deleted && p.parent_id == root && p.id != view.dragged_project) {
            last = p.id;
        }
    }
    view.set_project_slot(SlotSide::After, last, false, cx);
}

// A project row is the source of project drags and takes them.
ui::Div project_drag_handlers(FrameContext& f, ui::Div row, ProjectId id) {
    auto weak = f.cx.weak_entity();
    DragPreview preview;
    preview.task_preview = false;
    const Project* project = f.view.store.project(id);
    preview.title = project ? project->title : "";
    preview.project_icon = project && !project->parent_id;
    preview.width = f.view.sidebar_width_shown - 2 * f.metrics.edge_padding;
    ui::Div source = std::move(row).on_drag(
        ProjectDrag { id },
        [weak, preview](const ProjectDrag& drag, ui::Point<ui::Pixels> offset, ui::Window&, ui::App& app) {
            auto entity = app.new_entity<DragPreview>([&] {
                DragPreview shown = preview;
                shown.pointer_offset = { offset.x.value, offset.y.value };
                return shown;
            });
            (void)weak.update(
                app, [&](Quenza& view, Cx& cx) { view.begin_project_drag(drag.id, entity.downgrade(), cx); });
            return entity;
        });
    ui::Div tracked = std::move(source).on_drag_move<ProjectDrag>(
        [weak, id](const ui::DragMoveEvent<ProjectDrag>& event, ui::Window&, ui::App& app) {
            if (!contains(event.bounds, event.position())) {
                return;
            }
            bool after = event.position().y.value >
                         event.bounds.origin.y.value + 0.5F * event.bounds.size.height.value;
            bool nest =
                event.position().x.value > event.bounds.origin.x.value + 0.4F * event.bounds.size.width.value;
            (void)weak.update(app,
                              [&](Quenza& view, Cx& cx) { track_project_slot(view, id, after, nest, cx); });
        });
    return std::move(tracked).on_drop<ProjectDrag>([weak](const ProjectDrag& drag, ui::Window& window,
                                                          ui::App& app) {
        ui::Point<float> pointer { window.mouse_position().x.value, window.mouse_position().y.value };
        (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.drop_project_at_slot(drag, pointer, cx); });
    });
}

// The gap that opens among the project rows where a dragged project would land.
ui::AnyElement project_gap(FrameContext& f, bool opening, bool nested) {
    auto weak = f.cx.weak_entity();
    return ui::into_any_element(
        ui::div()
            .id(opening ? "project-placeholder" : "project-placeholder-leaving")
            .flex_shrink_0()
            .h(ui::px(f.metrics.sidebar_row_height()))
            .ml(ui::px(nested ? 16 + f.metrics.sidebar_icon_gap : 0))
            .rounded(ui::px(6))
            .bg(f.palette.sidebar_gap)
            .on_drop<ProjectDrag>([weak](const ProjectDrag& drag, ui::Window& window, ui::App& app) {
                ui::Point<float> pointer { window.mouse_position().x.value, window.mouse_position().y.value };
                (void)weak.update(
                    app, [&](Quenza& view, Cx& cx) { view.drop_project_at_slot(drag, pointer, cx); });
            }));
}

ui::AnyElement sidebar_row(FrameContext& f, ui::ElementId id, std::string label, ListKind kind,
                           std::optional<ProjectId> project, bool show_count) {
    Quenza& view = f.view;
    bool selected =
        view.list_kind.kind == kind && (kind != ListKind::Project || view.list_kind.project == project);
    ui::Div row = ui::div()
                      .id(std::move(id))
                      .flex()
                      .flex_row()
                      .items_center()
                      .relative()
                      .flex_shrink_0()
                      .h(ui::px(f.metrics.sidebar_row_height()))
                      .p_x(ui::px(f.metrics.sidebar_padding_x))
                      .gap(ui::px(f.metrics.sidebar_icon_gap))
                      .rounded(ui::px(6))
                      .child(icon(view_icon(view, kind, project, false), 16, f.palette.icon))
                      .child(ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().truncate().child(
                          std::move(label)));
    if (selected) {
        row = std::move(row).bg(f.palette.sidebar_selected);
    }
    if (show_count) {
        if (auto count = f.counts->count(kind, project); count && *count > 0) {
            row = std::move(row).child(ui::div()
                                           .pl(ui::px(8))
                                           .text_size(ui::px(f.metrics.secondary_font_size))
                                           .text_color(f.palette.muted)
                                           .child(std::to_string(*count)));
        }
    }
    auto weak = f.cx.weak_entity();
    row = task_drop_target(f, std::move(row), kind, project);
    row = std::move(row).on_click(
        [weak, kind, project](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                view.select_scope(View { kind, project }, window, cx);
            });
        });
    if (kind == ListKind::Project && project) {
        ProjectId id = *project;
        row = project_drag_handlers(f, std::move(row), id);
        row = std::move(row).on_mouse_down(ui::MouseButton::Right, [weak, id](const ui::MouseDownEvent& event,
                                                                              ui::Window& window,
                                                                              ui::App& app) {
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                view.show_project_menu(id, { event.position.x.value, event.position.y.value }, window, cx);
            });
        });
    }
    return ui::into_any_element(std::move(row));
}

// A square button around a 16 px icon that lights up under the pointer.
ui::Div icon_button(FrameContext& f, const char* id, float size, const char* path) {
    return ui::div()
        .id(id)
        .size(ui::px(size))
        .rounded(ui::px(6))
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .hover([&](ui::StyleRefinement s) { return std::move(s).bg(f.palette.add_hover); })
        .child(icon(path, 16, f.palette.icon));
}

// A filtered view's row is shown while the view has tasks, and always while it is the current one.
bool view_row_shown(const Quenza& view, ListKind kind) {
    return view.list_kind.kind == kind || view.view_has_tasks(kind);
}

} // namespace

namespace {

SidebarCounts count_open_tasks(const Quenza& view) {
    SidebarCounts counts;
    for (const Task& task : view.store.tasks()) {
        if (task.completed || task.deleted) {
            continue;
        }
        if (task.list == ListChoice::Now) {
            if (task.project_id) {
                ++counts.projects[*task.project_id];
            } else {
                ++counts.unassigned;
            }
        }
        if (!counts_against(view, task)) {
            continue;
        }
        counts.inbox += task.list == ListChoice::Inbox;
        counts.now += task.list == ListChoice::Now;
        counts.next += task.list == ListChoice::Next;
        counts.started += task.started;
        counts.flagged += task.flagged;
        counts.pings += task.pinged;
    }
    return counts;
}

} // namespace

const SidebarCounts& sidebar_counts_of(Quenza& view) {
    std::uint64_t revision = view.store.revision();
    if (!view.sidebar_counts || view.sidebar_counts->first != revision) {
        view.sidebar_counts.emplace(revision, count_open_tasks(view));
    }
    return view.sidebar_counts->second;
}

std::optional<size_t> SidebarCounts::count(ListKind kind, std::optional<ProjectId> project) const {
    switch (kind) {
    case ListKind::Inbox:
        return inbox;
    case ListKind::Now:
        return now;
    case ListKind::Next:
        return next;
    case ListKind::Started:
        return started;
    case ListKind::Flagged:
        return flagged;
    case ListKind::Pings:
        return pings;
    case ListKind::Unassigned:
        return unassigned;
    case ListKind::Project: {
        auto found = project ? projects.find(*project) : projects.end();
        return found == projects.end() ? 0 : found->second;
    }
    default:
        return std::nullopt;
    }
}

std::optional<size_t> sidebar_count(const Quenza& view, ListKind kind, std::optional<ProjectId> project) {
    return count_open_tasks(view).count(kind, project);
}

std::string view_title(const Quenza& view, ListKind kind, std::optional<ProjectId> project) {
    switch (kind) {
    case ListKind::Inbox:
        return "Inbox";
    case ListKind::Now:
        return "Now";
    case ListKind::Next:
        return "Next";
    case ListKind::Started:
        return "Started";
    case ListKind::Flagged:
        return "Flagged";
    case ListKind::Pings:
        return "Pings";
    case ListKind::Unassigned:
        return "No Project";
    case ListKind::Project: {
        const Project* shown = project ? view.store.project(*project) : nullptr;
        return shown ? shown->title : "Project";
    }
    case ListKind::Archive:
        return "Archive";
    case ListKind::Trash:
        return "Trash";
    }
    return {};
}

std::string view_icon(const Quenza& view, ListKind kind, std::optional<ProjectId> project, bool semibold) {
    std::string suffix = semibold ? "-semibold.svg" : ".svg";
    switch (kind) {
    case ListKind::Inbox:
        return "icons/sidebar-inbox" + suffix;
    case ListKind::Now:
        return "icons/sidebar-now" + suffix;
    case ListKind::Next:
        return "icons/sidebar-next" + suffix;
    case ListKind::Started:
        return semibold ? "icons/in-progress-semibold.svg" : "icons/in-progress.svg";
    case ListKind::Flagged:
        return "icons/flag.svg";
    case ListKind::Pings:
        return "icons/bell.svg";
    case ListKind::Unassigned:
        return "icons/sidebar-no-project" + suffix;
    case ListKind::Project:
        if (project && view.store.parent(*project)) {
            return "icons/subproject" + suffix;
        }
        return "icons/sidebar-project" + suffix;
    case ListKind::Archive:
        return "icons/sidebar-archive" + suffix;
    case ListKind::Trash:
        return "icons/sidebar-trash" + suffix;
    }
    return {};
}

ui::AnyElement sidebar_column(FrameContext& f) {
    Quenza& view = f.view;
    f.counts = &sidebar_counts_of(view);
    const Metrics& m = f.metrics;
    float top_padding = (m.task_row_height() - m.sidebar_row_height()) / 2 + 8;
    ui::Div list = ui::div()
                       .id("sidebar-list")
                       .flex()
                       .flex_col()
                       .flex_1()
                       .min_h(ui::px(0))
                       .overflow_y_scroll()
                       .track_scroll(view.sidebar_scroll)
                       .p_x(ui::px(m.edge_padding))
                       .pb(ui::px(46))
                       .pt(ui::px(top_padding));
    list = std::move(list).child(sidebar_row(f, "inbox", "Inbox", ListKind::Inbox, std::nullopt, true));
    list = std::move(list).child(ui::div().h(ui::px(m.no_project_gap)).flex_shrink_0());
    struct Filtered {
        ListKind kind;
        const char* id;
        const char* label;
    };
    const Filtered filtered[] = {
        { ListKind::Pings, "pings", "Pings" },       { ListKind::Flagged, "flagged", "Flagged" },
        { ListKind::Started, "started", "Started" }, { ListKind::Now, "now", "Now" },
        { ListKind::Next, "next", "Next" },
    };
    for (const Filtered& entry : filtered) {
        if (view_row_shown(view, entry.kind)) {
            list =
                std::move(list).child(sidebar_row(f, entry.id, entry.label, entry.kind, std::nullopt, true));
        }
    }
    list = std::move(list).child(ui::div().h(ui::px(m.sidebar_group_gap)).flex_shrink_0());
    bool first_root = true;
    // While a project is dragged, it and its subprojects leave the list and a gap shows its slot.
    auto gap_at = [&](SlotSide side, ProjectId neighbour) {
        if (view.project_slot && view.project_slot->side == side &&
            view.project_slot->neighbour == neighbour) {
            list = std::move(list).child(project_gap(f, true, view.project_slot->parent.has_value()));
        }
    };
    for (const Project& project : view.store.active_projects()) {
        if (view.dragged_project &&
            (project.id == *view.dragged_project || project.parent_id == view.dragged_project)) {
            continue;
        }
        gap_at(SlotSide::Before, project.id);
        bool root = !project.parent_id;
        if (root && !first_root) {
            list = std::move(list).child(ui::div().h(ui::px(m.project_gap)).flex_shrink_0());
        }
        first_root = first_root && !root;
        ui::AnyElement row = sidebar_row(f, ui::ElementId("project", project.id), project.title,
                                         ListKind::Project, project.id, true);
        if (!root) {
            // Subprojects sit indented under their root.
            list = std::move(list).child(ui::div().pl(ui::px(16 + m.sidebar_icon_gap)).child(std::move(row)));
        } else {
            list = std::move(list).child(std::move(row));
        }
        gap_at(SlotSide::After, project.id);
    }
    if (view_row_shown(view, ListKind::Unassigned)) {
        list =
            std::move(list)
                .child(ui::div().h(ui::px(m.no_project_gap)).flex_shrink_0())
                .child(sidebar_row(f, "unassigned", "No Project", ListKind::Unassigned, std::nullopt, true));
    }
    list = std::move(list)
               .child(ui::div().h(ui::px(m.sidebar_group_gap)).flex_shrink_0())
               .child(sidebar_row(f, "archive", "Archive", ListKind::Archive, std::nullopt, false))
               .child(sidebar_row(f, "trash", "Trash", ListKind::Trash, std::nullopt, false))
               .child(ui::div().flex_grow(1));

    ui::Div strip = ui::div().flex_1().h_full().flex().flex_row().items_center().justify_end().pr(ui::px(12));
    // The application menus live behind this button, as there is no menu bar.
    ui::Div menu_button =
        icon_button(f, "app-menu", 28, "icons/menu.svg")
            .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&,
                                                     ui::App& app) { app.stop_propagation(); })
            .on_click([](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                show_app_menus(window, app, { ui::px(12), ui::px(44) });
            });
    if (auto* cloud = f.cx.app().try_global<CloudState>()) {
        if (auto error = cloud->cloud.last_error()) {
            ui::Div inside = ui::div().relative().size_full().flex().items_center().justify_center().child(
                icon("icons/sync-warning.svg", 16, f.palette.icon));
            strip = std::move(strip).child(ui::div()
                                               .id("cloud-sync-warning")
                                               .aria_label(*error)
                                               .size(ui::px(28))
                                               .child(kit::tooltip(std::move(inside), *error)));
        }
    }
    auto weak = f.cx.weak_entity();
    ui::Div add =
        icon_button(f, "add-project", 26, "icons/plus.svg")
            .on_click([weak](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.start_new_project(window, cx); });
            });
    return ui::into_any_element(
        ui::div()
            .id("sidebar")
            // A project released below the rows lands at its current slot.
            .on_drop<ProjectDrag>([weak](const ProjectDrag&, ui::Window& window, ui::App& app) {
                ui::Point<float> pointer { window.mouse_position().x.value, window.mouse_position().y.value };
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    if (view.dragged_project) {
                        view.drop_project_at_slot(ProjectDrag { *view.dragged_project }, pointer, cx);
                    }
                });
            })
            // No insertion gap shows while tasks are over the sidebar.
            .on_drag_move<TaskDrag>(
                [weak](const ui::DragMoveEvent<TaskDrag>& event, ui::Window&, ui::App& app) {
                    if (contains(event.bounds, event.position())) {
                        (void)weak.update(app,
                                          [](Quenza& view, Cx& cx) { view.set_task_slot(std::nullopt, cx); });
                    }
                })
            .w(ui::px(view.sidebar_width_shown))
            .h_full()
            .relative()
            .flex()
            .flex_col()
            .flex_shrink_0()
            .bg(f.palette.sidebar)
            .border_r_1()
            .border_color(f.palette.sidebar_border)
            .child(kit::TitleBar()
                       .h(ui::px(52))
                       .child(ui::div().pl(ui::px(10)).child(std::move(menu_button)))
                       .child(std::move(strip)))
            .child(ui::div().relative().flex_1().min_h(ui::px(0)).flex().flex_col().child(
                scrolling(f, "sidebar-bounce", view.sidebar_scroll, std::move(list))))
            .child(ui::div()
                       .absolute()
                       .left(ui::px(0))
                       .right(ui::px(0))
                       .bottom(ui::px(10))
                       .flex()
                       .justify_center()
                       .child(std::move(add))));
}

} // namespace quenza
