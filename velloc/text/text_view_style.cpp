#include "velloc/text/text_view_style.h"

#include "velloc/theme.h"

namespace velloc {

TextViewStyle TextViewStyle::from_colors(const ColorTokens& colors, bool dark) {
    TextViewStyle style;
    style.foreground = colors.text;
    style.muted_foreground = colors.muted_text;
    style.link_color = colors.primary;
    style.code_background = colors.accent;
    style.border = colors.border;
    style.inline_code = HighlightStyle {};
    style.inline_code.background_color = colors.accent;
    style.is_dark = dark;
    return style;
}

} // namespace velloc
