// Min- and max-content widths, as Chromium computes them for flex containers: a row adds up its
// items' contributions (a wrapping row takes the widest for its minimum), a column takes the
// widest, and a wrapping column with a height to wrap at adds up the widths of its columns.
// Flex bases are not consulted, as in Chromium.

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
    } else if (!is_row(style.flex_direction) && style.flex_wrap != FlexWrap::NoWrap &&
               is_defined(column_break_height(style))) {
        min_width = wrapped_columns_width(id, true);
        max_width = wrapped_columns_width(id, false);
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

// The content height at which a wrapping column breaks while its width is unknown: its height, or
// else its maximum height (percentages of an unknown height do not count).
float LayoutEngine::Algorithm::column_break_height(const LayoutStyle& style) const {
    float height = resolve(style.size.height, undefined_px);
    if (!is_defined(height))
        height = resolve(style.max_size.height, undefined_px);
    if (!is_defined(height))
        return undefined_px;
    return std::max(0.0f, height - padding_border(style, undefined_px).vertical());
}

// Breaks the items of a wrapping column into columns at its height, as its layout will, and adds
// up the columns' widths (each the widest contribution in it) and the gaps between them.
float LayoutEngine::Algorithm::wrapped_columns_width(uint32_t id, bool min_content) {
    const Node& node = m_engine.m_nodes[id];
    const LayoutStyle& style = node.style;
    const float limit = column_break_height(style);
    const float row_gap = resolve_or_zero(style.gap.height, undefined_px);
    const float column_gap = resolve_or_zero(style.gap.width, undefined_px);
    float total = 0;
    float column_width = 0;
    float used = 0;
    uint32_t in_column = 0;
    uint32_t columns = 0;
    for (uint32_t i = 0; i < node.child_count; ++i) {
        uint32_t child = m_engine.m_children[node.first_child + i].value;
        const LayoutStyle& cs = m_engine.m_nodes[child].style;
        if (cs.display == LayoutDisplay::None || cs.position == Position::Absolute)
            continue;
        const float width = contribution(child, min_content);
        const Sides margin = resolve_margins(cs.margin, undefined_px);
        float height = resolve(cs.size.height, undefined_px);
        if (!is_defined(height))
            height = compute(child, std::max(0.0f, width - margin.horizontal()), undefined_px, undefined_px,
                             undefined_px, false)
                         .height;
        height = std::max(clamp_size(height, resolve(cs.min_size.height, undefined_px),
                                     resolve(cs.max_size.height, undefined_px)),
                          padding_border(cs, undefined_px).vertical());
        const float outer = height + margin.vertical();
        if (in_column > 0 && used + row_gap + outer > limit + 0.001f) {
            total += column_width;
            column_width = 0;
            used = 0;
            in_column = 0;
        }
        if (in_column == 0)
            ++columns;
        used += (in_column > 0 ? row_gap : 0) + outer;
        column_width = std::max(column_width, width);
        ++in_column;
    }
    total += column_width;
    return total + (columns > 1 ? column_gap * float(columns - 1) : 0);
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
