/*
 * Builds the small parts of a task row: check box, flag, ping dot, started icon, and the notes and
 * link icons. A part that has nothing to show returns no element, so it takes up no room in the
 * row. The ping and started slots take their width and opacity from a strength the view computes
 * from its marker maps and the current time. `accessory_gap` adds up the same sizes to find the
 * free width in a row, so a size changed in one of the builders has to be changed there too.
 */
#include "app/main_window/row_markers.h"

#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "app/main_view/links.h"
#include "ui/elements/animation.h"
#include "ui/elements/element_context.h"
#include "ui/elements/svg_element.h"
#include "ui/text/text_system.h"

namespace quenza {

namespace {

constexpr std::chrono::milliseconds accessories_glide { 220 };
// The ping dot keeps the system accent whatever the palette.
constexpr std::uint32_t ping_blue = 0x007AFF;

} // namespace

ui::AnyElement checkbox(const FrameContext& f, bool completed) {
    ui::Div box = ui::div().size(ui::px(13)).rounded(ui::px(3.2F)).flex().items_center().justify_center();
    if (completed) {
        return ui::into_any_element(
            std::move(box)
                .bg(f.palette.check)
                .child(ui::svg().path("icons/check.svg").size(ui::px(9)).text_color(f.palette.checkmark)));
    }
    // The border colour's own alpha is scaled, not replaced: 1 becomes 0.75 and 0.8 becomes 0.6.
    ui::Hsla ring = f.palette.border;
    ring.a *= 0.75F;
    // The ring lies inside the box, as an inset shadow with no blur would.
    return ui::into_any_element(
        std::move(box).bg(f.palette.background).border(ui::px(1.2F)).border_color(ring));
}

std::optional<ui::AnyElement> task_flag(const FrameContext& f, TaskId id, bool flagged) {
    if (!flagged) {
        return std::nullopt;
    }
    return ui::into_any_element(
        ui::div()
            .id(ui::ElementId("task-flag", id))
            .flex_shrink_0()
            .child(ui::svg().path("icons/flag.svg").size(ui::px(14)).text_color(f.palette.icon)));
}

std::optional<ui::AnyElement> ping_marker(const FrameContext& f, TaskId id, bool pinged) {
    // The strength stands for the whole fade, so a dot that is fading out is still drawn after
    // `pinged` has turned false, until the strength reaches 0.
    float s = Quenza::marker_strength(id, pinged, f.view.ping_markers, f.cx.app().now());
    if (s <= 0) {
        return std::nullopt;
    }
    // Width and opacity shrink together and the overflow is clipped, so the neighbours close up
    // smoothly. With an `in_progress_gap` of 6 the slot is 16 px wide at strength 1 and 8 px at
    // 0.5.
    return ui::into_any_element(
        ui::div()
            .id(ui::ElementId("ping-slot", id))
            .flex_shrink_0()
            .overflow_hidden()
            .w(ui::px((f.metrics.in_progress_gap + 10) * s))
            .opacity(s)
            .flex()
            .items_center()
            .child(ui::div().size(ui::px(8)).rounded(ui::px(9999)).bg(ui::rgb(ping_blue))));
}

// Works as `ping_marker` does, with the started map and a 15 px icon. The icon must not shrink, so
// that the narrowing slot clips it instead of squeezing it.
std::optional<ui::AnyElement> started_slot(const FrameContext& f, TaskId id, bool started) {
    float s = Quenza::marker_strength(id, started, f.view.started_markers, f.cx.app().now());
    if (s <= 0) {
        return std::nullopt;
    }
    return ui::into_any_element(ui::div()
                                    .id(ui::ElementId("started-slot", id))
                                    .flex_shrink_0()
                                    .overflow_hidden()
                                    .w(ui::px((f.metrics.in_progress_gap + 15) * s))
                                    .opacity(s)
                                    .flex()
                                    .items_center()
                                    .child(ui::svg()
                                               .path("icons/in-progress.svg")
                                               .size(ui::px(15))
                                               .flex_shrink_0()
                                               .text_color(f.palette.in_progress)));
}

// Splits the notes at white space and remembers the last piece. Notes that are only one web
// address do not count as text, as the link icon already shows them; a word and an address, or two
// addresses, do. Empty or blank notes give no pieces and return false.
bool has_notes_text(std::string_view notes) {
    size_t pieces = 0;
    std::string_view single;
    size_t i = 0;
    while (i < notes.size()) {
        // `white_space_at` gives the length in bytes of the white space at `i`, or 0, so a space
        // of several bytes is skipped whole.
        while (i < notes.size() && white_space_at(notes, i) > 0) {
            i += white_space_at(notes, i);
        }
        size_t start = i;
        while (i < notes.size() && white_space_at(notes, i) == 0) {
            ++i;
        }
        if (i > start) {
            ++pieces;
            single = notes.substr(start, i - start);
        }
    }
    // `single` matters only when there is exactly one piece, so overwriting it in the loop does no
    // harm.
    return pieces >= 2 || (pieces == 1 && !first_http_url(single));
}

// Returns a `Div` and not a finished element, so that `animate_accessories` can still shift it;
// the outer box is `relative` for that reason.
std::optional<ui::Div> task_accessories(const FrameContext& f, const Task& task, bool archived) {
    std::optional<std::string> link = first_http_url(task.notes);
    bool notes = has_notes_text(task.notes);
    if (!link && !notes) {
        return std::nullopt;
    }
    ui::Div inner = ui::div().flex_shrink_0().flex().flex_row().items_center().gap(ui::px(4)).ml(
        ui::px(f.metrics.link_gap));
    if (notes) {
        inner = std::move(inner).child(
            ui::svg().path("icons/document.svg").size(ui::px(13)).flex_shrink_0().text_color(f.palette.link));
    }
    if (link) {
        auto weak = f.cx.weak_entity();
        TaskId id = task.id;
        inner = std::move(inner).child(
            ui::div()
                .id(ui::ElementId("task-link", id))
                .role(ui::Role::Link)
                .aria_label(fmt::format("Open link from {}", task.title))
                .flex_shrink_0()
                .flex()
                .items_center()
                .cursor(ui::CursorStyle::PointingHand)
                .on_click([weak, id, archived, url = *link](const ui::ClickEvent& event, ui::Window& window,
                                                            ui::App& app) {
                    // Keeps the click on the link from also reaching the listeners of the elements
                    // around it.
                    app.stop_propagation();
                    (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                        if (archived) {
                            view.open_task_link(url, cx);
                            return;
                        }
                        // Looked up again by id, since the task may have changed or gone since the
                        // row was built. The address is the one captured at that time. An
                        // acknowledged ping can take the task out of a filtered view, hence the
                        // sync.
                        if (const Task* t = view.store.task(id); t && t->pinged) {
                            view.report(view.store.acknowledge_ping(id), cx);
                            view.sync_filter_exits(cx);
                        }
                        // A start click starts the task too, except in the Archive.
                        if (is_start_click(event) && view.list_kind.kind != ListKind::Archive) {
                            view.start_task_and_open_link(id, url, window, cx);
                        } else {
                            view.open_task_link(url, cx);
                        }
                    });
                })
                .child(ui::svg().path("icons/link.svg").size(ui::px(14)).text_color(f.palette.link)));
    }
    return ui::div()
        .id(ui::ElementId("task-accessories", task.id))
        .relative()
        .flex_shrink_0()
        .flex()
        .flex_row()
        .child(std::move(inner));
}

