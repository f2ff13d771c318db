// Scene building plus rasterisation against raw Cairo drawing the same primitives: a 760x560
// window at scale 2 showing a clipped list of rows of six rounded quads each. With 16 rows all of
// them show (the goal: the scene's overhead per primitive); with 1,000 most are clipped away,
// which the renderer skips and raw Cairo does not. The ratio goal times both sides alternately.

#include <array>
#include <cmath>
#include <numbers>

#include <benchmark/benchmark.h>

#include "bench/alternating.h"
#include "bench/goal_reporter.h"
#include <cairo.h>
#include <fmt/core.h>

#include "ui/render/cairo_renderer.h"

namespace {

using ui::Bounds;
using ui::Pixels;
using ui::px;

// Positions are in logical pixels; at scale 2 the pixel buffers are 1520×1120.
constexpr float scale = 2;
constexpr float row_height = 32;
constexpr ui::Size<Pixels> window { px(760), px(560) };

// x and width of the six quads in a row: background, checkbox, title, two badges, handle.
constexpr float parts[6][2] = { { 4, 752 }, { 12, 16 }, { 36, 420 }, { 470, 60 }, { 540, 60 }, { 720, 24 } };

// Hues run from 0 for the background to 0.5 for the sixth quad, all opaque. Both sides take their
// colours from here, so they paint the same picture.
ui::Hsla part_color(int part) {
    return ui::hsla(0.1f * float(part), 0.5f, 0.6f, 1);
}

// Rebuilds the scene from empty, so one scene object can serve every frame. Rows start at y = 40
// and are 32 high: 16 of them end at 552, inside the mask that ends at 560, while row 16 of a
// longer list starts at 552 and is cut.
void build_scene(ui::Scene& scene, int row_count) {
    scene.clear();
    // Origin and size, not two corners: 40 px from the top and 520 high. raw_frame() clips to the
    // same rectangle. The push needs the matching pop after the loop.
    scene.push_content_mask({ { { px(0), px(40) }, { px(760), px(520) } } });
    for (int row = 0; row < row_count; ++row) {
        float y = 40 + float(row) * row_height;
        for (int part = 0; part < 6; ++part) {
            // The inset comes off the top and the bottom: the background is 32 − 4 = 28 high and
            // the other quads are 32 − 16 = 16, which makes the second one a 16×16 square.
            float inset = part == 0 ? 2 : 8;
            scene.paint_quad({ { { px(parts[part][0]), px(y + inset) },
                                 { px(parts[part][1]), px(row_height - 2 * inset) } },
                               ui::solid_background(part_color(part)),
                               ui::Corners<Pixels>::all(px(part == 0 ? 6 : 4)) });
        }
    }
    scene.pop_content_mask();
}

void BM_SceneAndRenderer(benchmark::State& state) {
    ui::PixelBuffer buffer(int(window.width.value * scale), int(window.height.value * scale));
    // Renderer, scene and buffer live across iterations, so their creation is not timed and
    // whatever they keep can be reused; building the scene is timed.
    ui::CairoRenderer renderer;
    ui::Scene scene;
    for (auto _ : state) {
        build_scene(scene, int(state.range(0)));
        renderer.render(scene, buffer.view(), scale, ui::white());
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_SceneAndRenderer)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

// Adds a closed path clockwise from the top left corner; Cairo draws the straight sides between
// the arcs. The radius is not limited here, so callers must keep it within half of each side, as
// the quads do with 4 on a side of 16.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
    cairo_arc(cr, x + w - r, y + r, r, 3 * quarter, 4 * quarter);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
    cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
    cairo_close_path(cr);
}

void raw_frame(ui::PixelBuffer& buffer, int row_count) {
    // Converted once for the whole run, on the first call, so later frames do not pay for it.
    static const auto colors = [] {
        std::array<ui::Rgba, 6> result;
        for (int part = 0; part < 6; ++part)
            result[size_t(part)] = part_color(part).to_rgba();
        return result;
    }();
    ui::PixelView view = buffer.view();
    // The surface draws straight into the buffer's memory and does not own it, so the buffer must
    // outlive the surface.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(view.data, CAIRO_FORMAT_ARGB32, view.width,
                                                                   view.height, view.stride);
    cairo_t* cr = cairo_create(surface);
    // Replaces the pixels of the previous frame without blending; the operator then goes back to
    // normal blending for the quads. The paint comes before the clip, so it covers the whole
    // buffer.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Scaling comes before the clip rectangle, which is therefore given in logical pixels like the
    // quads.
    cairo_scale(cr, scale, scale);
    cairo_rectangle(cr, 0, 40, 760, 520);
    cairo_clip(cr);
    // Issues every quad, visible or not, and leaves it to Cairo to drop what lies outside the
    // clip.
    for (int row = 0; row < row_count; ++row) {
        double y = 40 + double(row) * row_height;
        for (int part = 0; part < 6; ++part) {
            double inset = part == 0 ? 2 : 8;
            rounded(cr, parts[part][0], y + inset, parts[part][1], row_height - 2 * inset, part == 0 ? 6 : 4);
            const ui::Rgba& c = colors[size_t(part)];
            cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
            cairo_fill(cr);
        }
    }
    // Both are released before the buffer is read, which ends Cairo's use of its memory.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    benchmark::DoNotOptimize(buffer.data());
}

