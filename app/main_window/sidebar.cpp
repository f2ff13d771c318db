// The sidebar column: the strip level with the header, the Inbox, the filtered views, the
// projects with their subprojects, "No Project", Archive and Trash, and the add button.

#include <algorithm>
#include <utility>

#include "app/cloud_state.h"
#include "app/main_window/app_menu.h"
#include "app/main_window/main_window.h"
#include "app/main_window/sidebar_rows.h"
#include "kit/title_bar.h"
#include "kit/tooltip.h"
#include "kit/window_buttons.h"
#include "ui/elements/svg_element.h"

namespace quenza {

namespace {

// The room below the last row, where the "+" floats over the list.
constexpr float add_button_room = 46;

// A task counts here when it is open and either has no project or has one that still lives.
// count_open_tasks asks this for the Inbox, Now, Next and the filtered views, but not for the
// numbers beside projects and No Project.
bool counts_against(const Quenza& view, const Task& task) {
    if (task.completed || task.deleted) {
        return false;
    }
    // A project id alone isn't enough: the store may not find the project, or may hold it marked
    // deleted, and both keep the task out of the counts.
    if (task.project_id) {
        const Project* project = view.store.project(*task.project_id);
        return project && !project->deleted;
    }
    return true;
}

// Without flex_shrink_0 a long neighbour in the same flex row could squeeze the icon below `size`.
ui::AnyElement icon(const std::string& path, float size, ui::Hsla colour) {
    return ui::into_any_element(ui::svg().path(path).size(ui::px(size)).flex_shrink_0().text_color(colour));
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

// The warning's tooltip: the error text wrapped at 280 px in a bubble at most 320 px wide.
ui::AnyElement sync_error_tooltip(std::string text) {
    // The text moves into the callback because the bubble is built later, after this function has
    // returned. It serves both as the accessible label and as the visible text.
    return kit::tooltip_area(kit::TooltipContent([text = std::move(text)](ui::Window&, ui::App& app) {
        return kit::tooltip_frame(ui::into_any_element(ui::div()
                                                           .id("cloud-sync-error-text")
                                                           .role(ui::Role::StaticText)
                                                           .aria_label(text)
                                                           .max_w(ui::px(280))
                                                           .child(text)),
                                  kit::tooltip_max_width_px, app);
    }));
}

// Where the app draws the window's frame and the desktop wants the window buttons at the left,
// they open the sidebar's title bar, as a title bar's left end.
ui::AnyElement window_buttons_at_left(FrameContext& f) {
    // An empty div stands in when the app doesn't draw the frame, so the title bar can add this
    // child without a check.
    if (f.window.window_decorations() != ui::WindowDecorations::Client) {
        return ui::into_any_element(ui::div());
    }
    ui::WindowButtonLayout layout = f.window.window_button_layout();
    return kit::window_buttons(layout.left, f.window, f.cx.app());
}

// Keeps the project-name row, where the name is typed, in view above the "+" for a couple of
// frames after it opened or its name changed. Its bounds are those the frame before drew (none
// when it drew no row), so each scroll asks for one more frame.
void follow_name_row(Quenza& view, Cx& cx) {
    // Taking the bounds also clears them, so a frame that draws no name row leaves nothing behind
    // for the next call to scroll to.
    std::optional<ui::Bounds<float>> row = std::exchange(*view.name_row_bounds, std::nullopt);
    // Closing the field drops what remains of the countdown, so a later opening doesn't inherit
    // it.
    if (!view.new_project_open) {
        view.name_follow_frames = 0;
    }
    if (view.name_follow_frames == 0) {
        return;
    }
    // The frame is spent and the next one requested before the bounds are checked, because the
    // field's first frame has no bounds yet and still needs a successor. The countdown thus ends
    // even when no row is ever drawn.
    --view.name_follow_frames;
    cx.notify();
    ui::Bounds<ui::Pixels> viewport = view.sidebar_scroll.bounds();
    float top = viewport.origin.y.value;
    // The usable area ends above the "+". A list starting at 52 px and 600 px high gives 52 + 600
    // - 46 = 606, so a row reaching down to 620 counts as covered.
    float bottom = top + viewport.size.height.value - add_button_room;
    if (!row || bottom <= top) {
        return;
    }
    // Clamping 0 into the range picks the smallest move that shows the row: a range of 10 to 40
    // gives 10, and one that contains 0 gives no move. The range's low must not exceed its high,
    // as std::clamp requires.
    ShiftRange range = shifts_showing(row->origin.y, row->origin.y + row->size.height, 0, top, bottom);
    if (scroll_by(view.sidebar_scroll, std::clamp(0.0F, range.low, range.high))) {
        // When the last frame was just spent, the counter goes from 0 back to 1, so the row's
        // position after the scroll is checked once more. A higher counter stays as it is.
        view.name_follow_frames = std::max<std::uint8_t>(view.name_follow_frames, 1);
    }
}

} // namespace

namespace {

// One pass over the tasks fills all the numbers. Projects and No Project follow one rule, the
// views that cut across projects another, so the order of the two tests in the loop matters.
SidebarCounts count_open_tasks(const Quenza& view) {
    SidebarCounts counts;
    for (const Task& task : view.store.tasks()) {
        if (task.completed || task.deleted) {
            continue;
        }
        // The number beside a project or No Project covers its Now tasks alone: a project with two
        // Now tasks and three Next tasks gets 2. This comes before the counts_against test, so
        // tasks of a deleted project are still tallied under its id while they stay out of `now`.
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
        // Each comparison or flag adds 0 or 1, and one task can raise several numbers: a started,
        // flagged task on the Next list adds one each to next, started and flagged.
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

// Keeps the last count with the store revision it was made for, so redrawing an unchanged store
// doesn't walk the tasks again. The reference points into the view's cache and lasts only until a
// call with another revision replaces it. A change to tasks or projects that left the revision
// alone would leave old numbers showing.
const SidebarCounts& sidebar_counts_of(Quenza& view) {
    std::uint64_t revision = view.store.revision();
    if (!view.sidebar_counts || view.sidebar_counts->first != revision) {
        view.sidebar_counts.emplace(revision, count_open_tasks(view));
    }
    return view.sidebar_counts->second;
}

// None means that the view has no number at all, as with Archive and Trash. Zero means that it has
// one but nothing to count; sidebar_row draws neither.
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
        // A missing id and a project without Now tasks both end at projects.end(), and so give 0
        // instead of none.
        auto found = project ? projects.find(*project) : projects.end();
        return found == projects.end() ? 0 : found->second;
    }
    default:
        return std::nullopt;
    }
}

// Counts afresh on every call, neither reading nor filling the cache behind sidebar_counts_of.
// Drawing code that asks for many rows should go through the cached counts.
std::optional<size_t> sidebar_count(const Quenza& view, ListKind kind, std::optional<ProjectId> project) {
    return count_open_tasks(view).count(kind, project);
}

// The fixed names match the labels of the sidebar rows, which are written out separately, so a
// renamed view needs both places changed.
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
        // With no id, or an id the store doesn't find, the title falls back to the plain word
        // "Project".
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

// With `semibold` set, the Inbox gives "icons/sidebar-inbox-semibold.svg". Flagged and Pings
// ignore the flag and give the same path for both weights.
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
        // Having a parent is what makes a project a subproject. sidebar_row puts a blank in place
        // of this icon, so the subproject path serves other callers.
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

// Builds the scrolling list from top to bottom, then the strip and the "+", and last joins them in
// one column. The list is moved through each step, so the order of the calls is the order on
// screen.
ui::AnyElement sidebar_column(FrameContext& f) {
    Quenza& view = f.view;
    // sidebar_row reads its number through this pointer, so it has to be set before the first row
    // is built.
    f.counts = &sidebar_counts_of(view);
    // This comes before the rows because it takes the bounds the last frame left; the name field
    // drawn below records new ones.
    follow_name_row(view, f.cx);
    const Metrics& m = f.metrics;
    // Half the height difference puts the middle of the first sidebar row level with that of a
    // task row starting 8 px down. For a 36 px task row and a 28 px sidebar row the padding is 4 +
    // 8 = 12.
    float top_padding = (m.task_row_height() - m.sidebar_row_height()) / 2 + 8;
    // The minimum height of 0 lets the flexible list become shorter than its rows, which is what
    // makes it scroll instead of pushing the column taller.
    ui::Div list = ui::div()
                       .id("sidebar-list")
                       .flex()
                       .flex_col()
                       .flex_1()
                       .min_h(ui::px(0))
                       .overflow_y_scroll()
                       .track_scroll(view.sidebar_scroll)
                       .p_x(ui::px(m.edge_padding))
                       .pb(ui::px(add_button_room))
                       .pt(ui::px(top_padding));
    list = std::move(list)
               .child(sidebar_row(f, "inbox", "Inbox", ListKind::Inbox, std::nullopt, true))
               .child(ui::div().h(ui::px(m.no_project_gap)).flex_shrink_0());
    // This order should match the one in filtered_rows, from which keep_sidebar_views picks a
    // replacement for an emptied view. A view that is hidden and has never changed yields no row.
    for (ListKind kind :
         { ListKind::Pings, ListKind::Flagged, ListKind::Started, ListKind::Now, ListKind::Next }) {
        if (auto row = view_row(f, kind)) {
            list = std::move(list).child(std::move(*row));
        }
    }
    list = std::move(list).child(ui::div().h(ui::px(m.sidebar_group_gap)).flex_shrink_0());
    // The rows are added to `list` in place; the result only tells whether a project row was
    // drawn, which decides about the spacer below.
    bool any_project = add_project_entries(f, list);
    // Closing gaps without an anchor have no project beneath them, so they go after the last one.
    add_closing_gaps(f, std::nullopt, list);
    // Only the field for a new root project belongs here, after the other projects. Renaming and
    // naming a subproject show their field inside add_project_entries, at the place of the row
    // concerned.
    if (view.new_project_open && !view.renaming_project && !view.draft_parent) {
        if (any_project) {
            list = std::move(list).child(project_spacer(m));
        }
        list = std::move(list).child(project_name_field(f, true));
    }
    // No Project comes after the projects and so is left out of the loop above; view_row adds the
    // gap over it.
    if (auto row = view_row(f, ListKind::Unassigned)) {
        list = std::move(list).child(std::move(*row));
    }
    list = std::move(list)
               .child(ui::div().h(ui::px(m.sidebar_group_gap)).flex_shrink_0())
               .child(sidebar_row(f, "archive", "Archive", ListKind::Archive, std::nullopt, false))
               .child(sidebar_row(f, "trash", "Trash", ListKind::Trash, std::nullopt, false))
               .child(ui::div().flex_grow(1));

    ui::Div strip = ui::div().flex_1().h_full().flex().flex_row().items_center().justify_end().pr(ui::px(12));
    // The application menus live behind this button, as there is no menu bar. Window buttons
    // at the left of the strip push it, and its menus, along.
    float menu_x = 12;
    // Two buttons at the left move the menus by two button widths and one gap. The test for a
    // count above 0 also keeps the unsigned `count - 1` from wrapping around.
    if (f.window.window_decorations() == ui::WindowDecorations::Client) {
        if (size_t count = f.window.window_button_layout().left.size()) {
            menu_x +=
                float(count) * kit::window_button_size_px + float(count - 1) * kit::window_button_gap_px;
        }
    }
    // The button sits within the title bar, so it marks its area as normal and stops the left
    // press from travelling on to handlers around it. The click then opens the menus at the offset
    // worked out above.
    ui::Div menu_button =
        icon_button(f, "app-menu", 28, "icons/menu.svg")
            .window_hit_area(ui::WindowHitArea::Normal)
            .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&,
                                                     ui::App& app) { app.stop_propagation(); })
            .on_click([menu_x](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                show_app_menus(window, app, { ui::px(menu_x), ui::px(44) });
            });
    // The warning appears only while the cloud state exists and reports an error. The same text
    // goes to the accessible label and to the tooltip.
    if (auto* cloud = f.cx.app().try_global<CloudState>()) {
        if (auto error = cloud->cloud.last_error()) {
            ui::Div inside = ui::div().relative().size_full().flex().items_center().justify_center().child(
                icon("icons/sync-warning.svg", 16, f.palette.icon));
            strip = std::move(strip).child(ui::div()
                                               .id("cloud-sync-warning")
                                               .aria_label(*error)
                                               .size(ui::px(28))
                                               .child(std::move(inside).child(sync_error_tooltip(*error))));
        }
    }
    // The handlers hold the view weakly: they stay with the elements and must not keep the view
    // alive by themselves.
    auto weak = f.cx.weak_entity();
    ui::Div add =
        icon_button(f, "add-project", 26, "icons/plus.svg")
            .role(ui::Role::Button)
            .aria_label("New project")
            // It floats over the rows: where it lies, the row beneath takes neither the hover nor
            // the click; the wheel still scrolls the list.
            .block_mouse_except_scroll()
            .on_click([weak](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](Quenza& view, Cx& cx) { view.start_new_project(window, cx); });
            });
    // The column is the positioned parent of the "+", which is added last so that it lies over the
    // list.
    return ui::into_any_element(
        ui::div()
            .id("sidebar")
            // A project released below the rows lands at its current slot.
            .on_drop<ProjectDrag>([weak](const ProjectDrag&, ui::Window& window, ui::App& app) {
                ui::Point<float> pointer { window.mouse_position().x.value, window.mouse_position().y.value };
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    // The drop uses the project the view recorded when the drag began, not the one
                    // in the payload, and does nothing when none is recorded.
                    if (view.dragged_project) {
                        view.drop_project_at_slot(ProjectDrag { *view.dragged_project }, pointer, cx);
                    }
                });
            })
            // No insertion gap shows while tasks are over the sidebar.
            .on_drag_move<TaskDrag>(
                [weak](const ui::DragMoveEvent<TaskDrag>& event, ui::Window&, ui::App& app) {
                    // The event's position can lie outside the column, so the task slot is cleared
                    // only when the pointer is really over it.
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
                       .child(window_buttons_at_left(f))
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