// The time runs linearly and the easing is applied inside, to the remaining distance. Opening
// starts at -`distance` and closing at +`distance`, and both end at 0. With a distance of 40,
// opening at `t` = 0.5 is already at -1.25. The id holds `key` and the direction, so a new key
// names a new motion.
ui::AnyElement animate_accessories(std::uint64_t key, ui::Div accessories, bool open, float distance) {
    ui::ElementId id(open ? "accessories-open" : "accessories-close", static_cast<std::int64_t>(key));
    return ui::into_any_element(ui::with_animation(std::move(accessories), std::move(id),
                                                   ui::Animation { accessories_glide, ui::linear },
                                                   [open, distance](ui::Div element, float t) {
                                                       float r = 1 - ui::ease_out_quint(t);
                                                       float x = (open ? -r : r) * distance;
                                                       return std::move(element).left(ui::px(x));
                                                   }));
}

bool is_start_click(const ui::ClickEvent& event) {
    ui::Modifiers m = event.modifiers();
    return !event.is_keyboard() && m.platform && m.alt;
}

// The free width left in a task's row, from the window's width less the title and all that stands
// beside it. Markers count with their present strength, so the result changes while they fade.
float accessory_gap(const FrameContext& f, const Task& task) {
    const Metrics& m = f.metrics;
    ui::Font font = ui::font(".SystemUIFont");
    ui::TextRun run { .len = task.title.size(), .font = font, .color = f.palette.text };
    float title = std::ceil(
        ui::text_system(f.cx.app()).shape_line(task.title, ui::px(14), std::span(&run, 1)).width().value);
    bool notes = has_notes_text(task.notes);
    bool link = first_http_url(task.notes).has_value();
    // The icon sizes and the 4 px gap of `task_accessories`. With a `link_gap` of 6, both icons
    // give 6 + 13 + 14 + 4 = 37, and the link alone 20.
    float accessories = m.link_gap + (notes ? 13.0F : 0) + (link ? 14.0F : 0) + (notes && link ? 4.0F : 0);
    bool archive = f.view.list_kind.kind == ListKind::Archive;
    float lead = archive ? 13 : 14;
    ui::Instant now = f.cx.app().now();
    float ping =
        (m.in_progress_gap + 10) * Quenza::marker_strength(task.id, task.pinged, f.view.ping_markers, now);
    // The Archive counts no width for a started marker, even if the task is started.
    float started = archive ? 0
                            : (m.in_progress_gap + 15) *
                                  Quenza::marker_strength(task.id, task.started, f.view.started_markers, now);
    float flag = task.flagged ? 14 + m.checkbox_gap : 0;
    float used = 2 * m.edge_padding + f.view.sidebar_width_shown + 2 * m.task_padding_x + lead +
                 m.checkbox_gap + ping + started + accessories + flag;
    // A title too long for the row gives 0, not a negative distance: 900 - 200 - 450 leaves 250,
    // while 700 - 400 - 450 is raised to 0.
    return std::max(f.window.viewport_size().width.value - title - used, 0.0F);
}

} // namespace quenza
