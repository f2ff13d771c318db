#pragma once

// Private to the renderer: box shadows. Cairo has no blur, so a shadow's shape is drawn into an
// A8 mask, blurred with three box blurs (close to a Gaussian) and used to paint the colour.

#include <cstdint>
#include <vector>

#include <cairo.h>

#include "ui/scene/primitives.h"

namespace ui {

class ShadowPainter {
public:
    // `cr` must be in device pixels (identity matrix); `scale` converts the shadow's logical pixels.
    void paint(cairo_t* cr, const Shadow& shadow, float scale);

private:
    void blur(int width, int height, int stride, float sigma);

    std::vector<uint8_t> m_mask;
    std::vector<uint8_t> m_scratch;
};

} // namespace ui
