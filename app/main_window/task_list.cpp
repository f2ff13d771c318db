// The list area of the main column: the task list of the current view, built from groups of
// rows (by project, or by date in Archive and Trash), the new-task row, the empty state and the
// click-away filler; or the notes panel while the notes tab is shown.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <span>

#include <fmt/format.h>

#include "app/main_view/links.h"
#include "app/main_window/dated_rows.h"
#include "app/main_window/main_window.h"
#include "app/main_window/row_markers.h"
#include "app/main_window/task_card.h"
#include "app/main_window/text_fields.h"
#include "kit/scrollable.h"
#include "ui/elements/animation.h"
#include "ui/elements/canvas.h"
#include "ui/elements/deferred.h"
#include "ui/elements/svg_element.h"
#include "velloc/scroll_bounce.h"

namespace quenza {

namespace {

constexpr std::chrono::milliseconds complete_fade { 180 };
constexpr std::chrono::milliseconds card_motion { 220 };
constexpr std::chrono::milliseconds slide_motion { 160 };

ClickModifiers click_modifiers(const ui::ClickEvent& event) {
    ui::Modifiers m = event.modifiers();
    return ClickModifiers { .shift = m.shift, .command = m.platform };
}

bool same_group(const Quenza& view, const Task& a, const Task& b) {
    return view.group_key(a) == view.group_key(b);
}

ui::Point<float> pointer(const ui::Window& window) {
    return { window.mouse_position().x.value, window.mouse_position().y.value };
}

// A drop listener that lands the dragged tasks at the view's slot, or at `fallback` when the
// drag never set one.
auto drop_at(ui::WeakEntity<Quenza> weak, TaskSlot fallback) {
    return [weak, fallback](const TaskDrag& drag, ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](Quenza& view, Cx& cx) {
            view.drop_tasks_at_slot(drag, fallback, pointer(window), window, cx);
        });
    };
}

bool within(std::optional<ui::Instant> started, ui::Instant now, ui::Duration span) {
    return started && now - *started < span;
}

// The selection in list order, as a drag of a selected row carries it: placed through the rows'
// index and kept while neither the list nor the selection changes, so that building selected
// rows costs the selection's size, not a pass over every row.
const std::vector<TaskId>& ordered_selection(Quenza& view) {
    view.current_visible_list();
    Quenza::VisibleListCache& shown = *view.visible_cache;
    if (shown.ordered_selection && shown.ordered_selection->first == view.selected_tasks) {
        return shown.ordered_selection->second;
    }
    std::vector<std::pair<size_t, TaskId>> placed;
    for (TaskId id : view.selected_tasks) {
        if (auto row = shown.rows.find(id); row != shown.rows.end()) {
            placed.emplace_back(row->second, id);
        }
    }
    std::ranges::sort(placed);
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    std::vector<TaskId> ids;
    ids.reserve(placed.size());
    for (const auto& [row, id] : placed) {
        ids.push_back(id);
    }
    shown.ordered_selection.emplace(view.selected_tasks, std::move(ids));
    return shown.ordered_selection->second;
}

// The row as it emerges from a closing card or the new-task draft, or glides to a new place.
ui::AnyElement row_motion(FrameContext& f, const Task& task, ui::Div row, bool selected) {
    Quenza& view = f.view;
    ui::Instant now = f.cx.app().now();
    float row_height = f.metrics.task_row_height();
    auto collapse = [&](ui::ElementId id, float start_height, float strength) {
        ui::Hsla background = f.palette.background;
        return ui::into_any_element(ui::with_animation(
            ui::div()
                .id("closing-task")
                .flex_shrink_0()
                .flex()
                .flex_col()
                .rounded(ui::px(8))
                .child(std::move(row)),
            std::move(id), ui::Animation { card_motion, ui::linear }, [=](ui::Div wrapper, float t) {
                float r = 1 - ui::ease_out_quint(t);
                ui::Hsla bg = background;
                bg.a *= r * strength;
                return std::move(wrapper)
                    .overflow_hidden()
                    .h(ui::px(row_height + (start_height - row_height) * r))
                    .mt(ui::px(12 * strength * r))
                    .mb(ui::px(12 * strength * r))
                    .bg(bg)
                    .shadow(card_shadow(r * strength));
            }));
    };
    if (auto created = view.created_tasks.find(task.id);
        created != view.created_tasks.end() && within(created->second.started, now, card_motion)) {
        return collapse(
            ui::ElementId("collapse-draft", static_cast<std::int64_t>(created->second.draft_generation)),
            created->second.card_height, 1);
    }
    if (view.editor_closing && view.editor_closing->first == task.id &&
        within(view.editor_closing->second, now, card_motion)) {
        float start = view.card_height->has_value() ? **view.card_height + 18 : row_height;
        return collapse(ui::ElementId("collapse", static_cast<std::int64_t>(view.editor_changes)), start, 1);
    }
    auto offset = view.slide_offsets.find(task.id);
    size_t list = static_cast<size_t>(SlideKind::TaskList);
    if (offset != view.slide_offsets.end() && within(view.slide_started[list], now, card_motion)) {
        ui::Point<float> d = offset->second;
        ui::AnyElement sliding = ui::into_any_element(ui::with_animation(
            std::move(row), ui::ElementId("slide", static_cast<std::int64_t>(view.slide_epochs[list])),
            ui::Animation { slide_motion, ui::ease_out_quint }, [d](ui::Div row, float p) {
                return std::move(row).left(ui::px(d.x * (1 - p))).top(ui::px(d.y * (1 - p)));
            }));
        // A selected row passes above the rows it crosses.
        if (selected) {
            return ui::into_any_element(ui::deferred(std::move(sliding)).with_priority(1));
        }
        return sliding;
    }
    return ui::into_any_element(std::move(row));
}

