/*
 * Builds the sidebar's rows and keeps track of which filtered views show. keep_sidebar_views
 * stores each filtered view's visibility and raises its generation when that changes; view_row
 * reads both to animate the row. add_project_entries lays out project rows, spacers, gaps and name
 * fields in order. During a project drag, rows and gaps turn the pointer into a slot through
 * track_project_slot, project_gap draws that slot, and the drop lets landing_glide move the rows
 * into place. Rows that show a number read f.counts, which must be set first.
 */
#include "app/main_window/sidebar_rows.h"

#include <algorithm>
#include <cmath>

#include "app/main_window/task_card.h"
#include "app/main_window/text_fields.h"
#include "ui/elements/animation.h"
#include "ui/elements/deferred.h"
#include "ui/elements/svg_element.h"

namespace quenza {

namespace {

// Shared by the filtered rows and the landing glide. It has to stay below landing_window, or
// landing_glide would return the plain row before its animation had ended.
constexpr std::chrono::milliseconds row_motion { 160 };
// A dropped project's rows glide only this long after the drop.
constexpr std::chrono::milliseconds landing_window { 220 };
// add_closing_gaps computes the heights from this time and keep_sidebar_views removes gaps after
// it, so a gap has shrunk to nothing when it goes.
constexpr std::chrono::milliseconds closing_gap_motion { 160 };

// Ties a view to its label and to two element ids: one for the row itself and one for the slot
// around it, whose height is animated. The slot's id also names the animation.
struct FilteredRow {
    ListKind kind;
    const char* row_id;
    const char* slot_id;
    const char* label;
    // Index into the view's sidebar_visible and sidebar_generations. It must also equal the
    // entry's position in the table, because keep_sidebar_views adds a step to it and looks up the
    // table with the sum.
    size_t index;
};

// The order decides which view takes over when the current one empties. A new entry also needs
// room in the view's two arrays.
constexpr FilteredRow filtered_rows[] = {
    { ListKind::Pings, "pings", "pings-slot", "Pings", 0 },
    { ListKind::Flagged, "flagged", "flagged-slot", "Flagged", 1 },
    { ListKind::Started, "in-progress", "in-progress-slot", "Started", 2 },
    { ListKind::Now, "now", "now-slot", "Now", 3 },
    { ListKind::Next, "next", "next-slot", "Next", 4 },
    { ListKind::Unassigned, "unassigned", "unassigned-slot", "No Project", 5 },
};

// Gives null for the Inbox, projects, Archive and Trash, which are not shown and hidden by their
// contents. The pointer leads into the constant table, so it stays valid.
const FilteredRow* filtered_row(ListKind kind) {
    auto found = std::ranges::find(filtered_rows, kind, &FilteredRow::kind);
    return found == std::end(filtered_rows) ? nullptr : found;
}

// A time that was never set counts as outside the span, and so does one exactly `span` old.
bool within(std::optional<ui::Instant> started, ui::Instant now, ui::Duration span) {
    return started && now - *started < span;
}

// The 16 px here must match the blank that sidebar_row and project_name_field put before a
// subproject's name, or the labels would not line up.
ui::AnyElement icon(const std::string& path, ui::Hsla colour) {
    return ui::into_any_element(ui::svg().path(path).size(ui::px(16)).flex_shrink_0().text_color(colour));
}

ui::Point<float> pointer(const ui::Window& window) {
    return { window.mouse_position().x.value, window.mouse_position().y.value };
}

// Inbox, Now, Next, No Project and project rows take dropped tasks and light up under them.
ui::Div task_drop_target(FrameContext& f, ui::Div row, ListKind kind, std::optional<ProjectId> project) {
    // Adds the highlight and the drop handler around a command that differs by row. It moves `row`
    // away, so it may be called once at most; the switch below does so in one branch and otherwise
    // returns `row` untouched.
    auto weak = f.cx.weak_entity();
    auto drop = [&](auto command) -> ui::Div {
        ui::Div lit = std::move(row).drag_over<TaskDrag>(
            [&](ui::StyleRefinement s) { return std::move(s).shadow(drop_highlight(f.palette)); });
        return std::move(lit).on_drop<TaskDrag>(
            [weak, command](const TaskDrag& drag, ui::Window& window, ui::App& app) {
                (void)weak.update(app, [&](Quenza& view, Cx& cx) { command(view, drag, window, cx); });
            });
    };
    // Started, Flagged, Pings, Archive and Trash reach the default and take no tasks.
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
        // A project row without an id has nothing to drop into, so it stays a plain row.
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

// Where a project dragged over `target` (a row, or the gap before or after it) would land:
// nested under the target's root right of 40 % of the width, else before a root or after the
// last subproject of the target's root.
void track_project_slot(Quenza& view, ProjectId target, bool after, bool nest_zone, Cx& cx) {
    const store::Store& store = view.store;
    // The check that a project is being dragged also matters for the comparison inside: against an
    // empty dragged_project, each root without a parent would look like its child.
    if (nest_zone && view.dragged_project) {
        bool has_children = std::ranges::any_of(
            store.projects(), [&](const Project& p) { return p.parent_id == view.dragged_project; });
        // A project with subprojects of its own is never nested, which keeps the tree at two
        // levels; it falls through to the places between roots.
        if (!has_children) {
            view.set_project_slot(after ? SlotSide::After : SlotSide::Before, target, true, cx);
            return;
        }
    }
    const Project* parent = store.parent(target);
    ProjectId root = parent ? parent->id : target;
    // Only the upper half of a root row means "before". The lower half, and both halves of a
    // subproject row, lead to the end of the section, so a root never lands between another root
    // and its subprojects.
    if (!parent && !after) {
        view.set_project_slot(SlotSide::Before, target, false, cx);
        return;
    }
    // With root A and subprojects B and C, the lower half of A or any part of B gives the slot
    // after C; while C itself is dragged, after B. A root without other subprojects is its own
    // last row. This relies on the store listing projects in sidebar order.
    ProjectId last = root;
    for (const Project& p : store.projects()) {
        if (!p.deleted && p.parent_id == root && p.id != view.dragged_project) {
            last = p.id;
        }
    }
    view.set_project_slot(SlotSide::After, last, false, cx);
}

// Rows and gaps share this handler, so a release on either goes to the slot the view holds,
// whichever element lay under the pointer.
auto drop_project(ui::WeakEntity<Quenza> weak) {
    return [weak](const ProjectDrag& drag, ui::Window& window, ui::App& app) {
        (void)weak.update(
            app, [&](Quenza& view, Cx& cx) { view.drop_project_at_slot(drag, pointer(window), cx); });
    };
}

// A project row is the source of project drags and takes them.
ui::Div project_drag_handlers(FrameContext& f, ui::Div row, ProjectId id) {
    // What the preview shows is settled while the row is built, since the handlers run later and
    // `f` belongs to this frame.
    auto weak = f.cx.weak_entity();
    DragPreview preview;
    preview.task_preview = false;
    const Project* project = f.view.store.project(id);
    preview.title = project ? project->title : "";
    // Only a root shows an icon in the preview, as in the sidebar itself.
    preview.project_icon = project && !project->parent_id;
    // The preview is as wide as a row, so the padding at both edges comes off: a 240 px sidebar
    // with 10 px at each edge gives 220.
    preview.width = f.view.sidebar_width_shown - 2 * f.metrics.edge_padding;
    ui::Div source = std::move(row).on_drag(
        ProjectDrag { id },
        [weak, preview](const ProjectDrag& drag, ui::Point<ui::Pixels> offset, ui::Window&, ui::App& app) {
            // Each drag gets its own copy with the offset at which the pointer took hold of the
            // row. The caller receives the entity itself, while the view gets only a weak handle
            // to it.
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
            // Moves can be reported with the pointer outside this row. Without this test, rows
            // that the pointer isn't over would also set the slot.
            if (!contains(event.bounds, event.position())) {
                return;
            }
            // For a row at y = 100 that is 28 px high, positions below 114 mean after it.
            bool after = event.position().y.value >
                         event.bounds.origin.y.value + 0.5F * event.bounds.size.height.value;
            // For a row starting at x = 10 and 220 px wide, the nesting zone begins right of 10 +
            // 88 = 98. project_gap uses the same 40 %, so the choice doesn't flip when a gap opens
            // under the pointer.
            bool nest =
                event.position().x.value > event.bounds.origin.x.value + 0.4F * event.bounds.size.width.value;
            (void)weak.update(app,
                              [&](Quenza& view, Cx& cx) { track_project_slot(view, id, after, nest, cx); });
        });
    return std::move(tracked).on_drop<ProjectDrag>(drop_project(weak));
}

// A dropped project's rows glide from where the drag preview was to their new places, above
// the rows they cross.
ui::AnyElement landing_glide(FrameContext& f, ui::Div row, ProjectId id) {
    Quenza& view = f.view;
    const size_t k = static_cast<size_t>(SlideKind::SidebarProjects);
    auto offset = view.project_slides.find(id);
    // Rows that the drop didn't move have no offset. Once the window has passed, the offsets may
    // remain in the map without any effect.
    if (offset == view.project_slides.end() ||
        !within(view.slide_started[k], f.cx.app().now(), landing_window)) {
        return ui::into_any_element(std::move(row));
    }
    // The row starts at the full offset and ends at none: with d.x = 40 it stands 30 px to the
    // right at p = 0.25. It is positioned relatively, so its neighbours don't move along with it.
    ui::Point<float> d = offset->second;
    // The epoch in the animation's id makes a further drop start a new glide instead of continuing
    // the finished one. Deferring the row draws it over the others.
    return ui::into_any_element(
        ui::deferred(ui::with_animation(std::move(row),
                                        ui::ElementId("land-project",
                                                      static_cast<std::int64_t>(view.slide_epochs[k])),
                                        ui::Animation { row_motion, ui::ease_out_quint },
                                        [d](ui::Div row, float p) {
                                            return std::move(row)
                                                .left(ui::px(d.x * (1 - p)))
                                                .top(ui::px(d.y * (1 - p)));
                                        }))
            .with_priority(1));
}

// The gap at one landing place of a dragged project: before or after `anchor`, opening where
// the slot is now, closing where it just was.
std::optional<ui::AnyElement> project_gap(FrameContext& f, SlotSide side, ProjectId anchor) {
    Quenza& view = f.view;
    // A slot matches by side and neighbour alone, so at most one side of one row shows the opening
    // gap.
    auto at = [&](const std::optional<ProjectSlot>& slot) {
        return slot && slot->side == side && slot->neighbour == anchor;
    };
    // When the current and the previous slot both match, the gap counts as opening, so a slot that
    // changes only its nesting here doesn't close.
    bool opening = at(view.project_slot);
    if (!opening && !at(view.previous_project_slot)) {
        return std::nullopt;
    }
    // Reading through the optional needs no further check: past the return above, the slot chosen
    // here is the one that matched.
    bool nested = (opening ? view.project_slot : view.previous_project_slot)->parent.has_value();
    const Metrics& m = f.metrics;
    float row = m.sidebar_row_height();
    // A root brings the space between projects with it, a subproject doesn't: with a 28 px row and
    // an 8 px project gap the totals are 36 and 28.
    float total = row + (nested ? 0 : m.project_gap);
    ui::Div holder = ui::div()
                         .id(opening ? "project-placeholder" : "project-placeholder-leaving")
                         .relative()
                         .h(ui::px(row))
                         .flex_shrink_0();
    // Only the opening gap records its bounds, so a closing one drawn in the same frame can't
    // overwrite them.
    if (opening) {
        holder = std::move(holder).child(track_bounds(view.sidebar_bounds));
    }
    // A nested placeholder starts further right by the width of the blank icon and the space after
    // it, like a subproject's label.
    holder = std::move(holder).child(ui::div()
                                         .h_full()
                                         .rounded(ui::px(6))
                                         .bg(f.palette.sidebar_gap)
                                         .ml(ui::px(nested ? 16 + m.sidebar_icon_gap : 0)));
    auto weak = f.cx.weak_entity();
    ui::Div gap = ui::div().flex().flex_col().flex_shrink_0().overflow_hidden().child(std::move(holder));
    // Pushing the placeholder to the bottom leaves a root's extra space above it, next to the
    // project it follows. In a gap before a row the space stays below the placeholder.
    if (side == SlotSide::After) {
        gap = std::move(gap).justify_end();
    }
    // A closing gap takes the slot back when the pointer returns into it.
    gap = std::move(gap).on_drag_move<ProjectDrag>(
        [weak, side, anchor](const ui::DragMoveEvent<ProjectDrag>& event, ui::Window&, ui::App& app) {
            if (!contains(event.bounds, event.position())) {
                return;
            }
            bool nest =
                event.position().x.value > event.bounds.origin.x.value + 0.4F * event.bounds.size.width.value;
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                track_project_slot(view, anchor, side == SlotSide::After, nest, cx);
            });
        });
    gap = std::move(gap).on_drop<ProjectDrag>(drop_project(weak));
    // Generation 0 means that no slide is due, so the gap takes its full height at once. Later
    // generations let sliding_gap tell one change of slot from the next.
    if (view.slot_generation == 0) {
        return ui::into_any_element(std::move(gap).h(ui::px(total)));
    }
    return sliding_gap(std::move(gap), opening, view.slot_generation, total);
}

// Finds the row after which a section ends, where the field for a new subproject goes. For root A
// with B and C that is C; for a root without live subprojects it is the root itself.
bool is_last_live_child(const store::Store& store, ProjectId parent, ProjectId id) {
    std::optional<ProjectId> last;
    for (const Project& p : store.projects()) {
        if (!p.deleted && p.parent_id == parent) {
            last = p.id;
        }
    }
    return last ? *last == id : id == parent;
}

} // namespace

