#pragma once

// Colours: `Hsla` is what styles and themes speak (hue in 0..1, like the design tokens);
// `Rgba` is what the renderer needs. Both use straight (not premultiplied) alpha.

#include <cstdint>

namespace ui {

struct Rgba {
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 1 };

    constexpr bool operator==(const Rgba&) const = default;
};

struct Hsla {
    float h { 0 }; // 0..1
    float s { 0 };
    float l { 0 };
    float a { 1 };

    constexpr bool operator==(const Hsla&) const = default;

    // Alpha times `factor`, the factor clamped to 0..1: no factor makes a colour more opaque.
    Hsla opacity(float factor) const;
    // Alpha times 1 - `factor`, the factor clamped to 0..1: fade_out(1) is transparent.
    Hsla fade_out(float factor) const;
    // `over` composited on top of this colour (source-over alpha compositing).
    Hsla blend(Hsla over) const;
    bool is_transparent() const { return a <= 0; }
    Rgba to_rgba() const;
    static Hsla from_rgba(Rgba rgba);
};

// 0xRRGGBB, opaque.
Hsla rgb(uint32_t hex);
// 0xRRGGBBAA.
Hsla rgba(uint32_t hex);
Hsla hsla(float h, float s, float l, float a);
Hsla black();
Hsla white();
Hsla transparent_black();

} // namespace ui
