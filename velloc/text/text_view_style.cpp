/*
 * Builds the rich-text style from theme colours, lets callers adjust it in a chain and decides
 * when two styles count as equal. The default constructor goes through from_colors, which starts
 * from the in-class defaults and overwrites the colours, gap and dark flag. The with_ setters
 * consume a temporary and hand it on, so they can follow a factory call directly. Equality tests
 * gap and colours first and calls the heading functions only when the two styles hold different
 * function objects.
 */
#include "velloc/text/text_view_style.h"

#include <bit>

#include "velloc/theme.h"

namespace velloc {

namespace {

// Bit patterns, so that -0 and +0 differ and equal NaNs are equal.
bool same_bits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool same_color(const ui::Hsla& a, const ui::Hsla& b) {
    return same_bits(a.h, b.h) && same_bits(a.s, b.s) && same_bits(a.l, b.l) && same_bits(a.a, b.a);
}

} // namespace

TextViewStyle::TextViewStyle() : TextViewStyle(from_colors(ColorTokens::light(), false)) {}

std::shared_ptr<const HeadingStyle> TextViewStyle::default_heading() {
    // One object for the whole process, so two styles with default headings compare equal by
    // pointer and skip the level loop.
    static const auto none =
        std::make_shared<const HeadingStyle>([](uint8_t) { return ui::StyleRefinement {}; });
    return none;
}

TextViewStyle TextViewStyle::from_colors(const ColorTokens& colors, bool dark) {
    // The tag picks the private constructor. The default constructor calls this function, so using
    // it here would recurse without end.
    TextViewStyle style { FromTokens {} };
    style.highlight.background_color = colors.accent;
    style.text_color = colors.text;
    style.secondary_color = colors.muted_text;
    style.strong_color = colors.primary;
    style.selection_color = colors.selection;
    style.surface_color = colors.accent;
    style.border_color = colors.border;
    style.gap = 1.0f;
    style.dark = dark;
    return style;
}

TextViewStyle TextViewStyle::with_code_block(ui::StyleRefinement refinement) && {
    code_block = std::move(refinement);
    return std::move(*this);
}

TextViewStyle TextViewStyle::with_table(ui::StyleRefinement refinement) && {
    table = std::move(refinement);
    return std::move(*this);
}

TextViewStyle TextViewStyle::with_table_head(ui::StyleRefinement refinement) && {
    table_head = std::move(refinement);
    return std::move(*this);
}

TextViewStyle TextViewStyle::with_table_cell(ui::StyleRefinement refinement) && {
    table_cell = std::move(refinement);
    return std::move(*this);
}

TextViewStyle TextViewStyle::with_heading(HeadingStyle function) && {
    heading = std::make_shared<const HeadingStyle>(std::move(function));
    return std::move(*this);
}

bool TextViewStyle::operator==(const TextViewStyle& other) const {
    // Compared as a float, unlike the colours: a NaN gap makes a style unequal even to itself.
    if (!(gap == other.gap)) {
        return false;
    }
    const ui::Hsla* mine[] = { &text_color,      &secondary_color, &strong_color,
                               &selection_color, &surface_color,   &border_color };
    const ui::Hsla* theirs[] = { &other.text_color,      &other.secondary_color, &other.strong_color,
                                 &other.selection_color, &other.surface_color,   &other.border_color };
    for (size_t i = 0; i < 6; ++i) {
        if (!same_color(*mine[i], *theirs[i])) {
            return false;
        }
    }
    // with_heading allocates anew on each call, so different pointers may still style alike. Only
    // the results for levels 1 to 6 count, and both functions must be callable.
    if (heading != other.heading) {
        for (uint8_t level = 1; level <= 6; ++level) {
            if (!((*heading)(level) == (*other.heading)(level))) {
                return false;
            }
        }
    }
    return code_block == other.code_block && table == other.table && table_head == other.table_head &&
           table_cell == other.table_cell && highlight == other.highlight && dark == other.dark;
}

} // namespace velloc
