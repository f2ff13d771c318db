#pragma once

// What text is drawn in: a family (possibly one of our aliases such as ".SystemUIFont"),
// OpenType features, fallback families, a CSS-style weight and a style. `Font` is a plain
// value that callers compare and hash freely; the text system turns it into a `FontId`
// once and keeps the resolved face description behind that id.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry/geometry.h"

namespace ui {

enum class FontStyle { Normal, Italic, Oblique };

namespace font_weight {
constexpr float thin = 100;
constexpr float light = 300;
constexpr float normal = 400;
constexpr float medium = 500;
constexpr float semibold = 600;
constexpr float bold = 700;
constexpr float black = 900;
} // namespace font_weight

struct FontFeature {
    std::string tag; // four letters, e.g. "calt"
    uint32_t value { 1 };

    bool operator==(const FontFeature&) const = default;
};

struct Font {
    std::string family;
    std::vector<FontFeature> features;
    std::vector<std::string> fallbacks;
    float weight { font_weight::normal };
    FontStyle style { FontStyle::Normal };

    bool operator==(const Font&) const = default;
};

// A font with the default weight and style.
Font font(std::string family);

size_t hash_value(const Font& font);

struct FontHash {
    size_t operator()(const Font& font) const { return hash_value(font); }
};

// An index into the text system's table of resolved fonts; valid for that text system only.
struct FontId {
    uint32_t value { 0 };

    bool operator==(const FontId&) const = default;
};

// Vertical metrics and the advance of a space for one font at one pixel size.
// `underline_position` and `strikethrough_position` are the distances of the top of those
// lines above the baseline (negative: below it), as the font designer placed them.
struct FontMetrics {
    Pixels ascent;
    Pixels descent;
    Pixels cap_height;
    Pixels space_advance;
    Pixels underline_position;
    Pixels underline_thickness;
    Pixels strikethrough_position;
    Pixels strikethrough_thickness;
};

// The family list fontconfig is asked for: our aliases (".SystemUIFont" → Inter, "Menlo" →
// DejaVu Sans Mono) expanded with a generic fallback, other families passed through.
std::string fontconfig_families(std::string_view family);

} // namespace ui
