#include "ui/render/shadow_painter.h"

#include <algorithm>
#include <cmath>

#include "ui/render/rounded_rect.h"

namespace ui {

namespace {

// Widths of three box blurs whose succession approximates a Gaussian of `sigma`.
void box_sizes_for_gauss(float sigma, int sizes[3]) {
    constexpr int n = 3;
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

void ShadowPainter::blur(int width, int height, int stride, float sigma) {
    int sizes[3];
    box_sizes_for_gauss(sigma, sizes);
    m_scratch.resize(m_mask.size());
    for (int pass = 0; pass < 3; ++pass) {
        int radius = (sizes[pass] - 1) / 2;
        if (radius <= 0)
            continue;
        for (int y = 0; y < height; ++y)
            box_blur_line(m_mask.data() + size_t(y) * stride, m_scratch.data() + size_t(y) * stride, width, 1,
                          radius);
        for (int x = 0; x < width; ++x)
            box_blur_line(m_scratch.data() + x, m_mask.data() + x, height, stride, radius);
    }
}

void ShadowPainter::paint(cairo_t* cr, const Shadow& shadow, float scale) {
    const RoundedRect element = rounded_rect(shadow.bounds, shadow.corner_radii, scale);
    RoundedRect shape = element;
    shape.x += shadow.offset.x.value * scale;
    shape.y += shadow.offset.y.value * scale;
    shape = outset(shape, (shadow.inset ? -1.0f : 1.0f) * shadow.spread_radius.value * scale);
    const float sigma = std::max(0.0f, shadow.blur_radius.value) * scale / 2;
    const int margin = int(std::ceil(3 * sigma)) + 1;

    // The mask covers what can show (the shape grown by the blur, or the element for an inset
    // shadow), cut down to the clip plus the blur's reach.
    const RoundedRect& reach = shadow.inset ? element : shape;
    double clip_x0, clip_y0, clip_x1, clip_y1;
    cairo_clip_extents(cr, &clip_x0, &clip_y0, &clip_x1, &clip_y1);
    int x0 = int(std::floor(std::max<double>(reach.x - margin, clip_x0 - margin)));
    int y0 = int(std::floor(std::max<double>(reach.y - margin, clip_y0 - margin)));
    int x1 = int(std::ceil(std::min<double>(reach.x + reach.width + margin, clip_x1 + margin)));
    int y1 = int(std::ceil(std::min<double>(reach.y + reach.height + margin, clip_y1 + margin)));
    if (x1 <= x0 || y1 <= y0)
        return;
    const int width = x1 - x0;
    const int height = y1 - y0;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    m_mask.assign(size_t(stride) * size_t(height), shadow.inset ? 255 : 0);

    cairo_surface_t* mask =
        cairo_image_surface_create_for_data(m_mask.data(), CAIRO_FORMAT_A8, width, height, stride);
    cairo_t* mask_cr = cairo_create(mask);
    cairo_translate(mask_cr, -x0, -y0);
    add_rounded_rect(mask_cr, shape);
    cairo_set_operator(mask_cr, shadow.inset ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(mask_cr, 0, 0, 0, 1);
    cairo_fill(mask_cr);
    cairo_destroy(mask_cr);
    cairo_surface_flush(mask);
    if (sigma > 0.01f)
        blur(width, height, stride, sigma);
    cairo_surface_mark_dirty(mask);

    cairo_save(cr);
    if (shadow.inset) {
        add_rounded_rect(cr, element);
    } else {
        // An outer shadow never shows through the element itself.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, x0, y0, width, height);
        add_rounded_rect(cr, element);
    }
    cairo_clip(cr);
    Rgba color = shadow.color.to_rgba();
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask_surface(cr, mask, x0, y0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

} // namespace ui
