#pragma once

// Rasterises a `Scene` with Cairo. A window keeps one renderer and calls `render` each frame with
// its surface's pixels and the display scale factor (or `render_changes`, when the pixels still
// hold its last frame); tests render into a `PixelBuffer` and compare or save it as PNG. Main
// thread only (scratch buffers are reused between frames).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ui/geometry/color.h"
#include "ui/render/frame_damage.h"
#include "ui/render/pixel_buffer.h"
#include "ui/scene/scene.h"

typedef struct _cairo_region cairo_region_t;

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
    // Draws the scene into `target`, which holds the last frame this renderer drew into it
    // (by either call), repainting only where the two frames differ; returns the device
    // rectangles it repainted (none when nothing changed). A target it didn't draw last, or a
    // new size, scale or clear colour, is painted whole.
    std::vector<DeviceRect> render_changes(const Scene& scene, PixelView target, float scale_factor,
                                           Hsla clear_color = transparent_black());

private:
    // Paints everything, or only within `region` (device pixels) when given.
    void draw(std::span<const SceneCommand* const> commands, PixelView target, float scale_factor,
              Hsla clear_color, const cairo_region_t* region);

    struct State;
    std::unique_ptr<State> m_state;
};

// Renders `scene` into a new buffer of `size` logical pixels at `scale_factor`.
PixelBuffer render_to_buffer(const Scene& scene, Size<Pixels> size, float scale_factor,
                             Hsla clear_color = transparent_black());

} // namespace ui
