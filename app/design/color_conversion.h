#pragma once

// The one conversion from red, green and blue channels (0..1) to the HSLA colours the palette
// and the design overrides are kept in, in 32-bit float arithmetic so that every caller gets
// the same bits.

#include <cmath>

#include "ui/geometry/color.h"

namespace quenza::design {

inline ui::Hsla hsla_from_rgb(float red, float green, float blue, float alpha = 1) {
    float max = red > green ? (red > blue ? red : blue) : (green > blue ? green : blue);
    float min = red < green ? (red < blue ? red : blue) : (green < blue ? green : blue);
    float d = max - min;
    float lightness = (max + min) * 0.5F;
    float saturation = 0;
    if (lightness != 0 && lightness != 1) {
        saturation = lightness < 0.5F ? d / (2 * lightness) : d / (2 - 2 * lightness);
    }
    float hue = 0;
    if (d != 0) {
        if (max == red) {
            float h = (green - blue) / d;
            h = std::fmod(h, 6.0F);
            if (h < 0) {
                h += 6;
            }
            hue = h / 6;
        } else if (max == green) {
            hue = ((blue - red) / d + 2) / 6;
        } else {
            hue = ((red - green) / d + 4) / 6;
        }
    }
    return ui::hsla(hue, saturation, lightness, alpha);
}

inline ui::Hsla hsla_from_hex(unsigned rgb) {
    return hsla_from_rgb(static_cast<float>((rgb >> 16) & 0xFF) / 255.0F,
                         static_cast<float>((rgb >> 8) & 0xFF) / 255.0F,
                         static_cast<float>(rgb & 0xFF) / 255.0F);
}

} // namespace quenza::design
