#pragma once

// The style of a rich-text view as far as the document model reads it: colours for links,
// code and borders, the inline-code highlight and the monospace family. The built-in values
// below stand in for the widget theme until the view builds its style from the theme's colour
// tokens; they are the light tokens of the built-in theme.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/elements/style_refinement.h"
#include "ui/geometry/color.h"
#include "ui/text/font.h"
#include "ui/text/text_run.h"

namespace velloc {

struct ColorTokens;

// The style of a highlighted text range; unset fields leave the text's own style.
struct HighlightStyle {
    std::optional<ui::Hsla> color;
    std::optional<float> font_weight;
    std::optional<ui::FontStyle> font_style;
    std::optional<ui::Hsla> background_color;
    std::optional<ui::UnderlineStyle> underline;
    std::optional<ui::StrikethroughStyle> strikethrough;
    std::optional<float> fade_out;

    // This style with the set fields of `over` laid on top.
    HighlightStyle layered(const HighlightStyle& over) const;
    bool operator==(const HighlightStyle&) const = default;
};

using HeadingStyle = std::function<ui::StyleRefinement(uint8_t level)>;

struct TextViewStyle {
    HighlightStyle inline_code;
    ui::StyleRefinement code_block;
    // Compared by identity; the default one refines nothing.
    std::shared_ptr<const HeadingStyle> heading { default_heading() };
    ui::StyleRefinement table;
    ui::StyleRefinement table_header;
    ui::StyleRefinement table_cell;
    float paragraph_gap_rem { 1.0f };
    ui::Hsla foreground { ui::hsla(0, 0, 0.039f, 1) };
    ui::Hsla muted_foreground { ui::hsla(0, 0, 0.451f, 1) };
    ui::Hsla link_color { ui::hsla(0, 0, 0.09f, 1) };
    ui::Hsla code_background { ui::hsla(0, 0, 0.961f, 1) };
    ui::Hsla border { ui::hsla(0, 0, 0.898f, 1) };
    bool is_dark { false };

    TextViewStyle() { inline_code.background_color = code_background; }
    // The style of a view in the theme's colours.
    static TextViewStyle from_colors(const ColorTokens& colors, bool dark);
    bool operator==(const TextViewStyle&) const = default;

private:
    static std::shared_ptr<const HeadingStyle> default_heading() {
        static const auto none =
            std::make_shared<const HeadingStyle>([](uint8_t) { return ui::StyleRefinement {}; });
        return none;
    }
};

// The theme's monospace family for inline code and code blocks.
inline const std::string& monospace_font_family() {
    static const std::string family = "Menlo";
    return family;
}

} // namespace velloc
