/*
 * Draws box shadows by painting a colour through a blurred coverage mask. `paint` works out the
 * shadow's shape in device pixels, picks the rectangle the mask must cover and expresses
 * everything relative to its corner, so a shadow moved by whole pixels can find its old mask.
 * Masks of moderate size are cached until a frame passes without them; larger ones are cut to the
 * clip and redrawn in a reused buffer. `draw_mask` fills, blurs and cuts, in that order.
 */
#include "ui/render/shadow_painter.h"

#include <algorithm>
#include <cmath>

#include "ui/render/rounded_rect.h"

namespace ui {

namespace {

// Widths of three box blurs whose succession approximates a Gaussian of `sigma`.
void box_sizes_for_gauss(float sigma, int sizes[3]) {
    constexpr int n = 3;
    // The ideal width is rarely a whole odd number, so the odd widths around it are mixed. Odd
    // windows stay centred on their sample. For sigma 2 the ideal is about 4.1, giving 3 and 5;
    // `m_ideal` is 1.5, so `m` is 2 and the sizes are 3, 3, 5.
    float ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    int upper = lower + 2;
    float m_ideal = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0f * lower - 4);
    int m = int(std::round(m_ideal));
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? lower : upper;
}

// One box blur along a line of `count` samples `step` bytes apart; edges repeat outwards.
void box_blur_line(const uint8_t* in, uint8_t* out, int count, int step, int radius) {
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int j = -radius; j <= radius; ++j)
        sum += in[std::clamp(j, 0, count - 1) * step];
    for (int i = 0; i < count; ++i) {
        out[i * step] = uint8_t((sum + window / 2) / window);
        int leaving = std::clamp(i - radius, 0, count - 1);
        int entering = std::clamp(i + radius + 1, 0, count - 1);
        sum += in[entering * step] - in[leaving * step];
    }
}

} // namespace

ShadowPainter::~ShadowPainter() {
    // Runs before the members are destroyed, so each surface goes before the pixels it points
    // into.
    for (CachedMask& mask : m_cache)
        cairo_surface_destroy(mask.surface);
}

void ShadowPainter::end_frame() {
    std::erase_if(m_cache, [](CachedMask& mask) {
        if (mask.used) {
            mask.used = false;
            return false;
        }
        // The surface borrows the entry's pixels, which are freed only once the entry is erased.
        cairo_surface_destroy(mask.surface);
        return true;
    });
}

void ShadowPainter::blur(std::vector<uint8_t>& pixels, int width, int height, int stride, float sigma) {
    int sizes[3];
    box_sizes_for_gauss(sigma, sizes);
    m_scratch.resize(pixels.size());
    for (int pass = 0; pass < 3; ++pass) {
        int radius = (sizes[pass] - 1) / 2;
        // A width of 1 changes nothing. Skipping the whole pass is fine because each pass that
        // runs ends back in `pixels`: rows go to the scratch buffer, columns return.
        if (radius <= 0)
            continue;
        for (int y = 0; y < height; ++y)
            box_blur_line(pixels.data() + size_t(y) * stride, m_scratch.data() + size_t(y) * stride, width, 1,
                          radius);
        for (int x = 0; x < width; ++x)
            box_blur_line(m_scratch.data() + x, pixels.data() + x, height, stride, radius);
    }
}

