#pragma once

// The look of a rich-text view beyond the inherited text style: refinements for code blocks
// and tables, a style per heading level, the highlight style, six colours from the theme, the
// gap between blocks and the theme's dark flag. The view element builds it from the theme each
// frame and pushes it into the view's state only when it differs (see `operator==`).

#include <cstdint>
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
    // Shared by clones, never copied.
    std::shared_ptr<const HeadingStyle> heading { default_heading() };
    ui::StyleRefinement code_block;
    ui::StyleRefinement table;
    ui::StyleRefinement table_head;
    ui::StyleRefinement table_cell;
    HighlightStyle highlight;
    ui::Hsla text_color { ui::hsla(0, 0, 0.039f, 1) };
    ui::Hsla secondary_color { ui::hsla(0, 0, 0.451f, 1) };
    ui::Hsla strong_color { ui::hsla(0, 0, 0.09f, 1) };
    ui::Hsla selection_color { ui::rgba(0x55a0fc4c) };
    ui::Hsla surface_color { ui::hsla(0, 0, 0.961f, 1) };
    ui::Hsla border_color { ui::hsla(0, 0, 0.898f, 1) };
    float gap { 1.0f };
    bool dark { false };

    // `from_colors` of the built-in light tokens, light.
    TextViewStyle();
    static TextViewStyle from_colors(const ColorTokens& colors, bool dark);

    TextViewStyle with_code_block(ui::StyleRefinement refinement) &&;
    TextViewStyle with_table(ui::StyleRefinement refinement) &&;
    TextViewStyle with_table_head(ui::StyleRefinement refinement) &&;
    TextViewStyle with_table_cell(ui::StyleRefinement refinement) &&;
    TextViewStyle with_heading(HeadingStyle heading) &&;

    // Gap, colours by bit pattern, headings level by level, refinements, highlight, dark.
    bool operator==(const TextViewStyle& other) const;

private:
    struct FromTokens {};
    TextViewStyle(FromTokens) {}
    static std::shared_ptr<const HeadingStyle> default_heading();
};

// The theme's monospace family for inline code and code blocks.
inline const std::string& monospace_font_family() {
    static const std::string family = "Menlo";
    return family;
}

} // namespace velloc