// Makes the row for views and projects alike. The handlers for a project's drags and menu are
// added only to project rows, after the part they share with the others.
ui::AnyElement sidebar_row(FrameContext& f, ui::ElementId id, std::string label, ListKind kind,
                           std::optional<ProjectId> project, bool show_count) {
    Quenza& view = f.view;
    // For a project the ids must match as well as the kind, or selecting one project would light
    // up the row of each.
    bool selected =
        view.list_kind.kind == kind && (kind != ListKind::Project || view.list_kind.project == project);
    bool subproject = kind == ListKind::Project && project && view.store.parent(*project);
    ui::Div row = ui::div()
                      .id(std::move(id))
                      .role(ui::Role::ListItem)
                      .aria_label(label)
                      .aria_selected(selected)
                      .flex()
                      .flex_row()
                      .items_center()
                      .relative()
                      .flex_shrink_0()
                      .h(ui::px(f.metrics.sidebar_row_height()))
                      .p_x(ui::px(f.metrics.sidebar_padding_x))
                      .gap(ui::px(f.metrics.sidebar_icon_gap))
                      .rounded(ui::px(6));
    // A subproject has no icon: a blank of its width indents the label.
    row = std::move(row).child(subproject ? ui::into_any_element(ui::div().w(ui::px(16)).flex_shrink_0())
                                          : icon(view_icon(view, kind, project, false), f.palette.icon));
    row = std::move(row).child(
        ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().truncate().child(std::move(label)));
    if (selected) {
        row = std::move(row).bg(f.palette.sidebar_selected);
    }
    // A zero or missing number draws nothing, so the label gets the full width. f.counts is read
    // without a check and must point to this frame's counts.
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
    // The click handler captures the kind and the id by value, since it runs after this frame's
    // data is gone.
    row = std::move(row).on_click(
        [weak, kind, project](const ui::ClickEvent&, ui::Window& window, ui::App& app) {
            (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                view.select_scope(View { kind, project }, window, cx);
            });
        });
    if (kind != ListKind::Project || !project) {
        return ui::into_any_element(std::move(row));
    }
    ProjectId pid = *project;
    // The outline stays while the project's popup is open.
    if (view.menu_target && view.menu_target->first == MenuTarget::project(pid)) {
        row = std::move(row).shadow(drop_highlight(f.palette));
    }
    // The drag handlers go onto the plain row before landing_glide, which turns it into a finished
    // element that takes no more handlers.
    row = project_drag_handlers(f, std::move(row), pid);
    row = std::move(row).on_mouse_down(ui::MouseButton::Right, [weak, pid](const ui::MouseDownEvent& event,
                                                                           ui::Window& window, ui::App& app) {
        (void)weak.update(app, [&](Quenza& view, Cx& cx) {
            view.show_project_menu(pid, { event.position.x.value, event.position.y.value }, window, cx);
        });
    });
    return landing_glide(f, std::move(row), pid);
}