void ShadowPainter::draw_mask(std::vector<uint8_t>& pixels, const MaskKey& key, int stride) {
    // An inset shadow is the blurred surroundings of a hole, so its mask starts full and the shape
    // is cleared from it; an outer one starts empty and the shape is filled in.
    pixels.assign(size_t(stride) * size_t(key.height), key.inset ? 255 : 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_A8, key.width, key.height, stride);
    auto shape_of = [](const float bounds[4], const float radii[8]) {
        RoundedRect shape { bounds[0], bounds[1], bounds[2], bounds[3] };
        for (int i = 0; i < 4; ++i)
            shape.corners[i] = { radii[2 * i], radii[2 * i + 1] };
        return shape;
    };
    cairo_t* cr = cairo_create(surface);
    add_rounded_rect(cr, shape_of(key.shape, key.radii));
    cairo_set_operator(cr, key.inset ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    // Cairo must finish drawing before the blur touches the bytes directly, and be told afterwards
    // that they changed.
    cairo_surface_flush(surface);
    if (key.sigma > 0.01f) {
        blur(pixels, key.width, key.height, stride, key.sigma);
        cairo_surface_mark_dirty(surface);
    }
    add_rounded_rect(cr, shape_of(key.element, key.element_radii));
    // The cut comes after the blur so that its edge stays sharp. The first keeps only what lies
    // inside the element, clearing the rest of the mask too; the second removes what lies under
    // it.
    cairo_set_operator(cr, key.inset ? CAIRO_OPERATOR_DEST_IN : CAIRO_OPERATOR_DEST_OUT);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

void ShadowPainter::paint(cairo_t* cr, const Shadow& shadow, float scale) {
    const RoundedRect element = rounded_rect(shadow.bounds, shadow.corner_radii, scale);
    RoundedRect shape = element;
    shape.x += shadow.offset.x.value * scale;
    shape.y += shadow.offset.y.value * scale;
    // Spread makes an outer shadow larger, but an inset one grows inwards, so its hole shrinks.
    shape = outset(shape, (shadow.inset ? -1.0f : 1.0f) * shadow.spread_radius.value * scale);
    const float sigma = std::max(0.0f, shadow.blur_radius.value) * scale / 2;
    // Three sigmas take in nearly all of the blur: a blur radius of 8 at scale 2 gives sigma 8 and
    // a margin of 24 + 1 = 25.
    const int margin = int(std::ceil(3 * sigma)) + 1;

    // The mask covers what can show: the shape grown by the blur, or the element for an inset
    // shadow. A mask too big to keep is cut down to the clip plus the blur's reach.
    const RoundedRect& reach = shadow.inset ? element : shape;
    double x0 = std::floor(reach.x - margin), y0 = std::floor(reach.y - margin);
    double x1 = std::ceil(reach.x + reach.width + margin), y1 = std::ceil(reach.y + reach.height + margin);
    constexpr double largest_kept_mask_px = 1 << 21;
    const bool keep = (x1 - x0) * (y1 - y0) <= largest_kept_mask_px;
    if (!keep) {
        double clip_x0, clip_y0, clip_x1, clip_y1;
        cairo_clip_extents(cr, &clip_x0, &clip_y0, &clip_x1, &clip_y1);
        // The margin stays around the clip because shape just outside it still blurs into view.
        x0 = std::max(x0, std::floor(clip_x0 - margin));
        y0 = std::max(y0, std::floor(clip_y0 - margin));
        x1 = std::min(x1, std::ceil(clip_x1 + margin));
        y1 = std::min(y1, std::ceil(clip_y1 + margin));
    }
    if (x1 <= x0 || y1 <= y0)
        return;

    MaskKey key;
    key.width = int(x1 - x0);
    key.height = int(y1 - y0);
    key.shape[0] = float(shape.x - x0);
    key.shape[1] = float(shape.y - y0);
    key.shape[2] = shape.width;
    key.shape[3] = shape.height;
    key.element[0] = float(element.x - x0);
    key.element[1] = float(element.y - y0);
    key.element[2] = element.width;
    key.element[3] = element.height;
    for (int i = 0; i < 4; ++i) {
        key.radii[2 * i] = shape.corners[i].x;
        key.radii[2 * i + 1] = shape.corners[i].y;
        key.element_radii[2 * i] = element.corners[i].x;
        key.element_radii[2 * i + 1] = element.corners[i].y;
    }
    key.sigma = sigma;
    key.inset = shadow.inset;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, key.width);

    cairo_surface_t* mask = nullptr;
    if (keep) {
        // The key holds no colour, so shadows of one shape in different colours share a mask.
        auto found =
            std::find_if(m_cache.begin(), m_cache.end(), [&](const CachedMask& m) { return m.key == key; });
        if (found == m_cache.end()) {
            CachedMask entry;
            entry.key = key;
            draw_mask(entry.pixels, key, stride);
            entry.surface = cairo_image_surface_create_for_data(entry.pixels.data(), CAIRO_FORMAT_A8,
                                                                key.width, key.height, stride);
            // Moving the entry hands over the vector's storage without relocating it, so the
            // surface's pointer stays valid here and when the cache grows or shrinks.
            m_cache.push_back(std::move(entry));
            found = m_cache.end() - 1;
        }
        found->used = true;
        // Takes a second reference, so the destroy at the end suits both branches: it leaves the
        // cached surface alive and frees the temporary one.
        mask = cairo_surface_reference(found->surface);
    } else {
        draw_mask(m_mask, key, stride);
        mask = cairo_image_surface_create_for_data(m_mask.data(), CAIRO_FORMAT_A8, key.width, key.height,
                                                   stride);
    }

    Rgba color = shadow.color.to_rgba();
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask_surface(cr, mask, x0, y0);
    cairo_surface_destroy(mask);
}

} // namespace ui
