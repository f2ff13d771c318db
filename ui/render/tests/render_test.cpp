// Renders small scenes and compares them with reviewed PNGs in snapshots/ (set
// QUENZA_UPDATE_SNAPSHOTS=1 to rewrite them after an intended change, then look at each one),
// plus pixel checks of what each scene is about, which hold whatever the snapshots say.

#include "ui/render/cairo_renderer.h"
#include "ui/render/tests/test_canvas.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace render_test;

std::string snapshot_path(const std::string& name) {
    const char* root = std::getenv("QUENZA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/ui/render/tests/snapshots/" + name + ".png";
}

int channel_difference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return worst;
}

// Antialiasing may differ slightly between Cairo builds: a few pixels may be off by a little.
void expect_matches_snapshot(const ui::PixelBuffer& image, const std::string& name) {
    const std::string path = snapshot_path(name);
    if (std::getenv("QUENZA_UPDATE_SNAPSHOTS")) {
        ASSERT_TRUE(image.write_png(path).has_value());
        return;
    }
    auto expected = ui::PixelBuffer::read_png(path);
    ASSERT_TRUE(expected.has_value()) << expected.error().message();
    ASSERT_EQ(expected->width(), image.width());
    ASSERT_EQ(expected->height(), image.height());
    int off = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            int d = channel_difference(image.pixel(x, y), expected->pixel(x, y));
            worst = std::max(worst, d);
            off += d > 2;
        }
    }
    EXPECT_LE(off, image.width() * image.height() / 200) << name;
    EXPECT_LE(worst, 48) << name;
}

void expect_color(const ui::PixelBuffer& image, float x, float y, Hsla want, float tolerance = 0.02f) {
    ui::Rgba got = image.color(int(x * scale), int(y * scale));
    ui::Rgba w = want.to_rgba();
    EXPECT_NEAR(got.r, w.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, w.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, w.b, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.a, w.a, tolerance) << "at " << x << "," << y;
}

TEST(CairoRenderer, RoundedQuadsWithBordersAndGradient) {
    ui::Scene scene;
    scene.paint_quad({ rect(6, 6, 44, 30), ui::solid_background(blue), ui::Corners<Pixels>::all(px(10)),
                       ui::Edges<Pixels>::all(px(2)), dark });
    scene.paint_quad({ rect(60, 6, 54, 30),
                       ui::solid_background(ui::rgb(0xf0d040)),
                       { px(0), px(18), px(6), px(12) },
                       { px(1), px(4), px(2), px(6) },
                       red });
    scene.paint_quad({ rect(6, 44, 108, 30), ui::linear_gradient(90, { red, 0 }, { blue, 1 }),
                       ui::Corners<Pixels>::all(px(8)) });
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    expect_matches_snapshot(image, "rounded_quads");

    expect_color(image, 28, 20, blue);
    expect_color(image, 28, 6.5f, dark);       // top border
    expect_color(image, 6.4f, 6.4f, white);    // rounded-off corner
    expect_color(image, 60.2f, 6.2f, red);     // square corner keeps its border
    expect_color(image, 111, 20, red);         // 4 px right border
    expect_color(image, 8, 59, red, 0.06f);    // gradient start
    expect_color(image, 112, 59, blue, 0.06f); // gradient end
}

