#pragma once

// Private to the renderer: rounded quads with a solid background. Most of a small
// rounded fill goes into flattening and scanning its outline, so a shape's coverage is drawn once
// into A8 masks (background and border) and painted through them in the quad's colours for as
// long as the same shape keeps being drawn (a list's check boxes, a selected row). A shape is the
// same when its size, radii, borders and position within a device pixel are.

#include <cstddef>
#include <unordered_map>

#include <cairo.h>

#include "ui/scene/primitives.h"

namespace ui {

class QuadPainter {
public:
    QuadPainter() = default;
    ~QuadPainter();
    QuadPainter(const QuadPainter&) = delete;
    QuadPainter& operator=(const QuadPainter&) = delete;

    // Whether `paint` draws `quad` at `scale`: rounded corners, a solid background and a shape
    // small enough to keep.
    static bool handles(const Quad& quad, float scale);
    // `cr` must be in logical pixels, its matrix the plain `scale`.
    void paint(cairo_t* cr, const Quad& quad, float scale);
    // Drops the masks not used since the previous call; called once per frame.
    void end_frame();

private:
    // Sizes in logical pixels; the offset within the device pixel in Cairo's 1/256 units.
    struct Key {
        int offset_x { 0 };
        int offset_y { 0 };
        float scale { 1 };
        float width { 0 };
        float height { 0 };
        float radii[4] {};
        float borders[4] {};
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Masks {
        int width { 0 };
        int height { 0 };
        // Made when first needed: a quad may have no border or a transparent background.
        cairo_surface_t* background { nullptr };
        cairo_surface_t* border { nullptr };
        bool used { true };
    };

    std::unordered_map<Key, Masks, KeyHash> m_masks;
};

} // namespace ui
