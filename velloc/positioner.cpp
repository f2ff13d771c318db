/*
 * Works out where floating children go and shifts them there. request_layout records the
 * children's layout ids; prepaint, which must follow it, joins their bounds into one size, gets an
 * origin from place_at_rect or place_at_point and offsets the children by the difference from
 * their laid-out position. Both placement functions finish in keep_inside, so staying within the
 * margins wins over side, alignment and gap.
 */
#include "velloc/positioner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velloc {

using ui::Pixels;

namespace {

struct Limits {
    float near_x, near_y, far_x, far_y;
};

Limits limits(ui::Size<Pixels> viewport, float margin) {
    // No client-side decorations: every window inset is 0.
    Limits l { margin, margin, viewport.width.value - margin, viewport.height.value - margin };
    // In a viewport narrower than two margins the far limit would fall before the near one: width
    // 100 with margin 60 gives 40, raised here to 60.
    l.far_x = std::max(l.far_x, l.near_x);
    l.far_y = std::max(l.far_y, l.near_y);
    return l;
}

// Corrects the far edge first and the near edge last, so content too large for the room keeps its
// start in view and overflows at the far end. Origin 80, size 50 and far 92 move the origin back
// by 38 to 42.
void keep_inside(float& origin, float size, float near, float far) {
    if (origin + size > far) {
        origin -= origin + size - far;
    }
    if (origin < near) {
        origin = near;
    }
}

// The side is passed on as chosen, even when the clamping moves the children away from it.
Placement keep_inside(float x, float y, ui::Size<Pixels> size, const Limits& l, std::optional<Side> side) {
    keep_inside(x, size.width.value, l.near_x, l.far_x);
    keep_inside(y, size.height.value, l.near_y, l.far_y);
    return { { Pixels(x), Pixels(y) }, size, side };
}

} // namespace

Placement place_at_rect(ui::Bounds<Pixels> anchor, std::optional<Side> preferred, Align align, float gap,
                        ui::Size<Pixels> size, ui::Size<Pixels> viewport, float margin) {
    Limits l = limits(viewport, margin);
    float x = anchor.origin.x.value, y = anchor.origin.y.value;
    float w = anchor.size.width.value, h = anchor.size.height.value;
    float W = size.width.value, H = size.height.value;
    // Room is floored at 0 for an anchor that reaches past the limits.
    float below = std::max(l.far_y - (y + h), 0.0f);
    float right = std::max(l.far_x - (x + w), 0.0f);
    float above = std::max(y - l.near_y, 0.0f);
    float left = std::max(x - l.near_x, 0.0f);

    Side side = preferred.value_or(Side::Top);
    switch (side) {
    case Side::Top:
        // The preferred side wins if the children fit, then the opposite one, then the roomier.
        // With H 150, 50 above and 120 below, neither fits and Bottom is taken; for Top and Bottom
        // a tie goes to Bottom.
        side = H <= above ? Side::Top : H <= below ? Side::Bottom : below >= above ? Side::Bottom : Side::Top;
        break;
    case Side::Bottom:
        side = H <= below ? Side::Bottom : H <= above ? Side::Top : below >= above ? Side::Bottom : Side::Top;
        break;
    case Side::Left:
        // Unlike the vertical pair, a tie here stays on the preferred side.
        side = W <= left ? Side::Left : W <= right ? Side::Right : left < right ? Side::Right : Side::Left;
        break;
    case Side::Right:
        side = W <= right ? Side::Right : W <= left ? Side::Left : right < left ? Side::Left : Side::Right;
        break;
    }
    bool vertical = side == Side::Top || side == Side::Bottom;
    // Aligns along the anchor's edge. For an anchor at 40 of length 100 and children of extent 60,
    // Start gives 40, Center 60 and End 80.
    auto cross = [&](float start, float length, float extent) {
        switch (align) {
        case Align::Start:
            return start;
        case Align::End:
            return start + length - extent;
        case Align::Center:
            break;
        }
        return start + length / 2 - extent / 2;
    };
    float ox = 0, oy = 0;
    if (vertical) {
        ox = cross(x, w, W);
        // The origin is the children's top left corner, so above the anchor their own height comes
        // off too: y 200, H 80 and gap 4 give 116.
        oy = side == Side::Top ? y - H - gap : y + h + gap;
    } else {
        oy = cross(y, h, H);
        ox = side == Side::Left ? x - W - gap : x + w + gap;
    }
    return keep_inside(ox, oy, size, l, side);
}

