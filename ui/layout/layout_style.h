#pragma once

// The layout half of an element's style: what the flexbox engine needs to place a node. Every node
// is a flex container (or hidden with `LayoutDisplay::None`); leaves without children may carry a measure
// callback instead. Sizes use border-box sizing: widths and heights include padding and border.
// Lengths are logical pixels, percentages of the parent's content box, rems, or auto.

#include <cstdint>

#include "ui/geometry/geometry.h"

namespace ui {

struct Length {
    enum class Kind : uint8_t { Auto, Px, Fraction, Rem };
    Kind kind { Kind::Auto };
    float value { 0 };

    static constexpr Length auto_() { return {}; }
    static constexpr Length px(float v) { return { Kind::Px, v }; }
    static constexpr Length px(Pixels v) { return { Kind::Px, v.value }; }
    // `fraction(0.5)` is 50% of the reference length.
    static constexpr Length fraction(float f) { return { Kind::Fraction, f }; }
    static constexpr Length percent(float p) { return { Kind::Fraction, p / 100.0f }; }
    static constexpr Length rem(float r) { return { Kind::Rem, r }; }

    constexpr bool is_auto() const { return kind == Kind::Auto; }
    constexpr bool operator==(const Length&) const = default;
};

enum class LayoutDisplay : uint8_t { Flex, None };
enum class Position : uint8_t { Relative, Absolute };
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class FlexDirection : uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : uint8_t { NoWrap, Wrap, WrapReverse };
// `Start`/`End` follow the writing direction; the `Flex` forms follow the flex direction.
enum class JustifyContent : uint8_t {
    FlexStart,
    FlexEnd,
    Start,
    End,
    Center,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly
};
enum class AlignItems : uint8_t { FlexStart, FlexEnd, Start, End, Center, Stretch };
enum class AlignContent : uint8_t {
    FlexStart,
    FlexEnd,
    Start,
    End,
    Center,
    Stretch,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly
};

struct LayoutStyle {
    LayoutDisplay display { LayoutDisplay::Flex };
    Position position { Position::Relative };
    Point<Overflow> overflow { Overflow::Visible, Overflow::Visible };

    FlexDirection flex_direction { FlexDirection::Row };
    FlexWrap flex_wrap { FlexWrap::NoWrap };
    JustifyContent justify_content { JustifyContent::FlexStart };
    AlignItems align_items { AlignItems::Stretch };
    // Unset: the parent's `align_items`.
    bool has_align_self { false };
    AlignItems align_self { AlignItems::Stretch };
    AlignContent align_content { AlignContent::Stretch };

    float flex_grow { 0 };
    float flex_shrink { 1 };
    Length flex_basis {};

    Size<Length> size {};
    // Auto minimum sizes follow CSS: a flex item that is not a scroll container does not shrink
    // below its min-content size unless its minimum is set (`min_size.width = px(0)`).
    Size<Length> min_size {};
    Size<Length> max_size {};

    // Auto margins absorb free space; auto padding, border or gap counts as zero.
    Edges<Length> margin { Length::px(0), Length::px(0), Length::px(0), Length::px(0) };
    Edges<Length> padding { Length::px(0), Length::px(0), Length::px(0), Length::px(0) };
    Edges<Length> border { Length::px(0), Length::px(0), Length::px(0), Length::px(0) };
    // Offsets from the parent's padding box for absolute nodes, shifts for relative ones.
    Edges<Length> inset {};
    // width: the gap between columns, height: the gap between rows.
    Size<Length> gap { Length::px(0), Length::px(0) };
};

} // namespace ui
