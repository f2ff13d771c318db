/*
 * Places a submenu beside the row that opened it and draws it there. The anchor first asks for an
 * absolute layout that covers the row, so prepaint receives the row's bounds. Prepaint then
 * measures the child as a layout root of its own, has place_submenu turn that size into a window
 * position and prepaints the child there; paint only passes on. The child has to be measured
 * first, since its width decides the side.
 */
#include "kit/submenu_anchor.h"

#include <algorithm>
#include <cmath>

namespace kit {

ui::Point<ui::Pixels> place_submenu(const SubmenuGeometry& geometry, ui::Size<ui::Pixels> size,
                                    ui::Size<ui::Pixels> window) {
    float w = size.width.value;
    float h = size.height.value;
    float near = geometry.window_margin_px;
    float far_x = std::max(near, window.width.value - geometry.window_margin_px);
    float far_y = std::max(near, window.height.value - geometry.window_margin_px);
    // Each side covers only the parent's border, never its rows.
    float on_right = geometry.row.right().value + geometry.parent_inset_px - 1;
    // For a row from 200 to 380, an inset of 4 and w = 120 this gives 77: the submenu ends at 197,
    // one pixel over the parent's edge at 196.
    float on_left = geometry.row.left().value - geometry.parent_inset_px + 1 - w;
    float x;
    if (on_right + w <= far_x) {
        x = on_right;
    } else if (on_left >= near) {
        x = on_left;
    } else {
        float room_right = far_x - on_right;
        float room_left = (on_left + w) - near;
        x = room_right >= room_left ? on_right : on_left;
        // The lower limit comes last, so a submenu wider than the window keeps its left edge at
        // the margin and overflows on the right.
        x = std::max(std::min(x, far_x - w), near);
    }
    float y = geometry.row.top().value - geometry.child_inset_px;
    y = std::max(std::min(y, far_y - h), near);
    return { ui::px(std::round(x)), ui::px(std::round(y)) };
}

ui::LayoutId SubmenuAnchor::request_layout(ui::ElementContext& cx) {
    ui::LayoutStyle style;
    style.position = ui::Position::Absolute;
    style.inset = { ui::Length::px(0), ui::Length::px(0), ui::Length::px(0), ui::Length::px(0) };
    return cx.request_layout(style);
}

void SubmenuAnchor::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    ui::Size<ui::Pixels> size =
        m_child.layout_as_root({ ui::AvailableSpace::max_content(), ui::AvailableSpace::max_content() }, cx);
    SubmenuGeometry geometry { bounds, m_parent_inset_px, m_child_inset_px, m_window_margin_px };
    m_child.prepaint_at(place_submenu(geometry, size, cx.viewport_size()), cx);
}

void SubmenuAnchor::paint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    m_child.paint(cx);
}

} // namespace kit
