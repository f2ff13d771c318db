/*
 * Turns a full text style into a font and a text run, and merges partial text styles. Edits are
 * layered with `refine`, where the later one wins field by field, and `apply_to` then writes the
 * result over an existing style. A new text field has to be added to the emptiness test, the merge
 * and the write alike, or edits to it get lost.
 */
#include "ui/elements/style.h"

#include "ui/elements/style_fields.h"

namespace ui {

using style_fields::take;

namespace {

template<typename T, typename U> void assign_if_set(U& target, const std::optional<T>& field) {
    if (field) {
        target = *field;
    }
}

} // namespace

Font TextStyle::font() const {
    // Qualified because the member `font` hides the free function of the same name here.
    Font result = ui::font(font_family);
    result.weight = font_weight;
    result.style = font_style;
    return result;
}

TextRun TextStyle::run(size_t len) const {
    // Initialised by position, so the values must keep the order of `TextRun`'s members.
    return TextRun { len, font(), color, background, underline, strikethrough };
}

bool TextStyleRefinement::is_empty() const {
    // `!` tests presence, not value: `ellipsis` set to false still counts as an edit.
    return !font_family && !font_size && !font_weight && !font_style && !line_height && !color &&
           !background && !underline && !strikethrough && !white_space && !ellipsis && !align;
}

void TextStyleRefinement::refine(const TextStyleRefinement& later) {
    take(font_family, later.font_family);
    take(font_size, later.font_size);
    take(font_weight, later.font_weight);
    take(font_style, later.font_style);
    take(line_height, later.line_height);
    take(color, later.color);
    take(background, later.background);
    take(underline, later.underline);
    take(strikethrough, later.strikethrough);
    take(white_space, later.white_space);
    take(ellipsis, later.ellipsis);
    take(align, later.align);
}

void TextStyleRefinement::apply_to(TextStyle& style) const {
    assign_if_set(style.font_family, font_family);
    assign_if_set(style.font_size, font_size);
    assign_if_set(style.font_weight, font_weight);
    assign_if_set(style.font_style, font_style);
    assign_if_set(style.line_height, line_height);
    assign_if_set(style.color, color);
    // The target is optional too. The check keeps an unset edit from erasing an existing
    // background; an edit can replace one but not remove it.
    if (background) {
        style.background = background;
    }
    if (underline) {
        style.underline = underline;
    }
    if (strikethrough) {
        style.strikethrough = strikethrough;
    }
    assign_if_set(style.white_space, white_space);
    assign_if_set(style.ellipsis, ellipsis);
    assign_if_set(style.align, align);
}

} // namespace ui
