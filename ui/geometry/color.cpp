/*
 * Converts colours between HSL and RGB, unpacks hex values and does alpha arithmetic on them. Hex
 * input and blending go through Rgba and return as Hsla, whose hue is a fraction of a turn.
 */
#include "ui/geometry/color.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// One channel as a function of hue: it climbs from p to q over the first sixth of a turn, holds q
// until a half, falls back by two thirds and then stays at p. A single wrap is enough because
// callers shift a 0..1 hue by at most a third.
float hue_to_channel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0f / 2)
        return q;
    if (t < 2.0f / 3)
        return p + (q - p) * (2.0f / 3 - t) * 6;
    return p;
}

} // namespace

Rgba Hsla::to_rgba() const {
    float hue = h - std::floor(h);
    float sat = std::clamp(s, 0.0f, 1.0f);
    float light = std::clamp(l, 0.0f, 1.0f);
    if (sat == 0) {
        return { light, light, light, a };
    }
    float q = light < 0.5f ? light * (1 + sat) : light + sat - light * sat;
    float p = 2 * light - q;
    return { hue_to_channel(p, q, hue + 1.0f / 3), hue_to_channel(p, q, hue),
             hue_to_channel(p, q, hue - 1.0f / 3), a };
}

Hsla Hsla::from_rgba(Rgba c) {
    float max = std::max({ c.r, c.g, c.b });
    float min = std::min({ c.r, c.g, c.b });
    float light = (max + min) / 2;
    // Greys have no hue, and leaving here avoids dividing by a zero `d`.
    if (max == min) {
        return { 0, 0, light, c.a };
    }
    float d = max - min;
    float sat = light > 0.5f ? d / (2 - max - min) : d / (max + min);
    float hue;
    if (max == c.r) {
        // Adding 6 keeps hues just below red positive: { 1, 0, 0.5 } gives -0.5 + 6 = 5.5, or
        // about 0.917 after the division by 6.
        hue = (c.g - c.b) / d + (c.g < c.b ? 6 : 0);
    } else if (max == c.g) {
        hue = (c.b - c.r) / d + 2;
    } else {
        hue = (c.r - c.g) / d + 4;
    }
    return { hue / 6, sat, light, c.a };
}

Hsla rgb(uint32_t hex) {
    return rgba((hex << 8) | 0xff);
}

Hsla rgba(uint32_t hex) {
    auto channel = [&](int shift) { return static_cast<float>((hex >> shift) & 0xff) / 255.0f; };
    return Hsla::from_rgba({ channel(24), channel(16), channel(8), channel(0) });
}

Hsla hsla(float h, float s, float l, float a) {
    return { h, s, l, a };
}
Hsla black() {
    return { 0, 0, 0, 1 };
}
Hsla white() {
    return { 0, 0, 1, 1 };
}
Hsla transparent_black() {
    return { 0, 0, 0, 0 };
}

} // namespace ui

namespace ui {

namespace {

float clamp_unit(float value) {
    // NaN counts as 0, so a bad factor can't poison the colour.
    return value > 0 ? (value < 1 ? value : 1) : 0;
}

} // namespace

Hsla Hsla::opacity(float factor) const {
    return { h, s, l, clamp_unit(a * clamp_unit(factor)) };
}

Hsla Hsla::fade_out(float factor) const {
    return { h, s, l, clamp_unit(a * (1 - clamp_unit(factor))) };
}

Hsla Hsla::blend(Hsla over) const {
    float top = clamp_unit(over.a);
    // Both early returns skip the RGB round trip, which would drop the hue of a grey.
    if (top >= 1) {
        return over;
    }
    if (top <= 0) {
        return *this;
    }
    Rgba below = to_rgba();
    Rgba above = over.to_rgba();
    // The lower colour counts only where the upper lets it through. Two half-transparent colours
    // give 0.5 * 0.5 = 0.25 and alpha 0.75, so the upper one weighs two thirds.
    float bottom = clamp_unit(below.a) * (1 - top);
    float alpha = top + bottom;
    auto mix = [&](float a_channel, float b_channel) {
        return (b_channel * top + a_channel * bottom) / alpha;
    };
    return from_rgba({ mix(below.r, above.r), mix(below.g, above.g), mix(below.b, above.b), alpha });
}

} // namespace ui
