// Frames repainted where they changed, over the frame before them, must come out exactly as
// the same frames painted whole; and the repainted part should be no larger than the change.

#include "ui/render/cairo_renderer.h"
#include "ui/render/tests/test_canvas.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using namespace render_test;

// Adds the rectangles up one by one, so pixels that two of them share count twice. The width is
// widened before the product is taken, and an empty list gives 0.
long area(const std::vector<ui::DeviceRect>& rects) {
    long total = 0;
    for (const ui::DeviceRect& r : rects)
        total += long(r.width) * r.height;
    return total;
}

// A few rows under a rounded clip, a card with a shadow, an icon: what a window is made of.
// `variant` changes one thing; 0 is the base frame.
void paint(ui::Scene& scene, int variant) {
    scene.paint_quad(ui::fill(rect(0, 0, 120, 80), white));
    scene.paint_quad(ui::fill(rect(0, 0, 30, 80), ui::rgb(0xeeeeee)));
    scene.push_content_mask({ rect(34, 4, 82, 60), ui::Corners<Pixels>::all(px(variant == 3 ? 12 : 6)) });
    // Rows start 12 apart from y 6, so the highlight moves from y 18 to y 30. With a height of 11
    // the two places span y 18 to 41 and 78 across, which fits the 80 by 26 that the first case
    // allows.
    const int selected = variant == 1 ? 2 : 1;
    for (int row = 0; row < 5; ++row) {
        const float top = 6 + 12 * float(row);
        if (row == selected)
            scene.paint_quad({ rect(36, top, 78, 11), ui::solid_background(ui::rgb(0xd8e4f8)),
                               ui::Corners<Pixels>::all(px(3)) });
        // Variant 2 recolours the border of row 3 alone, a 7 by 7 box at y 44.
        scene.paint_quad({ rect(38, top + 2, 7, 7), ui::solid_background(white),
                           ui::Corners<Pixels>::all(px(2)), ui::Edges<Pixels>::all(px(1)),
                           variant == 2 && row == 3 ? red : dark });
    }
    scene.pop_content_mask();
    const float opacity = variant == 4 ? 0.4f : 0.8f;
    if (variant == 5) {
        // The two squares of the layer below as two layers: their overlap mixes differently.
        scene.push_layer(opacity);
        // The quads and the opacity are the same here as in the other branch; only the grouping
        // differs. Comparing quad by quad would find nothing changed, so the layers themselves
        // have to count as part of the frame.
        scene.paint_quad(ui::fill(rect(4, 50, 12, 12), red));
        scene.pop_layer();
        scene.push_layer(opacity);
        scene.paint_quad(ui::fill(rect(10, 56, 12, 12), blue));
        scene.pop_layer();
    } else {
        scene.push_layer(opacity);
        scene.paint_quad(ui::fill(rect(4, 50, 12, 12), red));
        scene.paint_quad(ui::fill(rect(10, 56, 12, 12), blue));
        scene.pop_layer();
    }
    // Blur reaches past the 40 by 10 card, so variant 6 changes pixels outside the quad painted
    // next. Its limit of 60 by 30 leaves room for that.
    scene.paint_shadow({ rect(60, 66, 40, 10),
                         ui::Corners<Pixels>::all(px(3)),
                         dark.opacity(0.4f),
                         { px(0), px(1) },
                         px(variant == 6 ? 6 : 3),
                         px(0) });
    scene.paint_quad({ rect(60, 66, 40, 10), ui::solid_background(white), ui::Corners<Pixels>::all(px(3)) });
    // Two overlapping quads whose order is swapped.
    const Hsla first = variant == 7 ? blue : red, second = variant == 7 ? red : blue;
    // Both quads are in the frame either way and only their order tells the variants apart.
    // Together they span 14 by 14, from 4 to 18 on each axis.
    scene.paint_quad(ui::fill(rect(4, 4, 10, 10), first));
    scene.paint_quad(ui::fill(rect(8, 8, 10, 10), second));
    // Icons come from a cache: the same pixels frame after frame.
    static const auto mask = [] {
        // Runs on the first call only, so every scene painted here shares one image object, not
        // merely equal pixels.
        auto data = std::make_shared<ui::ImageData>();
        data->format = ui::ImageData::Format::A8;
        data->width = data->height = data->stride = 8;
        data->pixels.assign(64, 200);
        return data;
    }();
    scene.paint_image({ rect(8, 30, 4, 4), {}, mask, variant == 8 ? red : dark });
}