ui::AnyElement task_row(FrameContext& f, const Task& task, const std::vector<const Task*>& visible,
                        size_t index) {
    Quenza& view = f.view;
    if (view.editing_task == task.id) {
        return expanded_task(f, task);
    }
    const Metrics& m = f.metrics;
    auto weak = f.cx.weak_entity();
    TaskId id = task.id;
    // A popup over the rows takes the focus but the selection it acts on stays marked.
    bool focused = f.window.is_focused(view.list_focus) || view.menu_target.has_value();
    auto is_selected = [&](const Task& t) {
        return std::find(view.selected_tasks.begin(), view.selected_tasks.end(), t.id) !=
               view.selected_tasks.end();
    };
    bool active = focused && is_selected(task);
    bool joined_above = active && index > 0 && is_selected(*visible[index - 1]) &&
                        same_group(view, task, *visible[index - 1]);
    bool joined_below = active && index + 1 < visible.size() && is_selected(*visible[index + 1]) &&
                        same_group(view, task, *visible[index + 1]);
    bool completed = task.completed.has_value();
    float preview_width =
        f.window.viewport_size().width.value - view.sidebar_width_shown - 2 * m.edge_padding;

    ui::Div title = ui::div().flex_1().min_w(ui::px(0)).flex().flex_row().items_center();
    if (auto ping = ping_marker(f, id, task.pinged)) {
        title = std::move(title).child(std::move(*ping));
    }
    if (auto started = started_slot(f, id, task.started)) {
        title = std::move(title).child(std::move(*started));
    }
    title = std::move(title).child(ui::div()
                                       .id(ui::ElementId("task-label", id))
                                       .min_w(ui::px(0))
                                       .whitespace_nowrap()
                                       .truncate()
                                       .child(task.title));
    if (auto accessories = task_accessories(f, task)) {
        // Just after the card closed, the icons glide back from the card's right end.
        bool card_closed = view.editor_closing && view.editor_closing->first == id &&
                           within(view.editor_closing->second, f.cx.app().now(), card_motion);
        title = std::move(title).child(card_closed
                                           ? animate_accessories(view.editor_changes, std::move(*accessories),
                                                                 false, accessory_gap(f, task))
                                           : ui::into_any_element(std::move(*accessories)));
    }
    // A completed task lingers: its content fades to 40 % while the check stays solid.
    ui::AnyElement content =
        view.completing.contains(id)
            ? ui::into_any_element(ui::with_animation(
                  std::move(title), ui::ElementId("complete-fade", id),
                  ui::Animation { complete_fade, ui::linear },
                  [](ui::Div title, float t) { return std::move(title).opacity(1 - 0.6F * t); }))
            : ui::into_any_element(std::move(title));

    ui::Div row = task_row_box(f, task, joined_above, joined_below)
                      .aria_selected(active)
                      .text_color(f.palette.text)
                      .opacity(view.filter_opacity(id, f.cx.app().now()));
    if (active) {
        row = std::move(row).bg(f.palette.selected);
    } else if (view.menu_target && view.menu_target->first.kind == MenuTarget::Kind::Task &&
               view.menu_target->first.id == id) {
        row = std::move(row).bg(f.palette.control);
    }
    row = std::move(row)
              .on_click([weak, id](const ui::ClickEvent& event, ui::Window& window, ui::App& app) {
                  app.stop_propagation();
                  (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                      if (is_start_click(event) && view.editing_task != id) {
                          view.toggle_started_task(id, window, cx);
                          return;
                      }
                      if (event.click_count() >= 2) {
                          view.begin_edit(id, window, cx);
                          return;
                      }
                      if (view.editing_task == id) {
                          return;
                      }
                      view.end_task_session();
                      view.editing_task.reset();
                      view.select_task_with_modifiers(id, click_modifiers(event));
                      window.focus(view.list_focus);
                      cx.notify();
                  });
              })
              // Made when the drag starts, from the selection and the task as they are then.
              .on_drag_with(
                  [weak, id](ui::Window&, ui::App& app) {
                      TaskDrag drag { { id }, id };
                      (void)weak.update(app, [&](Quenza& view, Cx&) {
                          if (std::ranges::find(view.selected_tasks, id) != view.selected_tasks.end()) {
                              drag.ids = ordered_selection(view);
                          }
                      });
                      return drag;
                  },
                  [weak, id, preview_width](const TaskDrag& drag, ui::Point<ui::Pixels> offset, ui::Window&,
                                            ui::App& app) {
                      DragPreview preview;
                      preview.width = preview_width;
                      preview.pointer_offset = { offset.x.value, offset.y.value };
                      preview.count = drag.ids.size();
                      (void)weak.update(app, [&](Quenza& view, Cx&) {
                          if (const Task* task = view.store.task(id)) {
                              preview.title = task->title;
                              preview.has_link = first_http_url(task->notes).has_value();
                              preview.has_notes = has_notes_text(task->notes);
                          }
                      });
                      auto entity = app.new_entity<DragPreview>([&] { return std::move(preview); });
                      (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                          view.begin_task_drag(drag, entity.downgrade(), cx);
                      });
                      return entity;
                  })
              .on_drag_move<TaskDrag>(
                  [weak, id](const ui::DragMoveEvent<TaskDrag>& event, ui::Window&, ui::App& app) {
                      if (!contains(event.bounds, event.position())) {
                          return;
                      }
                      float middle = event.bounds.origin.y.value + 0.5F * event.bounds.size.height.value;
                      TaskSlot slot =
                          event.position().y.value > middle ? TaskSlot::after(id) : TaskSlot::before(id);
                      (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.set_task_slot(slot, cx); });
                  })
              .on_drop<TaskDrag>(drop_at(weak, TaskSlot::before(id)))
              .on_mouse_down(ui::MouseButton::Right,
                             [weak, id](const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
                                 (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                                     view.show_task_menu(
                                         id, { event.position.x.value, event.position.y.value }, window, cx);
                                 });
                             })
              .child(ui::div()
                         .id(ui::ElementId("check", id))
                         .role(ui::Role::CheckBox)
                         .aria_label(fmt::format("{} {}", completed ? "Uncomplete" : "Complete", task.title))
                         .aria_checked(completed)
                         .w(ui::px(14))
                         .h_full()
                         .flex_shrink_0()
                         .flex()
                         .items_center()
                         .justify_center()
                         .on_click([weak, id](const ui::ClickEvent& event, ui::Window& window, ui::App& app) {
                             app.stop_propagation();
                             (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                                 if (is_start_click(event)) {
                                     view.toggle_started_task(id, window, cx);
                                 } else {
                                     view.toggle(id, window, cx);
                                 }
                             });
                         })
                         .child(checkbox(f, completed)))
              .child(std::move(content));
    if (auto flag = task_flag(f, id, task.flagged)) {
        row = std::move(row).child(std::move(*flag));
    }
    // The row the keyboard moved to is brought into view from its laid-out bounds.
    if (auto anchor = scroll_anchor(f, ListItem::task(id))) {
        row = std::move(row).child(std::move(*anchor));
    }
    return row_motion(f, task, std::move(row), active);
}