// Wraps a filtered view's row in a clipped slot whose height can change, so the row is uncovered
// or covered while it keeps its own height.
std::optional<ui::AnyElement> view_row(FrameContext& f, ListKind kind) {
    const FilteredRow* entry = filtered_row(kind);
    // Kinds outside the table, such as the Inbox or Archive, have no stored visibility; their rows
    // come from sidebar_row directly.
    if (!entry) {
        base::fatal("a sidebar view");
    }
    Quenza& view = f.view;
    SidebarVisibility visible = view.sidebar_visible[entry->index];
    std::uint64_t generation = view.sidebar_generations[entry->index];
    bool shown = visible == SidebarVisibility::Shown;
    // A view hidden from the start leaves no element. After its first change the generation is
    // above 0, and a hidden row stays in the list at height 0 once its closing animation is done.
    if (!shown && generation == 0) {
        return std::nullopt;
    }
    const Metrics& m = f.metrics;
    // The space above No Project belongs to its slot, so it opens and closes with the row and
    // leaves no hole when the row is hidden.
    float top = kind == ListKind::Unassigned ? m.no_project_gap : 0;
    float full = m.sidebar_row_height() + top;
    ui::Div slot = ui::div()
                       .id(entry->slot_id)
                       .flex()
                       .flex_col()
                       .flex_shrink_0()
                       .overflow_hidden()
                       .child(sidebar_row(f, entry->row_id, entry->label, kind, std::nullopt, true));
    // A view that was already shown at the first check appears at full height, without sliding in.
    if (generation == 0) {
        return ui::into_any_element(std::move(slot).h(ui::px(full)).pt(ui::px(top)));
    }
    // The generation is part of the animation's id, so each change of visibility starts a new run,
    // while redraws between changes continue the same one.
    return ui::into_any_element(ui::with_animation(
        std::move(slot), ui::ElementId(entry->slot_id, static_cast<std::int64_t>(generation)),
        ui::Animation { row_motion, ui::ease_out_quint }, [shown, full, top](ui::Div slot, float p) {
            // Closing runs the same curve backwards. A 28 px slot that closes is at x = 0.75 when
            // p = 0.25, so it is 21 px high, and it ends at 0.
            float x = shown ? p : 1 - p;
            return std::move(slot).h(ui::px(full * x)).pt(ui::px(top * x)).opacity(x);
        }));
}

