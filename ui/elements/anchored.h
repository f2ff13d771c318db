#pragma once

// `anchored()`: children laid out out of the normal flow (they take no room in their parent)
// with one corner of their box on an anchor point, by default where the element would have
// been. Menus, popovers and tooltips sit in one, usually inside a `deferred` so that they
// paint on top and escape the clips around them:
//
//     deferred(anchored().position(menu_point).offset({ px(0), px(4) }).child(menu))
//
// A box that would leave the window flips to the other side of the anchor on that axis
// (the offset flips with it) when that leaves less of it outside; what still sticks out is
// then pushed back inside, the near edge winning when the box is larger than the window.
// `snap_to_window()` only pushes back; a margin keeps the box that far from the edges.

#include <vector>

#include "ui/elements/element_context.h"

namespace ui {

// The point of the children's box that lands on the anchor.
enum class AnchorCorner {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    TopCenter,
    BottomCenter,
    LeftCenter,
    RightCenter,
};

enum class AnchoredFitMode {
    // Flip to the other side of the anchor where that fits better, then keep inside.
    SwitchAnchor,
    // Keep inside without flipping.
    SnapToWindow,
};

enum class AnchoredPositionMode {
    // `position` is in window coordinates.
    Window,
    // `position` is relative to where the element was laid out.
    Local,
};

struct AnchoredOptions {
    AnchorCorner corner { AnchorCorner::TopLeft };
    Point<Pixels> offset {};
    AnchoredFitMode fit { AnchoredFitMode::SwitchAnchor };
    // Kept free between the box and the window's edges.
    Pixels margin {};
};

struct AnchoredPlacement {
    Bounds<Pixels> bounds;
    // The corner used after flipping.
    AnchorCorner corner { AnchorCorner::TopLeft };
};

// Where a box of `size` goes for an anchor point inside `window` (whole logical pixels).
AnchoredPlacement place_anchored(Point<Pixels> anchor, Size<Pixels> size, const AnchoredOptions& options,
                                 Bounds<Pixels> window);

class Anchored final : public Element {
public:
    Anchored&& position(Point<Pixels> point) && {
        m_position = point;
        return std::move(*this);
    }
    Anchored&& position_mode(AnchoredPositionMode mode) && {
        m_position_mode = mode;
        return std::move(*this);
    }
    Anchored&& anchor(AnchorCorner corner) && {
        m_options.corner = corner;
        return std::move(*this);
    }
    // Added to the anchor point; mirrored on an axis where the box flips.
    Anchored&& offset(Point<Pixels> offset) && {
        m_options.offset = offset;
        return std::move(*this);
    }
    Anchored&& snap_to_window() && {
        m_options.fit = AnchoredFitMode::SnapToWindow;
        return std::move(*this);
    }
    Anchored&& snap_to_window_with_margin(Pixels margin) && {
        m_options.fit = AnchoredFitMode::SnapToWindow;
        m_options.margin = margin;
        return std::move(*this);
    }
    Anchored&& margin(Pixels margin) && {
        m_options.margin = margin;
        return std::move(*this);
    }
    template<IntoElement E> Anchored&& child(E&& element) && {
        m_children.push_back(into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override;
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

    // Where the children went in the last prepaint.
    const std::optional<AnchoredPlacement>& placement() const { return m_placement; }

private:
    std::optional<Point<Pixels>> m_position;
    AnchoredPositionMode m_position_mode { AnchoredPositionMode::Window };
    AnchoredOptions m_options;
    std::vector<AnyElement> m_children;
    std::optional<AnchoredPlacement> m_placement;
};

inline Anchored anchored() {
    return Anchored();
}

} // namespace ui
