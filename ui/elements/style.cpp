#include "ui/elements/style.h"

namespace ui {

namespace {

template<typename T> void take(std::optional<T>& field, const std::optional<T>& later) {
    if (later) {
        field = later;
    }
}

template<typename T, typename U> void write(U& target, const std::optional<T>& field) {
    if (field) {
        target = *field;
    }
}

} // namespace

Font TextStyle::font() const {
    Font result = ui::font(font_family);
    result.weight = font_weight;
    result.style = font_style;
    return result;
}

TextRun TextStyle::run(size_t len) const {
    return TextRun { len, font(), color, background, underline, strikethrough };
}

bool TextStyleRefinement::is_empty() const {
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
    write(style.font_family, font_family);
    write(style.font_size, font_size);
    write(style.font_weight, font_weight);
    write(style.font_style, font_style);
    write(style.line_height, line_height);
    write(style.color, color);
    if (background) {
        style.background = background;
    }
    if (underline) {
        style.underline = underline;
    }
    if (strikethrough) {
        style.strikethrough = strikethrough;
    }
    write(style.white_space, white_space);
    write(style.ellipsis, ellipsis);
    write(style.align, align);
}

} // namespace ui
