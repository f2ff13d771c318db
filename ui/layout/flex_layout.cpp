// The flex layout algorithm for one container: items, lines, flexible lengths, cross sizes,
// alignment, then (when performing) the children's own layouts and positions. Positions are first
// computed in flow order along flex-relative axes and mirrored for reversed directions.

#include <cmath>
#include <limits>

#include "ui/layout/layout_algorithm.h"

namespace ui {

namespace {

// Where free space goes for one alignment value: the offset of the first item and the space added
// between items.
struct Distribution {
    float start { 0 };
    float between { 0 };
};

Distribution distribute(JustifyContent justify, float free, uint32_t count) {
    switch (justify) {
    case JustifyContent::FlexStart:
    case JustifyContent::Start:
        return {};
    case JustifyContent::FlexEnd:
    case JustifyContent::End:
        return { free, 0 };
    case JustifyContent::Center:
        return { free / 2, 0 };
    case JustifyContent::SpaceBetween:
        if (free <= 0 || count < 2)
            return {};
        return { 0, free / float(count - 1) };
    // With negative free space these fall back to start (`safe center`), as Chromium does.
    case JustifyContent::SpaceAround:
        if (free <= 0)
            return {};
        return { free / float(count) / 2, free / float(count) };
    case JustifyContent::SpaceEvenly:
        if (free <= 0)
            return {};
        return { free / float(count + 1), free / float(count + 1) };
    }
    return {};
}

JustifyContent as_justify(AlignContent align) {
    switch (align) {
    case AlignContent::FlexStart:
    case AlignContent::Start:
    case AlignContent::Stretch:
        return JustifyContent::FlexStart;
    case AlignContent::FlexEnd:
    case AlignContent::End:
        return JustifyContent::FlexEnd;
    case AlignContent::Center:
        return JustifyContent::Center;
    case AlignContent::SpaceBetween:
        return JustifyContent::SpaceBetween;
    case AlignContent::SpaceAround:
        return JustifyContent::SpaceAround;
    case AlignContent::SpaceEvenly:
        return JustifyContent::SpaceEvenly;
    }
    return JustifyContent::FlexStart;
}

} // namespace

// What the phases share about the container being laid out. Items and lines live on the engine's
// scratch stacks from `item_base` and `line_base` on.
struct LayoutEngine::Algorithm::FlexContainer {
    uint32_t id { 0 };
    const LayoutStyle* style { nullptr };
    bool perform { false };
    bool row { true };
    bool reverse { false };
    bool wraps { false };
    Sides pb {};
    float parent_w { 0 };
    float inner_w { 0 };
    // NaN while not known; settled by the phases that size the container.
    float inner_h { undefined_px };
    // The reference for the items' percentage heights: NaN unless the container's height is
    // definite. A height that came from the content is used but never definite.
    float percent_h { undefined_px };
    float min_h { undefined_px };
    float max_h { undefined_px };
    float gap_main { 0 };
    float gap_cross { 0 };
    float inner_main { undefined_px };
    float inner_cross { undefined_px };
    size_t item_base { 0 };
    size_t line_base { 0 };
};

Size<float> LayoutEngine::Algorithm::compute_flex(uint32_t id, float width, float height, float parent_w,
                                                  float parent_h, bool perform, bool definite_height) {
    const LayoutStyle& style = m_engine.m_nodes[id].style;
    const Sides pb = padding_border(style, parent_w);
    if (m_engine.m_nodes[id].child_count == 0) {
        // An empty box is all padding and border, unless its own size says otherwise.
        if (!is_defined(height))
            height = std::max(clamp_size(pb.vertical(), resolve(style.min_size.height, parent_h),
                                         resolve(style.max_size.height, parent_h)),
                              pb.vertical());
        if (perform) {
            Sides border = resolve_sides(style.border, parent_w);
            m_engine.m_layouts[id].content_size = { px(width - border.horizontal()),
                                                    px(height - border.vertical()) };
        }
        return { width, height };
    }

    FlexContainer c;
    c.id = id;
    c.style = &style;
    c.perform = perform;
    c.row = is_row(style.flex_direction);
    c.reverse = is_reverse(style.flex_direction);
    c.wraps = style.flex_wrap != FlexWrap::NoWrap;
    c.pb = pb;
    c.parent_w = parent_w;
    c.inner_w = std::max(0.0f, width - pb.horizontal());
    c.min_h = resolve(style.min_size.height, parent_h);
    c.max_h = resolve(style.max_size.height, parent_h);
    // A definite height given by the parent or by the style resolves the children's percentages.
    c.inner_h = is_defined(height) ? std::max(0.0f, height - pb.vertical()) : undefined_px;
    c.percent_h = definite_height ? c.inner_h : undefined_px;
    c.gap_main = resolve_or_zero(c.row ? style.gap.width : style.gap.height, c.row ? c.inner_w : c.percent_h);
    c.gap_cross =
        resolve_or_zero(c.row ? style.gap.height : style.gap.width, c.row ? c.percent_h : c.inner_w);
    c.item_base = m_engine.m_items.size();
    c.line_base = m_engine.m_lines.size();

    collect_items(c);
    collect_lines(c);
    for (size_t l = c.line_base; l < m_engine.m_lines.size(); ++l)
        resolve_flexible_lengths(c, m_engine.m_lines[l]);
    size_lines(c);
    align_items(c);

    const float content_h = c.row ? c.inner_cross : c.inner_main;
    const Size<float> box { width, is_defined(height) ? height : content_h + pb.vertical() };
    if (perform)
        place_items(c, box);
    m_engine.m_items.resize(c.item_base);
    m_engine.m_lines.resize(c.line_base);
    return box;
}

// Flex items: the in-flow children with their margins, limits and hypothetical main sizes.
void LayoutEngine::Algorithm::collect_items(FlexContainer& c) {
    auto& items = m_engine.m_items;
    const LayoutStyle& style = *c.style;
    const Node& container = m_engine.m_nodes[c.id];
    const bool row = c.row;
    const bool reverse = c.reverse;
    const float inner_w = c.inner_w;
    const float inner_h = c.percent_h;
    for (uint32_t i = 0; i < container.child_count; ++i) {
        uint32_t child = m_engine.m_children[container.first_child + i].value;
        const LayoutStyle& cs = m_engine.m_nodes[child].style;
        if (cs.display == LayoutDisplay::None) {
            if (c.perform)
                hide_subtree(child);
            continue;
        }
        if (cs.position == Position::Absolute)
            continue;
        Item item;
        item.node = child;
        item.align = cs.has_align_self ? cs.align_self : style.align_items;
        Sides margin = resolve_margins(cs.margin, inner_w);
        const Edges<Length>& m = cs.margin;
        // Flex-relative margins: reversed directions start at the physical end.
        if (row) {
            item.margin[0] = reverse ? margin.right : margin.left;
            item.margin[1] = reverse ? margin.left : margin.right;
            item.margin_auto[0] = (reverse ? m.right : m.left).is_auto();
            item.margin_auto[1] = (reverse ? m.left : m.right).is_auto();
            item.margin[2] = margin.top;
            item.margin[3] = margin.bottom;
            item.margin_auto[2] = m.top.is_auto();
            item.margin_auto[3] = m.bottom.is_auto();
        } else {
            item.margin[0] = reverse ? margin.bottom : margin.top;
            item.margin[1] = reverse ? margin.top : margin.bottom;
            item.margin_auto[0] = (reverse ? m.bottom : m.top).is_auto();
            item.margin_auto[1] = (reverse ? m.top : m.bottom).is_auto();
            item.margin[2] = margin.left;
            item.margin[3] = margin.right;
            item.margin_auto[2] = m.left.is_auto();
            item.margin_auto[3] = m.right.is_auto();
        }
        Sides cpb = padding_border(cs, inner_w);
        float w = resolve(cs.size.width, inner_w);
        float h = resolve(cs.size.height, inner_h);
        float min_w = resolve(cs.min_size.width, inner_w);
        float max_w = resolve(cs.max_size.width, inner_w);
        float min_h = resolve(cs.min_size.height, inner_h);
        float max_h = resolve(cs.max_size.height, inner_h);
        bool auto_min = row ? cs.min_size.width.is_auto() : cs.min_size.height.is_auto();
        Overflow main_overflow = row ? cs.overflow.x : cs.overflow.y;
        item.pb_main = row ? cpb.horizontal() : cpb.vertical();
        item.pb_cross = row ? cpb.vertical() : cpb.horizontal();
        float size_main = row ? w : h;
        item.size_main = size_main;
        item.size_cross = row ? h : w;
        // Only an auto cross size stretches; a percentage of an indefinite size does not.
        item.cross_auto = row ? cs.size.height.is_auto() : cs.size.width.is_auto();
        item.min_main = row ? min_w : min_h;
        item.max_main = row ? max_w : max_h;
        item.min_cross = row ? min_h : min_w;
        item.max_cross = row ? max_h : max_w;

        // A column item's width comes first: its height depends on it.
        float item_width = w;
        if (!row) {
            bool stretch = item.align == AlignItems::Stretch && !item.margin_auto[2] && !item.margin_auto[3];
            if (is_defined(w))
                item_width = w;
            else if (stretch && !c.wraps)
                item_width = inner_w - item.outer_cross_margins();
            else
                item_width = fit_content_width(child, inner_w - item.outer_cross_margins(), inner_w);
            item_width = std::max(clamp_size(item_width, min_w, max_w), item.pb_cross);
            item.hypo_cross = item_width;
        }

        float basis = resolve(cs.flex_basis, row ? inner_w : inner_h);
        // An auto basis is the item's size; a percentage of an unknown size means its content.
        if (!is_defined(basis) && cs.flex_basis.is_auto())
            basis = size_main;
        float content_main = undefined_px;
        if (!is_defined(basis)) {
            content_main = row ? content_width(child, false, inner_w)
                               : compute(child, item_width, undefined_px, inner_w, inner_h, false).height;
            basis = content_main;
        }
        item.basis = std::max(basis, item.pb_main);

        // The automatic minimum (CSS `min-width: auto`): an item that is not a scroll container
        // keeps its min-content size, or its own size when smaller. It only matters when the item
        // may shrink or starts below its size.
        const bool min_matters = cs.flex_shrink > 0 || !is_defined(size_main) || item.basis < size_main;
        if (auto_min && min_matters) {
            if (main_overflow == Overflow::Visible) {
                float suggestion =
                    row ? content_width(child, true, inner_w)
                    : is_defined(content_main)
                        ? content_main
                        : compute(child, item_width, undefined_px, inner_w, inner_h, false).height;
                if (is_defined(size_main))
                    suggestion = std::min(suggestion, size_main);
                if (is_defined(item.max_main))
                    suggestion = std::min(suggestion, item.max_main);
                item.min_main = suggestion;
            } else {
                item.min_main = 0;
            }
        }
        if (!is_defined(item.min_main))
            item.min_main = 0;
        item.min_main = std::max(item.min_main, item.pb_main);
        item.hypo_main = clamp_size(item.basis, item.min_main, item.max_main);
        items.push_back(item);
    }
}

// Breaks items into lines and settles the container's main size when it was not given.
void LayoutEngine::Algorithm::collect_lines(FlexContainer& c) {
    auto& items = m_engine.m_items;
    auto& lines = m_engine.m_lines;
    c.inner_main = c.row ? c.inner_w : c.inner_h;
    float break_limit = c.inner_main;
    if (!is_defined(break_limit)) {
        // A column of unknown height wraps only at its maximum height.
        float max_main = c.row ? undefined_px : c.max_h;
        break_limit =
            is_defined(max_main) ? max_main - c.pb.vertical() : std::numeric_limits<float>::infinity();
    }
    Line line { static_cast<uint32_t>(c.item_base), 0, 0, 0 };
    float used = 0;
    for (size_t i = c.item_base; i < items.size(); ++i) {
        float outer = items[i].hypo_main + items[i].outer_main_margins();
        if (c.wraps && line.count > 0 && used + c.gap_main + outer > break_limit + 0.001f) {
            lines.push_back(line);
            line = { static_cast<uint32_t>(i), 0, 0, 0 };
            used = 0;
        }
        used += (line.count > 0 ? c.gap_main : 0) + outer;
        ++line.count;
    }
    lines.push_back(line);

    if (!is_defined(c.inner_main)) {
        float longest = 0;
        for (size_t l = c.line_base; l < lines.size(); ++l) {
            float line_used = 0;
            for (uint32_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i)
                line_used += items[i].hypo_main + items[i].outer_main_margins() +
                             (i > lines[l].first ? c.gap_main : 0);
            longest = std::max(longest, line_used);
        }
        float outer = clamp_size(longest + c.pb.vertical(), c.min_h, c.max_h);
        c.inner_main = std::max(0.0f, outer - c.pb.vertical());
        c.inner_h = c.inner_main;
    }
}

// Grows or shrinks the items of one line to fill it, freezing those that hit their limits.
void LayoutEngine::Algorithm::resolve_flexible_lengths(const FlexContainer& c, const Line& line) {
    auto& items = m_engine.m_items;
    const uint32_t first = line.first;
    const uint32_t end = first + line.count;
    const float gaps = line.count > 1 ? c.gap_main * float(line.count - 1) : 0;
    float used = gaps;
    for (uint32_t i = first; i < end; ++i)
        used += items[i].hypo_main + items[i].outer_main_margins();
    const bool grow = used < c.inner_main;
    for (uint32_t i = first; i < end; ++i) {
        Item& it = items[i];
        const LayoutStyle& cs = m_engine.m_nodes[it.node].style;
        float factor = grow ? cs.flex_grow : cs.flex_shrink;
        it.target_main = it.hypo_main;
        it.frozen = factor == 0 || (grow && it.basis > it.hypo_main) || (!grow && it.basis < it.hypo_main);
    }
    auto free_space = [&] {
        float space = c.inner_main - gaps;
        for (uint32_t i = first; i < end; ++i)
            space -=
                (items[i].frozen ? items[i].target_main : items[i].basis) + items[i].outer_main_margins();
        return space;
    };
    const float initial_free = free_space();
    for (;;) {
        bool all_frozen = true;
        float factor_sum = 0;
        float scaled_sum = 0;
        for (uint32_t i = first; i < end; ++i) {
            if (items[i].frozen)
                continue;
            all_frozen = false;
            const LayoutStyle& cs = m_engine.m_nodes[items[i].node].style;
            factor_sum += grow ? cs.flex_grow : cs.flex_shrink;
            scaled_sum += cs.flex_shrink * (items[i].basis - items[i].pb_main);
        }
        if (all_frozen)
            break;
        float remaining = free_space();
        // Factors summing below one hand out only that share of the space.
        if (factor_sum < 1) {
            float scaled = initial_free * factor_sum;
            if (std::fabs(scaled) < std::fabs(remaining))
                remaining = scaled;
        }
        float total_violation = 0;
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            if (it.frozen)
                continue;
            const LayoutStyle& cs = m_engine.m_nodes[it.node].style;
            float target = it.basis;
            if (grow) {
                if (factor_sum > 0)
                    target += remaining * cs.flex_grow / factor_sum;
            } else if (scaled_sum > 0) {
                // Shrinking is proportional to the content-box base size, as in Chromium.
                target += remaining * cs.flex_shrink * (it.basis - it.pb_main) / scaled_sum;
            }
            float clamped = clamp_size(target, it.min_main, it.max_main);
            it.violation = clamped - target;
            it.target_main = clamped;
            total_violation += it.violation;
        }
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            if (it.frozen)
                continue;
            if (total_violation == 0 || (total_violation > 0 && it.violation > 0) ||
                (total_violation < 0 && it.violation < 0))
                it.frozen = true;
        }
    }
}

