#pragma once

// Private to the layout module: one layout pass over the engine's nodes, following CSS Flexible Box
// Layout as Chromium implements it for horizontal writing. Widths are settled first (by the parent,
// or from min/max-content contributions); heights follow from the content at that width. Size
// queries are cached per pass, so each node's flex algorithm runs a bounded number of times.
//
// The work is split by concept: lengths and sizing entry points (layout_algorithm.cpp), intrinsic
// widths (intrinsic_sizes.cpp), the flex algorithm (flex_layout.cpp) and absolutely positioned
// children (absolute_layout.cpp).

#include <algorithm>

#include "ui/layout/layout_node.h"

namespace ui {

// Keeps `value` within [min, max]; the minimum wins when they cross, as in CSS.
inline float clamp_size(float value, float min, float max) {
    if (is_defined(max))
        value = std::min(value, max);
    if (is_defined(min))
        value = std::max(value, min);
    return value;
}

inline bool is_row(FlexDirection d) {
    return d == FlexDirection::Row || d == FlexDirection::RowReverse;
}
inline bool is_reverse(FlexDirection d) {
    return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse;
}

// Offset of a box of `size` within `room` for a start, centre or end alignment.
inline float align_offset(AlignItems align, float room, float size) {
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

struct Sides {
    float top { 0 };
    float right { 0 };
    float bottom { 0 };
    float left { 0 };
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

class LayoutEngine::Algorithm {
public:
    Algorithm(LayoutEngine& engine, uint32_t pass) : m_engine(engine), m_pass(pass) {}

    // A length in px, or NaN for auto and for percentages of an unknown reference.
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
    float content_width(uint32_t id, bool min_content, float reference);
    // The outer width a child adds to its parent's min- or max-content width.
    float contribution(uint32_t id, bool min_content);
    float column_break_height(const LayoutStyle& style) const;
    float wrapped_columns_width(uint32_t id, bool min_content);
    // Shrink-to-fit: as wide as the content wants, within the room offered.
    float fit_content_width(uint32_t id, float room, float reference);

    // Lays out `id` at border-box `width` and `height` (NaN: from the content) and returns its
    // border-box size. `parent_w`/`parent_h` are the parent's content box, for percentages.
    // With `perform` false only the size is wanted and children keep their boxes. A height that is
    // used but not `definite_height` (it came from the content) does not resolve the children's
    // percentage heights, as CSS says.
    Size<float> compute(uint32_t id, float width, float height, float parent_w, float parent_h, bool perform,
                        bool definite_height = true);

private:
    struct FlexContainer;

    Size<float> compute_leaf(uint32_t id, float width, float height, float parent_w, float parent_h,
                             bool perform);
    Size<float> compute_flex(uint32_t id, float width, float height, float parent_w, float parent_h,
                             bool perform, bool definite_height);
    bool height_is_definite(const FlexContainer& c, const Item& item) const;
    void collect_items(FlexContainer& c);
    void collect_lines(FlexContainer& c);
    void resolve_flexible_lengths(const FlexContainer& c, const Line& line);
    void size_lines(FlexContainer& c);
    void align_items(const FlexContainer& c);
    void place_items(const FlexContainer& c, Size<float> box);
    void layout_absolute(uint32_t child, const LayoutStyle& parent, Size<float> box, const Sides& border,
                         const Sides& pb);
    void hide_subtree(uint32_t id);

    LayoutEngine& m_engine;
    uint32_t m_pass;
};

} // namespace ui