ui::AnyElement project_spacer(const Metrics& metrics) {
    return ui::into_any_element(ui::div().h(ui::px(metrics.project_gap)).flex_shrink_0());
}

// Height, padding and spacing repeat those of sidebar_row, so that swapping a row for the field
// during a rename doesn't shift the list. `root` chooses between the icon and the blank.
ui::AnyElement project_name_field(FrameContext& f, bool root) {
    const Metrics& m = f.metrics;
    // The bounds recorded by the last child are what follow_name_row reads in the next frame to
    // scroll the field into view.
    return ui::into_any_element(
        ui::div()
            .id("new-project-row")
            .relative()
            .h(ui::px(m.sidebar_row_height()))
            .flex_shrink_0()
            .p_x(ui::px(m.sidebar_padding_x))
            .flex()
            .flex_row()
            .items_center()
            .gap(ui::px(m.sidebar_icon_gap))
            .rounded(ui::px(6))
            .bg(f.palette.sidebar_selected)
            .child(root ? icon("icons/sidebar-project.svg", f.palette.icon)
                        : ui::into_any_element(ui::div().w(ui::px(16)).flex_shrink_0()))
            .child(ui::div().flex_1().min_w(ui::px(0)).child(
                text_input(f, f.view.project_name, "project-editor", "Project name")))
            .child(track_bounds(f.view.name_row_bounds)));
}