// Hypothetical cross sizes, the lines' cross sizes and offsets, and the container's cross size.
void LayoutEngine::Algorithm::size_lines(FlexContainer& c) {
    auto& items = m_engine.m_items;
    auto& lines = m_engine.m_lines;
    const size_t line_count = lines.size() - c.line_base;
    if (c.row) {
        for (size_t i = c.item_base; i < items.size(); ++i) {
            float cross = items[i].size_cross;
            if (!is_defined(cross))
                cross =
                    compute(items[i].node, items[i].target_main, undefined_px, c.inner_w, c.percent_h, false)
                        .height;
            Item& it = items[i];
            it.hypo_cross = std::max(clamp_size(cross, it.min_cross, it.max_cross), it.pb_cross);
        }
    }

    c.inner_cross = c.row ? c.inner_h : c.inner_w;
    for (size_t l = c.line_base; l < lines.size(); ++l) {
        if (!c.wraps && is_defined(c.inner_cross)) {
            lines[l].cross = c.inner_cross;
            continue;
        }
        float cross = 0;
        for (uint32_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i)
            cross = std::max(cross, items[i].hypo_cross + items[i].outer_cross_margins());
        lines[l].cross = cross;
    }
    float total = line_count > 1 ? c.gap_cross * float(line_count - 1) : 0;
    for (size_t l = c.line_base; l < lines.size(); ++l)
        total += lines[l].cross;
    if (!is_defined(c.inner_cross)) {
        c.inner_cross =
            std::max(0.0f, clamp_size(total + c.pb.vertical(), c.min_h, c.max_h) - c.pb.vertical());
        c.inner_h = c.inner_cross;
        // A single line always fills its container, even one grown by its minimum height.
        if (!c.wraps) {
            lines[c.line_base].cross = c.inner_cross;
            total = c.inner_cross;
        }
    }

    float free = c.inner_cross - total;
    const AlignContent align_content = c.style->align_content;
    if (c.wraps && align_content == AlignContent::Stretch && free > 0) {
        for (size_t l = c.line_base; l < lines.size(); ++l)
            lines[l].cross += free / float(line_count);
        free = 0;
    }
    Distribution d =
        c.wraps ? distribute(as_justify(align_content), free, uint32_t(line_count)) : Distribution {};
    float offset = d.start;
    for (size_t l = c.line_base; l < lines.size(); ++l) {
        lines[l].offset = offset;
        offset += lines[l].cross + c.gap_cross + d.between;
    }
}

