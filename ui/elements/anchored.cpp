#include "ui/elements/anchored.h"

#include <algorithm>

namespace ui {

LayoutId Anchored::request_layout(ElementContext& cx) {
    std::vector<LayoutId> ids;
    for (AnyElement& child : m_children) {
        ids.push_back(child.request_layout(cx));
    }
    LayoutStyle style;
    style.position = Position::Absolute;
    return cx.request_layout(style, ids);
}

void Anchored::prepaint(Bounds<Pixels> bounds, ElementContext& cx) {
    // The children's box, relative to this node.
    Bounds<Pixels> box;
    bool first = true;
    for (AnyElement& child : m_children) {
        Bounds<Pixels> b = cx.layout_engine().layout(*child.layout_id()).bounds;
        box = first ? b
                    : Bounds<Pixels>::from_corners(
                          { std::min(box.left(), b.left()), std::min(box.top(), b.top()) },
                          { std::max(box.right(), b.right()), std::max(box.bottom(), b.bottom()) });
        first = false;
    }
    Point<Pixels> anchor = m_position.value_or(bounds.origin);
    Point<Pixels> origin = anchor;
    if (m_corner == AnchorCorner::TopRight || m_corner == AnchorCorner::BottomRight) {
        origin.x = anchor.x - box.size.width;
    }
    if (m_corner == AnchorCorner::BottomLeft || m_corner == AnchorCorner::BottomRight) {
        origin.y = anchor.y - box.size.height;
    }
    Size<Pixels> viewport = cx.viewport_size();
    origin.x = std::max(Pixels(), std::min(origin.x, viewport.width - box.size.width));
    origin.y = std::max(Pixels(), std::min(origin.y, viewport.height - box.size.height));
    cx.with_absolute_element_offset(origin - box.origin, [&] {
        for (AnyElement& child : m_children) {
            child.prepaint(cx);
        }
    });
}

void Anchored::paint(Bounds<Pixels>, ElementContext& cx) {
    for (AnyElement& child : m_children) {
        child.paint(cx);
    }
}

} // namespace ui