// The title over a project's group. `exiting`: the group has gone and its heading fades in place.
ui::Div heading_element(FrameContext& f, const ProjectHeading& heading, ProjectId id, bool first,
                        bool exiting) {
    const Metrics& m = f.metrics;
    auto weak = f.cx.weak_entity();
    ui::Div title_area = ui::div().flex_1().min_w(ui::px(0)).flex().flex_row().items_center();
    if (heading.parent_title) {
        title_area =
            std::move(title_area)
                .child(ui::div()
                           .id(ui::ElementId("group-parent", id))
                           .max_w(ui::relative(0.5F))
                           .min_w(ui::px(0))
                           .whitespace_nowrap()
                           .truncate()
                           .on_mouse_down(
                               ui::MouseButton::Right,
                               [weak, id](const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
                                   app.stop_propagation();
                                   (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                                       if (const Project* parent = view.store.parent(id)) {
                                           view.show_project_menu(
                                               parent->id, { event.position.x.value, event.position.y.value },
                                               window, cx);
                                       }
                                   });
                               })
                           .child(*heading.parent_title))
                .child(ui::div().flex_shrink_0().p_x(ui::px(4)).child("·"));
    }
    title_area = std::move(title_area)
                     .child(ui::div()
                                .id(ui::ElementId(exiting ? "exiting-group-title" : "group-title", id))
                                .min_w(ui::px(0))
                                .whitespace_nowrap()
                                .truncate()
                                .child(heading.title));
    return ui::div()
        .id(ui::ElementId(exiting ? "exiting-group-heading" : "group-heading", id))
        .role(ui::Role::Group)
        .aria_label(heading.title)
        .relative()
        .flex_shrink_0()
        .pt(ui::px(first ? std::max(m.task_padding_y + 1, 0.0F) : std::max(m.project_group_gap - 8, 0.0F)))
        .pb(ui::px(2))
        .p_x(ui::px(m.task_padding_x))
        .line_height(ui::px(18))
        .flex()
        .flex_row()
        .items_center()
        .gap(ui::px(m.checkbox_gap))
        .text_size(ui::px(m.secondary_font_size))
        .font_weight(m.group_heading_font_weight)
        .text_color(f.palette.secondary)
        .on_mouse_down(ui::MouseButton::Right,
                       [weak, id](const ui::MouseDownEvent& event, ui::Window& window, ui::App& app) {
                           (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                               view.show_project_menu(id, { event.position.x.value, event.position.y.value },
                                                      window, cx);
                           });
                       })
        .child(
            ui::div()
                .w(ui::px(14))
                .flex_shrink_0()
                .flex()
                .justify_center()
                .child(ui::svg()
                           .path(heading.is_subproject ? "icons/subproject.svg" : "icons/sidebar-project.svg")
                           .size(ui::px(14))
                           .flex_shrink_0()
                           .text_color(f.palette.icon_secondary)))
        .child(std::move(title_area));
}

// What a project's heading shows: the parent's title only in the lists that mix projects.
ProjectHeading project_heading(const Quenza& view, const Project& project) {
    ProjectHeading heading { project.title, std::nullopt, project.parent_id.has_value() };
    ListKind kind = view.list_kind.kind;
    bool mixed = kind == ListKind::Now || kind == ListKind::Next || kind == ListKind::Started ||
                 kind == ListKind::Flagged || kind == ListKind::Pings;
    if (mixed) {
        if (const Project* parent = view.store.parent(project.id)) {
            heading.parent_title = parent->title;
        }
    }
    return heading;
}

// The list's glide after a refresh or a heading's exit: a row that moved stands (1 − p) × d from
// its place; a row new to the list drops in from 6 px above while it fades in.
ui::AnyElement gliding(FrameContext& f, const ListItem& item, ui::AnyElement element) {
    const Quenza& view = f.view;
    if (!view.sync_motion) {
        return element;
    }
    auto found = view.sync_motion->offsets.find(item);
    if (found == view.sync_motion->offsets.end()) {
        return element;
    }
    constexpr float new_row_offset = -6;
    float p = view.sync_motion->progress(f.cx.app().now());
    float d = found->second.value_or(new_row_offset);
    return ui::into_any_element(ui::div()
                                    .relative()
                                    .top(ui::px((1 - p) * d))
                                    .opacity(found->second ? 1 : p)
                                    .flex_shrink_0()
                                    .flex()
                                    .flex_col()
                                    .child(std::move(element)));
}

// An Archive or Trash row: a task's row slides after rows above it went, and every row glides
// with the list.
ui::AnyElement dated_row_motion(FrameContext& f, const ListItem& item, ui::AnyElement row) {
    Quenza& view = f.view;
    size_t list = static_cast<size_t>(SlideKind::TaskList);
    auto offset =
        item.kind == ListItem::Kind::Task ? view.slide_offsets.find(item.id) : view.slide_offsets.end();
    if (offset != view.slide_offsets.end() &&
        within(view.slide_started[list], f.cx.app().now(), card_motion)) {
        float dy = offset->second.y;
        row = ui::into_any_element(ui::with_animation(
            ui::div().relative().flex_shrink_0().flex().flex_col().child(std::move(row)),
            ui::ElementId("slide", static_cast<std::int64_t>(view.slide_epochs[list])),
            ui::Animation { slide_motion, ui::ease_out_quint },
            [dy](ui::Div row, float p) { return std::move(row).top(ui::px(dy * (1 - p))); }));
    }
    return gliding(f, item, std::move(row));
}

ui::AnyElement group_heading(FrameContext& f, const Project& project, bool first, float opacity) {
    ui::Div heading =
        heading_element(f, project_heading(f.view, project), project.id, first, false).opacity(opacity);
    Quenza& view = f.view;
    size_t list = static_cast<size_t>(SlideKind::TaskList);
    auto offset = view.group_slide_offsets.find(project.id);
    if (offset != view.group_slide_offsets.end() &&
        within(view.slide_started[list], f.cx.app().now(), card_motion)) {
        float dy = offset->second;
        return ui::into_any_element(ui::with_animation(
            std::move(heading),
            ui::ElementId("slide-heading", static_cast<std::int64_t>(view.slide_epochs[list])),
            ui::Animation { slide_motion, ui::ease_out_quint },
            [dy](ui::Div heading, float p) { return std::move(heading).top(ui::px(dy * (1 - p))); }));
    }
    return gliding(f, ListItem::heading(project.id), ui::into_any_element(std::move(heading)));
}

