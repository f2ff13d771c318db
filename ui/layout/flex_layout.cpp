// The flex layout algorithm, following CSS Flexible Box Layout as Chromium implements it for
// horizontal writing: widths are settled first (from the parent, or from min/max-content
// contributions), heights follow from the content at that width.

#include <algorithm>
#include <cmath>

#include "ui/layout/layout_engine.h"
#include "ui/layout/layout_node.h"

namespace ui {

namespace {

// Keeps `value` within [min, max]; the minimum wins when they cross, as in CSS.
float clamp_size(float value, float min, float max) {
    if (is_defined(max))
        value = std::min(value, max);
    if (is_defined(min))
        value = std::max(value, min);
    return value;
}

bool is_row(FlexDirection d) {
    return d == FlexDirection::Row || d == FlexDirection::RowReverse;
}
bool is_reverse(FlexDirection d) {
    return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse;
}

struct Sides {
    float top { 0 };
    float right { 0 };
    float bottom { 0 };
    float left { 0 };
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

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
    case JustifyContent::SpaceAround:
        if (free <= 0)
            return { free / 2, 0 };
        return { free / float(count) / 2, free / float(count) };
    case JustifyContent::SpaceEvenly:
        if (free <= 0)
            return { free / 2, 0 };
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

// Offset of a box of `size` within `room` for a start/center/end alignment.
float align_offset(AlignItems align, float room, float size) {
    switch (align) {
    case AlignItems::FlexEnd:
    case AlignItems::End:
        return room - size;
    case AlignItems::Center:
        return (room - size) / 2;
    default:
        return 0;
    }
}

} // namespace

class LayoutEngine::Algorithm {
public:
    Algorithm(LayoutEngine& engine, uint32_t pass) : m_engine(engine), m_pass(pass) {}

    float resolve(Length length, float reference) const {
        switch (length.kind) {
        case Length::Kind::Auto:
            return undefined_px;
        case Length::Kind::Px:
            return length.value;
        case Length::Kind::Rem:
            return length.value * m_engine.m_rem_size;
        case Length::Kind::Fraction:
            return is_defined(reference) ? length.value * reference : undefined_px;
        }
        return undefined_px;
    }

    // Padding, border and gaps never stay undefined: auto or unresolvable counts as zero.
    float resolve_or_zero(Length length, float reference) const {
        float v = resolve(length, reference);
        return is_defined(v) ? std::max(v, 0.0f) : 0.0f;
    }

    Sides resolve_sides(const Edges<Length>& edges, float reference) const {
        return { resolve_or_zero(edges.top, reference), resolve_or_zero(edges.right, reference),
                 resolve_or_zero(edges.bottom, reference), resolve_or_zero(edges.left, reference) };
    }

    // Unlike padding and border, margins may be negative.
    Sides resolve_margins(const Edges<Length>& edges, float reference) const {
        auto one = [&](Length l) {
            float v = resolve(l, reference);
            return is_defined(v) ? v : 0.0f;
        };
        return { one(edges.top), one(edges.right), one(edges.bottom), one(edges.left) };
    }

    Sides padding_border(const LayoutStyle& style, float reference) const {
        Sides p = resolve_sides(style.padding, reference);
        Sides b = resolve_sides(style.border, reference);
        return { p.top + b.top, p.right + b.right, p.bottom + b.bottom, p.left + b.left };
    }

