#pragma once

// Floats its children next to an anchor and keeps them inside the window. Anchored to a
// rectangle it takes a side, an alignment along that side and a gap, and flips to the opposite
// side when the preferred one lacks room; anchored to a point it puts a corner or an edge
// midpoint of the children on it. It takes no room in its parent's layout. The window insets
// are 0: the system draws the decorations.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"

namespace velloc {

enum class Side : uint8_t { Top, Bottom, Left, Right };
enum class Align : uint8_t { Start, Center, End };
enum class AnchorCorner : uint8_t {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    TopCenter,
    BottomCenter,
    LeftCenter,
    RightCenter
};
enum class PositionerAnchor : uint8_t { Rect, Point };

struct Placement {
    ui::Point<ui::Pixels> origin;
    ui::Size<ui::Pixels> size;
    std::optional<Side> side;
};

// Where children of `size` go in a `viewport`, keeping `margin` from its edges.
Placement place_at_rect(ui::Bounds<ui::Pixels> anchor, std::optional<Side> side, Align align, float gap,
                        ui::Size<ui::Pixels> size, ui::Size<ui::Pixels> viewport, float margin);
Placement place_at_point(ui::Point<ui::Pixels> point, AnchorCorner corner, ui::Size<ui::Pixels> size,
                         ui::Size<ui::Pixels> viewport, float margin);

class Positioner final : public ui::Element {
public:
    static Positioner rect(ui::Bounds<ui::Pixels> anchor, std::optional<Side> side = {},
                           Align align = Align::Center);
    static Positioner point(ui::Point<ui::Pixels> point, AnchorCorner corner = AnchorCorner::TopLeft);

    template<ui::IntoElement E> Positioner&& child(E&& element) && {
        m_children.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }
    Positioner&& gap(float px) && {
        m_gap = px;
        return std::move(*this);
    }
    Positioner&& margin(float px) && {
        m_margin = px;
        return std::move(*this);
    }
    // Read anew at every layout pass in point anchoring.
    Positioner&& shared_point(std::shared_ptr<ui::Point<ui::Pixels>> cell) && {
        m_shared_point = std::move(cell);
        return std::move(*this);
    }
    Positioner&& on_placed(std::function<void(const Placement&)> callback) && {
        m_on_placed = std::move(callback);
        return std::move(*this);
    }
    // Blocks the mouse from the elements beneath the placed children.
    Positioner&& with_hitbox() && {
        m_hitbox = true;
        return std::move(*this);
    }

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    std::vector<ui::AnyElement> m_children;
    PositionerAnchor m_kind { PositionerAnchor::Rect };
    std::optional<Side> m_side;
    AnchorCorner m_corner { AnchorCorner::TopLeft };
    Align m_align { Align::Center };
    ui::Bounds<ui::Pixels> m_anchor {};
    float m_gap { 0 };
    std::shared_ptr<ui::Point<ui::Pixels>> m_shared_point;
    std::function<void(const Placement&)> m_on_placed;
    float m_margin { 0 };
    bool m_hitbox { false };
    std::vector<ui::LayoutId> m_child_ids;
};

} // namespace velloc