// Headings whose group just went, fading where they stood while the rows wait to glide up.
std::optional<ui::AnyElement> exiting_headings(FrameContext& f, float top) {
    Quenza& view = f.view;
    if (view.heading_exits.empty()) {
        return std::nullopt;
    }
    ui::Instant now = f.cx.app().now();
    ui::Div layer = ui::div()
                        .absolute()
                        .left(ui::px(f.metrics.edge_padding))
                        .right(ui::px(f.metrics.edge_padding))
                        .top(ui::px(0));
    for (const auto& [item, exit] : view.heading_exits) {
        float t = std::min(std::chrono::duration<float>(now - exit.started).count() / 0.18F, 1.0F);
        float opacity = 1 - ui::ease_out_quint(std::max(t, 0.0F));
        // The kept position is that of the heading's text: drawn as a first heading, whose top
        // padding is `rise`, its text stays where it stood.
        ui::Div heading = ui::div();
        float rise = 4;
        if (const auto* project = std::get_if<ProjectHeading>(&exit.heading.content)) {
            heading = heading_element(f, *project, item.id, true, true);
            rise = std::max(f.metrics.task_row_height() / 2 - 9, 0.0F);
        } else {
            const auto& date = std::get<std::optional<Date>>(exit.heading.content);
            heading = ui::div()
                          .id("exiting-date-group-" + date_heading(date))
                          .p_x(ui::px(f.metrics.task_padding_x))
                          .pt(ui::px(rise))
                          .text_size(ui::px(f.metrics.secondary_font_size - 1))
                          .font_weight(700)
                          .text_color(f.palette.muted)
                          .child(date_heading(date));
        }
        layer = std::move(layer).child(ui::div()
                                           .absolute()
                                           .left(ui::px(0))
                                           .right(ui::px(0))
                                           .top(ui::px(top + exit.position - rise))
                                           .opacity(opacity)
                                           .child(std::move(heading)));
    }
    return ui::into_any_element(std::move(layer));
}

ui::AnyElement empty_state(FrameContext& f, const char* title) {
    return ui::into_any_element(
        ui::div()
            .flex_grow(1)
            .min_h(ui::px(240))
            .flex()
            .flex_col()
            .items_center()
            .justify_center()
            .gap(ui::px(4))
            .text_color(f.palette.muted)
            .child(ui::div().text_size(ui::px(14)).font_weight(600).text_color(f.palette.text).child(title))
            .child(ui::div()
                       .text_size(ui::px(f.metrics.secondary_font_size))
                       .child("Press Space to add a task.")));
}

// The rounded gap that opens where dragged tasks would land, and closes behind them.
std::optional<ui::AnyElement> task_gap(FrameContext& f, const TaskSlot& slot) {
    Quenza& view = f.view;
    bool opening = view.task_slot == slot;
    if (!opening && view.previous_task_slot != slot) {
        return std::nullopt;
    }
    float height = f.metrics.task_row_height();
    ui::Div gap = ui::div()
                      .id(opening ? "task-placeholder" : "task-placeholder-leaving")
                      .relative()
                      .flex_shrink_0()
                      .rounded(ui::px(6))
                      .bg(f.palette.task_gap)
                      .on_drop<TaskDrag>(drop_at(f.cx.weak_entity(), slot));
    // Dropped rows land where the opening gap stands: its bounds place their glide's start.
    if (opening) {
        gap = std::move(gap).child(track_bounds(view.list_bounds));
    }
    if (view.slot_generation == 0) {
        return ui::into_any_element(std::move(gap).h(ui::px(height)));
    }
    return sliding_gap(std::move(gap), opening, view.slot_generation, height);
}

// The drop zone after a group's last row: tasks dragged over it would join the end of the group.
ui::AnyElement task_end_zone(FrameContext& f, std::string id, std::optional<ProjectId> project,
                             ListChoice list) {
    TaskSlot slot = TaskSlot::end(project, list);
    auto weak = f.cx.weak_entity();
    ui::Div zone = ui::div().id(std::move(id)).flex().flex_col().flex_shrink_0();
    if (auto gap = task_gap(f, slot)) {
        zone = std::move(zone).child(std::move(*gap));
    }
    return ui::into_any_element(
        std::move(zone)
            .child(ui::div().h(ui::px(8)))
            .on_drag_move<TaskDrag>(
                [weak, slot](const ui::DragMoveEvent<TaskDrag>& event, ui::Window&, ui::App& app) {
                    if (contains(event.bounds, event.position())) {
                        (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.set_task_slot(slot, cx); });
                    }
                })
            .on_drop<TaskDrag>(drop_at(weak, slot)));
}

constexpr float end_zone_height = 8;
// What an open card is taken to add to a row's height when deciding which rows to build.
constexpr float card_estimate = 120;
// Rows this far above the viewport are still built: a list that got shorter while scrolled down
// has its offset clamped in the frame that lays it out, which brings them into view.
constexpr float margin_above = 400;
// While rows glide, slide or emerge from a card, or a card's height is only estimated, rows this
// far below the viewport are built too, so that one moving into view shows no gap.
constexpr float margin_in_motion = 400;

// Top padding, one 18 px line and 2 px below it.
float heading_height(const Metrics& m, bool first) {
    return (first ? std::max(m.task_padding_y + 1, 0.0F) : std::max(m.project_group_gap - 8, 0.0F)) + 20;
}

// A row drawn as a plain row of row height: not an open card, not emerging from one, and not the
// row the list is about to scroll to.
bool has_fixed_height(FrameContext& f, const Task& task) {
    Quenza& view = f.view;
    if (view.editing_task == task.id || view.created_tasks.contains(task.id) ||
        (view.editor_closing && view.editor_closing->first == task.id)) {
        return false;
    }
    return *view.scroll_request != ListItem::task(task.id);
}

// Whether every row stands at its place with its plain height, and will in this frame: nothing
// glides, slides or emerges from a card, and no card is open. `plain_rows`: no drag, drop gap or
// draft either.
bool rows_at_rest(FrameContext& f, bool plain_rows) {
    const Quenza& view = f.view;
    size_t list = static_cast<size_t>(SlideKind::TaskList);
    return plain_rows && !view.editing_task && view.created_tasks.empty() && !view.editor_closing &&
           !view.sync_motion && view.heading_exits.empty() &&
           !within(view.slide_started[list], f.cx.app().now(), card_motion);
}

// The list builds only what lies near the viewport: runs of fixed-height items outside it become
// one spacer of their summed height, so the list's layout and scroll range stay exact.
class ListWindow {
public:
    ListWindow(FrameContext& f, float start_y, bool at_rest) : m_y(start_y) {
        // The list can show no more than the window's height below its offset; the last frame's
        // viewport would miss rows of a window made taller since.
        float height = f.window.viewport_size().height.value;
        float top = -f.view.list_scroll.offset().y.value;
        m_top = top - margin_above;
        m_bottom = top + height + (at_rest ? 0 : margin_in_motion);
    }
    // Whether an item of `height` at the current position lies outside what is built.
    bool skips(float height) const { return m_y + height < m_top || m_y > m_bottom; }
    float y() const { return m_y; }
    float top() const { return m_top; }
    bool past_bottom() const { return m_y > m_bottom; }
    void skip(float height) {
        m_skipped += height;
        m_y += height;
    }
    template<typename Build> void fixed(ui::Div& list, float height, Build build) {
        if (skips(height)) {
            m_skipped += height;
        } else {
            flush(list);
            list = std::move(list).child(build());
        }
        m_y += height;
    }
    void built(ui::Div& list, float estimate, ui::AnyElement element) {
        flush(list);
        list = std::move(list).child(std::move(element));
        m_y += estimate;
    }
    void finish(ui::Div& list) { flush(list); }

private:
    void flush(ui::Div& list) {
        if (m_skipped > 0) {
            list = std::move(list).child(ui::div().flex_shrink_0().h(ui::px(m_skipped)));
            m_skipped = 0;
        }
    }

