/*
 * Gives a class chained setters that record styling as optional fields of its `StyleRefinement`.
 * Each setter reaches the derived object through a static cast, writes to the layout, paint or
 * text part, and hands back an rvalue reference to the same object, so a chain edits one object in
 * place. Where two setters touch the same field, the last call wins. Store a finished chain by
 * value, since the reference dangles once the temporary it began from is gone.
 */
#pragma once

// Chained style builders, shared by every element with a style and by `StyleRefinement`
// itself (hover, active and drag-over refinements are built the same way). Builders are
// called on rvalues: `div().flex().flex_col().gap(px(4)).p(px(8)).bg(c).rounded(px(6))`; each
// sets fields of the element's `StyleRefinement` (`D::style_refinement()`).

#include <optional>
#include <utility>

#include "ui/elements/style.h"

namespace ui {

// Lengths as builders take them: pixels, or a `Length` (rems, relative, percent, auto).
struct LengthArg {
    Length value;
    // Both constructors must stay implicit: they let one setter accept `px(8)` and
    // `relative(0.5f)` alike. A bare number such as `p(8)` doesn't compile, as it would need two
    // user-defined conversions in a row.
    LengthArg(Length length) : value(length) {}
    LengthArg(Pixels pixels) : value(Length::px(pixels)) {}
};

inline Length rems(float value) {
    return Length::rem(value);
}
// A fraction of the parent's size: relative(1.0) is 100%; values above 1 are allowed.
inline Length relative(float fraction) {
    // Inside `Styled` the position setter `relative()` hides this function, so code there has to
    // use `Length::fraction` or qualify the name with `ui::`.
    return Length::fraction(fraction);
}
inline Length auto_length() {
    return Length::auto_();
}

// Returns four set optionals, so assigning the result overwrites sides set one by one before:
// `pt(px(2)).p(px(8))` ends with 8 on top, while `p(px(8)).pt(px(2))` ends with 2 on top and 8
// elsewhere.
template<typename T> constexpr Edges<std::optional<T>> all_edges(T value) {
    return { value, value, value, value };
}
template<typename T> constexpr Corners<std::optional<T>> all_corners(T value) {
    return { value, value, value, value };
}

// `D` must derive from `Styled<D>` and offer a `style_refinement()` this base can call, returning
// a reference to the refinement to edit. Naming another class as `D` would make the static casts
// undefined behaviour. The base has no data members of its own.
template<typename D> class Styled {
public:
// The body is variadic because the preprocessor splits arguments at commas inside braces: `{
// Overflow::Hidden, Overflow::Hidden }` arrives in two pieces and `__VA_ARGS__` joins them again.
// Semicolons let a body set several fields. The trailing `&&` limits calls to rvalues, so a named
// object needs `std::move` first.
#define UI_STYLE0(name, ...)                                                                                 \
    D&& name()&& {                                                                                           \
        auto& s = refinement();                                                                              \
        __VA_ARGS__;                                                                                         \
        return self();                                                                                       \
    }
// Unpacks the argument as `v`, so bodies see a `Length` whichever type the caller passed.
// `gap(px(4))` stores the same 4 pixel length for width and height.
#define UI_STYLE_LEN(name, ...)                                                                              \
    D&& name(LengthArg arg)&& {                                                                              \
        auto& s = refinement();                                                                              \
        Length v = arg.value;                                                                                \
        __VA_ARGS__;                                                                                         \
        return self();                                                                                       \
    }
// Used for borders and corner radii. Border bodies wrap `v` in `Length::px` since the layout part
// stores border widths as `Length`; radii are stored as `Pixels` directly.
#define UI_STYLE_PX(name, ...)                                                                               \
    D&& name(Pixels v)&& {                                                                                   \
        auto& s = refinement();                                                                              \
        __VA_ARGS__;                                                                                         \
        return self();                                                                                       \
    }
// Binds `t` to the text part, whose set fields reach descendants through the inherited text style.
#define UI_TEXT0(name, ...)                                                                                  \
    D&& name()&& {                                                                                           \
        auto& t = refinement().text;                                                                         \
        __VA_ARGS__;                                                                                         \
        return self();                                                                                       \
    }

    // Display, direction and wrapping.
    UI_STYLE0(flex, s.layout.display = LayoutDisplay::Flex)
    UI_STYLE0(hidden, s.layout.display = LayoutDisplay::None)
    UI_STYLE0(flex_row, s.layout.flex_direction = FlexDirection::Row)
    UI_STYLE0(flex_col, s.layout.flex_direction = FlexDirection::Column)
    UI_STYLE0(flex_row_reverse, s.layout.flex_direction = FlexDirection::RowReverse)
    UI_STYLE0(flex_col_reverse, s.layout.flex_direction = FlexDirection::ColumnReverse)
    UI_STYLE0(flex_wrap, s.layout.flex_wrap = FlexWrap::Wrap)
    UI_STYLE0(flex_wrap_reverse, s.layout.flex_wrap = FlexWrap::WrapReverse)
    UI_STYLE0(flex_nowrap, s.layout.flex_wrap = FlexWrap::NoWrap)

    // Flex factors. `flex_1` is grow 1, shrink 1, basis 0%.
    UI_STYLE0(flex_1, s.layout.flex_grow = 1; s.layout.flex_shrink = 1;
              s.layout.flex_basis = Length::percent(0))
    UI_STYLE0(flex_auto, s.layout.flex_grow = 1; s.layout.flex_shrink = 1;
              s.layout.flex_basis = Length::auto_())
    UI_STYLE0(flex_initial, s.layout.flex_grow = 0; s.layout.flex_shrink = 1;
              s.layout.flex_basis = Length::auto_())
    UI_STYLE0(flex_none, s.layout.flex_grow = 0; s.layout.flex_shrink = 0;
              s.layout.flex_basis = Length::auto_())
    UI_STYLE0(flex_shrink_0, s.layout.flex_shrink = 0)
    D&& flex_grow(float factor = 1) && {
        auto& s = refinement();
        // Changes the grow factor alone; a bare `flex_grow()` means 1. Shrink and basis keep
        // earlier values, unlike with `flex_1`, which sets the three together.
        s.layout.flex_grow = factor;
        return self();
    }
    D&& flex_shrink(float factor = 1) && {
        auto& s = refinement();
        s.layout.flex_shrink = factor;
        return self();
    }
    // `flex_1()` followed by `flex_basis(px(200))` gives grow 1, shrink 1 and a 200 pixel basis;
    // in the reverse order `flex_1` puts the basis back to 0%.
    UI_STYLE_LEN(flex_basis, s.layout.flex_basis = v)

    // Alignment.
    UI_STYLE0(items_start, s.layout.align_items = AlignItems::FlexStart)
    UI_STYLE0(items_end, s.layout.align_items = AlignItems::FlexEnd)
    UI_STYLE0(items_center, s.layout.align_items = AlignItems::Center)
    UI_STYLE0(items_stretch, s.layout.align_items = AlignItems::Stretch)
    UI_STYLE0(self_start, s.layout.align_self = AlignItems::FlexStart)
    UI_STYLE0(self_end, s.layout.align_self = AlignItems::FlexEnd)
    UI_STYLE0(self_center, s.layout.align_self = AlignItems::Center)
    UI_STYLE0(self_stretch, s.layout.align_self = AlignItems::Stretch)
    UI_STYLE0(justify_start, s.layout.justify_content = JustifyContent::FlexStart)
    UI_STYLE0(justify_end, s.layout.justify_content = JustifyContent::FlexEnd)
    UI_STYLE0(justify_center, s.layout.justify_content = JustifyContent::Center)
    UI_STYLE0(justify_between, s.layout.justify_content = JustifyContent::SpaceBetween)
    UI_STYLE0(justify_around, s.layout.justify_content = JustifyContent::SpaceAround)
    UI_STYLE0(justify_evenly, s.layout.justify_content = JustifyContent::SpaceEvenly)
    UI_STYLE0(content_start, s.layout.align_content = AlignContent::FlexStart)
    UI_STYLE0(content_end, s.layout.align_content = AlignContent::FlexEnd)
    UI_STYLE0(content_center, s.layout.align_content = AlignContent::Center)
    UI_STYLE0(content_stretch, s.layout.align_content = AlignContent::Stretch)
    UI_STYLE0(content_between, s.layout.align_content = AlignContent::SpaceBetween)
    UI_STYLE0(content_around, s.layout.align_content = AlignContent::SpaceAround)
    UI_STYLE0(content_evenly, s.layout.align_content = AlignContent::SpaceEvenly)
    UI_STYLE_LEN(gap, s.layout.gap = { v, v })
    UI_STYLE_LEN(gap_x, s.layout.gap.width = v)
    UI_STYLE_LEN(gap_y, s.layout.gap.height = v)

    // Sizes.
    UI_STYLE_LEN(w, s.layout.size.width = v)
    UI_STYLE_LEN(h, s.layout.size.height = v)
    UI_STYLE_LEN(size, s.layout.size = { v, v })
    UI_STYLE0(w_full, s.layout.size.width = Length::percent(100))
    UI_STYLE0(h_full, s.layout.size.height = Length::percent(100))
    UI_STYLE0(size_full, s.layout.size = { Length::percent(100), Length::percent(100) })
    UI_STYLE_LEN(min_w, s.layout.min_size.width = v)
    UI_STYLE_LEN(min_h, s.layout.min_size.height = v)
    UI_STYLE_LEN(max_w, s.layout.max_size.width = v)
    UI_STYLE_LEN(max_h, s.layout.max_size.height = v)
    UI_STYLE0(min_w_0, s.layout.min_size.width = Length::px(0))
    UI_STYLE0(min_h_0, s.layout.min_size.height = Length::px(0))
    UI_STYLE0(max_w_full, s.layout.max_size.width = Length::percent(100))

    // Padding and margin.
    UI_STYLE_LEN(p, s.layout.padding = all_edges(v))
    UI_STYLE_LEN(p_x, s.layout.padding.left = v; s.layout.padding.right = v)
    UI_STYLE_LEN(p_y, s.layout.padding.top = v; s.layout.padding.bottom = v)
    UI_STYLE_LEN(pt, s.layout.padding.top = v)
    UI_STYLE_LEN(pr, s.layout.padding.right = v)
    UI_STYLE_LEN(pb, s.layout.padding.bottom = v)
    UI_STYLE_LEN(pl, s.layout.padding.left = v)
    UI_STYLE_LEN(m, s.layout.margin = all_edges(v))
    UI_STYLE_LEN(m_x, s.layout.margin.left = v; s.layout.margin.right = v)
    UI_STYLE_LEN(m_y, s.layout.margin.top = v; s.layout.margin.bottom = v)
    UI_STYLE_LEN(mt, s.layout.margin.top = v)
    UI_STYLE_LEN(mr, s.layout.margin.right = v)
    UI_STYLE_LEN(mb, s.layout.margin.bottom = v)
    UI_STYLE_LEN(ml, s.layout.margin.left = v)
    UI_STYLE0(ml_auto, s.layout.margin.left = Length::auto_())
    UI_STYLE0(mr_auto, s.layout.margin.right = Length::auto_())

    // Position.
    UI_STYLE0(relative, s.layout.position = Position::Relative)
    UI_STYLE0(absolute, s.layout.position = Position::Absolute)
    UI_STYLE0(inset_0, s.layout.inset = all_edges(Length::px(0)))
    UI_STYLE_LEN(top, s.layout.inset.top = v)
    UI_STYLE_LEN(right, s.layout.inset.right = v)
    UI_STYLE_LEN(bottom, s.layout.inset.bottom = v)
    UI_STYLE_LEN(left, s.layout.inset.left = v)

    // Overflow.
    UI_STYLE0(overflow_hidden, s.layout.overflow = { Overflow::Hidden, Overflow::Hidden })
    UI_STYLE0(overflow_x_hidden, s.layout.overflow.x = Overflow::Hidden)
    UI_STYLE0(overflow_y_hidden, s.layout.overflow.y = Overflow::Hidden)
    UI_STYLE0(overflow_scroll, s.layout.overflow = { Overflow::Scroll, Overflow::Scroll })
    UI_STYLE0(overflow_x_scroll, s.layout.overflow.x = Overflow::Scroll)
    UI_STYLE0(overflow_y_scroll, s.layout.overflow.y = Overflow::Scroll)

    // Borders and corners.
    UI_STYLE_PX(border, s.layout.border = all_edges(Length::px(v)))
    UI_STYLE_PX(border_t, s.layout.border.top = Length::px(v))
    UI_STYLE_PX(border_r, s.layout.border.right = Length::px(v))
    UI_STYLE_PX(border_b, s.layout.border.bottom = Length::px(v))
    UI_STYLE_PX(border_l, s.layout.border.left = Length::px(v))
    UI_STYLE0(border_1, s.layout.border = all_edges(Length::px(1)))
    UI_STYLE0(border_t_1, s.layout.border.top = Length::px(1))
    UI_STYLE0(border_r_1, s.layout.border.right = Length::px(1))
    UI_STYLE0(border_b_1, s.layout.border.bottom = Length::px(1))
    UI_STYLE0(border_l_1, s.layout.border.left = Length::px(1))
    D&& border_color(Hsla color) && {
        auto& s = refinement();
        // Colour and width are separate fields. `Style` starts with a transparent border colour,
        // so a width from `border_1()` needs a colour as well to show.
        s.paint.border_color = color;
        return self();
    }
    // `rounded(px(6)).rounded_tl(px(0))` leaves the top left corner square and the other three at
    // 6; called the other way round, all four end at 6.
    UI_STYLE_PX(rounded, s.paint.corner_radii = all_corners(v))
    UI_STYLE0(rounded_full, s.paint.corner_radii = all_corners(Pixels(9999)))
    UI_STYLE_PX(rounded_tl, s.paint.corner_radii.top_left = v)
    UI_STYLE_PX(rounded_tr, s.paint.corner_radii.top_right = v)
    UI_STYLE_PX(rounded_br, s.paint.corner_radii.bottom_right = v)
    UI_STYLE_PX(rounded_bl, s.paint.corner_radii.bottom_left = v)
    UI_STYLE_PX(rounded_t, s.paint.corner_radii.top_left = v; s.paint.corner_radii.top_right = v)
    UI_STYLE_PX(rounded_b, s.paint.corner_radii.bottom_left = v; s.paint.corner_radii.bottom_right = v)

    // Paint.
    D&& bg(Hsla color) && {
        auto& s = refinement();
        // Wrapped so that both `bg` overloads fill the same field; the later call replaces the
        // earlier background.
        s.paint.background = solid_background(color);
        return self();
    }
    D&& bg(Background background) && {
        auto& s = refinement();
        s.paint.background = background;
        return self();
    }
    D&& shadow(std::vector<BoxShadow> shadows) && {
        auto& s = refinement();
        // Replaces the whole list, so several shadows go in one call. An empty vector is still a
        // set value and clears an earlier layer's shadows, while not calling this keeps them.
        s.paint.box_shadow = std::move(shadows);
        return self();
    }
    D&& opacity(float value) && {
        auto& s = refinement();
        s.paint.opacity = value;
        return self();
    }
    // Storing the default explicitly matters when layering: a hover style can show again what the
    // base style made invisible. Unlike `hidden()`, these two leave the display mode alone.
    UI_STYLE0(visible, s.paint.visibility = Visibility::Visible)
    UI_STYLE0(invisible, s.paint.visibility = Visibility::Hidden)
    D&& cursor(CursorStyle cursor) && {
        auto& s = refinement();
        s.paint.cursor = cursor;
        return self();
    }
    UI_STYLE0(cursor_pointer, s.paint.cursor = CursorStyle::PointingHand)

    // Inherited text style.
    D&& text_color(Hsla color) && {
        auto& t = refinement().text;
        t.color = color;
        return self();
    }
    D&& text_size(Pixels size) && {
        auto& t = refinement().text;
        // A relative line height follows this size, as it's resolved against the final font size:
        // at the default factor of 1.25, size 16 gives 20 pixels and size 20 gives 25.
        t.font_size = size;
        return self();
    }
    D&& font_family(std::string family) && {
        auto& t = refinement().text;
        t.font_family = std::move(family);
        return self();
    }
    D&& font_weight(float weight) && {
        auto& t = refinement().text;
        t.font_weight = weight;
        return self();
    }
    // No setter restores the upright style; `text_style` with `font_style` set to
    // `FontStyle::Normal` does.
    UI_TEXT0(italic, t.font_style = FontStyle::Italic)
    D&& line_height(Pixels height) && {
        auto& t = refinement().text;
        // `false` marks the value as absolute, so `line_height(px(24))` stays 24 pixels whatever
        // the font size.
        t.line_height = TextLength { false, height.value };
        return self();
    }
    // A multiple of the font size.
    D&& line_height_relative(float factor) && {
        auto& t = refinement().text;
        // Factor 1.5 resolves to 24 pixels at font size 16 and 30 at size 20. It shares its field
        // with `line_height`, so the last call decides.
        t.line_height = TextLength { true, factor };
        return self();
    }
    // As white space is inherited, a child of a nowrap element has to call `whitespace_normal()`
    // to wrap again.
    UI_TEXT0(whitespace_nowrap, t.white_space = WhiteSpace::Nowrap)
    UI_TEXT0(whitespace_normal, t.white_space = WhiteSpace::Normal)
    UI_TEXT0(text_ellipsis, t.ellipsis = true)
    UI_TEXT0(text_left, t.align = TextAlign::Left)
    UI_TEXT0(text_center, t.align = TextAlign::Center)
    UI_TEXT0(text_right, t.align = TextAlign::Right)
    // One line, cut with an ellipsis: nowrap, ellipsis and overflow hidden.
    D&& truncate() && {
        auto& s = refinement();
        // Clipping applies to this element, while the two text settings below are inherited by
        // descendants. Both axes are overwritten, so an earlier `overflow_y_scroll()` is lost;
        // called after `truncate()`, it replaces the y axis alone.
        s.layout.overflow = { Overflow::Hidden, Overflow::Hidden };
        s.text.white_space = WhiteSpace::Nowrap;
        s.text.ellipsis = true;
        return self();
    }
    D&& text_style(const TextStyleRefinement& text) && {
        // Merges and doesn't replace: after `text_size(px(14))`, passing a refinement that sets
        // just a colour keeps the size at 14.
        refinement().text.refine(text);
        return self();
    }

#undef UI_STYLE0
#undef UI_STYLE_LEN
#undef UI_STYLE_PX
#undef UI_TEXT0

private:
    // `auto&` is deduced when a setter is instantiated, by which time `D` is complete. That lets
    // the code here avoid naming `StyleRefinement`, whose own header includes this one.
    auto& refinement() {
        return static_cast<D&>(*this).style_refinement();
    }
    D&& self() {
        // The move is just a cast: nothing is moved out of the object here, and the next call in
        // the chain works on the same one.
        return std::move(static_cast<D&>(*this));
    }
};

} // namespace ui