TEST(CairoRenderer, ShadowsBlurSpreadAndInset) {
    ui::Scene scene;
    Hsla shade = ui::black().opacity(0.5f);
    // An outer shadow alone: the element's own area stays clear.
    scene.paint_shadow(
        { rect(12, 12, 36, 24), ui::Corners<Pixels>::all(px(6)), shade, { px(0), px(4) }, px(8), px(0) });
    // A hard shadow grown by its spread.
    scene.paint_shadow({ rect(70, 12, 36, 24), ui::Corners<Pixels>::all(px(6)), shade, {}, px(0), px(4) });
    scene.paint_quad({ rect(70, 12, 36, 24), ui::solid_background(white), ui::Corners<Pixels>::all(px(6)) });
    // An inset ring.
    scene.paint_quad(
        { rect(12, 48, 96, 26), ui::solid_background(ui::rgb(0xdde4ff)), ui::Corners<Pixels>::all(px(8)) });
    scene.paint_shadow(
        { rect(12, 48, 96, 26), ui::Corners<Pixels>::all(px(8)), blue, {}, px(6), px(2), true });
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    expect_matches_snapshot(image, "shadows");

    expect_color(image, 30, 24, white); // not under the element
    ui::Rgba below = image.color(int(30 * scale), int(39 * scale));
    EXPECT_LT(below.r, 0.9f);                              // shadow below the element, offset 4
    EXPECT_GT(below.r, 0.5f);                              // but blurred, not solid
    expect_color(image, 68, 24, ui::rgb(0x7f7f7f), 0.02f); // spread: solid grey 2 px out
    expect_color(image, 64, 24, white);                    // nothing past the spread
    expect_color(image, 60, 61, ui::rgb(0xdde4ff), 0.03f); // inset shadow fades out inside
    ui::Rgba edge = image.color(int(12.5f * scale), int(61 * scale));
    EXPECT_LT(edge.r, 0.5f); // and is strong at the edge
}

TEST(CairoRenderer, ContentMasksClipChildren) {
    ui::Scene scene;
    scene.push_content_mask({ rect(10, 10, 100, 60), ui::Corners<Pixels>::all(px(16)) });
    scene.paint_quad(ui::fill(rect(0, 0, 120, 80), blue));
    scene.push_content_mask({ rect(40, 0, 40, 80) });
    scene.paint_quad(ui::fill(rect(0, 30, 120, 20), red));
    scene.pop_content_mask();
    scene.pop_content_mask();
    scene.paint_quad(ui::fill(rect(0, 74, 120, 6), dark));
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    expect_matches_snapshot(image, "clipped_children");

    expect_color(image, 5, 40, white);  // outside the outer mask
    expect_color(image, 11, 11, white); // in its rounded corner
    expect_color(image, 20, 40, blue);  // red clipped by the inner mask
    expect_color(image, 60, 40, red);
    expect_color(image, 5, 77, dark); // masks popped
}

TEST(CairoRenderer, LayersFadeAsOneGroup) {
    ui::Scene scene;
    scene.push_layer(0.5f);
    scene.paint_quad(ui::fill(rect(8, 10, 40, 40), red));
    scene.paint_quad(ui::fill(rect(28, 30, 40, 40), blue));
    scene.pop_layer();
    // The same pair faded one by one, for comparison: the overlap mixes.
    scene.paint_quad(ui::fill(rect(60, 10, 40, 40), red.opacity(0.5f)));
    scene.paint_quad(ui::fill(rect(80, 30, 40, 40), blue.opacity(0.5f)));
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    expect_matches_snapshot(image, "group_opacity");

    ui::Rgba blue_only = image.color(int(60 * scale), int(60 * scale));
    ui::Rgba overlap = image.color(int(40 * scale), int(40 * scale));
    EXPECT_NEAR(overlap.r, blue_only.r, 0.01f);
    EXPECT_NEAR(overlap.b, blue_only.b, 0.01f);
    ui::Rgba mixed = image.color(int(90 * scale), int(40 * scale));
    EXPECT_GT(std::fabs(mixed.b - blue_only.b), 0.1f);
}

