#pragma once

// An element's style: the layout half the flexbox engine reads, and what paint reads
// (background, borders, corner radii, shadows, opacity, visibility, cursor, text). A
// `StyleRefinement` is an ordered list of edits; refinements applied one after another give
// "the later one wins per property". Text style is inherited: an element's text refinement
// applies on top of its parent's text style.

#include <functional>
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
};

struct BoxShadow {
    Hsla color {};
    Point<Pixels> offset {};
    Pixels blur_radius {};
    Pixels spread_radius {};
    bool inset { false };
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
    std::vector<std::function<void(TextStyle&)>> text;

    bool has_text_edits() const { return !text.empty(); }
    void apply_text(TextStyle& style) const {
        for (const auto& edit : text) {
            edit(style);
        }
    }
};

class StyleEdits {
public:
    using Edit = std::function<void(Style&)>;

    void add(Edit edit) { m_edits.push_back(std::move(edit)); }
    void refine(const StyleEdits& later) {
        m_edits.insert(m_edits.end(), later.m_edits.begin(), later.m_edits.end());
    }
    void apply_to(Style& style) const {
        for (const Edit& edit : m_edits) {
            edit(style);
        }
    }
    Style resolve() const {
        Style style;
        apply_to(style);
        return style;
    }
    bool is_empty() const { return m_edits.empty(); }

private:
    std::vector<Edit> m_edits;
};

} // namespace ui
