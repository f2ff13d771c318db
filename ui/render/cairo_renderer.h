#pragma once

// Rasterises a `Scene` with Cairo. A window keeps one renderer and calls `render` each frame with
// its surface's pixels and the display scale factor; tests render into a `PixelBuffer` and
// compare or save it as PNG. Main thread only (scratch buffers are reused between frames).

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/geometry/color.h"
#include "ui/render/pixel_buffer.h"
#include "ui/scene/scene.h"

namespace ui {

class CairoRenderer {
public:
    CairoRenderer();
    ~CairoRenderer();
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    // Clears `target` to `clear_color`, then draws the scene with every logical pixel
    // `scale_factor` device pixels wide.
    void render(const Scene& scene, PixelView target, float scale_factor,
                Hsla clear_color = transparent_black());

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Renders `scene` into a new buffer of `size` logical pixels at `scale_factor`.
PixelBuffer render_to_buffer(const Scene& scene, Size<Pixels> size, float scale_factor,
                             Hsla clear_color = transparent_black());

} // namespace ui