TEST(CairoRenderer, PathsUnderlinesImagesAndCallbacks) {
    ui::Scene scene;
    auto arc = ui::PathBuilder::fill()
                   .move_to({ px(10), px(40) })
                   .arc_to(px(20), false, true, { px(50), px(40) })
                   .line_to({ px(50), px(40) })
                   .line_to({ px(30), px(50) })
                   .close()
                   .build();
    ASSERT_TRUE(arc.has_value());
    scene.paint_path(*arc, blue);
    auto zigzag = ui::PathBuilder::stroke(px(2))
                      .move_to({ px(60), px(10) })
                      .line_to({ px(75), px(30) })
                      .line_to({ px(90), px(10) })
                      .line_to({ px(105), px(30) })
                      .build();
    ASSERT_TRUE(zigzag.has_value());
    scene.paint_path(*zigzag, red);
    scene.paint_underline({ { px(60), px(40) }, px(50), px(1), dark, false });
    scene.paint_underline({ { px(60), px(46) }, px(50), px(1), red, true });

    auto checker = std::make_shared<ui::ImageData>();
    checker->format = ui::ImageData::Format::A8;
    checker->width = checker->height = checker->stride = 4;
    for (int i = 0; i < 16; ++i)
        checker->pixels.push_back(((i / 4 + i % 4) % 2) ? 255 : 0);
    scene.paint_image({ rect(10, 56, 16, 16), {}, checker, blue });
    auto photo = std::make_shared<ui::ImageData>();
    photo->width = 2;
    photo->height = 1;
    photo->stride = 8;
    photo->pixels = { 255, 0, 0, 255, 0, 128, 0, 128 };
    scene.paint_image({ rect(34, 56, 32, 16), ui::Corners<Pixels>::all(px(4)), photo });
    scene.paint_callback({ rect(80, 56, 30, 16), [](cairo_t* cr) {
                              // Callbacks draw with Cairo directly, in logical pixels.
                              (void)cr;
                          } });
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    expect_matches_snapshot(image, "paths");

    expect_color(image, 30, 25, blue);  // inside the half disc bulging up
    expect_color(image, 30, 48, blue);  // inside the triangle below
    expect_color(image, 12, 22, white); // outside the arc
    expect_color(image, 75, 29, red);   // on the stroke
    expect_color(image, 80, 40.5f, dark);
    // Scaled masks are filtered, so cell centres take a little of their neighbours.
    expect_color(image, 12, 58, white, 0.15f); // checker square left transparent
    expect_color(image, 16, 58, blue, 0.15f);
}

TEST(CairoRenderer, ShadowsReachIntoAClipFromOutsideIt) {
    ui::Scene scene;
    scene.push_content_mask({ rect(0, 0, 50, 80) });
    scene.paint_shadow({ rect(54, 10, 20, 20), {}, dark, {}, px(8), px(0) });
    scene.paint_shadow({ rect(58, 40, 20, 20), {}, dark, { px(-10), px(0) }, px(0), px(4) });
    scene.pop_content_mask();
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    EXPECT_LT(image.color(int(49 * scale), int(20 * scale)).r, 0.95f); // the blur
    expect_color(image, 49, 50, dark);                                 // the offset and spread
    expect_color(image, 49, 5, white);
}

TEST(CairoRenderer, KeptShadowMasksDrawLikeFreshOnes) {
    auto frame = [](float x, float width) {
        ui::Scene scene;
        scene.paint_shadow({ rect(x, 20, width, 30),
                             ui::Corners<Pixels>::all(px(6)),
                             dark,
                             { px(0), px(3) },
                             px(10),
                             px(1) });
        scene.paint_shadow(
            { rect(x, 20, width, 30), ui::Corners<Pixels>::all(px(6)), blue, {}, px(4), px(0), true });
        return scene;
    };
    ui::CairoRenderer reused;
    ui::PixelBuffer buffer(240, 160);
    // The same shapes moved, then a wider one: each frame must match a renderer that kept nothing.
    const std::pair<float, float> frames[] = { { 20, 40 }, { 50, 40 }, { 50, 60 }, { 20, 40 } };
    for (auto [x, width] : frames) {
        ui::Scene scene = frame(x, width);
        reused.render(scene, buffer.view(), scale, white);
        ui::PixelBuffer fresh = ui::render_to_buffer(scene, canvas, scale, white);
        int different = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x_px = 0; x_px < fresh.width(); ++x_px)
                different += fresh.pixel(x_px, y) != buffer.pixel(x_px, y);
        EXPECT_EQ(different, 0) << "frame at " << x << " width " << width;
    }
}

