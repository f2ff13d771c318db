#include "ui/elements/style.h"

namespace ui {

Font TextStyle::font() const {
    Font result = ui::font(font_family);
    result.weight = font_weight;
    result.style = font_style;
    return result;
}

TextRun TextStyle::run(size_t len) const {
    return TextRun { len, font(), color, background, underline, strikethrough };
}

} // namespace ui
