/*
 * Stores the layout tree in flat vectors and answers questions about the boxes computed for it. A
 * node can list just those children that were added before it, so a parent's index is higher than
 * its children's and walks up the tree end. Boxes keep their default values until a layout pass
 * fills them, so the box and scroll queries are meaningful after compute_layout.
 */
#include "ui/layout/layout_engine.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "ui/layout/layout_node.h"

namespace ui {

// The constructor and destructor are defined here because the vectors need the complete node
// types, which the public header just declares.
LayoutEngine::LayoutEngine() = default;
LayoutEngine::~LayoutEngine() = default;

// These vectors refer to each other by index, so they are emptied together. The pass counter runs
// on.
void LayoutEngine::clear() {
    m_nodes.clear();
    m_children.clear();
    m_parents.clear();
    m_measures.clear();
    m_layouts.clear();
}

LayoutId LayoutEngine::request_layout(const LayoutStyle& style, std::span<const LayoutId> children) {
    Node node;
    node.style = style;
    // As in CSS, negative (or NaN) flex factors are not allowed: they count as zero.
    node.style.flex_grow = std::max(0.0f, std::isnan(style.flex_grow) ? 0.0f : style.flex_grow);
    node.style.flex_shrink = std::max(0.0f, std::isnan(style.flex_shrink) ? 0.0f : style.flex_shrink);
    // Checked before anything is appended. When the next index is 5, a child id of 5 or more is
    // fatal, which also rules out a node listing itself.
    for (LayoutId child : children)
        if (child.value >= m_nodes.size())
            base::fatal("A layout node lists a child that was not added before it.");
    auto fraction = [](Length l) { return l.kind == Length::Kind::Fraction; };
    auto any_fraction = [&](const Edges<Length>& e) {
        return fraction(e.top) || fraction(e.right) || fraction(e.bottom) || fraction(e.left);
    };
    // These flags tell compute whether the parent's size can be left out of the cache key. A new
    // use of a parent percentage while sizing a node must be reflected here, or cached heights
    // could be wrong.
    node.depends_on_parent_width = any_fraction(style.padding) || any_fraction(style.border);
    node.depends_on_parent_height = fraction(style.min_size.height) || fraction(style.max_size.height);
    // Taken before the insert, so it marks the start of this node's run: with 7 entries stored,
    // three children occupy 7 to 9.
    node.first_child = static_cast<uint32_t>(m_children.size());
    node.child_count = static_cast<uint32_t>(children.size());
    m_children.insert(m_children.end(), children.begin(), children.end());
    const uint32_t index = static_cast<uint32_t>(m_nodes.size());
    m_nodes.push_back(node);
    m_layouts.emplace_back();
    // A node starts as its own parent, which marks it as a root. If a child is listed by two
    // nodes, the later one becomes its parent.
    m_parents.push_back(index);
    for (LayoutId child : children)
        m_parents[child.value] = index;
    return LayoutId { index };
}

LayoutId LayoutEngine::request_measured_layout(const LayoutStyle& style, MeasureFn measure) {
    LayoutId id = request_layout(style);
    // The size before the push is the new callback's index. A non-negative value here is what
    // sends the node to the leaf code.
    m_nodes[id.value].measure = static_cast<int32_t>(m_measures.size());
    m_measures.push_back(std::move(measure));
    return id;
}

// The reference points into a vector, so adding another node may invalidate it.
const NodeLayout& LayoutEngine::layout(LayoutId id) const {
    return m_layouts[id.value];
}

const LayoutStyle& LayoutEngine::style(LayoutId id) const {
    return m_nodes[id.value].style;
}

std::span<const LayoutId> LayoutEngine::children(LayoutId id) const {
    const Node& node = m_nodes[id.value];
    return { m_children.data() + node.first_child, node.child_count };
}

std::optional<LayoutId> LayoutEngine::parent(LayoutId id) const {
    uint32_t parent = m_parents[id.value];
    if (parent == id.value)
        return std::nullopt;
    return LayoutId { parent };
}

Bounds<Pixels> LayoutEngine::absolute_bounds(LayoutId id) const {
    Bounds<Pixels> bounds = m_layouts[id.value].bounds;
    // Stops at the node that is its own parent, after adding its origin: 10 within 20 within 5
    // gives 35.
    for (uint32_t at = id.value; m_parents[at] != at;) {
        at = m_parents[at];
        bounds.origin = bounds.origin + m_layouts[at].bounds.origin;
    }
    return bounds;
}

size_t LayoutEngine::node_count() const {
    return m_nodes.size();
}

Size<Pixels> LayoutEngine::max_scroll_offset(LayoutId id) const {
    const NodeLayout& layout = m_layouts[id.value];
    const LayoutStyle& style = m_nodes[id.value].style;
    // The padding box is the border box less the borders, which are always in px or rem by now.
    auto border = [&](Length l) {
        return l.kind == Length::Kind::Px    ? l.value
               : l.kind == Length::Kind::Rem ? l.value * m_rem_size
                                             : 0.0f;
    };
    float box_w = layout.bounds.size.width.value - border(style.border.left) - border(style.border.right);
    float box_h = layout.bounds.size.height.value - border(style.border.top) - border(style.border.bottom);
    // Content 130 wide in a padding box of 98 can scroll by 32, while content that fits gives 0.
    return { px(std::max(0.0f, layout.content_size.width.value - box_w)),
             px(std::max(0.0f, layout.content_size.height.value - box_h)) };
}

Point<Pixels> LayoutEngine::clamp_scroll_offset(LayoutId id, Point<Pixels> offset) const {
    Size<Pixels> max = max_scroll_offset(id);
    // With a maximum of 32, -50 becomes -32 and 5 becomes 0. std::clamp needs its lower bound not
    // above the upper, which holds because the maximum is never negative.
    return { std::clamp(offset.x, -max.width, px(0)), std::clamp(offset.y, -max.height, px(0)) };
}

} // namespace ui
