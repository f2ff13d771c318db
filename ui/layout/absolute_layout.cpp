// Absolutely positioned children: out of flow, placed against the padding box of their parent.

#include "ui/layout/layout_algorithm.h"

namespace ui {

// Settles the child's width, then its height, lays out its contents at that size, and only then
// picks a position, since end-anchored and centred placement need the final size. The box passed
// in is the parent's final border box, so percentage heights resolve here even when the parent's
// height came from its content.
void LayoutEngine::Algorithm::layout_absolute(uint32_t child, const LayoutStyle& parent, Size<float> box,
                                              const Sides& border, const Sides& pb) {
    const LayoutStyle& cs = m_engine.m_nodes[child].style;
    // Insets and percentage sizes refer to the padding box: a 200 wide box with 1 px borders gives
    // 198, so a left inset of 50% is 99.
    const float box_w = box.width - border.horizontal();
    const float box_h = box.height - border.vertical();
    const float left = resolve(cs.inset.left, box_w);
    const float right = resolve(cs.inset.right, box_w);
    const float top = resolve(cs.inset.top, box_h);
    const float bottom = resolve(cs.inset.bottom, box_h);
    // Vertical margins and padding also resolve their percentages against the width.
    Sides margin = resolve_margins(cs.margin, box_w);
    const Sides cpb = padding_border(cs, box_w);

    float w = resolve(cs.size.width, box_w);
    // Two insets stretch the child between them: 200 less 10 and 20 leaves 170 before margins.
    // Otherwise the content decides, within the room left by whichever inset is set.
    if (!is_defined(w)) {
        if (is_defined(left) && is_defined(right))
            w = box_w - left - right - margin.horizontal();
        else
            w = fit_content_width(child,
                                  box_w - (is_defined(left) ? left : 0) - (is_defined(right) ? right : 0) -
                                      margin.horizontal(),
                                  box_w);
    }
    // The outer maximum wins over a smaller maximum size: with a limit of 10 and 24 of padding and
    // border, the width is 24.
    w = std::max(clamp_size(w, resolve(cs.min_size.width, box_w), resolve(cs.max_size.width, box_w)),
                 cpb.horizontal());
    float h = resolve(cs.size.height, box_h);
    if (!is_defined(h) && is_defined(top) && is_defined(bottom))
        h = box_h - top - bottom - margin.vertical();
    // A height from the content is not definite for the child's own children.
    const bool definite_height = is_defined(h);
    // Measuring needs the clamped width from above, and definite_height must be read before this
    // fills in h.
    if (!is_defined(h))
        h = compute(child, w, undefined_px, box_w, box_h, false).height;
    h = std::max(clamp_size(h, resolve(cs.min_size.height, box_h), resolve(cs.max_size.height, box_h)),
                 cpb.vertical());
    compute(child, w, h, box_w, box_h, true, definite_height);

    // With both insets set, auto margins share what is left (centring), the start one never
    // going negative.
    auto share_auto_margins = [](bool start_auto, bool end_auto, float free, float& start, float& end) {
        // A free space of 100 gives 50 and 50; -40 gives 0 and -40, so an oversized child
        // overflows at the end side.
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
    // FlexStart, FlexEnd and SpaceBetween follow a reversed direction, whereas Start and End do
    // not. The other two spacing modes centre a lone item.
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
    // WrapReverse swaps the cross axis ends; centre stays, and whatever is neither centre nor
    // FlexEnd, Stretch included, goes to FlexEnd.
    if (parent.flex_wrap == FlexWrap::WrapReverse)
        cross_align = cross_align == AlignItems::FlexEnd  ? AlignItems::FlexStart
                      : cross_align == AlignItems::Center ? AlignItems::Center
                                                          : AlignItems::FlexEnd;
    AlignItems x_align = row ? justify_align() : cross_align;
    AlignItems y_align = row ? cross_align : justify_align();
    // The fallback position is taken in the content box, inside the padding, unlike the insets.
    const float inner_w = box.width - pb.horizontal();
    const float inner_h = box.height - pb.vertical();

    // The left inset wins when both are set. With only right at 10, a 1 px border and a width of
    // 50, a 200 wide box gives 139.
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
    // Relative to the corner of the parent's border box; place_items reads these bounds back to
    // extend the scrollable extent.
    m_engine.m_layouts[child].bounds = { { px(x), px(y) }, { px(w), px(h) } };
}

} // namespace ui
