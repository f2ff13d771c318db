#pragma once

// Where a popup menu's submenu goes: beside the row that opened it, on the right of the parent
// menu when it fits there, else on its left, else on the side with more room, kept inside the
// window. The element fills the row (it goes in the row, inside a `deferred`, so that the
// submenu paints and takes the pointer above its parent wherever the two must overlap) and lays
// its child out at its own content size.

#include "ui/elements/element_context.h"

namespace kit {

struct SubmenuGeometry {
    // The row that opened the submenu, and how far the parent menu's edges lie outside it.
    ui::Bounds<ui::Pixels> row;
    float parent_inset_px { 0 };
    // The submenu's own inset from its edge to its first row, so the rows line up.
    float child_inset_px { 0 };
    float window_margin_px { 0 };
};

ui::Point<ui::Pixels> place_submenu(const SubmenuGeometry& geometry, ui::Size<ui::Pixels> size,
                                    ui::Size<ui::Pixels> window);

class SubmenuAnchor final : public ui::Element {
public:
    SubmenuAnchor(ui::AnyElement child, float parent_inset_px, float child_inset_px, float window_margin_px)
        : m_child(std::move(child)), m_parent_inset_px(parent_inset_px), m_child_inset_px(child_inset_px),
          m_window_margin_px(window_margin_px) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    ui::AnyElement m_child;
    float m_parent_inset_px;
    float m_child_inset_px;
    float m_window_margin_px;
};

} // namespace kit
