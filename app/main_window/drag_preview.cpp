// The view that floats under the pointer during a drag: the dragged row lifted by a shadow and
// tinted, with a count badge for several tasks, or a small count pill where the tasks cannot land.

#include <fmt/format.h>

#include "app/main_window/main_window.h"
#include "ui/elements/svg_element.h"

namespace quenza {

namespace {

// The 16 px minimum width equals the height and the radius is far beyond half of it, so a single
// digit sits in a circle, while a longer count widens the badge into a pill with 4 px on either
// side. The palette's text and background colours trade places here, which sets the count off from
// the row around it.
ui::AnyElement badge(size_t count, const Palette& palette) {
    return ui::into_any_element(ui::div()
                                    .min_w(ui::px(16))
                                    .h(ui::px(16))
                                    .p_x(ui::px(4))
                                    .flex_shrink_0()
                                    .rounded(ui::px(9999))
                                    .bg(palette.text)
                                    .text_color(palette.background)
                                    .text_size(ui::px(10.5F))
                                    .line_height(ui::px(16))
                                    .font_weight(700)
                                    .flex()
                                    .items_center()
                                    .justify_center()
                                    .child(fmt::format("{}", count)));
}

} // namespace

ui::AnyElement DragPreview::render(ui::Window&, ui::Context<DragPreview>& cx) {
    Palette palette = Palette::current(cx.app());
    Metrics m = Metrics::current(cx.app());
    // Both forms of the preview are built inside this box and take their font, size and text
    // colour from it; its left and top padding, added further down, is what places the visible
    // part.
    ui::Div outer = ui::div()
                        .font_family(".SystemUIFont")
                        .text_size(ui::px(14))
                        .line_height(ui::px(18))
                        .text_color(palette.text);
    // The padding puts the 96 by 20 pill around the pointer offset. An offset of (200, 30) gives
    // paddings of 114 and 20, so the pill spans 114 to 210 across and 20 to 40 down, with the
    // offset point 10 px inside its right edge and at mid-height. Below 86 across or 10 down the
    // difference would be negative, and the pill stays at the box's edge instead. The count is
    // shown here even when it is 1.
    if (compact) {
        return ui::into_any_element(
            std::move(outer)
                .pl(ui::px(std::max(0.0F, pointer_offset.x - 86)))
                .pt(ui::px(std::max(0.0F, pointer_offset.y - 10)))
                .child(ui::div()
                           .w(ui::px(96))
                           .h(ui::px(20))
                           .p_x(ui::px(3))
                           .flex()
                           .flex_row()
                           .items_center()
                           .justify_end()
                           .rounded(ui::px(6))
                           .bg(palette.drag)
                           .shadow({ ui::BoxShadow {
                                         ui::hsla(0, 0, 0, 0.06F), { ui::px(0), ui::px(1) }, ui::px(2) },
                                     ui::BoxShadow {
                                         ui::hsla(0, 0, 0, 0.12F), { ui::px(0), ui::px(6) }, ui::px(16) } })
                           .child(badge(count, palette))));
    }
    // One flag, task_preview, picks between the task list's and the sidebar's measures and tint,
    // so a new measure needs a value for both.
    ui::Div row =
        ui::div()
            .w(ui::px(width))
            .h(ui::px(task_preview ? m.task_row_height() : m.sidebar_row_height()))
            .p_x(ui::px(task_preview ? m.task_padding_x : m.sidebar_padding_x))
            .gap(ui::px(task_preview ? m.checkbox_gap : m.sidebar_icon_gap))
            .flex()
            .flex_row()
            .items_center()
            .rounded(ui::px(6))
            .bg(task_preview ? palette.drag : palette.project_drag)
            .shadow({ ui::BoxShadow { ui::hsla(0, 0, 0, 0.06F), { ui::px(0), ui::px(1) }, ui::px(2) },
                      ui::BoxShadow { ui::hsla(0, 0, 0, 0.10F), { ui::px(0), ui::px(8) }, ui::px(20) } });
    if (task_preview) {
        // A copy, so the palette keeps its border colour. The alpha is scaled, not set: a border
        // at 0.4 gives a ring at 0.3.
        ui::Hsla ring = palette.border;
        ring.a *= 0.75F;
        row = std::move(row).child(ui::div()
                                       .size(ui::px(13))
                                       .flex_shrink_0()
                                       .rounded(ui::px(3.2F))
                                       .bg(palette.background)
                                       .border(ui::px(1.2F))
                                       .border_color(ring));
    } else if (project_icon) {
        row = std::move(row).child(ui::svg()
                                       .path("icons/sidebar-project.svg")
                                       .size(ui::px(16))
                                       .flex_shrink_0()
                                       .text_color(palette.icon));
    } else {
        // An empty box as wide as the icon, so the title starts at the same place with or without
        // one.
        row = std::move(row).child(ui::div().w(ui::px(16)).flex_shrink_0());
    }
    // The zero minimum width on both boxes lets them shrink below the title's own width. Without
    // it a long title would not be cut short but would push the accessories and the badge out of
    // the row.
    ui::Div content = ui::div().min_w(ui::px(0)).flex().flex_row().items_center().child(
        ui::div().min_w(ui::px(0)).whitespace_nowrap().truncate().child(title));
    if (has_link || has_notes) {
        // These icons do not shrink, so when space is short it is the title that gives way.
        ui::Div accessories =
            ui::div().flex_shrink_0().flex().flex_row().items_center().gap(ui::px(4)).ml(ui::px(m.link_gap));
        if (has_notes) {
            accessories =
                std::move(accessories)
                    .child(ui::svg().path("icons/document.svg").size(ui::px(13)).text_color(palette.link));
        }
        if (has_link) {
            accessories =
                std::move(accessories)
                    .child(ui::svg().path("icons/link.svg").size(ui::px(14)).text_color(palette.link));
        }
        content = std::move(content).child(std::move(accessories));
    }
    row = std::move(row).child(std::move(content));
    if (count > 1) {
        row = std::move(row).child(badge(count, palette));
    }
    return ui::into_any_element(std::move(outer)
                                    .pl(ui::px(task_preview ? 18 : 6))
                                    .pt(ui::px(task_preview ? 6 : 4))
                                    .child(std::move(row)));
}

} // namespace quenza