    float m_y { 0 };
    float m_top { 0 };
    float m_bottom { 0 };
    float m_skipped { 0 };
};

using ListGroups = Quenza::VisibleListCache::Groups;

// The list's groups of rows and their offsets when every item has its plain height (see
// ListGroups); `group_of` gives a row's group key.
template<typename GroupOf>
const ListGroups& list_groups(FrameContext& f, Quenza::VisibleListCache& shown, GroupOf&& group_of) {
    const float row_height = f.metrics.task_row_height();
    const float heading_gap = heading_height(f.metrics, false);
    if (shown.groups && shown.groups->row_height == row_height && shown.groups->heading_gap == heading_gap) {
        return *shown.groups;
    }
    ListGroups groups { row_height, heading_gap, {}, {} };
    const size_t count = shown.tasks.size();
    float y = 0;
    size_t i = 0;
    while (i < count) {
        std::optional<ProjectId> key = group_of(i);
        size_t end = i + 1;
        while (end < count && group_of(end) == key) {
            ++end;
        }
        groups.starts.push_back(i);
        groups.tops.push_back(y);
        if (key && f.view.store.project(*key)) {
            y += heading_height(f.metrics, i == 0);
        }
        y += float(end - i) * row_height + end_zone_height;
        i = end;
    }
    groups.starts.push_back(count);
    groups.tops.push_back(y);
    shown.groups = std::move(groups);
    return *shown.groups;
}

// The rows built wherever they stand (the open card, a row emerging from one, the row to
// scroll to), in list order: the only ones `has_fixed_height` turns down.
std::vector<size_t> rows_built_anywhere(const Quenza& view, const Quenza::VisibleListCache& shown) {
    std::vector<size_t> rows;
    auto add = [&](TaskId id) {
        if (auto row = shown.rows.find(id); row != shown.rows.end()) {
            rows.push_back(row->second);
        }
    };
    if (view.editing_task) {
        add(*view.editing_task);
    }
    for (const auto& [id, created] : view.created_tasks) {
        add(id);
    }
    if (view.editor_closing) {
        add(view.editor_closing->first);
    }
    if (const std::optional<ListItem>& request = *view.scroll_request;
        request && request->kind == ListItem::Kind::Task) {
        add(request->id);
    }
    std::ranges::sort(rows);
    return rows;
}

// The row the keyboard moved to, placed from the plain layout before anything is built, when
// every row above it has its plain height: the list scrolls in this frame rather than drawing
// once more on the next. Otherwise the row places itself from its laid-out bounds.
template<typename GroupOf>
void scroll_to_requested_row(FrameContext& f, const Quenza::VisibleListCache& shown, const ListGroups& groups,
                             float start_y, GroupOf&& group_of) {
    Quenza& view = f.view;
    const std::optional<ListItem>& request = *view.scroll_request;
    if (!request || request->kind != ListItem::Kind::Task) {
        return;
    }
    auto found = shown.rows.find(request->id);
    ui::Bounds<ui::Pixels> viewport = view.list_scroll.bounds();
    if (found == shown.rows.end() || viewport.size.height.value <= 0 ||
        rows_built_anywhere(view, shown).front() != found->second) {
        return;
    }
    const size_t row = found->second;
    const size_t g = size_t(std::ranges::upper_bound(groups.starts, row) - groups.starts.begin()) - 1;
    const size_t first = groups.starts[g];
    std::optional<ProjectId> key = group_of(first);
    float y = start_y + groups.tops[g] + float(row - first) * groups.row_height;
    if (key && view.store.project(*key)) {
        y += heading_height(f.metrics, first == 0);
    }
    ui::Point<ui::Pixels> offset = view.list_scroll.offset();
    const float top = -offset.y.value;
    const float bottom = top + viewport.size.height.value;
    *view.scroll_request = std::nullopt;
    if (y < top) {
        offset.y = ui::px(-y);
    } else if (y + groups.row_height > bottom) {
        offset.y = ui::px(-(y + groups.row_height - viewport.size.height.value));
    } else {
        return;
    }
    view.list_scroll.set_offset(offset);
}

