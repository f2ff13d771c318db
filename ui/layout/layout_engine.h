#pragma once

// The flexbox engine. Each frame, elements add their nodes bottom-up (`request_layout` with the ids
// of their already added children, or `request_measured_layout` for leaves such as text), then the
// window calls `compute_layout` on the root and reads each node's box with `layout`. Nodes live in
// flat arrays indexed by `LayoutId`; `clear` drops them all but keeps the memory for the next frame.
// A nested pass (`compute_layout` on an inner node with other available space) may run at any time.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/layout/layout_style.h"

namespace ui {

struct LayoutId {
    uint32_t value { 0 };
    constexpr bool operator==(const LayoutId&) const = default;
};

// Space offered to a node along one axis.
struct AvailableSpace {
    enum class Kind : uint8_t { Definite, MinContent, MaxContent };
    Kind kind { Kind::MaxContent };
    float value { 0 };

    static constexpr AvailableSpace definite(Pixels v) { return { Kind::Definite, v.value }; }
    static constexpr AvailableSpace min_content() { return { Kind::MinContent, 0 }; }
    static constexpr AvailableSpace max_content() { return { Kind::MaxContent, 0 }; }
    constexpr bool is_definite() const { return kind == Kind::Definite; }
    constexpr bool operator==(const AvailableSpace&) const = default;
};

// Measures a leaf's content box. `known` holds the dimensions already decided by the flex
// algorithm; `available` is the room offered (min-content: as narrow as possible, e.g. the longest
// word; max-content: unwrapped). Called several times per pass: it must be pure.
using MeasureFn =
    std::function<Size<Pixels>(Size<std::optional<Pixels>> known, Size<AvailableSpace> available)>;

struct NodeLayout {
    // The border box relative to the parent's border box (relative offsets applied, scroll not).
    Bounds<Pixels> bounds {};
    // The scrollable extent of the padding box: at least its size, more when children overflow.
    Size<Pixels> content_size {};
};

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Drops every node; ids handed out before are invalid afterwards.
    void clear();

    LayoutId request_layout(const LayoutStyle& style, std::span<const LayoutId> children = {});
    LayoutId request_measured_layout(const LayoutStyle& style, MeasureFn measure);

    // A definite width is filled (less margins) unless the root sets its own width; min- and
    // max-content widths size the root to its content. The height follows the content unless set.
    void compute_layout(LayoutId root, Size<AvailableSpace> available);

    const NodeLayout& layout(LayoutId id) const;
    const LayoutStyle& style(LayoutId id) const;
    std::span<const LayoutId> children(LayoutId id) const;
    // The node whose children include `id`, if any was added yet.
    std::optional<LayoutId> parent(LayoutId id) const;
    // The border box relative to the space its root was laid out in (ancestors' origins added).
    Bounds<Pixels> absolute_bounds(LayoutId id) const;
    size_t node_count() const;

    // How far a scroll container can scroll (content size less padding box, never negative).
    Size<Pixels> max_scroll_offset(LayoutId id) const;
    // Scroll offsets are 0 at the start and negative when scrolled; keeps `offset` within
    // [-max_scroll_offset, 0] on each axis.
    Point<Pixels> clamp_scroll_offset(LayoutId id, Point<Pixels> offset) const;

    void set_rem_size(Pixels rem) { m_rem_size = rem.value; }
    Pixels rem_size() const { return Pixels(m_rem_size); }

private:
    struct Node;
    struct Item;
    struct Line;
    class Algorithm;
    friend class Algorithm;

    std::vector<Node> m_nodes;
    std::vector<LayoutId> m_children;
    // Parent index per node; the node's own index while it has none.
    std::vector<uint32_t> m_parents;
    std::vector<MeasureFn> m_measures;
    std::vector<NodeLayout> m_layouts;
    // Scratch space for flex items, used as a stack by nested containers.
    std::vector<Item> m_items;
    std::vector<Line> m_lines;
    float m_rem_size { 16 };
    // Numbers layout passes so that cached sizes from an earlier pass are never reused.
    uint32_t m_pass { 0 };
};

} // namespace ui
