#pragma once

// An invisible overlay that turns wheel and trackpad events over an area into scroll offsets
// of a scroll handle on one axis, for containers that do not scroll by themselves. Above all
// `scrollable_mask::horizontal_scroll_area` gives wide content (rich-text tables) a horizontal
// scroll area while vertical gestures keep scrolling the page around it: an event that
// changes nothing is left to the elements behind.

#include <optional>

#include "ui/elements/div.h"
#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "velloc/scroll_axis_lock.h"

namespace velloc {

enum class MaskAxis : uint8_t { Vertical, Horizontal };

class ScrollableMask final : public ui::Element {
public:
    ScrollableMask(std::optional<ui::ElementId> id, ui::ScrollHandle handle, MaskAxis axis)
        : m_id(std::move(id)), m_handle(std::move(handle)), m_axis(axis) {}

    ScrollableMask&& outline(ui::Hsla color) && {
        m_outline = color;
        return std::move(*this);
    }

    // What one wheel event does to `offset` (line deltas scale by `line_height`); none when
    // nothing changes and the event passes on.
    static std::optional<ui::Point<ui::Pixels>> scrolled(MaskAxis axis, const ui::ScrollHandle& handle,
                                                         ui::ScrollDelta delta, float line_height);

    const ui::ElementId* element_id() const override { return m_id ? &*m_id : nullptr; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    std::optional<ui::ElementId> m_id;
    ui::ScrollHandle m_handle;
    MaskAxis m_axis;
    std::optional<ui::Hsla> m_outline;
    ui::Hitbox m_hitbox {};
};

namespace scrollable_mask {

// `content` in a container of the parent's width that clips and follows `handle`, with a
// horizontal mask over it. `style` applies to the inner container.
ui::Div horizontal_scroll_area(ui::ElementId id, const ui::ScrollHandle& handle,
                               const ui::StyleRefinement& style, ui::AnyElement content);

} // namespace scrollable_mask

} // namespace velloc