TEST(FrameDamage, ChangedFramesRepaintOnlyTheChangeAndMatchWholeFrames) {
    struct Case {
        const char* change;
        int variant;
        // The most the repaint may cover, in logical pixels: the change plus a rim.
        float largest_area;
    };
    // Most limits are the changed shape's bounds with about one logical pixel added on each side:
    // the two squares of the layer span 18 by 18 and get 20 by 20, the icon is 4 by 4 and gets 6
    // by 6.
    const Case cases[] = {
        { "selection moved down a row", 1, 80 * 26 }, { "one border colour", 2, 11 * 11 },
        { "clip corners rounder", 3, 84 * 62 },       { "layer fainter", 4, 20 * 20 },
        { "one layer split in two", 5, 20 * 20 },     { "shadow blur", 6, 60 * 30 },
        { "overlapping quads swapped", 7, 16 * 16 },  { "icon tint", 8, 6 * 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ui::Scene before, after;
        paint(before, 0);
        paint(after, c.variant);
        // The reference comes from a separate whole render, so it owes nothing to the frame kept
        // by the renderer under test.
        ui::PixelBuffer whole = ui::render_to_buffer(after, canvas, scale, white);

        ui::CairoRenderer renderer;
        ui::PixelBuffer target(int(canvas.width.value * scale), int(canvas.height.value * scale));
        // This gives the renderer its last frame. The next call must use the same target, scale
        // and clear colour, or it would repaint everything and break the area limit.
        renderer.render(before, target.view(), scale, white);
        std::vector<ui::DeviceRect> damage = renderer.render_changes(after, target.view(), scale, white);
        EXPECT_TRUE(target == whole);
        EXPECT_GT(area(damage), 0);
        // Damage is in device pixels and the limit in logical ones, so the limit is scaled on both
        // axes: at scale 2, 20 by 20 becomes 1600.
        EXPECT_LE(float(area(damage)), c.largest_area * scale * scale);

        // And back again.
        renderer.render_changes(before, target.view(), scale, white);
        // The kept frame is now the changed one, so this compares in the other direction, where
        // things vanish that the first pass added.
        EXPECT_TRUE(target == ui::render_to_buffer(before, canvas, scale, white));

        // Over a target the renderer takes for its last frame but that holds other pixels: what
        // lies outside the damage is left alone, and inside it comes out as the whole frame.
        ui::CairoRenderer poisoned;
        ui::PixelBuffer marked(target.width(), target.height());
        // Rendering first makes the renderer remember this target; the marker is then written into
        // the pixels without its knowledge.
        poisoned.render(before, marked.view(), scale, white);
        constexpr uint32_t marker = 0xff123456;
        // Rows are stepped by the stride, which need not equal four bytes times the width.
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                std::memcpy(marked.view().data + y * marked.stride() + x * 4, &marker, 4);
        const std::vector<ui::DeviceRect> repainted =
            poisoned.render_changes(after, marked.view(), scale, white);
        // Mismatches are counted and checked once at the end, so a bad frame gives two numbers and
        // not a failure for each pixel.
        int wrong_outside = 0, wrong_inside = 0;
        for (int y = 0; y < marked.height(); ++y) {
            for (int x = 0; x < marked.width(); ++x) {
                // The right and bottom edges are exclusive: a rectangle at x 4 with width 2 holds
                // columns 4 and 5.
                const bool inside = std::ranges::any_of(repainted, [&](const ui::DeviceRect& r) {
                    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                });
                // Inside the damage the marker must be gone entirely. A repaint that blended over
                // the old pixels without clearing them first would let it show through the
                // translucent parts.
                if (inside)
                    wrong_inside += marked.pixel(x, y) != whole.pixel(x, y);
                else
                    wrong_outside += marked.pixel(x, y) != marker;
            }
        }
        EXPECT_EQ(wrong_outside, 0);
        EXPECT_EQ(wrong_inside, 0);
    }
}

TEST(FrameDamage, AnUnchangedFrameRepaintsNothing) {
    ui::CairoRenderer renderer;
    ui::PixelBuffer target(int(canvas.width.value * scale), int(canvas.height.value * scale));
    ui::Scene scene;
    paint(scene, 0);
    // A new renderer has no earlier frame to compare with, so the first call reports the whole
    // target, 240 by 160 pixels.
    EXPECT_EQ(area(renderer.render_changes(scene, target.view(), scale, white)),
              long(target.width()) * target.height());
    // Built afresh, so the frames have to match by what they contain, not by being the same scene
    // object.
    ui::Scene again;
    paint(again, 0);
    EXPECT_TRUE(renderer.render_changes(again, target.view(), scale, white).empty());
    EXPECT_TRUE(target == ui::render_to_buffer(again, canvas, scale, white));
}

TEST(FrameDamage, WhatTheRendererCannotCompareIsRepaintedWhole) {
    ui::Scene scene;
    paint(scene, 0);
    const long whole_area = long(canvas.width.value * scale) * long(canvas.height.value * scale);
    struct Case {
        const char* why;
        std::function<std::vector<ui::DeviceRect>(ui::CairoRenderer&, ui::PixelBuffer&, ui::PixelBuffer&)>
            next;
    };
    // Each step gets both buffers and uses one, changing a single input from the frame rendered
    // before it.
    const Case cases[] = {
        { "another target",
          [&](ui::CairoRenderer& r, ui::PixelBuffer&, ui::PixelBuffer& other) {
              return r.render_changes(scene, other.view(), scale, white);
          } },
        { "another clear colour",
          [&](ui::CairoRenderer& r, ui::PixelBuffer& target, ui::PixelBuffer&) {
              return r.render_changes(scene, target.view(), scale, dark);
          } },
        { "another scale",
          [&](ui::CairoRenderer& r, ui::PixelBuffer& target, ui::PixelBuffer&) {
              // At scale 1 the canvas takes up only 120 by 80 pixels of the target, yet the
              // expected area is still 240 by 160: the damage covers the buffer, not just the
              // canvas.
              return r.render_changes(scene, target.view(), 1, white);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ui::CairoRenderer renderer;
        ui::PixelBuffer target(int(canvas.width.value * scale), int(canvas.height.value * scale));
        // Same size as the first, so that only the buffer differs.
        ui::PixelBuffer other(target.width(), target.height());
        // Without this frame the next call would be a first one, and would repaint everything for
        // that reason alone.
        renderer.render_changes(scene, target.view(), scale, white);
        EXPECT_EQ(area(c.next(renderer, target, other)), whole_area);
    }

    // A callback's drawing can't be compared: it is repainted every frame, and only it.
    ui::CairoRenderer renderer;
    ui::PixelBuffer target(int(canvas.width.value * scale), int(canvas.height.value * scale));
    auto with_callback = [&](Hsla color) {
        ui::Scene s;
        paint(s, 0);
        // The colour is captured by value because the callback runs after this function has
        // returned. The drawing stays within the bounds given for it, in the same logical
        // coordinates.
        s.paint_callback({ rect(90, 20, 10, 10), [color](cairo_t* cr) {
                              ui::Rgba c = color.to_rgba();
                              cairo_set_source_rgb(cr, c.r, c.g, c.b);
                              cairo_rectangle(cr, 90, 20, 10, 10);
                              cairo_fill(cr);
                          } });
        return s;
    };
    // A first frame, painted whole; its damage is not looked at.
    renderer.render_changes(with_callback(red), target.view(), scale, white);
    ui::Scene blue_callback = with_callback(blue);
    std::vector<ui::DeviceRect> damage = renderer.render_changes(blue_callback, target.view(), scale, white);
    // The callback's 10 by 10 plus one logical pixel on each side is 24 by 24 device pixels, so
    // the rest of the scene must not be repainted.
    EXPECT_LE(area(damage), long(12 * scale) * long(12 * scale));
    EXPECT_TRUE(target == ui::render_to_buffer(blue_callback, canvas, scale, white));
}

} // namespace