void BM_RawCairo(benchmark::State& state) {
    ui::PixelBuffer buffer(int(window.width.value * scale), int(window.height.value * scale));
    for (auto _ : state) {
        raw_frame(buffer, int(state.range(0)));
    }
}
BENCHMARK(BM_RawCairo)->Arg(16)->Arg(1000)->Unit(benchmark::kMillisecond);

// Twelve cards with soft shadows, as popovers and toasts draw them; masks are kept between frames.
void BM_ShadowedCards(benchmark::State& state) {
    ui::PixelBuffer buffer(int(window.width.value * scale), int(window.height.value * scale));
    ui::CairoRenderer renderer;
    ui::Scene scene;
    for (auto _ : state) {
        scene.clear();
        for (int card = 0; card < 12; ++card) {
            // Four columns and three rows: card 5 is in column 1 and row 1, at 20 + 180 = 200 and
            // 30 + 170 = 200. Cards are 160×140, so 20 px stay free between columns and 30 px
            // between rows.
            Bounds<Pixels> bounds { { px(20 + float(card % 4) * 180), px(30 + float(card / 4) * 170) },
                                    { px(160), px(140) } };
            // The shadow goes into the scene before its card, so the opaque card is painted over
            // it.
            scene.paint_shadow({ bounds,
                                 ui::Corners<Pixels>::all(px(10)),
                                 ui::black().opacity(0.3f),
                                 { px(0), px(6) },
                                 px(24),
                                 px(0) });
            scene.paint_quad({ bounds, ui::solid_background(ui::white()), ui::Corners<Pixels>::all(px(10)) });
        }
        renderer.render(scene, buffer.view(), scale, ui::rgb(0xeeeeee));
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ShadowedCards)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The ratio from both sides timed alternately, medians of many frames.
    ui::PixelBuffer scene_buffer(int(window.width.value * scale), int(window.height.value * scale));
    // Each side has its own buffer, so neither draws over the other's pixels.
    ui::PixelBuffer raw_buffer(int(window.width.value * scale), int(window.height.value * scale));
    ui::CairoRenderer renderer;
    ui::Scene scene;
    bench::AlternatingResult frames = bench::time_alternately(
        [&] {
            // Building the scene is timed together with rendering it, as in BM_SceneAndRenderer.
            // The second side draws the same 16 rows.
            build_scene(scene, 16);
            renderer.render(scene, scene_buffer.view(), scale, ui::white());
            benchmark::DoNotOptimize(scene_buffer.data());
        },
        [&] { raw_frame(raw_buffer, 16); }, 301);
    std::printf("scene and renderer %.3f ms, raw Cairo %.3f ms (medians, alternating)\n",
                frames.first_median_ms, frames.second_median_ms);
    // The ratio puts the scene's median over raw Cairo's: 1.3 ms against 1 ms would just meet the
    // goal.
    bench::print_goal("scene and renderer over raw Cairo, 16 visible rows", frames.ratio(), "", "<=", 1.3);
}