// Adds the shrinking gaps that belong above `anchor`, or, with no anchor, those after the last
// project. Several gaps can share one anchor, and each shrinks by its own start time.
void add_closing_gaps(FrameContext& f, std::optional<ProjectId> anchor, ui::Div& list) {
    ui::Instant now = f.cx.app().now();
    for (const SidebarClosingGap& gap : f.view.sidebar_closing_gaps) {
        if (gap.anchor != anchor) {
            continue;
        }
        // Time beyond the motion counts as its end, so a gap that hasn't been removed yet stays at
        // height 0.
        float t = std::min(std::chrono::duration<float>(now - gap.started) /
                               std::chrono::duration<float>(closing_gap_motion),
                           1.0F);
        // The height falls fast and then slowly: halfway through, 0.5 to the fifth power leaves
        // about 3 %, or 1.25 px of a 40 px gap. The lower bound covers a start time later than
        // `now`, and reduced motion goes straight to 0.
        float rest = f.cx.app().reduce_motion() ? 0 : std::pow(1 - std::max(t, 0.0F), 5.0F);
        list = std::move(list).child(ui::div().flex_shrink_0().h(ui::px(gap.height * rest)));
    }
}

// Returns whether a project row or its rename field was added. It is false when the dragged
// project and its subprojects are all there is, since their rows are skipped.
bool add_project_entries(FrameContext& f, ui::Div& list) {
    Quenza& view = f.view;
    const store::Store& store = view.store;
    bool any_row = false;
    bool first_root = true;
    bool naming_subproject = view.new_project_open && view.draft_parent && !view.renaming_project;
    for (const Project& project : store.active_projects()) {
        // This comes before the skip below, so a gap anchored to a project that is being dragged
        // is still drawn.
        add_closing_gaps(f, project.id, list);
        // While a project is dragged, it and its subprojects leave the list.
        if (view.dragged_project &&
            (project.id == *view.dragged_project || project.parent_id == view.dragged_project)) {
            continue;
        }
        const Project* parent = store.parent(project.id);
        bool root = parent == nullptr;
        // The first root drawn gets no space above it. Skipped rows don't reach this point, so
        // when the first project is dragged away the next root takes over that role.
        bool spaced = root && !first_root;
        first_root = first_root && !root;
        std::optional<ui::AnyElement> before = project_gap(f, SlotSide::Before, project.id);
        // With a root slot active, the spacer goes above the gap, whose own extra space then
        // separates the placeholder from the row below. With a nested slot or none, the spacer
        // stays directly above the root's row, after any gap.
        bool spacer_first = spaced && view.project_slot && !view.project_slot->parent;
        if (spaced && spacer_first) {
            list = std::move(list).child(project_spacer(f.metrics));
        }
        if (before) {
            list = std::move(list).child(std::move(*before));
        }
        if (spaced && !spacer_first) {
            list = std::move(list).child(project_spacer(f.metrics));
        }
        // During a rename the field takes the row's place, while the gaps and spacers around it
        // are still drawn.
        if (view.new_project_open && view.renaming_project == project.id) {
            list = std::move(list).child(project_name_field(f, root));
        } else {
            list = std::move(list).child(sidebar_row(f, ui::ElementId("project", project.id), project.title,
                                                     ListKind::Project, project.id, true));
        }
        any_row = true;
        if (auto after = project_gap(f, SlotSide::After, project.id)) {
            list = std::move(list).child(std::move(*after));
        }
        // A subproject's section is named by its parent and a root's by itself, so draft_parent
        // can be compared the same way for both.
        ProjectId section = parent ? parent->id : project.id;
        if (naming_subproject && *view.draft_parent == section &&
            is_last_live_child(store, section, project.id)) {
            list = std::move(list).child(project_name_field(f, false));
        }
    }
    return any_row;
}

