/*
 * Layers partial styles over one another and writes the result into a concrete `Style`. The
 * layout, paint and text parts go through the same steps: `refine` keeps the later set value, and
 * applying overwrites just what is set. `resolve` applies a refinement to a default style. The
 * member lists are written by hand, so a property missing from one is dropped without a compile
 * error.
 */
#include "ui/elements/style_refinement.h"

#include "ui/elements/style_fields.h"

namespace ui {

using namespace style_fields;

void LayoutRefinement::refine(const LayoutRefinement& later) {
    take(display, later.display);
    take(position, later.position);
    take(overflow, later.overflow);
    take(flex_direction, later.flex_direction);
    take(flex_wrap, later.flex_wrap);
    take(justify_content, later.justify_content);
    take(align_items, later.align_items);
    take(align_self, later.align_self);
    take(align_content, later.align_content);
    take(flex_grow, later.flex_grow);
    take(flex_shrink, later.flex_shrink);
    take(flex_basis, later.flex_basis);
    // Sizes merge per dimension, so a later width leaves an earlier height in place.
    take(size, later.size);
    take(min_size, later.min_size);
    take(max_size, later.max_size);
    take(margin, later.margin);
    take(padding, later.padding);
    take(border, later.border);
    take(inset, later.inset);
    take(gap, later.gap);
}

void LayoutRefinement::apply_to(LayoutStyle& style) const {
    write(style.display, display);
    write(style.position, position);
    write(style.overflow, overflow);
    write(style.flex_direction, flex_direction);
    write(style.flex_wrap, flex_wrap);
    write(style.justify_content, justify_content);
    write(style.align_items, align_items);
    // `LayoutStyle` holds self alignment as a plain value plus a flag. Both are set together,
    // since the value alone couldn't be told from its default.
    if (align_self) {
        style.has_align_self = true;
        style.align_self = *align_self;
    }
    write(style.align_content, align_content);
    write(style.flex_grow, flex_grow);
    write(style.flex_shrink, flex_shrink);
    write(style.flex_basis, flex_basis);
    write(style.size, size);
    write(style.min_size, min_size);
    write(style.max_size, max_size);
    write(style.margin, margin);
    write(style.padding, padding);
    write(style.border, border);
    write(style.inset, inset);
    write(style.gap, gap);
}

void PaintRefinement::refine(const PaintRefinement& later) {
    take(background, later.background);
    take(border_color, later.border_color);
    take(corner_radii, later.corner_radii);
    // The shadow list is one optional value: a later list replaces the earlier one whole, and a
    // set but empty list clears it.
    take(box_shadow, later.box_shadow);
    take(opacity, later.opacity);
    take(visibility, later.visibility);
    take(cursor, later.cursor);
}

void PaintRefinement::apply_to(Style& style) const {
    write(style.background, background);
    write(style.border_color, border_color);
    write(style.corner_radii, corner_radii);
    write(style.box_shadow, box_shadow);
    write(style.opacity, opacity);
    write(style.visibility, visibility);
    // `Style::cursor` is optional as well, which `write` can't deduce, so it's assigned directly;
    // the check keeps an unset edit from clearing it.
    if (cursor) {
        style.cursor = cursor;
    }
}

void StyleRefinement::refine(const StyleRefinement& later) {
    layout.refine(later.layout);
    paint.refine(later.paint);
    text.refine(later.text);
}

void StyleRefinement::apply_to(Style& style) const {
    layout.apply_to(style.layout);
    paint.apply_to(style);
    // Text edits accumulate: an element's hover may change one text field of its own style.
    style.text.refine(text);
}

Style StyleRefinement::resolve() const {
    Style style;
    apply_to(style);
    return style;
}

// `a` is taken by value, so the caller's style stays unchanged, and returning the parameter moves
// it out without another copy.
StyleRefinement refine(StyleRefinement a, const StyleRefinement& b) {
    a.refine(b);
    return a;
}

} // namespace ui
