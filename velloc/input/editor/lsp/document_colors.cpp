/*
 * Turns a provider's colour answer into the sorted list that the editor caches: each RGBA value is
 * converted to HSLA with components from 0 to 1, and entries with equal starts keep the provider's
 * order.
 */
#include "velloc/input/editor/lsp/document_colors.h"

#include <algorithm>
#include <cmath>

namespace velloc::lsp {

ui::Hsla rgba_to_hsla(const Color& color) {
    // Out-of-range components from a provider are clamped, NaN counts as 0.
    auto unit = [](float v) { return std::isnan(v) ? 0.0F : std::clamp(v, 0.0F, 1.0F); };
    float r = unit(color.red);
    float g = unit(color.green);
    float b = unit(color.blue);
    float max = std::max({ r, g, b });
    float min = std::min({ r, g, b });
    float l = (max + min) / 2;
    float delta = max - min;
    float s = 0;
    // Black and white have no saturation, and skipping them avoids dividing by zero.
    if (l != 0 && l != 1) {
        s = l < 0.5F ? delta / (2 * l) : delta / (2 - 2 * l);
    }
    float h = 0;
    if (delta != 0) {
        if (max == r) {
            h = std::fmod((g - b) / delta, 6.0F);
            // fmod keeps the sign, so hues just below red need a full turn added: red 1, green 0,
            // blue 0.5 gives -0.5, then 5.5, and finally about 0.917.
            if (h < 0) {
                h += 6;
            }
            h /= 6;
        } else if (max == g) {
            h = ((b - r) / delta + 2) / 6;
        } else {
            h = ((r - g) / delta + 4) / 6;
        }
    }
    return ui::hsla(h, s, l, unit(color.alpha));
}

std::vector<DocumentColor> document_colors_from_response(const std::vector<ColorInformation>& colors) {
    std::vector<DocumentColor> out;
    out.reserve(colors.size());
    for (const auto& info : colors) {
        out.emplace_back(info.range, rgba_to_hsla(info.color));
    }
    std::stable_sort(out.begin(), out.end(), [](const DocumentColor& a, const DocumentColor& b) {
        return a.first.start < b.first.start;
    });
    return out;
}

} // namespace velloc::lsp