// Brings the stored visibility up to date and moves the user off a filtered view that has emptied.
// view_row only reads what is stored here, so this has to run before the rows are built for a
// change to show in the same frame.
void keep_sidebar_views(Quenza& view, ui::Window& window, ui::App& app) {
    ui::Instant now = app.now();
    std::erase_if(view.sidebar_closing_gaps,
                  [&](const SidebarClosingGap& gap) { return now - gap.started >= closing_gap_motion; });
    // The gaps' heights follow the clock and no animation element drives them, so frames are
    // requested for as long as one remains.
    if (!view.sidebar_closing_gaps.empty()) {
        window.request_animation_frame();
    }
    for (const FilteredRow& entry : filtered_rows) {
        bool current = view.list_kind.kind == entry.kind;
        // The current view also stays while it has heading exits left, even if its last task is
        // gone, so neither its row nor the selection goes before they finish.
        bool shown = view.view_has_tasks(entry.kind) || (current && !view.heading_exits.empty());
        SidebarVisibility next = shown ? SidebarVisibility::Shown : SidebarVisibility::Hidden;
        SidebarVisibility& stored = view.sidebar_visible[entry.index];
        // The first check only replaces Unknown and leaves the generation at 0, which lets
        // view_row show the row without motion. Each later change adds one and so starts an
        // animation.
        if (stored != SidebarVisibility::Unknown && stored != next) {
            ++view.sidebar_generations[entry.index];
        }
        stored = next;
    }
    // A filtered view that emptied gives way to the next shown one in the sidebar's order,
    // else to the first project, else to the Inbox; No Project prefers the first project.
    const FilteredRow* current = filtered_row(view.list_kind.kind);
    // The Inbox, projects, Archive and Trash have no table entry and stay selected even when they
    // are empty.
    if (!current || view.sidebar_visible[current->index] != SidebarVisibility::Hidden) {
        return;
    }
    std::optional<View> candidate;
    // The search wraps around the table: from Now, at 3, it tries 4, 5, 0, 1 and 2. The step stays
    // below the table's size, so it never comes back to the view being left.
    for (size_t step = 1; step < std::size(filtered_rows) && !candidate; ++step) {
        const FilteredRow& entry = filtered_rows[(current->index + step) % std::size(filtered_rows)];
        if (view.sidebar_visible[entry.index] == SidebarVisibility::Shown) {
            candidate = View { entry.kind, std::nullopt };
        }
    }
    std::vector<Project> projects = view.store.active_projects();
    // This can replace a candidate already found: on leaving No Project, the first active project
    // wins even if Pings is shown.
    if (!candidate || (current->kind == ListKind::Unassigned && !projects.empty())) {
        candidate = projects.empty() ? View { ListKind::Inbox, std::nullopt }
                                     : View { ListKind::Project, projects.front().id };
    }
    // The scope is set directly here, not through select_scope, so the state tied to the old list
    // has to be cleared by hand: the cursor, the anchor, both selections and a pending scroll
    // request would otherwise refer to rows of the view just left.
    view.list_kind = *candidate;
    view.cursor.reset();
    view.anchor.reset();
    view.selected_tasks.clear();
    view.selected_trash.clear();
    *view.scroll_request = std::nullopt;
}

} // namespace quenza
