/*
 * Places a group of children as one box beside an anchor point. request_layout() registers the
 * children, prepaint() joins their laid-out bounds into a box, asks place_anchored() for its final
 * spot and shifts them all by one offset, and paint() then draws them. place_anchored() is plain
 * geometry that treats the two axes separately: pick a corner, push the box inside, then round.
 */
#include "ui/elements/anchored.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

enum class Axis { Horizontal, Vertical };

// A corner centred on the axis returns unchanged, which tells place_anchored() that there is
// nothing to flip to.
AnchorCorner flipped(AnchorCorner corner, Axis axis) {
    using enum AnchorCorner;
    if (axis == Axis::Horizontal) {
        switch (corner) {
        case TopLeft:
            return TopRight;
        case TopRight:
            return TopLeft;
        case BottomLeft:
            return BottomRight;
        case BottomRight:
            return BottomLeft;
        case LeftCenter:
            return RightCenter;
        case RightCenter:
            return LeftCenter;
        case TopCenter:
        case BottomCenter:
            return corner;
        }
    }
    switch (corner) {
    case TopLeft:
        return BottomLeft;
    case BottomLeft:
        return TopLeft;
    case TopRight:
        return BottomRight;
    case BottomRight:
        return TopRight;
    case TopCenter:
        return BottomCenter;
    case BottomCenter:
        return TopCenter;
    case LeftCenter:
    case RightCenter:
        return corner;
    }
    return corner;
}

// How far the box's corner lies from its origin, as a fraction of its size.
Point<float> corner_fraction(AnchorCorner corner) {
    using enum AnchorCorner;
    switch (corner) {
    case TopLeft:
        return { 0, 0 };
    case TopRight:
        return { 1, 0 };
    case BottomLeft:
        return { 0, 1 };
    case BottomRight:
        return { 1, 1 };
    case TopCenter:
        return { 0.5f, 0 };
    case BottomCenter:
        return { 0.5f, 1 };
    case LeftCenter:
        return { 0, 0.5f };
    case RightCenter:
        return { 1, 0.5f };
    }
    return {};
}

// A box 40 wide held by its TopRight corner at x 100 starts at 100 - 40 * 1 = 60.
Point<Pixels> origin_for(AnchorCorner corner, Point<Pixels> point, Size<Pixels> size) {
    Point<float> f = corner_fraction(corner);
    return { point.x - size.width * f.x, point.y - size.height * f.y };
}

// How much of [start, start + extent) lies outside [near, far].
float overflow(float start, float extent, float near, float far) {
    // Both sides add up: start -5 and extent 120 within 0 to 100 give 5 + 15 = 20.
    return std::max(0.0f, near - start) + std::max(0.0f, start + extent - far);
}

float keep_inside(float start, float extent, float near, float far) {
    // The far edge comes first so that the near edge wins: within 0 to 100, a box 30 wide at 90
    // moves to 80, while one 150 wide goes to -50 and then back to 0.
    if (start + extent > far) {
        start -= start + extent - far;
    }
    return std::max(start, near);
}

} // namespace

AnchoredPlacement place_anchored(Point<Pixels> anchor, Size<Pixels> size, const AnchoredOptions& options,
                                 Bounds<Pixels> window) {
    float margin = options.margin.value;
    float near_x = window.left().value + margin;
    float near_y = window.top().value + margin;
    // Margins that together exceed the window would put far before near; the range then shrinks to
    // a point at the near edge.
    float far_x = std::max(near_x, window.right().value - margin);
    float far_y = std::max(near_y, window.bottom().value - margin);
    float w = size.width.value;
    float h = size.height.value;

    AnchorCorner corner = options.corner;
    Point<Pixels> offset = options.offset;
    Point<Pixels> origin = origin_for(corner, anchor + offset, size);
    if (options.fit == AnchoredFitMode::SwitchAnchor) {
        float outside_x = overflow(origin.x.value, w, near_x, far_x);
        AnchorCorner across = flipped(corner, Axis::Horizontal);
        if (outside_x > 0 && across != corner) {
            Point<Pixels> mirrored { -offset.x, offset.y };
            Point<Pixels> other = origin_for(across, anchor + mirrored, size);
            // With x from 0 to 100, anchor 90, offset 4 and width 40, TopLeft starts at 94 and
            // overflows by 34. TopRight with offset -4 starts at 46 and overflows by 0, so it
            // wins. A tie keeps the requested corner.
            if (overflow(other.x.value, w, near_x, far_x) < outside_x) {
                corner = across;
                offset = mirrored;
                origin.x = other.x;
            }
        }
        float outside_y = overflow(origin.y.value, h, near_y, far_y);
        AnchorCorner down = flipped(corner, Axis::Vertical);
        if (outside_y > 0 && down != corner) {
            Point<Pixels> mirrored { offset.x, -offset.y };
            // Starts from the corner the horizontal step settled on, so both axes can flip, as
            // from TopLeft to BottomRight. Only y is taken from the result, leaving x as decided.
            Point<Pixels> other = origin_for(down, anchor + mirrored, size);
            if (overflow(other.y.value, h, near_y, far_y) < outside_y) {
                corner = down;
                origin.y = other.y;
            }
        }
    }
    // Whole pixels keep borders and text crisp; halves go away from zero.
    origin.x = px(std::round(keep_inside(origin.x.value, w, near_x, far_x)));
    origin.y = px(std::round(keep_inside(origin.y.value, h, near_y, far_y)));
    return { { origin, size }, corner };
}

LayoutId Anchored::request_layout(ElementContext& cx) {
    std::vector<LayoutId> ids;
    ids.reserve(m_children.size());
    for (AnyElement& child : m_children) {
        ids.push_back(child.request_layout(cx));
    }
    LayoutStyle style;
    style.position = Position::Absolute;
    return cx.request_layout(style, ids);
}

void Anchored::prepaint(Bounds<Pixels> bounds, ElementContext& cx) {
    // Cleared first so that placement() is empty, not stale, when there are no children.
    m_placement.reset();
    if (m_children.empty()) {
        return;
    }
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
    Point<Pixels> anchor = bounds.origin;
    if (m_position) {
        anchor = m_position_mode == AnchoredPositionMode::Window ? *m_position : bounds.origin + *m_position;
    }
    m_placement = place_anchored(anchor, box.size, m_options, { {}, cx.viewport_size() });
    // Subtracting the box's own origin keeps the children's spacing: with the box at 10 and its
    // place at 200, the shift is 190, so a child at 30 lands on 220.
    cx.with_absolute_element_offset(m_placement->bounds.origin - box.origin, [&] {
        for (AnyElement& child : m_children) {
            child.prepaint(cx);
        }
    });
}

// The bounds go unused because prepaint() has already positioned the children.
void Anchored::paint(Bounds<Pixels>, ElementContext& cx) {
    for (AnyElement& child : m_children) {
        child.paint(cx);
    }
}

} // namespace ui