TEST(CairoRenderer, KeptQuadMasksDrawLikeFreshOnes) {
    auto frame = [](float x, float y, Hsla background, Hsla border) {
        ui::Scene scene;
        // Two quads of one shape: the second draws through the first one's masks.
        for (float dx : { 0.0f, 40.0f }) {
            scene.paint_quad({ rect(x + dx, y, 30, 22), ui::solid_background(background),
                               ui::Corners<Pixels>::all(px(6)), ui::Edges<Pixels>::all(px(1.5f)), border });
        }
        scene.paint_quad({ rect(x, y + 30, 70, 16),
                           ui::solid_background(blue.opacity(0.5f)),
                           { px(8), px(0), px(8), px(0) } });
        return scene;
    };
    struct Case {
        float x;
        float y;
        Hsla background;
        Hsla border;
    };
    // Moved by whole and by part pixels, then in other colours: each frame must match a
    // renderer that kept nothing.
    const Case frames[] = {
        { 10, 10, white, dark },       { 20, 15, white, dark }, { 20.25f, 15, white, dark },
        { 20.25f, 15.75f, red, blue }, { 10, 10, blue, red },   { 10, 10, white, ui::transparent_black() },
    };
    ui::CairoRenderer reused;
    ui::PixelBuffer buffer(240, 160);
    for (const Case& c : frames) {
        ui::Scene scene = frame(c.x, c.y, c.background, c.border);
        reused.render(scene, buffer.view(), scale, ui::rgb(0xeeeeee));
        ui::PixelBuffer fresh = ui::render_to_buffer(scene, canvas, scale, ui::rgb(0xeeeeee));
        int different = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x_px = 0; x_px < fresh.width(); ++x_px)
                different += fresh.pixel(x_px, y) != buffer.pixel(x_px, y);
        EXPECT_EQ(different, 0) << "frame at " << c.x << "," << c.y;
    }
    expect_color(buffer, 25, 21, white);     // the last frame's background
    expect_color(buffer, 10.75f, 21, white); // and no border left from the one before
}

TEST(CairoRenderer, OnlyPixelsAnOpaqueQuadRepaintsKeepThePreviousFrame) {
    // Each scene has a big opaque quad where the target is not cleared, but shown otherwise:
    // partly clipped, faded in a layer, under a rounded mask, translucent, on part pixels.
    auto covered = [](int variant) {
        ui::Scene scene;
        const Bounds<Pixels> big = rect(10.25f, 8, 90, 60);
        switch (variant) {
        case 0:
            scene.push_content_mask({ rect(0, 0, 60, 80) });
            scene.paint_quad(ui::fill(big, blue));
            scene.pop_content_mask();
            break;
        case 1:
            scene.push_layer(0.5f);
            scene.paint_quad(ui::fill(big, blue));
            scene.pop_layer();
            break;
        case 2:
            scene.push_content_mask({ rect(0, 0, 120, 80), ui::Corners<Pixels>::all(px(40)) });
            scene.paint_quad(ui::fill(big, blue));
            scene.pop_content_mask();
            break;
        default:
            scene.paint_quad(ui::fill(big, blue.opacity(variant == 3 ? 0.5f : 1)));
            break;
        }
        scene.paint_quad(ui::fill(rect(40, 30, 70, 40), red.opacity(0.5f)));
        return scene;
    };
    ui::Scene previous;
    previous.paint_quad(ui::fill(rect(0, 0, 120, 80), ui::rgb(0x20c040)));
    for (int variant = 0; variant < 5; ++variant) {
        ui::CairoRenderer reused;
        ui::PixelBuffer buffer(240, 160);
        reused.render(previous, buffer.view(), scale, white);
        ui::Scene scene = covered(variant);
        reused.render(scene, buffer.view(), scale, white);
        ui::PixelBuffer fresh = ui::render_to_buffer(scene, canvas, scale, white);
        int different = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                different += fresh.pixel(x, y) != buffer.pixel(x, y);
        EXPECT_EQ(different, 0) << "variant " << variant;
    }
}