    // The border-box width a node's content asks for (min- or max-content), ignoring its own width.
    // `reference` resolves the node's percentage padding: the parent's content width when it is
    // known, undefined inside intrinsic sizing (percentages of an unknown width count as zero).
    float content_width(uint32_t id, bool min_content, float reference) {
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
                measure({}, { AvailableSpace::min_content(), AvailableSpace::max_content() }).width.value;
            max_width =
                measure({}, { AvailableSpace::max_content(), AvailableSpace::max_content() }).width.value;
        } else {
            bool row = is_row(style.flex_direction);
            bool wraps = style.flex_wrap != FlexWrap::NoWrap;
            float gap = resolve_or_zero(style.gap.width, undefined_px);
            uint32_t in_flow = 0;
            for (uint32_t i = 0; i < node.child_count; ++i) {
                uint32_t child = m_engine.m_children[m_engine.m_nodes[id].first_child + i].value;
                const LayoutStyle& cs = m_engine.m_nodes[child].style;
                if (cs.display == Display::None || cs.position == Position::Absolute)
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
        Node& again = m_engine.m_nodes[id];
        again.intrinsic_pass = m_pass;
        again.intrinsic_reference = reference;
        again.min_content_width = min_width + pb;
        again.max_content_width = max_width + pb;
        return min_content ? again.min_content_width : again.max_content_width;
    }

    // The outer width a child adds to its parent's min- or max-content width.
    float contribution(uint32_t id, bool min_content) {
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

    // Shrink-to-fit: as wide as the content wants, within the room offered.
    float fit_content_width(uint32_t id, float room, float reference) {
        float max_width = content_width(id, false, reference);
        float min_width = content_width(id, true, reference);
        if (!is_defined(room))
            return max_width;
        return std::min(max_width, std::max(min_width, room));
    }

    // Lays out `id` at border-box `width` and `height` (NaN: from the content) and returns its
    // border-box size. `parent_w`/`parent_h` are the parent's content box, for percentages.
    // With `perform` false only the size is wanted and children keep their boxes.
    Size<float> compute(uint32_t id, float width, float height, float parent_w, float parent_h,
                        bool perform) {
        if (!perform) {
            if (is_defined(height))
                return { width, height };
            Node& node = m_engine.m_nodes[id];
            for (const Node::SizeCache& entry : node.cache) {
                if (entry.pass == m_pass && same_px(entry.width, width) && same_px(entry.height, height) &&
                    same_px(entry.parent_width, parent_w) && same_px(entry.parent_height, parent_h))
                    return { width, entry.result };
            }
        }
        Size<float> size = m_engine.m_nodes[id].measure >= 0
                               ? compute_leaf(id, width, height, parent_w, parent_h, perform)
                               : compute_flex(id, width, height, parent_w, parent_h, perform);
        if (!perform && !is_defined(height)) {
            Node& node = m_engine.m_nodes[id];
            node.cache[node.next_cache] = { m_pass, width, height, parent_w, parent_h, size.height };
            node.next_cache ^= 1;
        }
        return size;
    }

    Size<float> compute_leaf(uint32_t id, float width, float height, float parent_w, float parent_h,
                             bool perform) {
        const Node& node = m_engine.m_nodes[id];
        const LayoutStyle& style = node.style;
        Sides pb = padding_border(style, parent_w);
        float inner_w = std::max(0.0f, width - pb.horizontal());
        Size<float> content { 0, 0 };
        if (perform || !is_defined(height)) {
            Size<std::optional<Pixels>> known { px(inner_w), std::nullopt };
            Size<AvailableSpace> available { AvailableSpace::definite(px(inner_w)),
                                             AvailableSpace::max_content() };
            Size<Pixels> measured = m_engine.m_measures[node.measure](known, available);
            content = { measured.width.value, measured.height.value };
        }
        if (!is_defined(height)) {
            height = clamp_size(content.height + pb.vertical(), resolve(style.min_size.height, parent_h),
                                resolve(style.max_size.height, parent_h));
            height = std::max(height, pb.vertical());
        }
        if (perform) {
            // Content wider than the box (a long word) scrolls, like overflowing children do.
            Sides border = resolve_sides(style.border, parent_w);
            float box_w = width - border.horizontal();
            float box_h = height - border.vertical();
            m_engine.m_layouts[id].content_size = {
                px(std::max(box_w, content.width + pb.horizontal() - border.horizontal())),
                px(std::max(box_h, content.height + pb.vertical() - border.vertical()))
            };
        }
        return { width, height };
    }

    float border_width(const LayoutStyle& style, float reference) const {
        return resolve_or_zero(style.border.left, reference) + resolve_or_zero(style.border.right, reference);
    }
    float border_height(const LayoutStyle& style, float reference) const {
        return resolve_or_zero(style.border.top, reference) + resolve_or_zero(style.border.bottom, reference);
    }

    void hide_subtree(uint32_t id) {
        m_engine.m_layouts[id] = {};
        const Node& node = m_engine.m_nodes[id];
        for (uint32_t i = 0; i < node.child_count; ++i)
            hide_subtree(m_engine.m_children[node.first_child + i].value);
    }

    Size<float> compute_flex(uint32_t id, float width, float height, float parent_w, float parent_h,
                             bool perform);
    void layout_absolute(uint32_t child, const LayoutStyle& parent, Size<float> box, const Sides& border,
                         const Sides& pb);

private:
    LayoutEngine& m_engine;
    uint32_t m_pass;
};

Size<float> LayoutEngine::Algorithm::compute_flex(uint32_t id, float width, float height, float parent_w,
                                                  float parent_h, bool perform) {
    auto& items = m_engine.m_items;
    auto& lines = m_engine.m_lines;
    const LayoutStyle& style = m_engine.m_nodes[id].style;
    const uint32_t first_child = m_engine.m_nodes[id].first_child;
    const uint32_t child_count = m_engine.m_nodes[id].child_count;

    const Sides pb = padding_border(style, parent_w);
    if (child_count == 0) {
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
    const bool row = is_row(style.flex_direction);
    const bool reverse = is_reverse(style.flex_direction);
    const bool wraps = style.flex_wrap != FlexWrap::NoWrap;
    const float inner_w = std::max(0.0f, width - pb.horizontal());
    const float min_h = resolve(style.min_size.height, parent_h);
    const float max_h = resolve(style.max_size.height, parent_h);
    float inner_h = is_defined(height) ? std::max(0.0f, height - pb.vertical()) : undefined_px;
    // A definite height given by the parent or by the style resolves the children's percentages.
    const float gap_main = resolve_or_zero(row ? style.gap.width : style.gap.height, row ? inner_w : inner_h);
    const float gap_cross =
        resolve_or_zero(row ? style.gap.height : style.gap.width, row ? inner_h : inner_w);

    // Flex items: the in-flow children with their margins, limits and hypothetical main sizes.
    const size_t item_base = items.size();
    for (uint32_t i = 0; i < child_count; ++i) {
        uint32_t child = m_engine.m_children[first_child + i].value;
        const LayoutStyle& cs = m_engine.m_nodes[child].style;
        if (cs.display == Display::None) {
            if (perform)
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
        float min_hh = resolve(cs.min_size.height, inner_h);
        float max_hh = resolve(cs.max_size.height, inner_h);
        bool auto_min = row ? cs.min_size.width.is_auto() : cs.min_size.height.is_auto();
        Overflow main_overflow = row ? cs.overflow.x : cs.overflow.y;
        item.pb_main = row ? cpb.horizontal() : cpb.vertical();
        item.pb_cross = row ? cpb.vertical() : cpb.horizontal();
        float size_main = row ? w : h;
        item.size_cross = row ? h : w;
        item.min_main = row ? min_w : min_hh;
        item.max_main = row ? max_w : max_hh;
        item.min_cross = row ? min_hh : min_w;
        item.max_cross = row ? max_hh : max_w;

        // A column item's width comes first: its height depends on it.
        float item_width = w;
        if (!row) {
            bool stretch = item.align == AlignItems::Stretch && !item.margin_auto[2] && !item.margin_auto[3];
            if (is_defined(w))
                item_width = w;
            else if (stretch && !wraps)
                item_width = inner_w - item.outer_cross_margins();
            else
                item_width = fit_content_width(child, inner_w - item.outer_cross_margins(), inner_w);
            item_width = std::max(clamp_size(item_width, min_w, max_w), item.pb_cross);
            item.hypo_cross = item_width;
        }

        float inner_main = row ? inner_w : inner_h;
        float basis = resolve(cs.flex_basis, inner_main);
        // An auto basis is the item's size; a percentage of an unknown size means its content.
        if (!is_defined(basis) && cs.flex_basis.is_auto())
            basis = size_main;
        float content_main = undefined_px;
        if (!is_defined(basis)) {
            content_main = row ? content_width(child, false, inner_w)
                               : compute(child, item_width, undefined_px, inner_w, inner_h, false).height;
            basis = content_main;
        }
        Item& stored = items.emplace_back(item);
        stored.basis = std::max(basis, stored.pb_main);

        // The content-based minimum only matters when the item may shrink or starts below its size.
        const bool min_matters = cs.flex_shrink > 0 || !is_defined(size_main) || stored.basis < size_main;
        if (auto_min && min_matters) {
            if (main_overflow == Overflow::Visible) {
                float suggestion =
                    row ? content_width(child, true, inner_w)
                        : (is_defined(content_main)
                               ? content_main
                               : compute(child, item_width, undefined_px, inner_w, inner_h, false).height);
                Item& it = items.back();
                if (is_defined(size_main))
                    suggestion = std::min(suggestion, size_main);
                if (is_defined(it.max_main))
                    suggestion = std::min(suggestion, it.max_main);
                it.min_main = suggestion;
            } else {
                items.back().min_main = 0;
            }
        }
        Item& it = items.back();
        if (!is_defined(it.min_main))
            it.min_main = 0;
        it.min_main = std::max(it.min_main, it.pb_main);
        it.hypo_main = clamp_size(it.basis, it.min_main, it.max_main);
    }
    const size_t item_count = items.size() - item_base;

    // The main size of the container, and flex lines.
    float inner_main = row ? inner_w : inner_h;
    float break_limit = inner_main;
    if (!is_defined(break_limit)) {
        float max_main = row ? undefined_px : max_h;
        break_limit =
            is_defined(max_main) ? max_main - pb.vertical() : std::numeric_limits<float>::infinity();
    }
    const size_t line_base = lines.size();
    {
        Line line { static_cast<uint32_t>(item_base), 0, 0, 0 };
        float used = 0;
        for (size_t i = item_base; i < items.size(); ++i) {
            float outer = items[i].hypo_main + items[i].outer_main_margins();
            if (wraps && line.count > 0 && used + gap_main + outer > break_limit + 0.001f) {
                lines.push_back(line);
                line = { static_cast<uint32_t>(i), 0, 0, 0 };
                used = 0;
            }
            used += (line.count > 0 ? gap_main : 0) + outer;
            ++line.count;
        }
        if (line.count > 0 || item_count == 0)
            lines.push_back(line);
    }
    const size_t line_count = lines.size() - line_base;
    if (!is_defined(inner_main)) {
        float longest = 0;
        for (size_t l = line_base; l < lines.size(); ++l) {
            float used = 0;
            for (uint32_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i)
                used +=
                    items[i].hypo_main + items[i].outer_main_margins() + (i > lines[l].first ? gap_main : 0);
            longest = std::max(longest, used);
        }
        inner_main = clamp_size(longest + pb.vertical(), min_h, max_h);
        inner_main = std::max(0.0f, inner_main - pb.vertical());
        inner_h = inner_main;
    }

    // Resolving flexible lengths, line by line.
    for (size_t l = line_base; l < lines.size(); ++l) {
        const uint32_t first = lines[l].first;
        const uint32_t end = first + lines[l].count;
        float gaps = lines[l].count > 1 ? gap_main * float(lines[l].count - 1) : 0;
        float used = gaps;
        for (uint32_t i = first; i < end; ++i)
            used += items[i].hypo_main + items[i].outer_main_margins();
        const bool grow = used < inner_main;
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            const LayoutStyle& cs = m_engine.m_nodes[it.node].style;
            float factor = grow ? cs.flex_grow : cs.flex_shrink;
            it.target_main = it.hypo_main;
            it.frozen =
                factor == 0 || (grow && it.basis > it.hypo_main) || (!grow && it.basis < it.hypo_main);
        }
        auto free_space = [&] {
            float space = inner_main - gaps;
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

    // Hypothetical cross sizes.
    for (size_t i = item_base; i < items.size(); ++i) {
        if (!row)
            continue;
        float cross = items[i].size_cross;
        if (!is_defined(cross))
            cross =
                compute(items[i].node, items[i].target_main, undefined_px, inner_w, inner_h, false).height;
        Item& it = items[i];
        it.hypo_cross = std::max(clamp_size(cross, it.min_cross, it.max_cross), it.pb_cross);
    }

    float inner_cross = row ? inner_h : inner_w;
    for (size_t l = line_base; l < lines.size(); ++l) {
        if (!wraps && is_defined(inner_cross)) {
            lines[l].cross = inner_cross;
            continue;
        }
        float cross = 0;
        for (uint32_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i)
            cross = std::max(cross, items[i].hypo_cross + items[i].outer_cross_margins());
        lines[l].cross = cross;
    }
    if (!is_defined(inner_cross)) {
        float total = line_count > 1 ? gap_cross * float(line_count - 1) : 0;
        for (size_t l = line_base; l < lines.size(); ++l)
            total += lines[l].cross;
        inner_cross = std::max(0.0f, clamp_size(total + pb.vertical(), min_h, max_h) - pb.vertical());
        inner_h = inner_cross;
        if (!wraps && line_count == 1)
            lines[line_base].cross = inner_cross;
    }
    // Lines share the leftover cross space when they stretch.
    {
        float total = line_count > 1 ? gap_cross * float(line_count - 1) : 0;
        for (size_t l = line_base; l < lines.size(); ++l)
            total += lines[l].cross;
        float free = inner_cross - total;
        if (wraps && style.align_content == AlignContent::Stretch && free > 0) {
            for (size_t l = line_base; l < lines.size(); ++l)
                lines[l].cross += free / float(line_count);
            free = 0;
        }
        Distribution d =
            wraps ? distribute(as_justify(style.align_content), free, uint32_t(line_count)) : Distribution {};
        float offset = d.start;
        for (size_t l = line_base; l < lines.size(); ++l) {
            lines[l].offset = offset;
            offset += lines[l].cross + gap_cross + d.between;
        }
    }

    // Cross sizes and alignment within each line, then main-axis alignment.
    for (size_t l = line_base; l < lines.size(); ++l) {
        const uint32_t first = lines[l].first;
        const uint32_t end = first + lines[l].count;
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            bool auto_cross = it.margin_auto[2] || it.margin_auto[3];
            if (it.align == AlignItems::Stretch && !is_defined(it.size_cross) && !auto_cross)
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

        float used = lines[l].count > 1 ? gap_main * float(lines[l].count - 1) : 0;
        uint32_t auto_margins = 0;
        for (uint32_t i = first; i < end; ++i) {
            used += items[i].target_main + items[i].outer_main_margins();
            auto_margins += uint32_t(items[i].margin_auto[0]) + uint32_t(items[i].margin_auto[1]);
        }
        float free = inner_main - used;
        float auto_share = 0;
        if (auto_margins > 0) {
            auto_share = std::max(0.0f, free) / float(auto_margins);
            free = 0;
        }
        JustifyContent justify = style.justify_content;
        if (reverse && justify == JustifyContent::Start)
            justify = JustifyContent::FlexEnd;
        else if (reverse && justify == JustifyContent::End)
            justify = JustifyContent::FlexStart;
        Distribution d = distribute(justify, free, lines[l].count);
        float offset = d.start;
        for (uint32_t i = first; i < end; ++i) {
            Item& it = items[i];
            offset += it.margin[0] + (it.margin_auto[0] ? auto_share : 0);
            it.offset_main = offset;
            offset +=
                it.target_main + it.margin[1] + (it.margin_auto[1] ? auto_share : 0) + gap_main + d.between;
        }
    }

    const float final_h = row ? inner_cross + pb.vertical() : inner_main + pb.vertical();
    const Size<float> box { width, is_defined(height) ? height : final_h };

    if (perform) {
        const float content_h = box.height - pb.vertical();
        const bool cross_reverse = style.flex_wrap == FlexWrap::WrapReverse;
        float extent_x = 0;
        float extent_y = 0;
        for (size_t l = line_base; l < lines.size(); ++l) {
            for (uint32_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i) {
                const Item it = items[i];
                float main_pos = reverse ? inner_main - it.offset_main - it.target_main : it.offset_main;
                float cross_pos = lines[l].offset + it.offset_cross;
                if (cross_reverse)
                    cross_pos = inner_cross - cross_pos - it.cross;
                float w = row ? it.target_main : it.cross;
                float h = row ? it.cross : it.target_main;
                float x = pb.left + (row ? main_pos : cross_pos);
                float y = pb.top + (row ? cross_pos : main_pos);
                compute(it.node, w, h, inner_w, content_h, true);
                const LayoutStyle& cs = m_engine.m_nodes[it.node].style;
                float left = resolve(cs.inset.left, inner_w);
                float right = resolve(cs.inset.right, inner_w);
                float top = resolve(cs.inset.top, content_h);
                float bottom = resolve(cs.inset.bottom, content_h);
                x += is_defined(left) ? left : is_defined(right) ? -right : 0;
                y += is_defined(top) ? top : is_defined(bottom) ? -bottom : 0;
                m_engine.m_layouts[it.node].bounds = { { px(x), px(y) }, { px(w), px(h) } };
                float margin_end_x = row ? it.margin[reverse ? 0 : 1] : it.margin[3];
                float margin_end_y = row ? it.margin[3] : it.margin[reverse ? 0 : 1];
                extent_x = std::max(extent_x, x + w + margin_end_x);
                extent_y = std::max(extent_y, y + h + margin_end_y);
            }
        }
        Sides border = resolve_sides(style.border, parent_w);
        for (uint32_t i = 0; i < child_count; ++i) {
            uint32_t child = m_engine.m_children[first_child + i].value;
            const LayoutStyle& cs = m_engine.m_nodes[child].style;
            if (cs.display == Display::None || cs.position != Position::Absolute)
                continue;
            layout_absolute(child, style, box, border, pb);
            const Bounds<Pixels>& b = m_engine.m_layouts[child].bounds;
            extent_x = std::max(extent_x, b.right().value);
            extent_y = std::max(extent_y, b.bottom().value);
        }
        // The scrollable extent, measured from the padding box, keeps the end padding after the content.
        float pad_right = pb.right - border.right;
        float pad_bottom = pb.bottom - border.bottom;
        float box_w = box.width - border.horizontal();
        float box_h = box.height - border.vertical();
        m_engine.m_layouts[id].content_size = { px(std::max(box_w, extent_x - border.left + pad_right)),
                                                px(std::max(box_h, extent_y - border.top + pad_bottom)) };
    }

    items.resize(item_base);
    lines.resize(line_base);
    return box;
}

void LayoutEngine::Algorithm::layout_absolute(uint32_t child, const LayoutStyle& parent, Size<float> box,
                                              const Sides& border, const Sides& pb) {
    const LayoutStyle& cs = m_engine.m_nodes[child].style;
    const float box_w = box.width - border.horizontal();
    const float box_h = box.height - border.vertical();
    const float left = resolve(cs.inset.left, box_w);
    const float right = resolve(cs.inset.right, box_w);
    const float top = resolve(cs.inset.top, box_h);
    const float bottom = resolve(cs.inset.bottom, box_h);
    Sides margin = resolve_margins(cs.margin, box_w);
    const Sides cpb = padding_border(cs, box_w);

    float w = resolve(cs.size.width, box_w);
    if (!is_defined(w)) {
        if (is_defined(left) && is_defined(right))
            w = box_w - left - right - margin.horizontal();
        else
            w = fit_content_width(child,
                                  box_w - (is_defined(left) ? left : 0) - (is_defined(right) ? right : 0) -
                                      margin.horizontal(),
                                  box_w);
    }
    w = std::max(clamp_size(w, resolve(cs.min_size.width, box_w), resolve(cs.max_size.width, box_w)),
                 cpb.horizontal());
    float h = resolve(cs.size.height, box_h);
    if (!is_defined(h) && is_defined(top) && is_defined(bottom))
        h = box_h - top - bottom - margin.vertical();
    if (!is_defined(h))
        h = compute(child, w, undefined_px, box_w, box_h, false).height;
    h = std::max(clamp_size(h, resolve(cs.min_size.height, box_h), resolve(cs.max_size.height, box_h)),
                 cpb.vertical());
    compute(child, w, h, box_w, box_h, true);

    // With both insets set, auto margins share what is left (centring), the start one never
    // going negative.
    auto share_auto_margins = [](bool start_auto, bool end_auto, float free, float& start, float& end) {
        if (start_auto && end_auto) {
            start = std::max(0.0f, free / 2);
            end = free - start;
        } else if (start_auto) {
            start = free;
        } else if (end_auto) {
            end = free;
        }
    };
    if (is_defined(left) && is_defined(right))
        share_auto_margins(cs.margin.left.is_auto(), cs.margin.right.is_auto(),
                           box_w - left - right - w - margin.horizontal(), margin.left, margin.right);
    if (is_defined(top) && is_defined(bottom))
        share_auto_margins(cs.margin.top.is_auto(), cs.margin.bottom.is_auto(),
                           box_h - top - bottom - h - margin.vertical(), margin.top, margin.bottom);

    // Without insets, a child sits where it would as the container's only item.
    const bool row = is_row(parent.flex_direction);
    const bool reverse = is_reverse(parent.flex_direction);
    auto justify_align = [&] {
        switch (parent.justify_content) {
        case JustifyContent::FlexEnd:
            return reverse ? AlignItems::FlexStart : AlignItems::FlexEnd;
        case JustifyContent::End:
            return AlignItems::FlexEnd;
        case JustifyContent::Center:
        case JustifyContent::SpaceAround:
        case JustifyContent::SpaceEvenly:
            return AlignItems::Center;
        case JustifyContent::Start:
            return AlignItems::FlexStart;
        default:
            return reverse ? AlignItems::FlexEnd : AlignItems::FlexStart;
        }
    };
    AlignItems cross_align = cs.has_align_self ? cs.align_self : parent.align_items;
    if (parent.flex_wrap == FlexWrap::WrapReverse)
        cross_align = cross_align == AlignItems::FlexEnd  ? AlignItems::FlexStart
                      : cross_align == AlignItems::Center ? AlignItems::Center
                                                          : AlignItems::FlexEnd;
    AlignItems x_align = row ? justify_align() : cross_align;
    AlignItems y_align = row ? cross_align : justify_align();
    const float inner_w = box.width - pb.horizontal();
    const float inner_h = box.height - pb.vertical();

    float x;
    if (is_defined(left))
        x = border.left + left + margin.left;
    else if (is_defined(right))
        x = box.width - border.right - right - margin.right - w;
    else
        x = pb.left + margin.left + align_offset(x_align, inner_w - margin.horizontal(), w);
    float y;
    if (is_defined(top))
        y = border.top + top + margin.top;
    else if (is_defined(bottom))
        y = box.height - border.bottom - bottom - margin.bottom - h;
    else
        y = pb.top + margin.top + align_offset(y_align, inner_h - margin.vertical(), h);
    m_engine.m_layouts[child].bounds = { { px(x), px(y) }, { px(w), px(h) } };
}

void LayoutEngine::compute_layout(LayoutId root, Size<AvailableSpace> available) {
    Algorithm algorithm(*this, ++m_pass);
    const LayoutStyle& style = m_nodes[root.value].style;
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
    width = std::max(clamp_size(width, algorithm.resolve(style.min_size.width, avail_w),
                                algorithm.resolve(style.max_size.width, avail_w)),
                     pb.horizontal());
    float height = algorithm.resolve(style.size.height, avail_h);
    if (is_defined(height))
        height = std::max(clamp_size(height, algorithm.resolve(style.min_size.height, avail_h),
                                     algorithm.resolve(style.max_size.height, avail_h)),
                          pb.vertical());
    Size<float> size = algorithm.compute(root.value, width, height, avail_w, avail_h, true);
    m_layouts[root.value].bounds = { { px(margin.left), px(margin.top) },
                                     { px(size.width), px(size.height) } };
}

} // namespace ui