ui::Div task_body(FrameContext& f, ui::Div list, bool& empty, float start_y) {
    Quenza& view = f.view;
    ListKind kind = view.list_kind.kind;
    const Quenza::VisibleListCache& shown = view.current_visible_list();
    const std::vector<const Task*>& visible = shown.tasks;
    empty = visible.empty();
    if (kind == ListKind::Archive || kind == ListKind::Trash) {
        bool first = true;
        for (const auto& [date, items] : view.date_groups()) {
            list = std::move(list).child(
                gliding(f, ListItem::date_heading(date), date_group_heading(f, date, first)));
            first = false;
            for (const ListItem& item : items) {
                if (kind == ListKind::Trash) {
                    list = std::move(list).child(dated_row_motion(f, item, trash_row(f, item)));
                } else if (item.kind == ListItem::Kind::Task) {
                    if (const Task* task = view.store.task(item.id)) {
                        auto row = shown.rows.find(task->id);
                        size_t index = row != shown.rows.end() ? row->second : visible.size();
                        list = std::move(list).child(
                            dated_row_motion(f, item, archive_row(f, *task, visible, index)));
                    }
                }
            }
        }
        empty = view.date_groups().empty();
        return list;
    }
    // Groups of consecutive rows with one project, under a heading, each closed by a drop zone.
    bool by_subproject = kind == ListKind::Project;
    bool grouped = kind == ListKind::Now || kind == ListKind::Next || kind == ListKind::Started ||
                   kind == ListKind::Flagged || kind == ListKind::Pings || by_subproject;
    auto group_of = [&](size_t row) {
        std::optional<ProjectId> group = shown.group_keys[row];
        if (by_subproject && group == view.list_kind.project) {
            group.reset();
        }
        return grouped ? group : std::nullopt;
    };
    auto dragged = [&](TaskId id) {
        return std::find(view.dragged_ids.begin(), view.dragged_ids.end(), id) != view.dragged_ids.end();
    };
    float row_height = f.metrics.task_row_height();
    // Without a drag, a drop gap or a draft, a row far from the viewport only adds its height:
    // long lists pass over thousands of them each frame.
    const bool plain_rows =
        view.dragged_ids.empty() && !view.task_slot && !view.previous_task_slot && !view.new_task_open;
    // The drawing's own part of the cache, filled here for this list.
    Quenza::VisibleListCache& cache = *view.visible_cache;
    const ListGroups& groups = list_groups(f, cache, group_of);
    const size_t group_count = groups.starts.size() - 1;
    // A project whose own list is empty while its subprojects have tasks still takes tasks at the
    // end of its own list, above the subprojects' groups.
    if (by_subproject && !visible.empty() && group_of(0)) {
        std::optional<ProjectId> project = view.list_kind.project;
        bool open = view.task_slot == TaskSlot::end(project, view.list) ||
                    view.previous_task_slot == TaskSlot::end(project, view.list);
        list = std::move(list).child(
            task_end_zone(f, fmt::format("project-end-{}", project.value_or(0)), project, view.list));
        start_y += end_zone_height + (open ? row_height : 0);
    }
    if (plain_rows) {
        scroll_to_requested_row(f, shown, groups, start_y, group_of);
    }
    ListWindow window(f, start_y, rows_at_rest(f, plain_rows));
    // Plain rows between these pass beyond the viewport as one spacer, whole groups at a time:
    // a frame's work follows the rows on screen, not the length of the list.
    const std::vector<size_t> anywhere =
        plain_rows ? rows_built_anywhere(view, shown) : std::vector<size_t> {};
    auto next_built_anywhere = [&](size_t row) {
        auto found = std::ranges::lower_bound(anywhere, row);
        return found == anywhere.end() ? visible.size() : *found;
    };
    size_t g = 0;
    while (g < group_count) {
        if (plain_rows) {
            // Up to the group holding the next row that is built anywhere.
            size_t barrier = next_built_anywhere(groups.starts[g]);
            size_t limit =
                size_t(std::ranges::upper_bound(groups.starts, barrier) - groups.starts.begin()) - 1;
            limit = std::min(limit, group_count);
            const float base = window.y() - groups.tops[g];
            size_t target = limit;
            if (!window.past_bottom()) {
                // The first group whose end reaches the built range.
                auto tops = std::span(groups.tops).subspan(g + 1, limit - g);
                target = g + size_t(std::ranges::partition_point(
                                        tops, [&](float top) { return base + top < window.top(); }) -
                                    tops.begin());
            }
            if (target > g) {
                window.skip(groups.tops[target] - groups.tops[g]);
                g = target;
                continue;
            }
        }
        const size_t i = groups.starts[g];
        const size_t end = groups.starts[g + 1];
        std::optional<ProjectId> key = group_of(i);
        if (key) {
            if (const Project* project = view.store.project(*key)) {
                // The heading fades only when every row of its group fades out of a filtered list.
                float opacity = 0;
                ui::Instant now = f.cx.app().now();
                for (size_t k = i; k < end; ++k) {
                    opacity = std::max(opacity, view.filter_opacity(visible[k]->id, now));
                }
                window.fixed(list, heading_height(f.metrics, i == 0),
                             [&] { return group_heading(f, *project, i == 0, opacity); });
            }
        }
        for (size_t k = i; k < end; ++k) {
            const Task& task = *visible[k];
            if (plain_rows && window.skips(row_height) && has_fixed_height(f, task)) {
                size_t run = std::max<size_t>(std::min(end, next_built_anywhere(k)) - k, 1);
                if (!window.past_bottom()) {
                    // Only rows wholly above the built range; the last ones are checked one by one.
                    float above = std::floor((window.top() - window.y()) / row_height) - 1;
                    run = std::clamp<size_t>(above > 1 ? size_t(above) : 1, 1, run);
                }
                window.skip(float(run) * row_height);
                k += run - 1;
                continue;
            }
            if (dragged(task.id)) {
                continue;
            }
            if (auto gap = task_gap(f, TaskSlot::before(task.id))) {
                window.built(list, row_height, std::move(*gap));
            }
            if (has_fixed_height(f, task)) {
                window.fixed(list, row_height, [&] {
                    return gliding(f, ListItem::task(task.id), task_row(f, task, visible, k));
                });
            } else {
                window.built(list, row_height + card_estimate,
                             gliding(f, ListItem::task(task.id), task_row(f, task, visible, k)));
            }
            if (auto gap = task_gap(f, TaskSlot::after(task.id))) {
                window.built(list, row_height, std::move(*gap));
            }
            if (view.new_task_open && view.draft_after == task.id) {
                window.built(list, row_height + card_estimate, task_editor(f));
            }
        }
        const Task& first = *visible[i];
        TaskSlot end_slot = TaskSlot::end(first.project_id, first.list);
        // A project's own rows end its own list; every other group ends a group.
        const char* zone_id = by_subproject && !key ? "project-end-{}" : "group-end-{}";
        auto zone = [&] {
            return task_end_zone(f, fmt::format(fmt::runtime(zone_id), first.project_id.value_or(0)),
                                 first.project_id, first.list);
        };
        if (view.task_slot == end_slot || view.previous_task_slot == end_slot) {
            window.built(list, end_zone_height + row_height, zone());
        } else {
            window.fixed(list, end_zone_height, zone);
        }
        ++g;
    }
    window.finish(list);
    // An empty list still takes dropped tasks at its end.
    if (visible.empty() && (kind == ListKind::Inbox || kind == ListKind::Unassigned || by_subproject)) {
        std::optional<ProjectId> project = by_subproject ? view.list_kind.project : std::nullopt;
        list = std::move(list).child(
            task_end_zone(f, fmt::format("project-end-{}", project.value_or(0)), project, view.list));
    }
    return list;
}

// For a couple of frames after each edit of the list notes, scrolls the notes panel so that the
// caret the notes last painted, with a line of room around it, stays in view.
void follow_notes_caret(Quenza& view, Cx& cx) {
    if (view.notes_follow_frames == 0) {
        return;
    }
    --view.notes_follow_frames;
    const TextField& notes = view.list_notes.read(cx.app());
    if (!notes.last_layout || !notes.last_layout->cursor_bounds) {
        return;
    }
    const ui::Bounds<ui::Pixels>& caret = *notes.last_layout->cursor_bounds;
    float margin = notes.last_layout->line_height;
    float top = caret.origin.y.value;
    float bottom = top + caret.size.height.value;
    ui::Bounds<ui::Pixels> viewport = view.notes_scroll.bounds();
    float viewport_top = viewport.origin.y.value;
    float viewport_bottom = viewport_top + viewport.size.height.value;
    ui::Point<ui::Pixels> offset = view.notes_scroll.offset();
    if (bottom + margin > viewport_bottom) {
        offset.y = ui::px(offset.y.value - (bottom + margin - viewport_bottom));
    } else if (top - margin < viewport_top) {
        offset.y = ui::px(std::min(0.0F, offset.y.value + (viewport_top - (top - margin))));
    } else {
        return;
    }
    view.notes_scroll.set_offset(offset);
    cx.notify();
}

} // namespace