Placement place_at_point(ui::Point<Pixels> p, AnchorCorner corner, ui::Size<Pixels> size,
                         ui::Size<Pixels> viewport, float margin) {
    float W = size.width.value, H = size.height.value;
    float x = p.x.value, y = p.y.value;
    // The named corner of the children must land on p, so the origin moves back by that corner's
    // distance from the top left.
    switch (corner) {
    case AnchorCorner::TopLeft:
        break;
    case AnchorCorner::TopRight:
        x -= W;
        break;
    case AnchorCorner::BottomLeft:
        y -= H;
        break;
    case AnchorCorner::BottomRight:
        x -= W;
        y -= H;
        break;
    case AnchorCorner::TopCenter:
        x -= W / 2;
        break;
    case AnchorCorner::BottomCenter:
        x -= W / 2;
        y -= H;
        break;
    case AnchorCorner::LeftCenter:
        y -= H / 2;
        break;
    case AnchorCorner::RightCenter:
        x -= W;
        y -= H / 2;
        break;
    }
    return keep_inside(x, y, size, limits(viewport, margin), std::nullopt);
}

Positioner Positioner::rect(ui::Bounds<Pixels> anchor, std::optional<Side> side, Align align) {
    Positioner p;
    p.m_kind = PositionerAnchor::Rect;
    p.m_anchor = anchor;
    p.m_side = side;
    p.m_align = align;
    return p;
}

Positioner Positioner::point(ui::Point<Pixels> point, AnchorCorner corner) {
    Positioner p;
    p.m_kind = PositionerAnchor::Point;
    // The point is kept as the origin of an empty rectangle, so both kinds of anchor share one
    // field.
    p.m_anchor = { point, {} };
    p.m_corner = corner;
    return p;
}

ui::LayoutId Positioner::request_layout(ui::ElementContext& cx) {
    // Ids from an earlier pass must go, or prepaint would measure them as well.
    m_child_ids.clear();
    for (ui::AnyElement& child : m_children) {
        m_child_ids.push_back(child.request_layout(cx));
    }
    ui::LayoutStyle style;
    style.position = ui::Position::Absolute;
    style.display = ui::LayoutDisplay::Flex;
    return cx.request_layout(style, m_child_ids);
}

void Positioner::prepaint(ui::Bounds<Pixels> bounds, ui::ElementContext& cx) {
    // Without children the minimum would stay at the largest float and the size would mean
    // nothing. The callback and the hitbox are skipped too.
    if (m_children.empty()) {
        return;
    }
    constexpr float huge = std::numeric_limits<float>::max();
    float min_x = huge, min_y = huge, max_x = 0, max_y = 0;
    for (ui::LayoutId id : m_child_ids) {
        ui::Bounds<Pixels> b = cx.layout_bounds(id);
        min_x = std::min(min_x, b.origin.x.value);
        min_y = std::min(min_y, b.origin.y.value);
        max_x = std::max(max_x, b.right().value);
        max_y = std::max(max_y, b.bottom().value);
    }
    // One box around all the children: spans of 10 to 60 and 60 to 90 give a width of 80.
    ui::Size<Pixels> size { Pixels(max_x - min_x), Pixels(max_y - min_y) };
    ui::Size<Pixels> viewport = cx.viewport_size();
    Placement placement = m_kind == PositionerAnchor::Rect
                              ? place_at_rect(m_anchor, m_side, m_align, m_gap, size, viewport, m_margin)
                              : place_at_point(m_shared_point ? *m_shared_point : m_anchor.origin, m_corner,
                                               size, viewport, m_margin);
    // The callback and the hitbox get the unrounded placement; only the offset of the children is
    // rounded, so they may differ by up to half a pixel.
    if (m_on_placed) {
        m_on_placed(placement);
    }
    if (m_hitbox) {
        cx.insert_hitbox({ placement.origin, placement.size }, ui::HitboxBehavior::BlockMouse);
    }
    // Halves round away from zero.
    ui::Point<Pixels> offset { Pixels(std::round(placement.origin.x.value - bounds.origin.x.value)),
                               Pixels(std::round(placement.origin.y.value - bounds.origin.y.value)) };
    auto prepaint_children = [&] {
        for (ui::AnyElement& child : m_children) {
            child.prepaint(cx);
        }
    };
    // The offset is relative to where layout put the box: a placement at 116.4 with bounds at 16
    // shifts by 100.
    if (offset == ui::Point<Pixels> {}) {
        prepaint_children();
    } else {
        cx.with_element_offset(offset, prepaint_children);
    }
}

// Nothing is shifted here; the offset is applied in prepaint alone.
void Positioner::paint(ui::Bounds<Pixels>, ui::ElementContext& cx) {
    for (ui::AnyElement& child : m_children) {
        child.paint(cx);
    }
}

} // namespace velloc
