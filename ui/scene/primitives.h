#pragma once

// What a scene is made of: plain records in logical pixels, relative to the window. Paint code fills
// them in and adds them to a `Scene`; the renderer turns them into pixels at the display scale.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/geometry/color.h"
#include "ui/geometry/geometry.h"

// The renderer draws with Cairo; only these opaque names are shared with paint callbacks and fonts.
typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace ui {

struct GradientStop {
    Hsla color {};
    // 0 at the start of the gradient line, 1 at its end.
    float position { 0 };

    bool operator==(const GradientStop&) const = default;
};

// A CSS-style linear gradient: 0 degrees runs bottom to top, 90 degrees left to right.
struct LinearGradient {
    float angle_degrees { 180 };
    GradientStop from {};
    GradientStop to { {}, 1 };

    bool operator==(const LinearGradient&) const = default;
};

struct Background {
    enum class Kind : uint8_t { Solid, LinearGradient };
    Kind kind { Kind::Solid };
    Hsla solid { transparent_black() };
    LinearGradient gradient {};

    bool is_transparent() const {
        return kind == Kind::Solid
                   ? solid.is_transparent()
                   : gradient.from.color.is_transparent() && gradient.to.color.is_transparent();
    }
    bool operator==(const Background&) const = default;
};

inline Background solid_background(Hsla color) {
    return { Background::Kind::Solid, color, {} };
}
inline Background linear_gradient(float angle_degrees, GradientStop from, GradientStop to) {
    return { Background::Kind::LinearGradient, transparent_black(), { angle_degrees, from, to } };
}

// A rectangle with per-corner radii, a background and per-side borders drawn inside its bounds.
struct Quad {
    Bounds<Pixels> bounds {};
    Background background {};
    Corners<Pixels> corner_radii {};
    Edges<Pixels> border_widths {};
    Hsla border_color { transparent_black() };
};

inline Quad fill(Bounds<Pixels> bounds, Hsla color) {
    return { bounds, solid_background(color) };
}

// A box shadow of an element with the given bounds and radii. An outer shadow is drawn outside the
// element's shape only where it shows around it; an inset one only inside it.
struct Shadow {
    Bounds<Pixels> bounds {};
    Corners<Pixels> corner_radii {};
    Hsla color {};
    Point<Pixels> offset {};
    // As in CSS: the blur is a Gaussian with a standard deviation of half this radius.
    Pixels blur_radius {};
    Pixels spread_radius {};
    bool inset { false };
};

// A text decoration line starting at `origin` (its top edge) and `width` long.
struct Underline {
    Point<Pixels> origin {};
    Pixels width {};
    Pixels thickness { 1 };
    Hsla color {};
    bool wavy { false };
};

// A font face at one size as the text system resolved it (a fallback face for emoji or CJK
// included). Made and kept alive by the text system's shaped lines.
struct FontFace {
    std::string family;
    Pixels size {};
    // What the renderer draws the face's glyphs with (at the font's size, unscaled).
    cairo_scaled_font_t* cairo_font { nullptr };
};

struct Glyph {
    uint32_t id { 0 };
    // Relative to the run's origin: x along the line, y down from the baseline.
    Point<Pixels> position {};
    // The UTF-8 byte offset in the line's text of the cluster the glyph draws.
    uint32_t index { 0 };
};

// Glyphs of one face in one colour on a baseline. The glyphs and the face belong to a shaped
// line shared across frames; `storage` keeps them alive as long as the scene holds the run.
struct GlyphRun {
    // The baseline at the start of the line, in window coordinates.
    Point<Pixels> origin {};
    const FontFace* font { nullptr };
    Pixels font_size {};
    std::span<const Glyph> glyphs;
    Hsla color {};
    // What the glyphs may cover, for skipping runs that are clipped away.
    Bounds<Pixels> bounds {};
    std::shared_ptr<const void> storage;
};

// Pixels for the image primitive. `Rgba8` is straight-alpha RGBA, 4 bytes a pixel; `A8` is a
// coverage mask painted in the tint colour (monochrome icons, glyph masks).
struct ImageData {
    enum class Format : uint8_t { Rgba8, A8 };
    Format format { Format::Rgba8 };
    int width { 0 };
    int height { 0 };
    int stride { 0 };
    std::vector<uint8_t> pixels;
};

// Images are shared between frames and scenes (icon and glyph caches), hence the shared pointer.
struct Image {
    Bounds<Pixels> bounds {};
    Corners<Pixels> corner_radii {};
    std::shared_ptr<const ImageData> data;
    // Used for A8 images only.
    Hsla tint { black() };
};

// The extension point for drawing what the scene has no primitive for: called during rendering with the Cairo
// context already scaled to logical pixels and clipped to the current content mask.
struct PaintCallback {
    // Where the callback draws; it is skipped when this is clipped away entirely.
    Bounds<Pixels> bounds {};
    std::function<void(cairo_t*)> paint;
};

// Clips everything painted while it is pushed; the corners may be rounded.
struct ContentMask {
    Bounds<Pixels> bounds {};
    Corners<Pixels> corner_radii {};
};

} // namespace ui