ui::AnyElement sliding_gap(ui::Div gap, bool opening, std::uint64_t generation, float height) {
    return ui::into_any_element(ui::with_animation(
        std::move(gap),
        ui::ElementId(opening ? "gap-open" : "gap-close", static_cast<std::int64_t>(generation)),
        ui::Animation { slide_motion, ui::ease_out_quint }, [opening, height](ui::Div gap, float p) {
            float shown = opening ? p : 1 - p;
            return std::move(gap).h(ui::px(height * shown)).opacity(shown);
        }));
}

bool contains(ui::Bounds<ui::Pixels> b, ui::Point<ui::Pixels> p) {
    return p.x.value >= b.origin.x.value && p.x.value < b.origin.x.value + b.size.width.value &&
           p.y.value >= b.origin.y.value && p.y.value < b.origin.y.value + b.size.height.value;
}

std::vector<ui::BoxShadow> drop_highlight(const Palette& palette) {
    return { ui::BoxShadow { palette.accent, {}, ui::px(0), ui::px(2), true } };
}

ui::AnyElement scrolling(FrameContext& f, const char* id, const ui::ScrollHandle& handle, ui::Div list) {
    // The elastic over-scroll stretches by the design's tracking, never below 0.05.
    velloc::ScrollBounceMotion motion;
    motion = motion.with_tracking(std::max(f.metrics.bounce_stretch, 0.05F));
    return ui::into_any_element(kit::vertical_scrollable(
        std::string(id) + "-frame", handle,
        velloc::ScrollBounce(handle, id, std::move(list)).with_enabled(true).with_motion(motion)));
}

ShiftRange shifts_showing(float top, float bottom, float room, float view_top, float view_bottom) {
    ShiftRange range { view_top - top + room, view_bottom - bottom - room };
    if (range.low > range.high) {
        // No room for the margins: the band alone, and its top when even that does not fit.
        range = { view_top - top, std::max(view_top - top, view_bottom - bottom) };
    }
    return range;
}

bool scroll_by(ui::ScrollHandle& handle, float shift) {
    ui::Point<ui::Pixels> offset = handle.offset();
    float y = std::clamp(offset.y.value + shift, std::min(-handle.max_offset().height.value, 0.0F), 0.0F);
    if (y == offset.y.value) {
        return false;
    }
    handle.set_offset({ offset.x, ui::px(y) });
    return true;
}

namespace {

// The caret of whichever of `fields` has the focus, top and bottom, where the last frame
// painted it (the field's own scrolling applied), with a line of room around it.
struct PaintedCaret {
    float top { 0 };
    float bottom { 0 };
    float room { 0 };
};
std::optional<PaintedCaret> focused_caret(std::initializer_list<const ui::Entity<TextField>*> fields,
                                          ui::Window& window, ui::App& app) {
    for (const ui::Entity<TextField>* entity : fields) {
        const TextField& field = entity->read(app);
        if (!window.is_focused(field.focus_handle)) {
            continue;
        }
        if (!field.last_layout || !field.last_layout->cursor_bounds || !field.last_bounds ||
            !field.input_bounds) {
            return std::nullopt;
        }
        // The caret is placed without the field's vertical scroll; a notes field that reached
        // its tallest scrolls its text under it.
        float scrolled = field.last_bounds->origin.y.value - field.input_bounds->origin.y.value;
        const ui::Bounds<ui::Pixels>& caret = *field.last_layout->cursor_bounds;
        float top = caret.origin.y.value + scrolled;
        return PaintedCaret { top, top + caret.size.height.value, field.last_layout->line_height };
    }
    return std::nullopt;
}

// Keeps the caret of the open card in view for a couple of frames after its text changed: a
// card with long notes stands taller than the list of a small window. The caret is the one the
// frame before painted, so each scroll asks for one more frame.
void follow_card_caret(Quenza& view, ui::Window& window, Cx& cx) {
    if (!view.editing_task) {
        view.caret_follow_frames = 0;
    }
    if (view.caret_follow_frames == 0) {
        return;
    }
    --view.caret_follow_frames;
    cx.notify();
    ui::Bounds<ui::Pixels> viewport = view.list_scroll.bounds();
    std::optional<PaintedCaret> caret =
        focused_caret({ &view.task_title, &view.task_notes }, window, cx.app());
    if (!caret || viewport.size.height.value <= 0) {
        return;
    }
    float top = viewport.origin.y.value;
    ShiftRange range =
        shifts_showing(caret->top, caret->bottom, caret->room, top, top + viewport.size.height.value);
    if (scroll_by(view.list_scroll, std::clamp(0.0F, range.low, range.high))) {
        view.caret_follow_frames = std::max<std::uint8_t>(view.caret_follow_frames, 1);
    }
}

// Keeps the new-task draft, where the typing goes, in view: for a couple of frames after it
// opened or its text changed, and whenever its card grows (it opens with a motion, and notes
// wrap onto new lines). A card taller than the list keeps its caret in view instead of its top.
// Its bounds are those of the frame before, so each scroll asks for one more frame.
void follow_draft(Quenza& view, ui::Window& window, Cx& cx) {
    if (!view.new_task_open) {
        view.draft_follow_frames = 0;
        return;
    }
    const std::optional<ui::Bounds<float>>& card = *view.draft_bounds;
    bool grew = card && view.draft_followed_height != card->size.height;
    if (view.draft_follow_frames == 0 && !grew) {
        return;
    }
    if (view.draft_follow_frames > 0) {
        --view.draft_follow_frames;
        cx.notify();
    }
    if (!card) {
        return;
    }
    view.draft_followed_height = card->size.height;
    ui::Bounds<ui::Pixels> viewport = view.list_scroll.bounds();
    float viewport_top = viewport.origin.y.value;
    float viewport_bottom = viewport_top + viewport.size.height.value;
    float top = card->origin.y;
    float bottom = top + card->size.height;
    if (viewport.size.height.value <= 0) {
        return;
    }
    float shift = 0;
    if (bottom > viewport_bottom && top > viewport_top) {
        shift = -std::min(bottom - viewport_bottom, top - viewport_top);
    } else if (top < viewport_top) {
        shift = viewport_top - top;
    }
    if (auto caret = focused_caret({ &view.new_task_title, &view.new_task_notes }, window, cx.app())) {
        ShiftRange range =
            shifts_showing(caret->top, caret->bottom, caret->room, viewport_top, viewport_bottom);
        shift = std::clamp(shift, range.low, range.high);
    }
    if (scroll_by(view.list_scroll, shift)) {
        // The caret's place after this scroll is seen only in the next frame.
        view.draft_follow_frames = std::max<std::uint8_t>(view.draft_follow_frames, 1);
        cx.notify();
    }
}

} // namespace

