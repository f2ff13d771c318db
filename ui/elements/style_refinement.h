#pragma once

// A style as a value: every property is optional, and a refinement sets only the ones it
// names. `refine(a, b)` layers `b` over `a` (set fields of `b` win), `apply_to` writes the set
// fields into a `Style`, and refinements compare with `==`, so callers can inspect them
// (`r.layout.overflow.y == Overflow::Scroll`) and cache on them. Element builders, hover,
// active and drag-over styles all fill one in (styled.h).

#include <optional>
#include <vector>

#include "ui/elements/style.h"
#include "ui/elements/styled.h"

namespace ui {

template<typename T> using Refined = std::optional<T>;

struct LayoutRefinement {
    Refined<LayoutDisplay> display;
    Refined<Position> position;
    Point<Refined<Overflow>> overflow;
    Refined<FlexDirection> flex_direction;
    Refined<FlexWrap> flex_wrap;
    Refined<JustifyContent> justify_content;
    Refined<AlignItems> align_items;
    Refined<AlignItems> align_self;
    Refined<AlignContent> align_content;
    Refined<float> flex_grow;
    Refined<float> flex_shrink;
    Refined<Length> flex_basis;
    Size<Refined<Length>> size;
    Size<Refined<Length>> min_size;
    Size<Refined<Length>> max_size;
    Edges<Refined<Length>> margin;
    Edges<Refined<Length>> padding;
    Edges<Refined<Length>> border;
    Edges<Refined<Length>> inset;
    Size<Refined<Length>> gap;

    void refine(const LayoutRefinement& later);
    void apply_to(LayoutStyle& style) const;
    bool operator==(const LayoutRefinement&) const = default;
};

// What paint reads besides text.
struct PaintRefinement {
    Refined<Background> background;
    Refined<Hsla> border_color;
    Corners<Refined<Pixels>> corner_radii;
    Refined<std::vector<BoxShadow>> box_shadow;
    Refined<float> opacity;
    Refined<Visibility> visibility;
    Refined<CursorStyle> cursor;

    void refine(const PaintRefinement& later);
    void apply_to(Style& style) const;
    bool operator==(const PaintRefinement&) const = default;
};

// `StyleRefinement` takes the builders too, so hover and active styles read like elements:
// `.hover([](StyleRefinement s) { return std::move(s).bg(c); })`.
class StyleRefinement : public Styled<StyleRefinement> {
public:
    LayoutRefinement layout;
    PaintRefinement paint;
    TextStyleRefinement text;

    StyleRefinement& style_refinement() { return *this; }
    bool is_empty() const { return *this == StyleRefinement {}; }
    // Set fields of `later` replace these.
    void refine(const StyleRefinement& later);
    void apply_to(Style& style) const;
    // The default style with this refinement applied.
    Style resolve() const;
    bool operator==(const StyleRefinement& other) const {
        return layout == other.layout && paint == other.paint && text == other.text;
    }
};

// `a` with the set fields of `b` over it.
StyleRefinement refine(StyleRefinement a, const StyleRefinement& b);

} // namespace ui
