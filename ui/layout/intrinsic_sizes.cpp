// Min- and max-content widths, as Chromium computes them for flex containers: a row adds up its
// items' contributions (a wrapping row takes the widest for its minimum), a column takes the
// widest. Flex bases are not consulted, as in Chromium.

#include "ui/layout/layout_algorithm.h"

namespace ui {

float LayoutEngine::Algorithm::content_width(uint32_t id, bool min_content, float reference) {
    Node& node = m_engine.m_nodes[id];
    if (node.intrinsic_pass == m_pass && same_px(node.intrinsic_reference, reference))
        return min_content ? node.min_content_width : node.max_content_width;
    float min_width = 0;
    float max_width = 0;
    const LayoutStyle& style = node.style;
    float pb = padding_border(style, reference).horizontal();
    if (node.measure >= 0) {
        const MeasureFn& measure = m_engine.m_measures[node.measure];
        min_width =
            measured_px(measure({}, { AvailableSpace::min_content(), AvailableSpace::max_content() }).width);
        max_width =
            measured_px(measure({}, { AvailableSpace::max_content(), AvailableSpace::max_content() }).width);
    } else {
        bool row = is_row(style.flex_direction);
        bool wraps = style.flex_wrap != FlexWrap::NoWrap;
        float gap = resolve_or_zero(style.gap.width, undefined_px);
        uint32_t in_flow = 0;
        for (uint32_t i = 0; i < node.child_count; ++i) {
            uint32_t child = m_engine.m_children[node.first_child + i].value;
            const LayoutStyle& cs = m_engine.m_nodes[child].style;
            if (cs.display == LayoutDisplay::None || cs.position == Position::Absolute)
                continue;
            float child_min = contribution(child, true);
            float child_max = contribution(child, false);
            if (row) {
                float g = in_flow > 0 ? gap : 0;
                min_width = wraps ? std::max(min_width, child_min) : min_width + child_min + g;
                max_width += child_max + g;
            } else {
                min_width = std::max(min_width, child_min);
                max_width = std::max(max_width, child_max);
            }
            ++in_flow;
        }
    }
    node.intrinsic_pass = m_pass;
    node.intrinsic_reference = reference;
    node.min_content_width = min_width + pb;
    node.max_content_width = max_width + pb;
    return min_content ? node.min_content_width : node.max_content_width;
}

float LayoutEngine::Algorithm::contribution(uint32_t id, bool min_content) {
    const LayoutStyle& style = m_engine.m_nodes[id].style;
    float pb = padding_border(style, undefined_px).horizontal();
    float width = resolve(style.size.width, undefined_px);
    if (!is_defined(width))
        width = content_width(id, min_content, undefined_px);
    width = clamp_size(width, resolve(style.min_size.width, undefined_px),
                       resolve(style.max_size.width, undefined_px));
    width = std::max(width, pb);
    Sides margin = resolve_margins(style.margin, undefined_px);
    return width + margin.horizontal();
}

float LayoutEngine::Algorithm::fit_content_width(uint32_t id, float room, float reference) {
    float max_width = content_width(id, false, reference);
    float min_width = content_width(id, true, reference);
    if (!is_defined(room))
        return max_width;
    return std::min(max_width, std::max(min_width, room));
}

} // namespace ui