ui::AnyElement list_area(FrameContext& f) {
    Quenza& view = f.view;
    const Metrics& m = f.metrics;
    auto weak = f.cx.weak_entity();
    if (view.notes_shown) {
        follow_notes_caret(view, f.cx);
        ui::Div panel =
            ui::div()
                .id("project-notes-panel")
                .key_context("TaskList")
                .track_focus(view.list_focus)
                .relative()
                .flex_1()
                .min_h(ui::px(0))
                .flex()
                .flex_col()
                .overflow_y_scroll()
                .track_scroll(view.notes_scroll)
                .pl(ui::px(m.edge_padding + m.task_padding_x - 10))
                .pr(ui::px(m.edge_padding))
                .pt(ui::px(4))
                .pb(ui::px(40))
                .cursor(ui::CursorStyle::IBeam)
                // A press beside the notes, which the panel's own focus took, goes to the notes at
                // the nearest offset; a press on them the notes took themselves.
                .on_mouse_down(ui::MouseButton::Left,
                               [field = view.list_notes](const ui::MouseDownEvent& event, ui::Window& window,
                                                         ui::App& app) {
                                   app.stop_propagation();
                                   field.update(app, [&](TextField& state, ui::Context<TextField>& cx) {
                                       if (!window.is_focused(state.focus_handle)) {
                                           state.press_beside_text(event, window, cx);
                                       }
                                   });
                               })
                .child(linked_notes(f, view.list_notes, list_notes_textarea(f, view.list_notes)));
        return ui::into_any_element(ui::div().relative().flex_1().min_h(ui::px(0)).flex().flex_col().child(
            scrolling(f, "notes-bounce", view.notes_scroll, std::move(panel))));
    }
    follow_draft(view, f.window, f.cx);
    follow_card_caret(view, f.window, f.cx);
    ui::Div list =
        ui::div()
            .id("tasks")
            .aria_label("Tasks")
            .key_context("TaskList")
            .track_focus(view.list_focus)
            .flex_1()
            .min_w(ui::px(0))
            .min_h(ui::px(0))
            .relative()
            .flex()
            .flex_col()
            .overflow_y_scroll()
            .track_scroll(view.list_scroll)
            .p_x(ui::px(m.edge_padding))
            .pt(ui::px(8))
            .pb(ui::px(20))
            // Captured ahead of the card in front, which marks the presses that begin in it.
            .capture_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&,
                                                          ui::App& app) { note_list_press(app); })
            .on_click([weak](const ui::ClickEvent& event, ui::Window& window, ui::App& app) {
                if (!event.is_keyboard() && press_began_in_card(app)) {
                    return;
                }
                (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.clickaway(window, cx); });
            })
            // The user's own scrolling wins over a pending scroll to the selection. Captured: the
            // list's scrolling stops the wheel event before its bubble listeners.
            .capture_scroll_wheel([weak](const ui::ScrollWheelEvent&, ui::Window&, ui::App& app) {
                (void)weak.update(app, [](Quenza& view, Cx&) { *view.scroll_request = std::nullopt; });
            })
            // Near the top or bottom edge a task drag scrolls the list a step per move.
            .on_drag_move<TaskDrag>(
                [weak](const ui::DragMoveEvent<TaskDrag>& event, ui::Window& window, ui::App& app) {
                    (void)weak.update(app, [&](Quenza& view, Cx&) {
                        ui::Point<ui::Pixels> offset = view.list_scroll.offset();
                        float y = event.position().y.value;
                        float top = event.bounds.origin.y.value;
                        float bottom = top + event.bounds.size.height.value;
                        float max = view.list_scroll.max_offset().height.value;
                        float next = offset.y.value;
                        if (y < top + 24) {
                            next = std::min(next + 18, 0.0F);
                        } else if (y > bottom - 24) {
                            next = std::max(next - 18, -max);
                        } else {
                            return;
                        }
                        view.list_scroll.set_offset({ offset.x, ui::px(next) });
                        window.refresh();
                    });
                });
    // A draft whose anchor row is not shown stands first, so what is typed is always in view.
    bool draft_first = view.new_task_open && !view.draft_after;
    if (view.new_task_open && view.draft_after) {
        const auto& rows = view.visible_rows();
        draft_first = std::none_of(rows.begin(), rows.end(),
                                   [&](const Task* task) { return task->id == *view.draft_after; });
    }
    if (draft_first) {
        list = std::move(list).child(task_editor(f));
    }
    bool empty = false;
    // Rows start below the list's top padding and the new-task card when it stands first.
    float start_y = 8 + (draft_first ? m.task_row_height() + card_estimate : 0);
    list = task_body(f, std::move(list), empty, start_y);
    if (auto exiting = exiting_headings(f, start_y)) {
        list = std::move(list).child(std::move(*exiting));
    }
    ListKind kind = view.list_kind.kind;
    bool shows_empty_state =
        empty && !view.new_task_open &&
        (kind == ListKind::Inbox || kind == ListKind::Unassigned || kind == ListKind::Project);
    if (shows_empty_state) {
        list = std::move(list).child(
            empty_state(f, kind == ListKind::Inbox ? "Your Inbox is empty" : "Nothing in this project yet"));
    }
    // Tasks dropped past every row land at the current slot; with none, nothing moves.
    ui::Div filler =
        ui::div()
            .id("task-clickaway")
            .min_h(ui::px(20))
            .on_drop<TaskDrag>([weak](const TaskDrag& drag, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    if (view.task_slot) {
                        view.drop_tasks_at_slot(drag, *view.task_slot, pointer(window), window, cx);
                    } else {
                        view.clear_drag();
                        cx.notify();
                    }
                });
            });
    if (!shows_empty_state) {
        filler = std::move(filler).flex_grow(1);
    }
    list = std::move(list).child(std::move(filler));
    return ui::into_any_element(ui::div().relative().flex_1().min_h(ui::px(0)).flex().flex_col().child(
        scrolling(f, "tasks-bounce", view.list_scroll, std::move(list))));
}

} // namespace quenza