TEST(CairoRenderer, UnblurredInsetShadowIsASolidRing) {
    ui::Scene scene;
    scene.paint_quad(
        { rect(10, 10, 60, 40), ui::solid_background(ui::rgb(0xdde4ff)), ui::Corners<Pixels>::all(px(4)) });
    scene.paint_shadow(
        { rect(10, 10, 60, 40), ui::Corners<Pixels>::all(px(4)), red, {}, px(0), px(2), true });
    scene.paint_shadow({ rect(80, 10, 30, 40), {}, blue, { px(0), px(3) }, px(0), px(0), true });
    ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, scale, white);
    expect_color(image, 11, 30, red); // the spread ring, 2 px wide
    expect_color(image, 40, 11, red);
    expect_color(image, 40, 30, ui::rgb(0xdde4ff)); // clear inside it
    expect_color(image, 95, 11.5f, blue);           // an offset shadow shows along the top
    expect_color(image, 95, 30, white);
    expect_color(image, 8, 30, white); // nothing outside the element
}

std::shared_ptr<const ui::ImageData> solid_image(uint8_t r, uint8_t g, uint8_t b) {
    auto data = std::make_shared<ui::ImageData>();
    data->width = data->height = 2;
    data->stride = 8;
    for (int i = 0; i < 4; ++i)
        data->pixels.insert(data->pixels.end(), { r, g, b, 255 });
    return data;
}

TEST(CairoRenderer, ReusedRendererDrawsEachFramesImagesAndSkipsMalformedOnes) {
    ui::CairoRenderer renderer;
    ui::PixelBuffer buffer(20, 20);
    const uint8_t colours[][3] = { { 255, 0, 0 }, { 0, 0, 255 }, { 0, 255, 0 } };
    for (const auto& c : colours) {
        ui::Scene scene;
        scene.paint_image({ rect(0, 0, 20, 20), {}, solid_image(c[0], c[1], c[2]) });
        auto broken = std::make_shared<ui::ImageData>();
        broken->width = broken->height = 100;
        broken->stride = 400;
        scene.paint_image({ rect(0, 0, 20, 20), {}, broken });
        renderer.render(scene, buffer.view(), 1, white);
        EXPECT_EQ(buffer.pixel(10, 10), 0xff000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
    }
}

} // namespace

namespace {

// A window's background quad is drawn as the clear colour; anything else covering the
// window still draws over what the clear left.
TEST(CairoRenderer, AWindowBackgroundQuadDrawsLikeAnyOtherQuad) {
    struct Case {
        const char* name;
        ui::Quad background;
        uint32_t corner;
        uint32_t middle;
    };
    const Bounds<Pixels> window = rect(0, 0, canvas.width.value, canvas.height.value);
    ui::Quad rounded = ui::fill(window, ui::rgb(0x00ff00));
    rounded.corner_radii = ui::Corners<Pixels>::all(px(10));
    std::vector<Case> cases = {
        { "opaque", ui::fill(window, ui::rgb(0x00ff00)), 0xff00ff00u, 0xff00ff00u },
        { "larger than the window", ui::fill(rect(-5, -5, 200, 200), ui::rgb(0x00ff00)), 0xff00ff00u,
          0xff00ff00u },
        { "translucent, over the clear colour", ui::fill(window, ui::rgba(0x00ff0080)), 0xff7fff7fu,
          0xff7fff7fu },
        { "rounded, the corners keep the clear colour", rounded, 0xffffffffu, 0xff00ff00u },
    };
    for (const Case& c : cases) {
        ui::Scene scene;
        scene.paint_quad(c.background);
        scene.paint_quad(ui::fill(rect(40, 20, 10, 10), ui::rgb(0x0000ff)));
        ui::PixelBuffer image = ui::render_to_buffer(scene, canvas, 1, ui::white());
        EXPECT_LE(channel_difference(image.pixel(0, 0), c.corner), 1) << c.name;
        EXPECT_LE(channel_difference(image.pixel(60, 40), c.middle), 1) << c.name;
        EXPECT_EQ(image.pixel(45, 25), 0xff0000ffu) << c.name << ": later primitives draw over it";
    }
}

} // namespace
