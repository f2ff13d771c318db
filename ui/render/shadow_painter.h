#pragma once

// Private to the renderer: box shadows. Cairo has no blur, so a shadow's shape is drawn into an
// A8 mask, blurred with three box blurs (close to a Gaussian), cut to where the shadow shows
// (around the element, or inside it for an inset one) and used to paint the colour. Masks are
// kept while the same shadow shape keeps being drawn (a moving popover, a list of cards), so only
// new shapes pay for the blur and the cut.

#include <cstdint>
#include <vector>

#include <cairo.h>

#include "ui/scene/primitives.h"

namespace ui {

class ShadowPainter {
public:
    ShadowPainter() = default;
    ~ShadowPainter();
    ShadowPainter(const ShadowPainter&) = delete;
    ShadowPainter& operator=(const ShadowPainter&) = delete;

    // `cr` must be in device pixels (identity matrix); `scale` converts the shadow's logical pixels.
    void paint(cairo_t* cr, const Shadow& shadow, float scale);
    // Drops the masks not used since the previous call; called once per frame.
    void end_frame();

private:
    // What a mask's pixels depend on: its size and the shape within it.
    struct MaskKey {
        int width { 0 };
        int height { 0 };
        float shape[4] {};
        float radii[8] {};
        // The element, which an outer shadow never covers and an inset one never leaves.
        float element[4] {};
        float element_radii[8] {};
        float sigma { 0 };
        bool inset { false };
        bool operator==(const MaskKey&) const = default;
    };
    struct CachedMask {
        MaskKey key;
        std::vector<uint8_t> pixels;
        cairo_surface_t* surface { nullptr };
        bool used { true };
    };

    // Draws and blurs a mask into `pixels`.
    void draw_mask(std::vector<uint8_t>& pixels, const MaskKey& key, int stride);
    void blur(std::vector<uint8_t>& pixels, int width, int height, int stride, float sigma);

    std::vector<CachedMask> m_cache;
    std::vector<uint8_t> m_mask;
    std::vector<uint8_t> m_scratch;
};

} // namespace ui