// Final cross sizes and offsets within each line, then main-axis offsets.
void LayoutEngine::Algorithm::align_items(const FlexContainer& c) {
    auto& items = m_engine.m_items;
    auto& lines = m_engine.m_lines;
    for (size_t l = c.line_base; l < lines.size(); ++l) {
        const uint32_t first = lines[l].first;
        const uint32_t end = first + lines[l].count;
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            bool auto_cross = it.margin_auto[2] || it.margin_auto[3];
            if (it.align == AlignItems::Stretch && it.cross_auto && !auto_cross)
                it.cross = std::max(
                    clamp_size(lines[l].cross - it.outer_cross_margins(), it.min_cross, it.max_cross),
                    it.pb_cross);
            else
                it.cross = it.hypo_cross;
            float free = lines[l].cross - it.cross - it.outer_cross_margins();
            if (auto_cross) {
                float share = std::max(0.0f, free);
                if (it.margin_auto[2] && it.margin_auto[3])
                    it.offset_cross = share / 2 + it.margin[2];
                else if (it.margin_auto[2])
                    it.offset_cross = share + it.margin[2];
                else
                    it.offset_cross = it.margin[2];
            } else {
                it.offset_cross = it.margin[2] + align_offset(it.align, free, 0);
            }
        }

        float used = lines[l].count > 1 ? c.gap_main * float(lines[l].count - 1) : 0;
        uint32_t auto_margins = 0;
        for (uint32_t i = first; i < end; ++i) {
            used += items[i].target_main + items[i].outer_main_margins();
            auto_margins += uint32_t(items[i].margin_auto[0]) + uint32_t(items[i].margin_auto[1]);
        }
        float free = c.inner_main - used;
        // Auto margins take positive free space before justification sees it; when the items
        // overflow they are zero and justification applies.
        float auto_share = 0;
        if (auto_margins > 0 && free > 0) {
            auto_share = std::max(0.0f, free) / float(auto_margins);
            free = 0;
        }
        // Items are placed in flow order and mirrored later, so writing-direction keywords flip.
        JustifyContent justify = c.style->justify_content;
        if (c.reverse && justify == JustifyContent::Start)
            justify = JustifyContent::FlexEnd;
        else if (c.reverse && justify == JustifyContent::End)
            justify = JustifyContent::FlexStart;
        Distribution d = distribute(justify, free, lines[l].count);
        float offset = d.start;
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            offset += it.margin[0] + (it.margin_auto[0] ? auto_share : 0);
            it.offset_main = offset;
            offset +=
                it.target_main + it.margin[1] + (it.margin_auto[1] ? auto_share : 0) + c.gap_main + d.between;
        }
    }
}

