/*
 * Settles the root's border box and hands size requests to the measured-leaf code or the flex
 * code. The root's width is fixed before its height, because an unset height is found from the
 * content at that width. A call with perform set lays the node out, while a call without it wants
 * just a size and may be answered from a small cache kept on the node.
 */
#include "ui/layout/layout_algorithm.h"

namespace ui {

Size<float> LayoutEngine::Algorithm::compute(uint32_t id, float width, float height, float parent_w,
                                             float parent_h, bool perform, bool definite_height) {
    if (!perform) {
        // Both dimensions of the border box are decided, so the content has no say in the size.
        if (is_defined(height))
            return { width, height };
        Node& node = m_engine.m_nodes[id];
        // The parent's size is part of the cache key. Dropping it for a node that does not use it
        // lets queries under parents 300 and 400 wide share one entry.
        if (!node.depends_on_parent_width)
            parent_w = undefined_px;
        if (!node.depends_on_parent_height)
            parent_h = undefined_px;
        for (const Node::SizeCache& entry : node.cache) {
            if (entry.pass == m_pass && same_px(entry.width, width) && same_px(entry.height, height) &&
                same_px(entry.parent_width, parent_w) && same_px(entry.parent_height, parent_h))
                return { width, entry.result };
        }
    }
    Size<float> size = m_engine.m_nodes[id].measure >= 0
                           ? compute_leaf(id, width, height, parent_w, parent_h, perform)
                           : compute_flex(id, width, height, parent_w, parent_h, perform, definite_height);
    if (!perform && !is_defined(height)) {
        Node& node = m_engine.m_nodes[id];
        node.cache[node.next_cache] = { m_pass, width, height, parent_w, parent_h, size.height };
        // Flips between slots 0 and 1, so a new result replaces the older of the two.
        node.next_cache ^= 1;
    }
    return size;
}

Size<float> LayoutEngine::Algorithm::compute_leaf(uint32_t id, float width, float height, float parent_w,
                                                  float parent_h, bool perform) {
    const Node& node = m_engine.m_nodes[id];
    const LayoutStyle& style = node.style;
    Sides pb = padding_border(style, parent_w);
    // A 100 wide box with 120 of padding and border gives a content width of 0, not -20.
    float inner_w = std::max(0.0f, width - pb.horizontal());
    Size<float> content { 0, 0 };
    if (perform || !is_defined(height)) {
        // The width is fixed and the height left open, so the callback reports the height its
        // content takes at this width.
        Size<std::optional<Pixels>> known { px(inner_w), std::nullopt };
        Size<AvailableSpace> available { AvailableSpace::definite(px(inner_w)),
                                         AvailableSpace::max_content() };
        Size<Pixels> measured = m_engine.m_measures[node.measure](known, available);
        content = { measured_px(measured.width), measured_px(measured.height) };
    }
    if (!is_defined(height)) {
        // Content 20 high with 20 of padding and border asks for 40. A maximum of 15 cuts that to
        // 15, and the next step raises it to 20, since a box cannot be smaller than its padding
        // and border.
        height = clamp_size(content.height + pb.vertical(), resolve(style.min_size.height, parent_h),
                            resolve(style.max_size.height, parent_h));
        height = std::max(height, pb.vertical());
    }
    if (perform) {
        // Content wider than the box (a long word) scrolls, like overflowing children do.
        Sides border = resolve_sides(style.border, parent_w);
        float box_w = width - border.horizontal();
        float box_h = height - border.vertical();
        // Borders lie outside the scrollable extent. With 1 px borders, 5 px padding and content
        // 120 wide, a 100 wide box records 130, the larger of 98 and 130.
        m_engine.m_layouts[id].content_size = {
            px(std::max(box_w, content.width + pb.horizontal() - border.horizontal())),
            px(std::max(box_h, content.height + pb.vertical() - border.vertical()))
        };
    }
    return { width, height };
}

// Descendants are reset as well, or they would keep boxes from an earlier pass.
void LayoutEngine::Algorithm::hide_subtree(uint32_t id) {
    m_engine.m_layouts[id] = {};
    const Node& node = m_engine.m_nodes[id];
    for (uint32_t i = 0; i < node.child_count; ++i)
        hide_subtree(m_engine.m_children[node.first_child + i].value);
}

void LayoutEngine::compute_layout(LayoutId root, Size<AvailableSpace> available) {
    Algorithm algorithm(*this, ++m_pass);
    const LayoutStyle& style = m_nodes[root.value].style;
    // Min- and max-content space has no length in px, so percentages of it stay unresolved.
    const float avail_w = available.width.is_definite() ? available.width.value : undefined_px;
    const float avail_h = available.height.is_definite() ? available.height.value : undefined_px;
    Sides margin = algorithm.resolve_margins(style.margin, avail_w);
    Sides pb = algorithm.padding_border(style, avail_w);

    float width = algorithm.resolve(style.size.width, avail_w);
    if (!is_defined(width)) {
        if (available.width.is_definite())
            width = avail_w - margin.horizontal();
        else
            width = algorithm.content_width(
                root.value, available.width.kind == AvailableSpace::Kind::MinContent, avail_w);
    }
    // The limits also apply to a width taken from the available space: 800 less margins of 10 on
    // each side gives 780, which a maximum of 600 cuts to 600.
    width = std::max(clamp_size(width, algorithm.resolve(style.min_size.width, avail_w),
                                algorithm.resolve(style.max_size.width, avail_w)),
                     pb.horizontal());
    // The available height is not filled. It just serves as the reference for percentages, and an
    // unset height goes into compute undefined.
    float height = algorithm.resolve(style.size.height, avail_h);
    if (is_defined(height))
        height = std::max(clamp_size(height, algorithm.resolve(style.min_size.height, avail_h),
                                     algorithm.resolve(style.max_size.height, avail_h)),
                          pb.vertical());
    Size<float> size = algorithm.compute(root.value, width, height, avail_w, avail_h, true);
    // The root's own margins give its origin. On an inner node, this replaces the bounds an
    // earlier pass stored.
    m_layouts[root.value].bounds = { { px(margin.left), px(margin.top) },
                                     { px(size.width), px(size.height) } };
}

} // namespace ui
