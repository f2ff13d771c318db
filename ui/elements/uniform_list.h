#pragma once

// A scrolling list of rows of one height that builds only the rows in view: the first row
// is measured at the list's width, then `render(range, Window&, App&)` makes the visible
// ones each frame. It scrolls under the wheel like a scroll container and shares its
// position through a `ScrollHandle` (`scroll_to_item` included).

#include <functional>
#include <vector>

#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "ui/elements/style_refinement.h"

namespace ui {

struct ItemRange {
    size_t start { 0 };
    size_t end { 0 };
};

class UniformList final : public Element, public Styled<UniformList> {
public:
    using RenderItems = std::function<std::vector<AnyElement>(ItemRange, Window&, App&)>;

    UniformList(ElementId id, size_t item_count, RenderItems render)
        : m_id(std::move(id)), m_item_count(item_count), m_render(std::move(render)) {}

    StyleRefinement& style_refinement() { return m_refinement; }
    UniformList&& track_scroll(const ScrollHandle& handle) && {
        m_handle = handle;
        return std::move(*this);
    }

    const ElementId* element_id() const override { return &m_id; }
    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds<Pixels> bounds, ElementContext& cx) override;
    void paint(Bounds<Pixels> bounds, ElementContext& cx) override;

private:
    ElementId m_id;
    size_t m_item_count;
    RenderItems m_render;
    std::optional<ScrollHandle> m_handle;
    StyleRefinement m_refinement;
    Style m_style;
    std::shared_ptr<ScrollHandle::State> m_scroll;
    std::vector<AnyElement> m_items;
    std::optional<Hitbox> m_hitbox;
};

template<typename F> UniformList uniform_list(ElementId id, size_t item_count, F render) {
    return UniformList(std::move(id), item_count, std::move(render));
}

} // namespace ui
