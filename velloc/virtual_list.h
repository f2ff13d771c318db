#pragma once

// A long list of items of known sizes that builds elements only for the items in view (plus
// one beyond the end of the viewport). The owner gives every item's size up front and a
// function that renders a range of items; the list places them along one axis, scrolls
// through a `VirtualListScrollHandle` (offsets 0 at the start, negative when scrolled) and
// can bring an item into view. When item sizes change, the first visible item keeps its place
// on screen. Given room the list fills it; in a container sized by its content (a popup) it
// takes its content's size. Its handle also drives an overlay `Scrollbar`.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/elements/scroll_handle.h"
#include "velloc/scrollbar.h"

namespace velloc {

enum class VirtualListAxis : uint8_t { Vertical, Horizontal };
// Least movement, or centred.
enum class ScrollStrategy : uint8_t { Nearest, Center };

class VirtualListScrollHandle {
public:
    struct DeferredScroll {
        size_t index { 0 };
        size_t offset { 0 };
        ScrollStrategy strategy { ScrollStrategy::Nearest };
    };
    struct State {
        std::optional<DeferredScroll> deferred_scroll;
        size_t items_count { 0 };
        std::optional<ui::Size<ui::Pixels>> last_size;
        VirtualListAxis axis { VirtualListAxis::Vertical };
    };

    VirtualListScrollHandle() : m_state(std::make_shared<State>()) {}

    // Takes effect at the next prepaint; an index past the end is dropped.
    void scroll_to_item(size_t index, ScrollStrategy strategy) {
        m_state->deferred_scroll = { index, 0, strategy };
    }
    const ui::ScrollHandle& scroll_handle() const { return m_scroll; }
    ui::Point<ui::Pixels> offset() const { return m_scroll.offset(); }
    void set_offset(ui::Point<ui::Pixels> offset) const { m_scroll.set_offset(offset); }
    State& state() const { return *m_state; }
    // As a scroll source for an overlay scrollbar.
    std::shared_ptr<ScrollbarHandle> scrollbar_handle() const { return velloc::scrollbar_handle(m_scroll); }

private:
    std::shared_ptr<State> m_state;
    mutable ui::ScrollHandle m_scroll;
};

// The index range [first, end) to build for the visible window [start, end).
std::pair<size_t, size_t> visible_range(const std::vector<float>& origins, const std::vector<float>& lengths,
                                        float start, float end);

class VirtualList final : public ui::Element {
public:
    using RenderItems =
        std::function<std::vector<ui::AnyElement>(std::pair<size_t, size_t>, ui::Window&, ui::App&)>;

    VirtualList(ui::ElementId id, VirtualListAxis axis,
                std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> sizes, RenderItems render_items);

    VirtualList&& track_scroll(const VirtualListScrollHandle& handle) && {
        m_handle = handle;
        return std::move(*this);
    }
    VirtualList&& gap(float px) && {
        m_gap = px;
        return std::move(*this);
    }
    // The item rendered alone to measure the list across its axis (clamped to the last).
    VirtualList&& measure_index(size_t index) && {
        m_measure_index = index;
        return std::move(*this);
    }
    VirtualList&& padding(float px) && {
        m_padding = px;
        return std::move(*this);
    }

    // Item lengths along the axis and their origins, kept while the sizes stay the same.
    struct ItemSizeLayout {
        std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> sizes;
        size_t count { 0 };
        float gap { 0 };
        std::vector<float> lengths;
        std::vector<float> origins;
        float content { 0 };
    };

    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

    // How many items the last prepaint built.
    size_t built_count() const { return m_items.size(); }

private:
    ui::ElementId m_id;
    VirtualListAxis m_axis;
    std::shared_ptr<const std::vector<ui::Size<ui::Pixels>>> m_sizes;
    RenderItems m_render_items;
    VirtualListScrollHandle m_handle;
    float m_gap { 0 };
    float m_padding { 0 };
    size_t m_measure_index { 0 };
    std::vector<ui::AnyElement> m_items;
    ui::Bounds<ui::Pixels> m_bounds {};
    ui::Hitbox m_hitbox {};
};

} // namespace velloc
