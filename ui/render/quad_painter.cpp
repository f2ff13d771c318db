/*
 * Paints small rounded quads by masking a colour through stored coverage. `paint` splits the
 * position into a whole device pixel and a fraction, looks up the shape with that fraction in the
 * key, draws the masks it still lacks, then places them at the whole pixel. Colours stay out of
 * the key, so quads that differ only in colour or by whole pixels can share masks. Callers ask
 * `handles` first and call `end_frame` after the frame's painting.
 */
#include "ui/render/quad_painter.h"

#include <cmath>
#include <functional>

#include "ui/render/rounded_rect.h"

namespace ui {

namespace {

// Larger shapes are filled directly: masking a pixel costs more than filling it, and past this
// size that outweighs building the outline.
constexpr double largest_kept_mask_px = 1 << 15;

bool has_border(const Quad& quad) {
    const Edges<Pixels>& b = quad.border_widths;
    return (b.top.value > 0 || b.right.value > 0 || b.bottom.value > 0 || b.left.value > 0) &&
           !quad.border_color.is_transparent();
}

void set_source(cairo_t* cr, Hsla color) {
    Rgba c = color.to_rgba();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Where the quad starts in device pixels: the whole pixel and the rest in Cairo's fixed-point units.
void split(double device, int& whole, int& fraction) {
    whole = int(std::floor(device));
    fraction = int(std::lround((device - whole) * 256));
    if (fraction == 256) {
        ++whole;
        fraction = 0;
    }
}

} // namespace

size_t QuadPainter::KeyHash::operator()(const Key& key) const {
    // Offsets stay below 256, so multiplying by 257 gives each pair its own number.
    size_t h = std::hash<int>()(key.offset_x * 257 + key.offset_y);
    auto mix = [&](float value) { h = h * 31 + std::hash<float>()(value); };
    mix(key.scale);
    mix(key.width);
    mix(key.height);
    for (float r : key.radii)
        mix(r);
    for (float b : key.borders)
        mix(b);
    return h;
}

QuadPainter::~QuadPainter() {
    for (auto& [key, masks] : m_masks) {
        cairo_surface_destroy(masks.background);
        cairo_surface_destroy(masks.border);
    }
}

bool QuadPainter::handles(const Quad& quad, float scale) {
    // Square corners fill quickly: whole device pixels are a plain fill.
    if (quad.background.kind != Background::Kind::Solid || quad.corner_radii == Corners<Pixels> {})
        return false;
    // The extra pixel allows for a fractional start: 20 logical pixels at scale 1.5 may touch 31
    // device pixels, not 30.
    const double width = std::ceil(quad.bounds.size.width.value * scale) + 1;
    const double height = std::ceil(quad.bounds.size.height.value * scale) + 1;
    return width > 0 && height > 0 && width * height <= largest_kept_mask_px;
}

void QuadPainter::paint(cairo_t* cr, const Quad& quad, float scale) {
    const bool background = !quad.background.is_transparent();
    const bool border = has_border(quad);
    if (!background && !border)
        return;
    Key key;
    int x0 = 0, y0 = 0;
    split(double(quad.bounds.origin.x.value) * scale, x0, key.offset_x);
    split(double(quad.bounds.origin.y.value) * scale, y0, key.offset_y);
    key.scale = scale;
    key.width = quad.bounds.size.width.value;
    key.height = quad.bounds.size.height.value;
    const Corners<Pixels>& r = quad.corner_radii;
    const Edges<Pixels>& b = quad.border_widths;
    const float radii[4] = { r.top_left.value, r.top_right.value, r.bottom_right.value, r.bottom_left.value };
    const float borders[4] = { b.top.value, b.right.value, b.bottom.value, b.left.value };
    for (int i = 0; i < 4; ++i) {
        key.radii[i] = radii[i];
        // Widths of a border that won't be drawn are zeroed, so such a quad shares its background
        // mask with a borderless one.
        key.borders[i] = border ? borders[i] : 0;
    }

    auto [it, added] = m_masks.try_emplace(key);
    Masks& masks = it->second;
    masks.used = true;
    if (added) {
        // The fraction counts towards the size: a start of 64/256 and a width of 30 device pixels
        // need 31 columns.
        masks.width = int(std::ceil(key.offset_x / 256.0 + double(key.width) * scale));
        masks.height = int(std::ceil(key.offset_y / 256.0 + double(key.height) * scale));
    }
    // The outline is built in logical pixels as a direct fill would, shifted by whole device
    // pixels, so the mask holds the coverage the fill would have given.
    auto draw_mask = [&](bool ring) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, masks.width, masks.height);
        cairo_t* m = cairo_create(mask);
        // Cairo applies the later call to the points first, so the outline is scaled to device
        // pixels and then moved to the mask's origin.
        cairo_translate(m, -x0, -y0);
        cairo_scale(m, scale, scale);
        const RoundedRect outer = rounded_rect(quad.bounds, quad.corner_radii);
        add_rounded_rect(m, outer);
        if (ring) {
            // With both outlines in one path, even-odd leaves only the band between them. They run
            // the same way round, so the default winding rule would fill the inside as well.
            cairo_set_fill_rule(m, CAIRO_FILL_RULE_EVEN_ODD);
            add_rounded_rect(m, inset(outer, quad.border_widths));
        }
        cairo_fill(m);
        cairo_destroy(m);
        cairo_surface_flush(mask);
        return mask;
    };
    if (background && !masks.background)
        masks.background = draw_mask(false);
    if (border && !masks.border)
        masks.border = draw_mask(true);

    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // With no scale in force, mask pixels fall exactly on device pixels and aren't resampled. The
    // caller's matrix is put back at the end.
    cairo_identity_matrix(cr);
    if (background) {
        set_source(cr, quad.background.solid);
        cairo_mask_surface(cr, masks.background, x0, y0);
    }
    // The background mask covers the whole outer shape, so the border goes on second and a
    // translucent one shows the background beneath.
    if (border) {
        set_source(cr, quad.border_color);
        cairo_mask_surface(cr, masks.border, x0, y0);
    }
    cairo_set_matrix(cr, &matrix);
}

void QuadPainter::end_frame() {
    for (auto it = m_masks.begin(); it != m_masks.end();) {
        Masks& masks = it->second;
        if (masks.used) {
            masks.used = false;
            ++it;
            continue;
        }
        // Either mask may never have been made; destroying a null surface does nothing.
        cairo_surface_destroy(masks.background);
        cairo_surface_destroy(masks.border);
        it = m_masks.erase(it);
    }
}

} // namespace ui
