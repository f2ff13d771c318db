/*
 * Bridges a text field's stored scroll geometry to a bar element built anew in each prepaint.
 * Layout lets the element fill its container without taking part in the flow. Prepaint reads the
 * field, brings the scroll handle in line and builds the bar, and paint draws what prepaint left
 * in `m_bar`, so the two must run in that order.
 */
#include "velloc/input/editor_scrollbar.h"

#include <cmath>

#include "velloc/input/input_state.h"

namespace velloc {

namespace {

// Not-a-number counts as different.
bool differs(ui::Point<ui::Pixels> a, ui::Point<ui::Pixels> b) {
    return !(a.x.value == b.x.value) || !(a.y.value == b.y.value);
}

} // namespace

ui::LayoutId EditorScrollbar::request_layout(ui::ElementContext& cx) {
    ui::LayoutStyle style;
    style.position = ui::Position::Absolute;
    style.size = { ui::Length::percent(100), ui::Length::percent(100) };
    return cx.request_layout(style);
}

void EditorScrollbar::prepaint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    // Cleared first, so that an early return below leaves paint nothing to draw instead of the
    // previous bar.
    m_bar = {};
    auto field = m_state.upgrade();
    const auto* factory = cx.app().try_global<EditorScrollbarFactory>();
    if (!field || !factory || !factory->make) {
        return;
    }
    const InputBaseState& s = field->read(cx.app());
    if (!s.text_layout.scrollbar) {
        return;
    }
    ScrollbarGeometry geometry = *s.text_layout.scrollbar;
    ui::ScrollHandle handle = s.scroll_handle;
    // Done before the bar is built from the handle, so that it starts from the offset the text was
    // laid out with.
    if (differs(handle.offset(), geometry.scroll_offset)) {
        handle.set_offset(geometry.scroll_offset);
    }
    m_bar = factory->make(handle, geometry.area,
                          { ui::px(geometry.content_width), ui::px(geometry.content_height) },
                          geometry.soft_wrap);
    if (m_bar) {
        m_bar.prepaint_as_root(geometry.area.origin,
                               { ui::AvailableSpace::definite(geometry.area.size.width),
                                 ui::AvailableSpace::definite(geometry.area.size.height) },
                               cx);
    }
}

void EditorScrollbar::paint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    if (m_bar) {
        m_bar.paint(cx);
    }
}

} // namespace velloc
