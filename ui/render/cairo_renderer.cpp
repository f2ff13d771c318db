/*
 * Paints a list of scene commands into a caller's ARGB32 pixels with Cairo, either whole or
 * clipped to what differs from the last frame. Both public entry points first record the commands
 * through `State::changes`, so that the remembered frame matches the pixels, and then call `draw`.
 * `draw` clears whatever no opaque quad will cover, switches from device to logical pixels and
 * runs the commands in order, later ones over earlier ones. Masks and layers live on Cairo's own
 * stacks with a parallel stack of visible bounds and opacities, so pushes and pops in a scene must
 * balance. The painters, caches and scratch vectors in `State` last from frame to frame.
 */
#include "ui/render/cairo_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include <cairo.h>

#include "ui/render/frame_damage.h"
#include "ui/render/image_cache.h"
#include "ui/render/quad_painter.h"
#include "ui/render/rounded_rect.h"
#include "ui/render/shadow_painter.h"

namespace ui {

namespace {

void set_source(cairo_t* cr, Hsla color) {
    Rgba c = color.to_rgba();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Cairo places stops between 0 and 1, so a position of 1.2 becomes the end of the line and one of
// -0.5 its start.
void add_stop(cairo_pattern_t* pattern, const GradientStop& stop) {
    Rgba c = stop.color.to_rgba();
    cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.position, 0.0f, 1.0f), c.r, c.g, c.b, c.a);
}

// Fills the current path with the background; the context is in logical pixels.
void fill_background(cairo_t* cr, const Background& background, Bounds<Pixels> bounds) {
    if (background.kind == Background::Kind::Solid) {
        set_source(cr, background.solid);
        cairo_fill(cr);
        return;
    }
    // The gradient line runs through the centre at the angle, long enough for the corners to
    // reach the first and last stops (as in CSS).
    const double angle = background.gradient.angle_degrees * std::numbers::pi / 180;
    // The direction runs clockwise from straight up, as y grows downwards: 0 degrees gives (0, -1)
    // and 90 degrees gives (1, 0).
    const double dx = std::sin(angle), dy = -std::cos(angle);
    const double w = bounds.size.width.value, h = bounds.size.height.value;
    // Half the box's extent measured along the direction. A 200 by 100 box gives 100 at 90
    // degrees, 50 at 0 degrees and about 106 at 45 degrees, where the line has to run past the
    // edges to reach the corners.
    const double half = (std::fabs(w * dx) + std::fabs(h * dy)) / 2;
    const double cx = bounds.origin.x.value + w / 2, cy = bounds.origin.y.value + h / 2;
    cairo_pattern_t* pattern =
        cairo_pattern_create_linear(cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half);
    add_stop(pattern, background.gradient.from);
    add_stop(pattern, background.gradient.to);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    // The context holds its own reference since `cairo_set_source`, so this drops only the one
    // from creation.
    cairo_pattern_destroy(pattern);
}

// Draws the quads that `QuadPainter::handles` turns down. The background fills the whole outer
// shape and the border goes over it, so a translucent border shows the background through it.
void paint_quad(cairo_t* cr, const Quad& quad) {
    const RoundedRect outer = rounded_rect(quad.bounds, quad.corner_radii);
    if (!quad.background.is_transparent()) {
        add_rounded_rect(cr, outer);
        fill_background(cr, quad.background, quad.bounds);
    }
    const Edges<Pixels>& b = quad.border_widths;
    bool has_border = b.top.value > 0 || b.right.value > 0 || b.bottom.value > 0 || b.left.value > 0;
    if (has_border && !quad.border_color.is_transparent()) {
        cairo_save(cr);
        // Both outlines go into one path. A point in the border lies inside one of them and is
        // filled; a point further in lies inside two and is left alone. The fill rule belongs to
        // the saved state, so later fills don't inherit it.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        add_rounded_rect(cr, outer);
        add_rounded_rect(cr, inset(outer, b));
        set_source(cr, quad.border_color);
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

void paint_path(cairo_t* cr, const PathPaint& paint) {
    // Cairo appends to whatever path is current, so a leftover one would be drawn along with this
    // one.
    cairo_new_path(cr);
    for (const PathCommand& command : paint.path.commands) {
        // Each verb reads only the points it needs: one for Move and Line, three for Cubic (two
        // control points, then the end), none for Close.
        const auto& p = command.points;
        switch (command.verb) {
        case PathCommand::Verb::Move:
            cairo_move_to(cr, p[0].x.value, p[0].y.value);
            break;
        case PathCommand::Verb::Line:
            cairo_line_to(cr, p[0].x.value, p[0].y.value);
            break;
        case PathCommand::Verb::Cubic:
            cairo_curve_to(cr, p[0].x.value, p[0].y.value, p[1].x.value, p[1].y.value, p[2].x.value,
                           p[2].y.value);
            break;
        case PathCommand::Verb::Close:
            cairo_close_path(cr);
            break;
        }
    }
    set_source(cr, paint.color);
    if (paint.path.mode == Path::Mode::Fill) {
        // With the winding rule, overlapping parts that run the same way stay solid, where
        // even-odd would cut a hole.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    } else {
        // The width is in logical pixels like the path, so a stroke of 1 at a scale of 2 is two
        // device pixels wide.
        cairo_set_line_width(cr, paint.path.stroke_width.value);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
    }
}

// A straight underline is a filled rectangle with its top at the origin. A wavy one hangs below
// the same origin: with a thickness of 2 the amplitude is 3, the centre line is at y + 3 and the
// clip box runs from y - 1 to y + 7, which is the wave plus half the line's thickness on either
// side.
void paint_underline(cairo_t* cr, const Underline& underline) {
    const double x = underline.origin.x.value, y = underline.origin.y.value;
    const double width = underline.width.value, thickness = underline.thickness.value;
    set_source(cr, underline.color);
    if (!underline.wavy) {
        cairo_rectangle(cr, x, y, width, thickness);
        cairo_fill(cr);
        return;
    }
    // A wave of half-periods drawn as curves, kept within its box.
    const double amplitude = thickness * 1.5;
    // The minimum of 2 keeps the wave readable for thin lines and the loop's step above zero; a
    // thickness of 0 would otherwise never get past the first step.
    const double half_period = std::max(2.0, thickness * 3);
    cairo_save(cr);
    cairo_rectangle(cr, x, y - thickness / 2, width, 2 * amplitude + thickness);
    cairo_clip(cr);
    cairo_set_line_width(cr, thickness);
    const double mid = y + amplitude;
    cairo_move_to(cr, x, mid);
    bool up = true;
    // The last half-period may run past the end and is cut by the clip: a width of 20 with a
    // thickness of 2 steps at 0, 6, 12 and 18, and the last curve ends at 24.
    for (double at = x; at < x + width; at += half_period) {
        double peak = up ? mid - amplitude : mid + amplitude;
        // Both control points sit at the peak height, so each curve leaves the centre line with
        // the slope the one before arrived with, and the joins are smooth.
        cairo_curve_to(cr, at + half_period / 3, peak, at + 2 * half_period / 3, peak, at + half_period, mid);
        up = !up;
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Turns positions relative to the run into absolute ones for Cairo. `glyphs` is scratch memory
// lent by the caller; its old contents are dropped but its capacity is used again by the next run.
void paint_glyphs(cairo_t* cr, const GlyphRun& run, std::vector<cairo_glyph_t>& glyphs) {
    // A font without a Cairo face draws nothing. The font pointer itself is read here, so it must
    // not be null.
    if (!run.font->cairo_font) {
        return;
    }
    const double x = run.origin.x.value, y = run.origin.y.value;
    glyphs.clear();
    for (const Glyph& glyph : run.glyphs) {
        glyphs.push_back({ glyph.id, x + glyph.position.x.value, y + glyph.position.y.value });
    }
    set_source(cr, run.color);
    // The face's font is at the font size in logical pixels; Cairo scales it by the CTM.
    cairo_set_scaled_font(cr, run.font->cairo_font);
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
}

// Whether `value` logical pixels are a whole number of device pixels, and which.
bool whole_device_px(float value, float scale, int& device) {
    // The tolerance absorbs float rounding. At a scale of 1.25, 10.4 comes out as 13 device pixels
    // and passes, while 10.5 gives 13.125 and fails. `device` is written in both cases, so it
    // means something only when the result is true.
    const double scaled = double(value) * scale;
    device = int(std::lround(scaled));
    return std::fabs(scaled - device) < 1.0 / 512;
}

// An A8 image is a mask through which the tint is painted; other formats bring their own colours
// and ignore the tint.
void paint_image(cairo_t* cr, const Image& image, cairo_surface_t* surface, float scale) {
    if (!surface)
        return;
    const ImageData& data = *image.data;
    // An icon drawn at its pixel size on whole device pixels needs neither a clip nor resampling.
    int x = 0, y = 0, width = 0, height = 0;
    // The checks also fill in x, y, width and height, which are valid only once the whole chain
    // has passed. An icon 16 pixels wide shown at 8 logical pixels qualifies at a scale of 2; at
    // 1.5 it would need 12 device pixels and is resampled below.
    if (data.format == ImageData::Format::A8 && image.corner_radii == Corners<Pixels> {} &&
        whole_device_px(image.bounds.origin.x.value, scale, x) &&
        whole_device_px(image.bounds.origin.y.value, scale, y) &&
        whole_device_px(image.bounds.size.width.value, scale, width) && width == data.width &&
        whole_device_px(image.bounds.size.height.value, scale, height) && height == data.height) {
        cairo_matrix_t matrix;
        // With the identity matrix x and y are device pixels, so mask pixels land exactly on
        // target pixels. Only the matrix has to be put back; the clip in force isn't touched and
        // still applies.
        cairo_get_matrix(cr, &matrix);
        cairo_identity_matrix(cr);
        set_source(cr, image.tint);
        cairo_mask_surface(cr, surface, x, y);
        cairo_set_matrix(cr, &matrix);
        return;
    }
    cairo_save(cr);
    add_rounded_rect(cr, rounded_rect(image.bounds, image.corner_radii));
    cairo_clip(cr);
    // The clip above is laid in logical pixels, so it has to come before these two calls, after
    // which one unit is one image pixel. An image 32 pixels wide in a box of 16 is scaled by 0.5.
    cairo_translate(cr, image.bounds.origin.x.value, image.bounds.origin.y.value);
    cairo_scale(cr, image.bounds.size.width.value / float(data.width),
                image.bounds.size.height.value / float(data.height));
    if (data.format == ImageData::Format::A8) {
        set_source(cr, image.tint);
        cairo_mask_surface(cr, surface, 0, 0);
    } else {
        cairo_set_source_surface(cr, surface, 0, 0);
        // The filter belongs to the pattern that `cairo_set_source_surface` has just made, so it
        // can't be set any earlier.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

// A plain opaque rectangle over the whole target.
bool covers_opaquely(const Quad& quad, Size<Pixels> size) {
    const Corners<Pixels>& r = quad.corner_radii;
    const Edges<Pixels>& b = quad.border_widths;
    // A border would give the rim another colour, so it rules the quad out unless it has no width
    // or can't be seen. The quad may overhang the target on any side.
    return quad.background.kind == Background::Kind::Solid && quad.background.solid.a >= 1 &&
           r == Corners<Pixels> {} && (b == Edges<Pixels> {} || quad.border_color.is_transparent()) &&
           quad.bounds.left() <= Pixels() && quad.bounds.top() <= Pixels() &&
           quad.bounds.right() >= size.width && quad.bounds.bottom() >= size.height;
}

// Device pixels that opaque quads paint over whatever is under them: the target needn't be cleared
// there. Quads in a layer or under a rounded mask may let the background through; small ones
// aren't worth the bookkeeping.
cairo_region_t* opaque_cover(std::span<const SceneCommand* const> commands, Size<Pixels> size, float scale) {
    // This is an area, so shape doesn't matter: a strip of 256 by 16 device pixels just counts,
    // one of 200 by 20 doesn't.
    constexpr int smallest_device_px = 64 * 64;
    // The caller owns the returned region and must destroy it.
    cairo_region_t* cover = cairo_region_create();
    // Follows the mask stack, with the target's own bounds at the bottom. `rounded` has an entry
    // for each open mask, so it is one shorter.
    std::vector<Bounds<Pixels>> visible { { {}, size } };
    std::vector<bool> rounded;
    int rounded_masks = 0;
    int layers = 0;
    for (const SceneCommand* command : commands) {
        if (const Quad* quad = std::get_if<Quad>(command)) {
            // The border isn't looked at, since `paint_quad` fills the full bounds beneath it.
            if (layers > 0 || rounded_masks > 0 || quad->background.kind != Background::Kind::Solid ||
                quad->background.solid.a < 1 || quad->corner_radii != Corners<Pixels> {})
                continue;
            const Bounds<Pixels> b = quad->bounds.intersect(visible.back());
            cairo_rectangle_int_t r;
            // Rounds inwards, because an edge pixel that is only partly covered still needs the
            // clear colour beneath it. At a scale of 1.5 a quad from 1 to 101 spans 1.5 to 151.5
            // device pixels and counts as 2 to 151.
            r.x = int(std::ceil(b.left().value * scale));
            r.y = int(std::ceil(b.top().value * scale));
            r.width = int(std::floor(b.right().value * scale)) - r.x;
            r.height = int(std::floor(b.bottom().value * scale)) - r.y;
            if (r.width > 0 && r.height > 0 && r.width * r.height >= smallest_device_px)
                cairo_region_union_rectangle(cover, &r);
        } else if (const PushContentMask* push = std::get_if<PushContentMask>(command)) {
            visible.push_back(visible.back().intersect(push->mask.bounds));
            rounded.push_back(push->mask.corner_radii != Corners<Pixels> {});
            // Counts the rounded masks now open, so a square mask inside a rounded one still keeps
            // its quads out of the cover.
            rounded_masks += rounded.back();
        } else if (std::holds_alternative<PopContentMask>(*command) && !rounded.empty()) {
            visible.pop_back();
            rounded_masks -= rounded.back();
            rounded.pop_back();
        } else if (std::holds_alternative<PushLayer>(*command)) {
            ++layers;
        } else if (std::holds_alternative<PopLayer>(*command)) {
            --layers;
        }
    }
    return cover;
}

// Adds the region's rectangles, in device pixels, to the current path.
void add_region(cairo_t* cr, const cairo_region_t* region) {
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
}

} // namespace

// What outlives a frame: the painters and caches, the record of the last frame and its target, and
// scratch vectors kept for their capacity.
struct CairoRenderer::State {
    ShadowPainter shadows;
    QuadPainter quads;
    ImageCache images;
    FrameDamage damage;
    // The target the last frame went to, for `render_changes`.
    uint8_t* target { nullptr };
    int stride { 0 };
    // The colour the caller asked for, not the one `draw` may take from an opaque first quad; a
    // change in that quad shows up in its own print.
    Hsla clear_color {};
    // One entry for each open layer, kept from the push until the group is composited at the pop.
    std::vector<float> layer_opacities;
    // Bounds in logical pixels, innermost mask last. The first entry is the box around what this
    // frame paints.
    std::vector<Bounds<Pixels>> visible;
    std::vector<cairo_glyph_t> glyphs;

    // Where this frame differs from the last one drawn into `to`.
    std::vector<DeviceRect> changes(std::span<const SceneCommand* const> commands, PixelView to,
                                    float scale_factor, Hsla clear);
};

CairoRenderer::CairoRenderer() : m_state(std::make_unique<State>()) {}
// Defined here because the `unique_ptr` needs the complete `State` to delete it.
CairoRenderer::~CairoRenderer() = default;

std::vector<DeviceRect> CairoRenderer::State::changes(std::span<const SceneCommand* const> commands,
                                                      PixelView to, float scale_factor, Hsla clear) {
    // The recorded frame describes one buffer's pixels. With another address, row stride or clear
    // colour it says nothing about what is there now, so the next update must report everything.
    // `FrameDamage::update` checks the size and scale itself.
    if (target != to.data || stride != to.stride || clear_color != clear)
        damage.forget();
    target = to.data;
    stride = to.stride;
    clear_color = clear;
    return damage.update(commands, scale_factor, to.width, to.height);
}

void CairoRenderer::render(const Scene& scene, PixelView target, float scale_factor, Hsla clear_color) {
    std::vector<const SceneCommand*> commands = scene.commands();
    // Remembered so that `render_changes` can follow from this frame.
    m_state->changes(commands, target, scale_factor, clear_color);
    // A null region paints the whole target, whatever the comparison found.
    draw(commands, target, scale_factor, clear_color, nullptr);
}

std::vector<DeviceRect> CairoRenderer::render_changes(const Scene& scene, PixelView target,
                                                      float scale_factor, Hsla clear_color) {
    std::vector<const SceneCommand*> commands = scene.commands();
    std::vector<DeviceRect> damage = m_state->changes(commands, target, scale_factor, clear_color);
    // With no difference the pixels stay as they are and `draw` isn't called, so the caches don't
    // see an end of frame either.
    if (damage.empty())
        return damage;
    // Damage can overlap, as when something moves by less than its own width. The region merges it
    // into separate rectangles, so that the area below counts no pixel twice and the caller gets
    // no overlaps.
    cairo_region_t* region = cairo_region_create();
    for (const DeviceRect& rect : damage) {
        const cairo_rectangle_int_t r { rect.x, rect.y, rect.width, rect.height };
        cairo_region_union_rectangle(region, &r);
    }
    damage.clear();
    long area = 0;
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        damage.push_back({ r.x, r.y, r.width, r.height });
        area += long(r.width) * r.height;
    }
    // Past half the target, clipping costs more than painting the rest.
    if (area * 2 >= long(target.width) * target.height) {
        // The result has to match what is painted. On an 800 by 600 target (480000 pixels), damage
        // of 240000 or more is reported and painted as one full rectangle.
        damage.assign(1, { 0, 0, target.width, target.height });
        draw(commands, target, scale_factor, clear_color, nullptr);
    } else {
        draw(commands, target, scale_factor, clear_color, region);
    }
    cairo_region_destroy(region);
    return damage;
}

void CairoRenderer::draw(std::span<const SceneCommand* const> commands, PixelView target, float scale_factor,
                         Hsla clear_color, const cairo_region_t* region) {
    // The surface wraps the target's memory without copying, so that memory must stay valid until
    // the surface is destroyed at the end.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        target.data, CAIRO_FORMAT_ARGB32, target.width, target.height, target.stride);
    cairo_t* cr = cairo_create(surface);
    const Size<Pixels> size { px(float(target.width) / scale_factor),
                              px(float(target.height) / scale_factor) };
    // What is painted, in device pixels: the whole target or the damage.
    const cairo_rectangle_int_t whole { 0, 0, target.width, target.height };
    // A copy, because the cover is subtracted from it below while `region` still belongs to the
    // caller.
    cairo_region_t* painted = region ? cairo_region_copy(region) : cairo_region_create_rectangle(&whole);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(painted, &extents);
    if (region) {
        // The region is in device pixels, so the clip has to be set before the context is scaled.
        add_region(cr, region);
        cairo_clip(cr);
    }
    // A window's opaque background quad is the clear colour: the target is filled once.
    auto first = commands.begin();
    if (first != commands.end()) {
        // Only the first command can stand in for the clear: nothing lies beneath it and no mask
        // or layer is open yet.
        if (const Quad* quad = std::get_if<Quad>(*first); quad && covers_opaquely(*quad, size)) {
            clear_color = quad->background.solid;
            ++first;
        }
    }
    // SOURCE replaces the pixels, alpha included. With OVER, a translucent clear colour would let
    // the last frame show through.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_source(cr, clear_color);
    // Starts after the quad that became the clear colour: it won't be drawn, so counting it as
    // cover would leave its pixels unfilled.
    cairo_region_t* cover = opaque_cover({ first, commands.end() }, size, scale_factor);
    cairo_region_subtract(painted, cover);
    add_region(cr, painted);
    cairo_fill(cr);
    cairo_region_destroy(painted);
    cairo_region_destroy(cover);
    // Back to normal blending for the commands, which are in logical pixels once the scale below
    // is set.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale_factor, scale_factor);

    auto& opacities = m_state->layer_opacities;
    opacities.clear();
    // What can still show, in logical pixels: primitives outside it are skipped.
    auto& visible = m_state->visible;
    // One box around all the damage, so it may take in more than was damaged: two small spots in
    // opposite corners make it nearly the whole target. Commands between them are still drawn, and
    // the clip discards their pixels.
    visible.assign(1,
                   { { px(float(extents.x) / scale_factor), px(float(extents.y) / scale_factor) },
                     { px(float(extents.width) / scale_factor), px(float(extents.height) / scale_factor) } });
    // The outset widens the bounds on every side: 10 to 30 with an outset of 5 is tested as 5 to
    // 35.
    auto shows = [&](Bounds<Pixels> bounds, float outset = 0) {
        bounds.origin = bounds.origin - Point<Pixels> { px(outset), px(outset) };
        bounds.size = { bounds.size.width + px(2 * outset), bounds.size.height + px(2 * outset) };
        return bounds.intersects(visible.back());
    };
    for (auto it = first; it != commands.end(); ++it) {
        const SceneCommand* command = *it;
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, Quad>) {
                    if (shows(c.bounds)) {
                        if (QuadPainter::handles(c, scale_factor))
                            m_state->quads.paint(cr, c, scale_factor);
                        else
                            paint_quad(cr, c);
                    }
                } else if constexpr (std::is_same_v<T, Shadow>) {
                    // A blurred edge fades out within three standard deviations (1.5 blur radii).
                    float reach = std::fabs(c.offset.x.value) + std::fabs(c.offset.y.value) +
                                  std::max(0.0f, c.spread_radius.value) + 1.5f * c.blur_radius.value + 1;
                    // An offset of (0, 4), a spread of 2 and a blur of 10 give a reach of 4 + 2 +
                    // 15 + 1 = 22 logical pixels.
                    if (shows(c.bounds, reach)) {
                        cairo_save(cr);
                        // The shadow painter is given the scale factor itself, so the context's
                        // scale must not be applied on top.
                        cairo_identity_matrix(cr);
                        m_state->shadows.paint(cr, c, scale_factor);
                        cairo_restore(cr);
                    }
                } else if constexpr (std::is_same_v<T, PathPaint>) {
                    if (shows(c.path.bounds,
                              c.path.mode == Path::Mode::Stroke ? c.path.stroke_width.value : 0))
                        paint_path(cr, c);
                } else if constexpr (std::is_same_v<T, Underline>) {
                    // A wave spans from half a thickness above the origin to 3.5 thicknesses below
                    // it, which this box contains.
                    if (shows({ c.origin, { c.width, c.thickness * 4 } }, c.thickness.value))
                        paint_underline(cr, c);
                } else if constexpr (std::is_same_v<T, GlyphRun>) {
                    if (shows(c.bounds))
                        paint_glyphs(cr, c, m_state->glyphs);
                } else if constexpr (std::is_same_v<T, Image>) {
                    if (shows(c.bounds))
                        paint_image(cr, c, m_state->images.surface(c.data), scale_factor);
                } else if constexpr (std::is_same_v<T, PaintCallback>) {
                    if (shows(c.bounds)) {
                        // Whatever matrix, clip or source the callback sets is undone afterwards,
                        // and it starts with an empty path.
                        cairo_save(cr);
                        cairo_new_path(cr);
                        c.paint(cr);
                        cairo_restore(cr);
                    }
                } else if constexpr (std::is_same_v<T, PushContentMask>) {
                    visible.push_back(visible.back().intersect(c.mask.bounds));
                    // This save stays open until the matching pop, which drops the clip and the
                    // visible bounds together. For a rounded mask the bounds are only the box; the
                    // clip cuts the corners.
                    cairo_save(cr);
                    add_rounded_rect(cr, rounded_rect(c.mask.bounds, c.mask.corner_radii));
                    cairo_clip(cr);
                } else if constexpr (std::is_same_v<T, PopContentMask>) {
                    visible.pop_back();
                    cairo_restore(cr);
                } else if constexpr (std::is_same_v<T, PushLayer>) {
                    opacities.push_back(c.opacity);
                    // Drawing now goes to a temporary surface. The opacity is applied once to the
                    // finished group, so two overlapping opaque quads in a layer at 0.5 come out
                    // evenly at 0.5, not denser where they overlap.
                    cairo_push_group(cr);
                } else if constexpr (std::is_same_v<T, PopLayer>) {
                    cairo_pop_group_to_source(cr);
                    cairo_paint_with_alpha(cr, opacities.back());
                    opacities.pop_back();
                }
            },
            *command);
    }
    m_state->images.end_frame();
    m_state->shadows.end_frame();
    m_state->quads.end_frame();
    cairo_destroy(cr);
    // Pending drawing has to reach the target's memory before the caller reads it. Destroying the
    // surface then frees only the wrapper, not the pixels.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

PixelBuffer render_to_buffer(const Scene& scene, Size<Pixels> size, float scale_factor, Hsla clear_color) {
    // Rounds up so that a partial last pixel has room: 10.5 logical pixels at a scale of 1.25 are
    // 13.125 device pixels, so the buffer is 14 wide.
    PixelBuffer buffer(int(std::ceil(size.width.value * scale_factor)),
                       int(std::ceil(size.height.value * scale_factor)));
    // The renderer lives for this one call, so no cache or recorded frame carries over between
    // buffers.
    CairoRenderer renderer;
    renderer.render(scene, buffer.view(), scale_factor, clear_color);
    return buffer;
}

} // namespace ui
