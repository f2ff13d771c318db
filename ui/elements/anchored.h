#pragma once

// `anchored()`: children laid out out of the normal flow (they take no room in their parent)
// at a window position, by default where the element would have been; moved back inside
// the window when they would stick out of it.

#include <vector>

#include "ui/elements/element_context.h"

namespace ui {

enum class AnchorCorner { TopLeft, TopRight, BottomLeft, BottomRight };

class Anchored final : public Element {
public:
    // The anchor point in window coordinates.
    Anchored&& position(Point<Pixels> point) && {
        m_position = point;
        return std::move(*this);
    }
    // Which corner of the children's box sits on the anchor point.
    Anchored&& anchor(AnchorCorner corner) && {
        m_corner = corner;
        return std::move(*this);
    }
    template<IntoElement E> Anchored&& child(E&& element) && {
        m_children.push_back(into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override;
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

private:
    std::optional<Point<Pixels>> m_position;
    AnchorCorner m_corner { AnchorCorner::TopLeft };
    std::vector<AnyElement> m_children;
};

inline Anchored anchored() {
    return Anchored();
}

} // namespace ui
