#pragma once

// An element's style: the layout half the flexbox engine reads, and what paint reads
// (background, borders, corner radii, shadows, opacity, visibility, cursor, text). Elements
// are styled with a `StyleRefinement` (style_refinement.h) whose set fields replace the
// defaults. Text style is inherited: an element's text refinement applies on top of its
// parent's text style.

#include <optional>
#include <string>
#include <vector>

#include "ui/cursor_style.h"
#include "ui/geometry/color.h"
#include "ui/layout/layout_style.h"
#include "ui/scene/primitives.h"
#include "ui/text/font.h"
#include "ui/text/shaped_line.h"
#include "ui/text/text_run.h"

namespace ui {

enum class Visibility { Visible, Hidden };
enum class WhiteSpace { Normal, Nowrap };

// A length for text: absolute pixels, or relative to the font size (1.0 = the size itself).
struct TextLength {
    bool relative { true };
    float value { 1.25f };

    Pixels resolve(Pixels font_size) const { return relative ? font_size * value : Pixels(value); }
    bool operator==(const TextLength&) const = default;
};

struct TextStyle {
    std::string font_family { ".SystemUIFont" };
    Pixels font_size { 16 };
    float font_weight { font_weight::normal };
    FontStyle font_style { FontStyle::Normal };
    TextLength line_height {};
    Hsla color { black() };
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    WhiteSpace white_space { WhiteSpace::Normal };
    // Single-line text cut at the right edge ends with "…".
    bool ellipsis { false };
    TextAlign align { TextAlign::Left };

    Font font() const;
    Pixels resolved_line_height() const { return line_height.resolve(font_size); }
    TextRun run(size_t len) const;
    bool operator==(const TextStyle&) const = default;
};

// The inherited text style's fields an element sets; unset ones keep the parent's value.
struct TextStyleRefinement {
    std::optional<std::string> font_family;
    std::optional<Pixels> font_size;
    std::optional<float> font_weight;
    std::optional<FontStyle> font_style;
    std::optional<TextLength> line_height;
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    std::optional<WhiteSpace> white_space;
    std::optional<bool> ellipsis;
    std::optional<TextAlign> align;

    bool is_empty() const;
    // Set fields of `later` replace these.
    void refine(const TextStyleRefinement& later);
    void apply_to(TextStyle& style) const;
    bool operator==(const TextStyleRefinement&) const = default;
};

struct BoxShadow {
    Hsla color {};
    Point<Pixels> offset {};
    Pixels blur_radius {};
    Pixels spread_radius {};
    bool inset { false };

    bool operator==(const BoxShadow&) const = default;
};

struct Style {
    LayoutStyle layout {};
    Background background {};
    Hsla border_color { transparent_black() };
    Corners<Pixels> corner_radii {};
    std::vector<BoxShadow> box_shadow;
    float opacity { 1 };
    Visibility visibility { Visibility::Visible };
    std::optional<CursorStyle> cursor;
    // Edits to the inherited text style.
    TextStyleRefinement text;

    bool has_text_edits() const { return !text.is_empty(); }
    void apply_text(TextStyle& style) const { text.apply_to(style); }
};

} // namespace ui