// Whether an item's final height resolves its children's percentages. A stretched item's cross
// size counts as definite (it is laid out again at that size); a column item's flexed height
// only when the column's own height is definite; otherwise only a height the item's style gives.
bool LayoutEngine::Algorithm::height_is_definite(const FlexContainer& c, const Item& it) const {
    if (c.row) {
        bool stretched =
            it.align == AlignItems::Stretch && it.cross_auto && !it.margin_auto[2] && !it.margin_auto[3];
        return stretched || is_defined(it.size_cross);
    }
    return is_defined(c.percent_h) || is_defined(it.size_main);
}

// Lays out each child at its final size, records its box, and the container's scrollable extent.
void LayoutEngine::Algorithm::place_items(const FlexContainer& c, Size<float> box) {
    auto& items = m_engine.m_items;
    auto& lines = m_engine.m_lines;
    const bool row = c.row;
    const bool cross_reverse = c.style->flex_wrap == FlexWrap::WrapReverse;
    float extent_x = 0;
    float extent_y = 0;
    for (size_t l = c.line_base; l < lines.size(); ++l) {
        const Line line = lines[l];
        for (uint32_t i = line.first; i < line.first + line.count; ++i) {
            // A copy: the child's own layout pushes onto the item stack.
            const Item it = items[i];
            float main_pos = c.reverse ? c.inner_main - it.offset_main - it.target_main : it.offset_main;
            float cross_pos = line.offset + it.offset_cross;
            if (cross_reverse)
                cross_pos = c.inner_cross - cross_pos - it.cross;
            float w = row ? it.target_main : it.cross;
            float h = row ? it.cross : it.target_main;
            float x = c.pb.left + (row ? main_pos : cross_pos);
            float y = c.pb.top + (row ? cross_pos : main_pos);
            compute(it.node, w, h, c.inner_w, c.percent_h, true, height_is_definite(c, it));
            const LayoutStyle& cs = m_engine.m_nodes[it.node].style;
            float left = resolve(cs.inset.left, c.inner_w);
            float right = resolve(cs.inset.right, c.inner_w);
            float top = resolve(cs.inset.top, c.percent_h);
            float bottom = resolve(cs.inset.bottom, c.percent_h);
            x += is_defined(left) ? left : is_defined(right) ? -right : 0;
            y += is_defined(top) ? top : is_defined(bottom) ? -bottom : 0;
            m_engine.m_layouts[it.node].bounds = { { px(x), px(y) }, { px(w), px(h) } };
            float margin_end_x = row ? it.margin[c.reverse ? 0 : 1] : it.margin[3];
            float margin_end_y = row ? it.margin[3] : it.margin[c.reverse ? 0 : 1];
            extent_x = std::max(extent_x, x + w + margin_end_x);
            extent_y = std::max(extent_y, y + h + margin_end_y);
        }
    }
    const Node& container = m_engine.m_nodes[c.id];
    const Sides border = resolve_sides(c.style->border, c.parent_w);
    for (uint32_t i = 0; i < container.child_count; ++i) {
        uint32_t child = m_engine.m_children[container.first_child + i].value;
        const LayoutStyle& cs = m_engine.m_nodes[child].style;
        if (cs.display == LayoutDisplay::None || cs.position != Position::Absolute)
            continue;
        layout_absolute(child, *c.style, box, border, c.pb);
        const Bounds<Pixels>& b = m_engine.m_layouts[child].bounds;
        extent_x = std::max(extent_x, b.right().value);
        extent_y = std::max(extent_y, b.bottom().value);
    }
    // The scrollable extent, measured from the padding box, keeps the end padding after the content.
    float pad_right = c.pb.right - border.right;
    float pad_bottom = c.pb.bottom - border.bottom;
    float box_w = box.width - border.horizontal();
    float box_h = box.height - border.vertical();
    m_engine.m_layouts[c.id].content_size = { px(std::max(box_w, extent_x - border.left + pad_right)),
                                              px(std::max(box_h, extent_y - border.top + pad_bottom)) };
}

} // namespace ui
